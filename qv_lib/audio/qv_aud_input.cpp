#include "audio/qv_aud_input.h"

// Without a capture device both calls only set the library's device error.
void qv_aud_input::Mute(int mute) {
    m_mute = mute;
    if (mute > 0)
        alcCaptureStop(m_capture);
    else
        alcCaptureStart(m_capture);
}
