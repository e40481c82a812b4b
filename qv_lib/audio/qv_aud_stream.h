#pragma once
// qv_aud_stream: the project's music player as scripts see it (the audio's "Music"): one track
// of the music folder at a time, held by grab, streamed through the OpenAL back end, every chunk
// handed to the beat analyser as it is queued, so the analyser looks about four seconds ahead of
// what is heard. A track that does not loop calls the project's "StreamEnd" once it has played
// out. Used on the update thread (created on the main thread at start-up).

#include "audio/qv_aud_fft.h"
#include "audio/qv_aud_str_openal.h"
#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_dat_music;

class qv_aud_stream : public qv_scr_object {
public:
    static const int typeID = 16;

    qv_aud_stream();

    int TypeID() override { return typeID; }
    int Create(qv_scr_object* owner);
    void Delete();

    // Changes track: the old file is given back, the new one grabbed and queued, not started.
    void File(char const* name);
    // The track, or the shared empty music file when there is none.
    qv_dat_music* File();
    void Play();
    void Pause() { m_backEnd.Pause(); }
    void Stop() { m_backEnd.Stop(); }
    void Volume(float volume);
    float Volume() const { return m_volume; }
    void Pitch(float pitch);
    float Pitch() const { return m_pitch; }
    void BufferLength(float seconds);
    float BufferLength() const { return m_bufferLength; }
    int Loop() const { return m_loop; }
    void Loop(int loop) { m_loop = loop; }
    // The play position as "%M:%S", and in seconds.
    qv_string& Time();
    float TimeF() const { return m_backEnd.Time(); }
    qv_string& RemainingTime();
    int Window() const { return m_window; }

    // The back end's source of samples: up to size bytes of the track into the staging chunk
    // (which must hold 16,384 bytes, what the analyser reads), rewinding at the end of a looping
    // track; bytes after a short read are zeroed.
    int Read(void* buffer, int size);
    // The back end found the queue played out with nothing more to read.
    void ReportEnd();
    void Update();
    // Around an audio shutdown: no track and no OpenAL objects, then a new source.
    void PreReset();
    void PostReset();

    qv_aud_fft& FFT() { return m_fft; }
    qv_aud_str_openal& BackEnd() { return m_backEnd; }

    // Bytes per buffer of a track: 4,096 frames at 44,100 Hz scaled to the rate, as a power of
    // two of at least 2, at most the staging chunk and whole frames; raw is the unrounded size.
    static int WindowOf(int channels, int bits, int rate, long long* raw);

private:
    void GiveBack();

    qv_scr_object* m_owner;
    qv_aud_fft m_fft;
    float m_bufferLength;
    float m_pitch;
    float m_volume;
    int m_window;
    qv_string m_timeText;
    qv_string m_remainingText;
    int m_loop;
    qv_aud_str_openal m_backEnd;
    qv_dat_music* m_music;
};
