#pragma once
// MyViewController: the shell's controller. On the main thread it fills the data root with the
// device facts, creates the one game project, hands the render context to the engine update
// thread and starts it with the 24 Hz timer; afterwards it pauses and resumes that thread and
// turns touches, accelerometer readings and orientation questions into the project's input
// (whose objects take them under the input's lock). The update thread's loop (qv_thread_update)
// lives here too, with the shell values through which the two threads talk: each is atomic,
// and a resume sets `playthread` under the data root's pause mutex before it signals, so no
// resume is lost. The request pump and the platform services come with their own parts.

#include <atomic>
#include <vector>

#include "desktop/window.h"

class EAGLView;
class qv_thread;

// Shell values shared by the main thread and the update thread (one writer per direction).
extern std::atomic<int> playthread;                // 0: the update thread waits at its pause check
extern std::atomic<bool> needupdate;               // a pass completed since the pump last served
extern std::atomic<int> threadpriority;            // 1: maximum scheduling priority, 0: minimum
extern std::atomic<bool> threadprioritychanged;    // apply threadpriority at the next loop
extern std::atomic<bool> restartaudio;             // restart the project audio after the pass
extern std::atomic<bool> filetransfered;           // call "MusicImportCompleted"
extern std::atomic<bool> filetransferedcanceled;   // call "MusicImportCanceled"
extern std::atomic<bool> qv_gamecenterchanged;     // call "GameCenterChanged"
extern std::atomic<bool> spawnipodlibrary;
extern std::atomic<bool> spawnkeyboard;
extern std::atomic<int> recordphrasestarted;
extern std::atomic<int> labeltimer;
extern std::atomic<float> screenscale;
extern void* glLayer;                              // the view's render layer (none headless)

// The update thread's state: true while it waits at its pause check (set and cleared under the
// pause mutex, so whoever holds that mutex and reads true knows the thread is waiting).
extern std::atomic<bool> threadpaused;

// The player's --frames: the update thread clears its own run flag once this many passes have
// run a frame (0: it runs until stopped). framecount counts those passes from the thread's start.
extern std::atomic<long> framelimit;
extern std::atomic<long> framecount;

// The update thread's run function; its argument is qv::data's update thread.
void qv_thread_update(void* thread);

// One pass of the update thread's loop: the project's pass, the right button's release, the
// notifications and the pause check. Returns 1 when the project ran a frame.
int qv_update_pass(qv_thread* thread);

class MyViewController {
public:
    MyViewController();
    ~MyViewController();
    MyViewController(MyViewController const&) = delete;
    MyViewController& operator=(MyViewController const&) = delete;

    void setView(EAGLView* view) { m_view = view; }
    void setGlLayer(void* layer);
    // The start-up: device facts, the accelerometer, the project, the window's input, the
    // update thread and the timer. Called once, by the delegate, after main has loaded the
    // settings and the data root has taken its paths.
    void qvCreate();
    // The device facts of start-up (screen scale, texture variant, CPU clock, layer size).
    void ApplyDeviceFacts();

    void applicationWillResignActive();
    void applicationDidBecomeActive();

    // The repeating timer of the main run loop that calls qvUpdate.
    void startAnimation();
    void stopAnimation();
    void setAnimationInterval(double interval);
    double animationInterval() const { return m_animationInterval; }
    int animationTimer() const { return m_animationTimer; }
    // One tick of the timer: the request pump's turn, which never runs a frame.
    void qvUpdate();

    // Touches in landscape view points (480 x 320): each sets the pointer; a beginning one
    // presses the left button, an ending one releases it.
    void touchesBegan(std::vector<desktop::TouchPoint> const& touches);
    void touchesMoved(std::vector<desktop::TouchPoint> const& touches);
    void touchesEnded(std::vector<desktop::TouchPoint> const& touches);
    void dispatchTouchEvent(desktop::TouchPoint const& point);
    // One reading in g: the stick, a shake (the right button), then the next interval.
    void accelerometer(double x, double y, double z);
    // Orientations 3 and 4 (the two landscape ones) are taken and set the landscape sign.
    bool shouldAutorotateToInterfaceOrientation(int orientation);

private:
    EAGLView* m_view = nullptr;
    double m_animationInterval = 0;
    int m_animationTimer = 0;
    double m_previous[3] = {0, 0, 0};
};

// Resuming is always the same: under the pause mutex set playthread and signal.
void ResumeUpdateThread();
// Clears the update thread's run flag, wakes it should it wait at its pause check, and waits
// until its body has returned. The player's stop on SIGINT and SIGTERM.
void StopUpdateThread();
