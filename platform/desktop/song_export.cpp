/*
 * Reads a song through libsndfile as 16-bit stereo samples and writes such samples to a WAV file.
 * For reading, a file is opened first, then comes startReading, then copyNextSampleBuffer until it
 * answers false, when m_status tells completion from failure. For writing, Open puts down a header
 * that announces no data, appendSamples adds the samples, and finishWriting goes back to fill in
 * the size. A writer destroyed while its file is still open removes that file.
 */
#include "desktop/song_export.h"

#include <cmath>
#include <cstring>

#include "desktop/music_library.h"
#include "desktop/run_loop.h"

namespace desktop {
namespace {

int16_t ToSample(float value) {
    // Full scale is 32768, so 0.5 gives 16384, while 1.0 gives 32768, one too many for int16_t,
    // and is held at 32767.
    long const scaled = std::lrint(double(value) * 32768.0);
    return int16_t(scaled > 32767 ? 32767 : scaled < -32768 ? -32768 : scaled);
}

void PutLE32(unsigned char* at, uint32_t value) {
    // Shifting gives the same bytes on any processor: 44,100 is 0xAC44 and is stored as 44 AC 00
    // 00.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutLE16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// RIFF, WAVE, a 16-byte fmt chunk of PCM at 44,100 Hz, 2 channels, 16 bits, then data.
void Header(unsigned char* header, uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 header bytes less 8 make 36, so
    // one stereo frame of 4 data bytes gives 40. The caller's buffer must hold all 44.
    PutLE32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLE32(header + 16, 16);
    PutLE16(header + 20, 1);
    PutLE16(header + 22, 2);
    PutLE32(header + 24, SongReader::kRate);
    PutLE32(header + 28, SongReader::kRate * 4);
    PutLE16(header + 32, 4);
    PutLE16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLE32(header + 40, dataBytes);
}

}  // namespace

SongReader::~SongReader() {
    if (m_file) sf_close(m_file);
}

bool SongReader::OpenAsset(std::string const& assetURL) {
    std::string const path = MusicLibraryFile(assetURL);
    return !path.empty() && OpenFile(path);
}

bool SongReader::OpenFile(std::string const& path) {
    if (m_file) sf_close(m_file);
    m_info = SF_INFO{};
    m_file = sf_open(path.c_str(), SFM_READ, &m_info);
    // The reads take the first channel of each frame and step by the rate, so neither count may be
    // zero.
    if (m_file && (m_info.channels < 1 || m_info.samplerate <= 0)) {
        sf_close(m_file);
        m_file = nullptr;
    }
    m_status = kUnknown;
    return m_file != nullptr;
}

bool SongReader::startReading() {
    if (!m_file) return false;
    m_status = kReading;
    m_read = 0;
    m_source.clear();
    m_position = 0;
    m_exhausted = false;
    return true;
}

// One block of source frames, made stereo, after the frames still unused.
bool SongReader::Fill() {
    int const channels = m_info.channels;
    m_block.resize(size_t(kBufferFrames) * size_t(channels));
    sf_count_t const frames = sf_readf_float(m_file, m_block.data(), kBufferFrames);
    if (frames <= 0) {
        // An empty read marks the end; a short block is still used, and the next call finds
        // nothing.
        m_exhausted = true;
        return false;
    }
    m_read += frames;
    size_t const drop = size_t(m_position) * 2;
    m_source.erase(m_source.begin(), m_source.begin() + long(std::min(drop, m_source.size())));
    m_position -= std::floor(m_position);
    for (sf_count_t i = 0; i < frames; ++i) {
        float const* frame = &m_block[size_t(i) * size_t(channels)];
        m_source.push_back(frame[0]);
        m_source.push_back(channels > 1 ? frame[1] : frame[0]);
    }
    return true;
}

bool SongReader::copyNextSampleBuffer(std::vector<int16_t>& samples) {
    samples.clear();
    if (m_status != kReading) return false;
    int const channels = m_info.channels;
    // At the target rate no mixing is needed and libsndfile itself converts to 16 bits. A mono
    // frame is doubled, and channels beyond the second are dropped.
    if (m_info.samplerate == kRate) {
        std::vector<int16_t> block(size_t(kBufferFrames) * size_t(channels));
        sf_count_t const frames = sf_readf_short(m_file, block.data(), kBufferFrames);
        m_read += frames > 0 ? frames : 0;
        for (sf_count_t i = 0; i < frames; ++i) {
            int16_t const* frame = &block[size_t(i) * size_t(channels)];
            samples.push_back(frame[0]);
            samples.push_back(channels > 1 ? frame[1] : frame[0]);
        }
        if (frames <= 0) m_exhausted = true;
    } else {
        // Output frame k lies at k × rate ÷ 44,100 source frames, their linear mix, so a song
        // of N source frames gives ceil(N × 44,100 ÷ rate) frames: its duration.
        double const step = double(m_info.samplerate) / kRate;
        // Two source frames a and b at 22,050 Hz make step 0.5 and the positions 0, 0.5, 1 and
        // 1.5. They give a, the mean of both, b and b again: four frames for two.
        while (samples.size() < size_t(kBufferFrames) * 2) {
            size_t const frames = m_source.size() / 2;
            size_t const i = size_t(m_position);
            // Mixing needs the following frame as well, so the last one held waits until Fill
            // brings more or sets m_exhausted.
            if (i + 1 < frames) {
                double const f = m_position - double(i);
                for (int c = 0; c < 2; ++c)
                    samples.push_back(ToSample(float(m_source[2 * i + size_t(c)] * (1 - f) +
                                                     m_source[2 * (i + 1) + size_t(c)] * f)));
                m_position += step;
            } else if (!m_exhausted) {
                Fill();
            } else if (m_position < double(frames)) {
                // The last source frame holds for the rest of its length.
                size_t const last = frames - 1;
                for (int c = 0; c < 2; ++c) samples.push_back(ToSample(m_source[2 * last + size_t(c)]));
                m_position += step;
            } else {
                break;
            }
        }
    }
    // The tail of a song still goes out with true; the status is settled by the next call, which
    // finds no samples.
    if (!samples.empty()) return true;
    // A reader that stops before the length its song announced has failed on the way.
    bool const short_read = m_info.frames > 0 && m_info.frames != SF_COUNT_MAX && m_read < m_info.frames;
    m_status = sf_error(m_file) != SF_ERR_NO_ERROR || short_read ? kFailed : kCompleted;
    return false;
}

SongWriter::~SongWriter() {
    *m_self = nullptr;
    if (m_file) cancelWriting();
}

bool SongWriter::Open(std::string const& path) {
    m_path = path;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return false;
    unsigned char header[kHeaderBytes];
    Header(header, 0);
    if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
        cancelWriting();
        return false;
    }
    m_dataBytes = 0;
    m_appended = 0;
    m_ready = true;
    m_finished = m_failed = false;
    return true;
}

bool SongWriter::appendSamples(std::vector<int16_t> const& samples) {
    if (!m_file || m_finished) return false;
    std::vector<unsigned char> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) PutLE16(&bytes[2 * i], uint16_t(samples[i]));
    // A failed write sticks: this and later calls answer false, and so does finishWriting.
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) m_failed = true;
    m_dataBytes += uint32_t(bytes.size());
    // The writer takes its ration, then is ready again on a later turn of the run loop.
    if (++m_appended >= kBuffersPerTurn) {
        m_appended = 0;
        m_ready = false;
        // The callback may run after the writer is destroyed. It holds a weak pointer to a cell
        // that the destructor sets to null, so it then touches nothing.
        std::weak_ptr<SongWriter*> self = m_self;
        MainLoop().Post([self] {
            auto alive = self.lock();
            if (alive && *alive) (*alive)->m_ready = true;
        });
    }
    return !m_failed;
}

bool SongWriter::finishWriting() {
    if (!m_file) return false;
    unsigned char header[kHeaderBytes];
    Header(header, m_dataBytes);
    bool ok = !m_failed && std::fseek(m_file, 0, SEEK_SET) == 0 &&
              std::fwrite(header, 1, sizeof header, m_file) == sizeof header;
    // The call stands before "&& ok" so that the file is flushed and closed even after an earlier
    // failure.
    ok = std::fflush(m_file) == 0 && ok;
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

void SongWriter::cancelWriting() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    // m_path outlives finishWriting, so a cancel after it deletes the finished file too.
    if (!m_path.empty()) std::remove(m_path.c_str());
}

}  // namespace desktop
