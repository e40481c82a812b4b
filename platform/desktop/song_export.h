#pragma once
// The song export's reader and writer as the phone's asset reader and asset writer would serve
// it. The reader decodes a library song with libsndfile (WAV, AIFF, FLAC, Ogg, MP3) and hands it
// out as buffers of 16-bit little-endian stereo frames at 44,100 Hz: mono is doubled, more than
// two channels keep the first two, other rates are resampled linearly, and a 16-bit stereo song
// at 44,100 Hz comes out sample for sample. Its status tells a song read to its end from one
// that failed on the way. The writer writes the canonical WAVE file (the 44-byte header, then
// the frames) and takes kBuffersPerTurn buffers before it is not ready for more until a later
// turn of the main run loop, so an export runs over many ticks. Main thread.

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

class SongReader {
public:
    enum Status { kUnknown, kReading, kCompleted, kFailed };
    static constexpr int kRate = 44100;
    static constexpr int kBufferFrames = 4096;

    SongReader() = default;
    ~SongReader();
    SongReader(SongReader const&) = delete;
    SongReader& operator=(SongReader const&) = delete;

    // The song of a library URL; false when there is none, or nothing decodes it (no audio track).
    bool OpenAsset(std::string const& assetURL);
    // The same for a file; the library's URLs lead here.
    bool OpenFile(std::string const& path);
    bool startReading();
    // The next buffer (interleaved left, right); false when the song is exhausted or the
    // reader failed, which status() then tells.
    bool copyNextSampleBuffer(std::vector<int16_t>& samples);
    Status status() const { return m_status; }

private:
    bool Fill();

    SNDFILE* m_file = nullptr;
    SF_INFO m_info{};
    Status m_status = kUnknown;
    int64_t m_read = 0;           // source frames read so far
    std::vector<float> m_source;  // stereo source frames not yet consumed (resampling)
    std::vector<float> m_block;   // one block as read, in the source's channels
    double m_position = 0;        // of the next output frame, in source frames from m_source's start
    bool m_exhausted = false;
};

class SongWriter {
public:
    static constexpr int kBuffersPerTurn = 8;
    static constexpr int kHeaderBytes = 44;

    SongWriter() : m_self(std::make_shared<SongWriter*>(this)) {}
    ~SongWriter();
    SongWriter(SongWriter const&) = delete;
    SongWriter& operator=(SongWriter const&) = delete;

    // Creates the file with its header; false when it cannot be written.
    bool Open(std::string const& path);
    bool readyForMoreMediaData() const { return m_file && m_ready && !m_finished; }
    // False when the bytes could not be written.
    bool appendSamples(std::vector<int16_t> const& samples);
    void markAsFinished() { m_finished = true; }
    // Writes the sizes into the header and closes the file; false on a write error.
    bool finishWriting();
    // Closes and removes the file.
    void cancelWriting();
    uint32_t dataBytes() const { return m_dataBytes; }

private:
    FILE* m_file = nullptr;
    std::string m_path;
    uint32_t m_dataBytes = 0;
    int m_appended = 0;
    bool m_ready = true;
    bool m_finished = false;
    bool m_failed = false;
    std::shared_ptr<SongWriter*> m_self;
};

}  // namespace desktop
