/*
 * Passes touches, rotation questions and activity changes on to a controller that it creates at
 * launch. The view exists from construction, the controller only from
 * applicationDidFinishLaunching on, so the forwarding methods test the pointer and drop what comes
 * earlier. Focus changes of the window and direct calls from a scenario end in the same two
 * activity methods.
 */
#include "qv_iphoneAppDelegate.h"

#include "EAGLView.h"
#include "MyViewController.h"
#include "data/qv_dat_log.h"
#include "desktop/run_loop.h"
#include "desktop/views.h"

qv_iphoneAppDelegate::qv_iphoneAppDelegate(bool windowed)
    : m_glView(new EAGLView(windowed, this)), m_myViewController(nullptr) {}

// The controller goes first: its timers and the accelerometer stop before the view lets go.
qv_iphoneAppDelegate::~qv_iphoneAppDelegate() {
    delete m_myViewController;
    delete m_glView;
}

// The status bar black and hidden, and a screen that never dims.
void qv_iphoneAppDelegate::applicationDidFinishLaunching() {
    desktop::SetStatusBarStyle(2);
    desktop::SetStatusBarHidden(true);
    desktop::SetIdleTimerDisabled(true);
    // Null on the first launch, where delete does nothing; a repeated call replaces the old
    // controller instead of leaking it.
    delete m_myViewController;
    m_myViewController = new MyViewController();
    // The view and its layer are handed over first, so that both are set when qvCreate runs.
    m_myViewController->setView(m_glView);
    m_myViewController->setGlLayer(m_glView->layer());
    m_myViewController->qvCreate();
}

void qv_iphoneAppDelegate::applicationWillResignActive() {
    if (m_myViewController) m_myViewController->applicationWillResignActive();
}

void qv_iphoneAppDelegate::applicationDidBecomeActive() {
    if (m_myViewController) m_myViewController->applicationDidBecomeActive();
}

void qv_iphoneAppDelegate::touchesBegan(std::vector<desktop::TouchPoint> const& touches) {
    if (m_myViewController) m_myViewController->touchesBegan(touches);
}

void qv_iphoneAppDelegate::touchesMoved(std::vector<desktop::TouchPoint> const& touches) {
    if (m_myViewController) m_myViewController->touchesMoved(touches);
}

void qv_iphoneAppDelegate::touchesEnded(std::vector<desktop::TouchPoint> const& touches) {
    if (m_myViewController) m_myViewController->touchesEnded(touches);
}

bool qv_iphoneAppDelegate::shouldAutorotateToInterfaceOrientation(int orientation) {
    // Without a controller the answer is no.
    return m_myViewController && m_myViewController->shouldAutorotateToInterfaceOrientation(orientation);
}

void qv_iphoneAppDelegate::windowActive(bool active) {
    if (active)
        applicationDidBecomeActive();
    else
        applicationWillResignActive();
}

void qv_iphoneAppDelegate::windowClosed() {
    qv::LogWrite(qv_string("quorvane: the window was closed\n"));
    // Only ends the main loop: player::Main then stops the update thread, while view and
    // controller live on until this object is destroyed.
    desktop::MainLoop().Quit();
}
