#pragma once
// qv_dat_music: one music track of the music folder, a PCM WAVE file that stays open while it is
// streamed. Load opens it and reads the format; Close leaves a streamed file open, so deleting
// the track from disk through the folder does not cut the stream (the handle closes with the
// object). Used on the update thread.

#include "core/qv_string.h"
#include "data/qv_dat_file.h"

class qv_dat_music : public qv_dat_file {
public:
    static constexpr int typeID = 63;

    explicit qv_dat_music(qv_scr_object* owner)
        : qv_dat_file(owner), m_channels(0), m_sampleRate(0), m_bitsPerSample(0) {}

    int TypeID() override { return typeID; }
    // Opens the file and reads channels, sample rate and bits per sample from its "fmt " chunk.
    int Load(qv_string const& path);
    // Music has no cooked form.
    void Save(qv_string const& path) { (void)path; }
    int Close() { return 0; }

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_sampleRate; }
    int BitsPerSample() const { return m_bitsPerSample; }

private:
    int m_channels;
    int m_sampleRate;
    int m_bitsPerSample;
};
