/*
 * Ties the window to the main run loop: adoption hooks up events and a poll timer, destruction
 * unhooks them.
 */
#include "EAGLView.h"

#include <SDL.h>

#include "data/qv_data.h"
#include "desktop/run_loop.h"

EAGLView::EAGLView(bool windowed, desktop::WindowDelegate* delegate)
    : m_windowed(windowed), m_delegate(delegate) {}

EAGLView::~EAGLView() {
    desktop::RunLoop& loop = desktop::MainLoop();
    // The timer and event handler capture this, so both go before the members they use.
    if (m_pollTimer) loop.RemoveTimer(m_pollTimer);
    loop.EventHandler(nullptr);
    m_window.Release();
    if (qv::data.GLLayer() == &m_layer) qv::data.GLLayer(nullptr);
    desktop::MakeCurrent(m_layer);
}

bool EAGLView::adoptWindow(float scale, char const*& error) {
    // Stays the reason when m_windowed is false, as Adopt is then skipped.
    error = "headless";
    if (!m_windowed || !m_window.Adopt(m_layer, scale, m_delegate, error)) return false;
    desktop::RunLoop& loop = desktop::MainLoop();
    loop.EventHandler([this](SDL_Event const& event) {
        // Read at each event, so m_firstLook may be set after adoption.
        if (!m_firstLook || !m_firstLook(event)) m_window.OnEvent(event);
    });
    m_pollTimer = loop.AddTimer(0.1, [this] { m_window.PollDevice(); }, desktop::RunLoop::Now());
    return true;
}
