#pragma once
// The desktop window as the phone's view: it adopts the X11 window that the engine's render
// device made on the GL layer into SDL, selects its mouse, key, focus and structure events on
// SDL's own connection, and turns them into what the phone's view controller receives. Mouse
// positions divided by the screen scale are landscape view points (x 0..480, y 0..320): a press,
// a drag and a release of the left button are a touch beginning, moving and ending (there is no
// hover); with Ctrl held a press is two fingers at once, the second mirrored through the window's
// centre. Keys: 3 and 4 ask for the two landscape orientations (1 and 2 for the portrait ones),
// the arrows tilt the accelerometer, Space levels it, S shakes it. Focus gained and lost are the
// application becoming and resigning active; the window manager's close is the application's
// end. Main thread only.

#include <vector>

#include "desktop/gl_layer.h"

union SDL_Event;
struct SDL_Window;

namespace desktop {

struct TouchPoint {
    float x, y;  // landscape view points
};

// What the shell's controller and delegate receive from the window.
class WindowDelegate {
public:
    virtual ~WindowDelegate() {}
    virtual void touchesBegan(std::vector<TouchPoint> const& touches) = 0;
    virtual void touchesMoved(std::vector<TouchPoint> const& touches) = 0;
    virtual void touchesEnded(std::vector<TouchPoint> const& touches) = 0;
    // The platform asks whether the view may turn to that interface orientation (1 to 4).
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) = 0;
    virtual void windowActive(bool active) = 0;
    virtual void windowClosed() = 0;
};

// True when an X display can be opened (DISPLAY names a server that answers).
bool DisplayAvailable();

class Window {
public:
    Window();
    ~Window();
    Window(Window const&) = delete;
    Window& operator=(Window const&) = delete;

    // Adopts the layer's window for input; false (with SDL's reason in error) when SDL's video
    // or the adoption fails. The scale is the screen scale from pixels to view points.
    bool Adopt(GLLayer const& layer, float scale, WindowDelegate* delegate, char const*& error);
    // Gives the window back to its device (SDL forgets it; the X11 window stays).
    void Release();
    bool Adopted() const { return m_window != nullptr; }

    // An SDL event of the run loop.
    void OnEvent(SDL_Event const& event);
    // The window manager's close arrives on the device's own connection, which nobody else
    // reads while frames run: its events are taken here and dropped, but for the close.
    void PollDevice();

private:
    std::vector<TouchPoint> Fingers(int x, int y) const;

    SDL_Window* m_window = nullptr;
    unsigned int m_id = 0;
    GLLayer m_layer;
    float m_scale = 1;
    WindowDelegate* m_delegate = nullptr;
    bool m_pressed = false;
    bool m_twoFingers = false;
    unsigned long m_deleteAtom = 0;
};

}  // namespace desktop
