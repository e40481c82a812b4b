#pragma once
// EAGLView: the view that carries the render layer the engine draws into. Headless there is no
// layer: the render window opens Irrlicht's null driver and the view hands on nothing. Made and
// read on the main thread.

class EAGLView {
public:
    EAGLView();

    // The render layer handed to the data root at start-up; null while headless.
    void* layer() const { return m_layer; }

private:
    void* m_layer;
};
