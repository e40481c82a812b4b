#pragma once
// The render layer of the desktop stand-in, what the phone's GL view hands the engine: the
// engine's render window opens its device on it and attaches the X11 window, the display
// connection, the GLX context and the drawable that its driver draws and swaps, and the shell
// then adopts that window for input. The context is current on one thread at a time: made on
// the main thread with the device, released there after start-up, then taken by the update
// thread for its passes (MakeCurrent, Release).

namespace desktop {

struct GLLayer {
    void* display = nullptr;     // the device's X11 Display*
    unsigned long window = 0;    // its X11 Window
    void* context = nullptr;     // its GLXContext
    unsigned long drawable = 0;  // the GLX drawable its driver swaps
};

// Fills the layer from the context current on the calling thread (the one the device has just
// made) and the device's window.
void Attach(GLLayer& layer, unsigned long window);
// Makes the layer's context current on the calling thread, on the drawable the driver swaps;
// false when the layer has none or GLX refuses.
bool MakeCurrent(GLLayer const& layer);
// Leaves the calling thread without a current context on the layer's display.
void Release(GLLayer const& layer);

}  // namespace desktop
