/*
 * Streams one grabbed track: File sizes the window, starts the analyser and has the back end fill
 * its queue, and Play then starts the source. Samples are pulled, not pushed: the back end calls
 * Read for each buffer, during File and later from Update, and calls ReportEnd once a dry queue
 * follows an empty read. Read hands each chunk it gets to the analyser. The track is held by name
 * in the data's music folder, so changing, deleting or resetting gives it back through GiveBack.
 */
#include "audio/qv_aud_stream.h"

#include <AL/al.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/qv_dat_music.h"
#include "core/qv_pro_object.h"
#include "core/qv_script.h"
#include "data/qv_data.h"

namespace {

// Whole seconds as minutes (modulo an hour) and seconds, from the count itself and not through
// any time zone.
void MinutesAndSeconds(qv_string& text, float seconds) {
    // Negative and NaN inputs fail both tests and stay 0; the upper clamp keeps the cast within a
    // 32-bit long. 3725 seconds gives 62 % 60 and 5, so "02:05".
    long whole = 0;
    if (seconds >= 2147483647.0f)
        whole = 2147483647L;
    else if (seconds > 0)
        whole = long(seconds);
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", int(whole / 60 % 60), int(whole % 60));
    text = buffer;
}

}  // namespace

qv_aud_stream::qv_aud_stream()
    : m_owner(nullptr), m_bufferLength(4.0f), m_pitch(1), m_volume(1), m_window(0), m_loop(0),
      m_music(nullptr) {}

int qv_aud_stream::Create(qv_scr_object* owner) {
    m_owner = owner;
    m_music = nullptr;
    m_bufferLength = 4.0f;
    m_backEnd.Create(this);
    m_fft.Create(this);
    return 1;
}

void qv_aud_stream::Delete() {
    GiveBack();
    m_fft.Delete();
    m_backEnd.Delete();
    qv_scr_object::Delete();
}

// The name is copied first: dropping the last user deletes the file that holds it.
void qv_aud_stream::GiveBack() {
    if (!m_music) return;
    qv_string name = m_music->Name();
    // Cleared before the drop, so the member never points at a deleted file.
    m_music = nullptr;
    qv::data.Musics().Drop(name, this);
}

qv_dat_music* qv_aud_stream::File() { return m_music ? m_music : &qv_dat_music::nullmusic; }

// Tracks beyond the staging chunk are clamped rather than refused: a rate above 88,200 Hz or six
// 16-bit channels still play, with buffers shorter than 4,096 frames.
int qv_aud_stream::WindowOf(int channels, int bits, int rate, long long* raw) {
    long long const frame = (long long)channels * bits / 8;
    // 16-bit stereo at 48,000 Hz: 4 * 48000 * 4096 / 44100 = 17832, which doubles up to a window
    // of 32768.
    long long size = frame * ((long long)rate * 4096) / 44100;
    if (size < 0) size = 0;
    if (raw) *raw = size;
    long long window = 2;
    while (size > window && window < qv_aud_str_openal::kChunkBytes) window *= 2;
    if (window > qv_aud_str_openal::kChunkBytes) window = qv_aud_str_openal::kChunkBytes;
    // Six 16-bit channels make 12-byte frames, so 32768 is cut to 32760.
    if (frame > 1 && frame <= window) window -= window % frame;
    return int(window);
}

void qv_aud_stream::File(char const* name) {
    GiveBack();
    m_music = qv::data.Musics().Grab(qv_string(name ? name : ""), this);
    if (!m_music->Exist()) return;
    long long raw = 0;
    m_window = WindowOf(m_music->Channels(), m_music->Bits(), m_music->Rate(), &raw);
    // Must precede Load, which already sends chunks through Read to the analyser; starting
    // afterwards would wipe their histories.
    if (raw != 0) m_fft.Start(m_window, m_music->Rate(), m_music->Channels(), m_music->Bits());
    m_backEnd.Load(m_bufferLength, m_window, m_music->Rate(), m_music->Channels(),
                   m_music->Bits());
    alGetError();
}

void qv_aud_stream::Play() {
    if (!m_backEnd.Play()) qv::LogWrite(qv_string("Error starting playback...\n"));
}

void qv_aud_stream::Volume(float volume) {
    m_volume = volume;
    m_backEnd.Volume(volume);
}

void qv_aud_stream::Pitch(float pitch) {
    m_pitch = pitch;
    m_backEnd.Pitch(pitch);
}

void qv_aud_stream::BufferLength(float seconds) {
    // With 16,384-byte buffers of 16-bit stereo at 44,100 Hz, 2 seconds holds 21 whole buffers and
    // is stored as about 1.95.
    m_bufferLength = m_backEnd.BufferLength(seconds);
}

qv_string& qv_aud_stream::Time() {
    MinutesAndSeconds(m_timeText, TimeF());
    return m_timeText;
}

qv_string& qv_aud_stream::RemainingTime() {
    float const duration = float(File()->Duration() / 1000);
    MinutesAndSeconds(m_remainingText, std::fabs(TimeF() - duration));
    return m_remainingText;
}

int qv_aud_stream::Read(void* buffer, int size) {
    if (!m_music || size <= 0) return 0;
    int count = m_music->Read(buffer, unsigned(size));
    // Rewinds once only, so an empty looping track returns instead of spinning.
    if (count <= 0 && m_loop) {
        m_music->Seek(0);
        count = m_music->Read(buffer, unsigned(size));
    }
    if (count <= 0) return count;
    // The analyser reads a fixed length whatever the count, so old samples are blanked; the true
    // count is returned, so the padding is not queued.
    if (count < size) std::memset(static_cast<char*>(buffer) + count, 0, size_t(size - count));
    if (m_music->Bits() == 8)
        m_fft.Analyse(static_cast<char const*>(buffer));
    else
        m_fft.Analyse(static_cast<short const*>(buffer));
    return count;
}

// The back end is stopped before "StreamEnd" runs, so a script that changes track or plays
// again from it finds the stream in order.
void qv_aud_stream::ReportEnd() {
    if (m_loop) {
        if (m_music) m_music->Seek(0);
        return;
    }
    m_backEnd.Stop();
    // The unchecked cast requires Create's owner to be a qv_pro_object or null.
    qv_pro_object* audio = static_cast<qv_pro_object*>(m_owner);
    qv_scr_object* project = audio ? audio->Project() : nullptr;
    if (!project || !_qv_script) return;
    gmVariable result;
    project->CallFunction("StreamEnd", result, User(), false);
}

void qv_aud_stream::Update() {
    // Cleared first, so a flag raised during this update lasts until the next one.
    m_fft.NewBit(0);
    if (m_backEnd.Update() == 1) m_fft.Update();
}

void qv_aud_stream::PreReset() {
    // Runs while the OpenAL context is still current, since the back end deletes its objects here;
    // a track must be chosen again afterwards.
    GiveBack();
    m_backEnd.Delete();
}

void qv_aud_stream::PostReset() { m_backEnd.Create(this); }
