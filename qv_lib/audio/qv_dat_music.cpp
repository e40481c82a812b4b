#include "audio/qv_dat_music.h"

#include <cstring>

namespace {

unsigned int Little32(unsigned char const* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | ((unsigned int)b[3] << 24);
}

unsigned int Little16(unsigned char const* b) { return b[0] | (b[1] << 8); }

}  // namespace

qv_dat_music::qv_dat_music(qv_scr_object* owner)
    : qv_dat_file(owner), m_valid(0), m_channels(0), m_bits(0), m_rate(0), m_duration(0) {}

int qv_dat_music::Load(qv_string const& path) {
    m_channels = m_bits = m_rate = 0;
    if (!Open(path)) return 0;
    if (Size() == 0) return 0;
    if (!IsOpen() && !Open(path)) return 0;
    if (ReadHeader()) return 1;
    // A refused header leaves no format, so the stream plays nothing of it.
    m_channels = m_bits = m_rate = 0;
    return 0;
}

// Each read must give all its bytes: a file that ends inside the header fails instead of
// comparing what an earlier read left behind.
int qv_dat_music::ReadHeader() {
    unsigned char riff[12], chunk[8], field[6];
    if (qv_dat_file::Read(riff, 12) != 12) return 0;
    if (qv_dat_file::Read(chunk, 8) != 8) return 0;
    if (std::memcmp(chunk, "fmt ", 4) != 0) return 1;
    if (qv_dat_file::Read(field, 2) != 2 || field[0] != 1 || field[1] != 0) return 0;
    if (qv_dat_file::Read(field, 2) != 2) return 0;
    int channels = int(Little16(field));
    if (qv_dat_file::Read(field, 4) != 4) return 0;
    int rate = int(Little32(field));
    if (qv_dat_file::Read(field, 6) != 6) return 0;
    if (qv_dat_file::Read(field, 2) != 2) return 0;
    int bits = int(Little16(field));
    if (qv_dat_file::Read(chunk, 8) != 8) return 0;
    if (std::memcmp(chunk, "data", 4) != 0 && std::memcmp(chunk, "FLLR", 4) != 0) return 0;
    m_channels = channels;
    m_rate = rate;
    m_bits = bits;
    return 1;
}

int qv_dat_music::Read(void* buffer, unsigned int size) {
    return int(qv_dat_file::Read(buffer, size));
}

// The stored path is handed over itself (its assignment to itself changes nothing), so a
// looping track rewinds without allocating.
void qv_dat_music::Seek(float position) {
    if (position != 0) return;
    Load(m_path);
}
