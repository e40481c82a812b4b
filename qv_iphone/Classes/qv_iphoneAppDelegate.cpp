#include "qv_iphoneAppDelegate.h"

#include "EAGLView.h"
#include "MyViewController.h"

qv_iphoneAppDelegate::qv_iphoneAppDelegate() : m_glView(new EAGLView()), m_myViewController(nullptr) {}

qv_iphoneAppDelegate::~qv_iphoneAppDelegate() {
    delete m_myViewController;
    delete m_glView;
}

// The status bar, the idle timer and the window come with the desktop window; headless the
// launch is the controller and its start-up.
void qv_iphoneAppDelegate::applicationDidFinishLaunching() {
    delete m_myViewController;
    m_myViewController = new MyViewController();
    m_myViewController->setGlLayer(m_glView->layer());
    m_myViewController->qvCreate();
}

void qv_iphoneAppDelegate::applicationWillResignActive() {
    if (m_myViewController) m_myViewController->applicationWillResignActive();
}

void qv_iphoneAppDelegate::applicationDidBecomeActive() {
    if (m_myViewController) m_myViewController->applicationDidBecomeActive();
}
