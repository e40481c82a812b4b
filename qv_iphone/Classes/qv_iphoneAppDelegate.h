#pragma once
// qv_iphoneAppDelegate: the application's delegate. It owns the view and the controller, runs
// the launch steps and forwards the application's activity changes to the controller. On the
// desktop it is also the window's delegate: touches and orientation questions go to the
// controller, focus gained and lost are the application becoming and resigning active, and
// closing the window ends the main run loop. Lives on the main thread from launch until the
// player leaves main.

#include <vector>

#include "desktop/window.h"

class EAGLView;
class MyViewController;

class qv_iphoneAppDelegate : public desktop::WindowDelegate {
public:
    // windowed: the view holds a GL layer and the game opens in a desktop window.
    explicit qv_iphoneAppDelegate(bool windowed = false);
    ~qv_iphoneAppDelegate() override;
    qv_iphoneAppDelegate(qv_iphoneAppDelegate const&) = delete;
    qv_iphoneAppDelegate& operator=(qv_iphoneAppDelegate const&) = delete;

    // Makes the controller, hands it the view and its layer and starts the engine (qvCreate).
    void applicationDidFinishLaunching();
    void applicationWillResignActive();
    void applicationDidBecomeActive();

    void touchesBegan(std::vector<desktop::TouchPoint> const& touches) override;
    void touchesMoved(std::vector<desktop::TouchPoint> const& touches) override;
    void touchesEnded(std::vector<desktop::TouchPoint> const& touches) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void windowActive(bool active) override;
    void windowClosed() override;

    EAGLView* glView() const { return m_glView; }
    MyViewController* myViewController() const { return m_myViewController; }

private:
    EAGLView* m_glView;
    MyViewController* m_myViewController;
};
