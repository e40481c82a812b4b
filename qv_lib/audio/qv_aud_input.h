#pragma once
// qv_aud_input: the audio-input switch (the audio's "Input"): a mute flag driving an OpenAL
// capture device that nothing opens, and an analyser that nothing starts, so its readouts stay
// 0. Used on the update thread.

#include <AL/alc.h>

#include "audio/qv_aud_fft.h"
#include "core/qv_scr_object.h"

class qv_aud_input : public qv_scr_object {
public:
    static const int typeID = 17;

    int TypeID() override { return typeID; }

    // Above 0 stops capturing, anything else starts it.
    void Mute(int mute);
    int Mute() const { return m_mute; }
    qv_aud_fft& FFT() { return m_fft; }

private:
    ALCdevice* m_capture = nullptr;
    qv_aud_fft m_fft;
    int m_mute = 0;
};
