#pragma once
// qv_aud_str_openal: the OpenAL back end of the music stream: one listener-relative source, a
// queue of up to 43 buffers filled from the fixed 32,768-byte staging chunk, and the refill of at
// most one processed buffer per frame. Buffers are made and deleted only while nothing is queued
// (at a track load), so OpenAL never refuses to delete one. Used on the update thread.

#include <AL/al.h>

class qv_aud_stream;

class qv_aud_str_openal {
public:
    static const int kChunkBytes = 32768;
    static const int kMaxBuffers = 43;

    qv_aud_str_openal();

    int Create(qv_aud_stream* stream);
    // Queues a new track from its first bytes; 0 (the source stopped, its old queue kept) when
    // the format is none OpenAL plays.
    int Load(float seconds, int bytesPerBuffer, int rate, int channels, int bits);
    // The length that whole buffers of the current track give for `seconds` (`seconds` itself
    // when the count would not change); the queue takes it at the next Load.
    float BufferLength(float seconds) const;
    // 0 only when restarting a source that ran dry failed.
    int Update();
    int Play();
    void Pause();
    void Stop();
    void Delete();
    float Time() const { return m_time; }
    void Volume(float volume);
    void Pitch(float pitch);

    ALuint Source() const { return m_source; }
    int BufferCount() const { return m_bufferCount; }
    int Refills() const { return m_refills; }
    int Playing() const { return m_playing ? 1 : 0; }
    ALenum Format() const { return m_format; }

private:
    int CountFor(float seconds) const;
    float SecondsPerBuffer() const;
    void SizeQueue(float seconds);
    // Fills the buffer with the first count bytes of the chunk, whole frames only.
    void Fill(ALuint buffer, int count);
    ALenum FormatOf(int channels, int bits) const;

    ALuint m_source;
    int m_bufferCount;
    char m_chunk[kChunkBytes];
    int m_lastRead;
    ALuint m_buffers[kMaxBuffers];
    ALenum m_format;
    int m_channels;
    int m_bits;
    int m_rate;
    ALint m_state;
    int m_refills;
    int m_bytesPerBuffer;
    float m_time;
    bool m_playing;
    qv_aud_stream* m_stream;
};
