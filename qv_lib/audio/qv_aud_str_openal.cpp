#include "audio/qv_aud_str_openal.h"

#include <cstring>

#include "audio/qv_aud_stream.h"
#include "data/qv_dat_log.h"

qv_aud_str_openal::qv_aud_str_openal()
    : m_source(0), m_bufferCount(0), m_lastRead(0), m_format(0), m_channels(0), m_bits(0),
      m_rate(0), m_state(0), m_refills(0), m_bytesPerBuffer(0), m_time(0), m_playing(false),
      m_stream(nullptr) {
    std::memset(m_chunk, 0, sizeof m_chunk);
    std::memset(m_buffers, 0, sizeof m_buffers);
}

// The music is never placed or attenuated: the source moves with the listener, rolloff 0.
int qv_aud_str_openal::Create(qv_aud_stream* stream) {
    m_stream = stream;
    m_playing = false;
    m_bufferCount = 0;
    m_source = 0;
    m_format = 0;
    m_channels = m_bits = m_rate = 0;
    m_refills = 0;
    m_lastRead = 0;
    m_time = 0;
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR) {
        qv::LogWrite("Could not create source...\n");
        return 0;
    }
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(m_source, AL_ROLLOFF_FACTOR, 0);
    if (alGetError() != AL_NO_ERROR) {
        qv::LogWrite("Could not set source parameters...\n");
        return 0;
    }
    return 1;
}

ALenum qv_aud_str_openal::FormatOf(int channels, int bits) const {
    if (bits == 8 && channels == 1) return AL_FORMAT_MONO8;
    if (bits == 8 && channels == 2) return AL_FORMAT_STEREO8;
    if (bits == 16 && channels == 1) return AL_FORMAT_MONO16;
    if (bits == 16 && channels == 2) return AL_FORMAT_STEREO16;
    if ((bits == 8 || bits == 16) && (channels == 4 || channels == 6) &&
        alIsExtensionPresent("AL_EXT_MCFORMATS")) {
        char const* name = channels == 4 ? (bits == 8 ? "AL_FORMAT_QUAD8" : "AL_FORMAT_QUAD16")
                                         : (bits == 8 ? "AL_FORMAT_51CHN8" : "AL_FORMAT_51CHN16");
        return alGetEnumValue(name);
    }
    return 0;
}

// The source is stopped whatever the playing flag says: a paused source would keep its buffers
// attached, and the new track's first chunks would be read and lost. A format OpenAL cannot play
// (or a header without a rate) leaves the old queue where it is, never refilled from this file.
int qv_aud_str_openal::Load(float seconds, int bytesPerBuffer, int rate, int channels, int bits) {
    alGetError();
    m_refills = 0;
    m_bytesPerBuffer = bytesPerBuffer;
    m_rate = rate;
    m_channels = channels;
    m_bits = bits;
    m_format = rate > 0 && bytesPerBuffer > 0 && bytesPerBuffer <= kChunkBytes
                   ? FormatOf(channels, bits)
                   : 0;
    m_playing = false;
    alSourceStop(m_source);
    if (m_format == 0) return 0;
    alSourcei(m_source, AL_BUFFER, 0);
    SizeQueue(seconds);
    std::memset(m_chunk, 0, sizeof m_chunk);
    m_lastRead = 0;
    for (int i = 0; i < m_bufferCount; ++i) {
        m_lastRead = m_stream->Read(m_chunk, m_bytesPerBuffer);
        if (m_lastRead <= 0) break;
        Fill(m_buffers[i], m_lastRead);
        alSourceQueueBuffers(m_source, 1, &m_buffers[i]);
    }
    if (alGetError() != AL_NO_ERROR) qv::LogWrite("Error buffering initial data...\n");
    return 1;
}

float qv_aud_str_openal::SecondsPerBuffer() const {
    return ((float(m_bytesPerBuffer) / float(m_channels)) * 8.0f / float(m_bits)) / float(m_rate);
}

// The name table holds 43 buffers, so a longer length takes 43.
int qv_aud_str_openal::CountFor(float seconds) const {
    if (m_channels <= 0 || m_bits <= 0 || m_rate <= 0 || m_bytesPerBuffer <= 0) return 0;
    float const count = seconds / SecondsPerBuffer();
    if (!(count > 0)) return 0;
    return count >= kMaxBuffers ? kMaxBuffers : int(count);
}

float qv_aud_str_openal::BufferLength(float seconds) const {
    int const count = CountFor(seconds);
    if (count == m_bufferCount) return seconds;
    return float(count) * SecondsPerBuffer();
}

void qv_aud_str_openal::SizeQueue(float seconds) {
    int const count = CountFor(seconds);
    if (count == m_bufferCount) return;
    if (m_bufferCount > 0) alDeleteBuffers(m_bufferCount, m_buffers);
    std::memset(m_buffers, 0, sizeof m_buffers);
    m_bufferCount = count;
    if (count > 0) {
        alGenBuffers(count, m_buffers);
        if (alGetError() != AL_NO_ERROR) qv::LogWrite("Could not create buffers...\n");
    }
}

// OpenAL refuses a size that is not whole frames; the last chunk of a file whose samples do not
// end on a frame would otherwise leave its buffer as it was and replay a stale chunk.
void qv_aud_str_openal::Fill(ALuint buffer, int count) {
    int const frame = m_channels * m_bits / 8;
    if (frame > 1) count -= count % frame;
    alBufferData(buffer, m_format, m_chunk, count, m_rate);
}

int qv_aud_str_openal::Update() {
    if (!m_playing) return 1;
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    long long const framesPerBuffer = (m_bytesPerBuffer / m_channels) * 8 / m_bits;
    m_time = float(double(m_refills * framesPerBuffer + offset) / double(m_rate));
    m_state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &m_state);
    if (m_state != AL_PLAYING) {
        if (m_lastRead <= 0) {
            m_time = 0;
            m_stream->ReportEnd();
            return 1;
        }
        // The queue ran dry before the track's end: what is still queued plays again.
        alGetError();
        alSourcePlay(m_source);
        if (alGetError() != AL_NO_ERROR) {
            qv::LogWrite("Error restarting playback...\n");
            return 0;
        }
    }
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0) return 1;
    m_lastRead = m_stream->Read(m_chunk, m_bytesPerBuffer);
    if (m_lastRead <= 0) return 1;
    ALuint buffer = 0;
    alSourceUnqueueBuffers(m_source, 1, &buffer);
    if (buffer != 0) {
        Fill(buffer, m_lastRead);
        alSourceQueueBuffers(m_source, 1, &buffer);
        ++m_refills;
    }
    alGetError();
    return 1;
}

// A start that fails leaves the stream stopped, so the frames that follow do not retry it.
int qv_aud_str_openal::Play() {
    if (m_bits == 0 || m_channels == 0 || m_format == 0) return 0;
    m_playing = true;
    alGetError();
    alSourcePlay(m_source);
    if (alGetError() == AL_NO_ERROR) return 1;
    m_playing = false;
    return 0;
}

void qv_aud_str_openal::Pause() {
    m_playing = false;
    alSourcePause(m_source);
}

void qv_aud_str_openal::Stop() {
    if (!m_playing) return;
    m_playing = false;
    alSourceStop(m_source);
}

// Stops a paused source as well, so that its buffers come off before they are deleted.
void qv_aud_str_openal::Delete() {
    m_playing = false;
    if (m_source != 0) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        m_source = 0;
    }
    if (m_bufferCount > 0) alDeleteBuffers(m_bufferCount, m_buffers);
    std::memset(m_buffers, 0, sizeof m_buffers);
    m_bufferCount = 0;
    m_format = 0;
}

void qv_aud_str_openal::Volume(float volume) { alSourcef(m_source, AL_GAIN, volume); }

void qv_aud_str_openal::Pitch(float pitch) { alSourcef(m_source, AL_PITCH, pitch); }
