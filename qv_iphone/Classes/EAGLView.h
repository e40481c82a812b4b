#pragma once
// EAGLView: the view that carries the render layer the engine draws into. On the desktop with a
// display it holds the GL layer, which the engine's render window fills with the X11 window and
// context of its device, and then adopts that window for input, handing its touches, keys, focus
// and close to its delegate through the main run loop. Headless it holds no layer, and the
// render window opens Irrlicht's null driver. When it goes, the main thread takes the render
// context back, since the project and its textures are deleted there at exit. Main thread.

#include <functional>

#include "desktop/gl_layer.h"
#include "desktop/window.h"

class EAGLView {
public:
    EAGLView(bool windowed, desktop::WindowDelegate* delegate);
    ~EAGLView();
    EAGLView(EAGLView const&) = delete;
    EAGLView& operator=(EAGLView const&) = delete;

    // The render layer handed to the data root at start-up; null while headless.
    void* layer() { return m_windowed ? &m_layer : nullptr; }
    desktop::GLLayer* glLayer() { return m_windowed ? &m_layer : nullptr; }
    // Once the device exists: the window's events reach the delegate from now on. False
    // headless, or when the layer holds no window or SDL cannot adopt it (the reason in error).
    bool adoptWindow(float scale, char const*& error);
    // Looks at each of the window's events first; an event it takes goes no further.
    void setFirstLook(std::function<bool(SDL_Event const&)> look) { m_firstLook = std::move(look); }
    desktop::Window& window() { return m_window; }

private:
    bool m_windowed;
    desktop::GLLayer m_layer;
    desktop::Window m_window;
    desktop::WindowDelegate* m_delegate;
    int m_pollTimer = 0;
    std::function<bool(SDL_Event const&)> m_firstLook;
};
