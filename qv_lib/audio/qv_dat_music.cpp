#include "audio/qv_dat_music.h"

#include <cstring>

namespace {
unsigned int Little32(unsigned char const* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | ((unsigned int)b[3] << 24);
}
unsigned int Little16(unsigned char const* b) { return b[0] | (b[1] << 8); }
}  // namespace

// Walks the chunks after "RIFF"/"WAVE" until "fmt "; every chunk size is checked against the
// file before it is skipped. The handle stays open for the stream, at the first byte after "fmt ".
int qv_dat_music::Load(qv_string const& path) {
    if (!Open(path)) return 0;
    unsigned char header[12];
    if (Read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return 0;
    unsigned long position = 12;
    unsigned char chunk[8];
    while (Read(chunk, 8) == 8) {
        position += 8;
        unsigned int size = Little32(chunk + 4);
        if (size > m_size || position + size > m_size) return 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[16];
            if (size < 16 || Read(format, 16) != 16) return 0;
            m_channels = int(Little16(format + 2));
            m_sampleRate = int(Little32(format + 4));
            m_bitsPerSample = int(Little16(format + 14));
            return 1;
        }
        if (std::fseek(m_file, long(size + (size & 1)), SEEK_CUR) != 0) return 0;
        position += size + (size & 1);
    }
    return 0;
}
