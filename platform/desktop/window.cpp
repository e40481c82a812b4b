/*
 * Input reaches the delegate over two X connections: SDL's, whose events come to OnEvent, and the
 * device's, which PollDevice drains for the close request. Both do nothing until Adopt has
 * succeeded and again after Release. A press sets m_pressed and fixes the number of fingers;
 * motion and release count just while it is set, so touches arrive as begin, moves, end.
 */
#include "desktop/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "desktop/accelerometer.h"

namespace desktop {

bool DisplayAvailable() {
    // The null name makes Xlib read DISPLAY; the connection is a probe and is closed at once.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

Window::Window() {}

Window::~Window() { Release(); }

bool Window::Adopt(GLLayer const& layer, float scale, WindowDelegate* delegate, char const*& error) {
    error = "";
    if (!layer.display || !layer.window) {
        error = "the layer has no window";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // The text lies in SDL's own buffer, which later SDL errors can overwrite, so a caller
        // that keeps it must copy it.
        error = SDL_GetError();
        return false;
    }
    m_window = SDL_CreateWindowFrom(reinterpret_cast<void*>(layer.window));
    if (!m_window) {
        error = SDL_GetError();
        return false;
    }
    SDL_SysWMinfo info;
    // SDL refuses the query unless the caller has filled in the version it was built with.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11) {
        error = "SDL's window is not an X11 window";
        Release();
        return false;
    }
    // The device made the window without input (Irrlicht's IgnoreInput): SDL's connection asks
    // for it. A button press goes to one client only, so no click ever counts twice.
    XSelectInput(info.info.x11.display, info.info.x11.window,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                     FocusChangeMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask);
    // Sends the event selection to the server now instead of leaving it in Xlib's output buffer.
    XFlush(info.info.x11.display);
    // The picture is drawn at the window's first size.
    int width = 0, height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    // Equal minimum and maximum sizes fix the window, so the scale and the mirrored finger keep
    // fitting the picture.
    SDL_SetWindowMinimumSize(m_window, width, height);
    SDL_SetWindowMaximumSize(m_window, width, height);
    m_id = SDL_GetWindowID(m_window);
    m_layer = layer;
    // Fingers divides by the scale, so zero or a negative value falls back to 1.
    m_scale = scale > 0 ? scale : 1;
    m_delegate = delegate;
    // Atoms belong to the server, so this one matches the window manager's message whichever
    // connection it was interned on.
    m_deleteAtom = XInternAtom(static_cast<Display*>(layer.display), "WM_DELETE_WINDOW", False);
    return true;
}

// SDL's video stays up until the process ends: quitting it unloads the X11 libraries it opened
// itself, whose allocations would then show as leaks of modules that no longer exist.
void Window::Release() {
    if (!m_window) return;
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
    // The delegate is not owned; it is just forgotten here.
    m_delegate = nullptr;
}

std::vector<TouchPoint> Window::Fingers(int x, int y) const {
    int width = 0, height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    // With a 960 by 640 window and scale 2, a press at (200, 100) is the point (100, 50), and its
    // mirror is (760 / 2, 540 / 2) = (380, 270).
    TouchPoint const pointer{float(x) / m_scale, float(y) / m_scale};
    if (!m_twoFingers) return {pointer};
    TouchPoint const mirrored{float(width - x) / m_scale, float(height - y) / m_scale};
    // The pointer's finger comes last, so the engine's pointer ends where the mouse is.
    return {mirrored, pointer};
}

void Window::OnEvent(SDL_Event const& event) {
    if (!m_window || !m_delegate) return;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID != m_id || event.button.button != SDL_BUTTON_LEFT || m_pressed) return;
        m_pressed = true;
        // Ctrl is read at the press alone, so letting it go during a drag does not change the
        // number of fingers halfway through a touch.
        m_twoFingers = (SDL_GetModState() & KMOD_CTRL) != 0;
        m_delegate->touchesBegan(Fingers(event.button.x, event.button.y));
        return;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID != m_id || !m_pressed) return;
        m_delegate->touchesMoved(Fingers(event.motion.x, event.motion.y));
        return;
    case SDL_MOUSEBUTTONUP:
        // A release without a press that was reported is dropped, so the delegate gets no end
        // without a beginning.
        if (event.button.windowID != m_id || event.button.button != SDL_BUTTON_LEFT || !m_pressed) return;
        m_pressed = false;
        m_delegate->touchesEnded(Fingers(event.button.x, event.button.y));
        return;
    case SDL_KEYDOWN: {
        if (event.key.windowID != m_id) return;
        Accelerometer& accelerometer = SharedAccelerometer();
        switch (event.key.keysym.sym) {
        case SDLK_1: case SDLK_2: case SDLK_3: case SDLK_4:
            // A held key repeats, but the turn is asked for once per press.
            if (!event.key.repeat)
                m_delegate->shouldAutorotateToInterfaceOrientation(int(event.key.keysym.sym - SDLK_0));
            return;
        // The arrows have no repeat test, so holding one keeps tilting in steps of 0.25.
        case SDLK_LEFT: accelerometer.Tilt(0, -0.25); return;
        case SDLK_RIGHT: accelerometer.Tilt(0, 0.25); return;
        case SDLK_UP: accelerometer.Tilt(0.25, 0); return;
        case SDLK_DOWN: accelerometer.Tilt(-0.25, 0); return;
        case SDLK_SPACE: accelerometer.Level(); return;
        case SDLK_s:
            if (!event.key.repeat) accelerometer.Shake();
            return;
        default: return;
        }
    }
    case SDL_WINDOWEVENT:
        if (event.window.windowID != m_id) return;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) m_delegate->windowActive(true);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) m_delegate->windowActive(false);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) m_delegate->windowClosed();
        return;
    default:
        return;
    }
}

void Window::PollDevice() {
    if (!m_window || !m_delegate) return;
    Display* display = static_cast<Display*>(m_layer.display);
    bool closed = false;
    XEvent event;
    // XNextEvent would block on an empty queue, so XPending is asked before each read.
    while (XPending(display) > 0) {
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.window == m_layer.window &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == m_deleteAtom)
            closed = true;
    }
    // Reported after the queue is drained: several close requests in one poll make one call, and
    // the loop no longer needs the display if the delegate releases the window.
    if (closed) m_delegate->windowClosed();
}

}  // namespace desktop
