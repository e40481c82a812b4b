#pragma once
// qv_iphoneAppDelegate: the application's delegate. It owns the view and the controller, runs
// the launch steps and forwards the application's activity changes to the controller. Lives on
// the main thread from launch until the player leaves main.

class EAGLView;
class MyViewController;

class qv_iphoneAppDelegate {
public:
    qv_iphoneAppDelegate();
    ~qv_iphoneAppDelegate();
    qv_iphoneAppDelegate(qv_iphoneAppDelegate const&) = delete;
    qv_iphoneAppDelegate& operator=(qv_iphoneAppDelegate const&) = delete;

    // Makes the controller, hands it the view's layer and starts the engine (qvCreate).
    void applicationDidFinishLaunching();
    void applicationWillResignActive();
    void applicationDidBecomeActive();

    EAGLView* glView() const { return m_glView; }
    MyViewController* myViewController() const { return m_myViewController; }

private:
    EAGLView* m_glView;
    MyViewController* m_myViewController;
};
