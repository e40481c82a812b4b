#include "MyViewController.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <SDL.h>

#include "EAGLView.h"
#include "core/qv_project.h"
#include "core/qv_recorder.h"
#include "core/qv_thread.h"
#include "core/qv_vector.h"
#include "data/qv_data.h"
#include "desktop/accelerometer.h"
#include "desktop/device.h"
#include "desktop/gl_layer.h"
#include "desktop/game_center.h"
#include "desktop/run_loop.h"
#include "desktop/settings.h"
#include "desktop/trace.h"

std::atomic<int> playthread{1};
std::atomic<bool> needupdate{false};
std::atomic<int> threadpriority{0};
std::atomic<bool> threadprioritychanged{false};
std::atomic<bool> restartaudio{false};
std::atomic<bool> filetransfered{false};
std::atomic<bool> filetransferedcanceled{false};
std::atomic<bool> qv_gamecenterchanged{false};
std::atomic<bool> spawnipodlibrary{false};
std::atomic<bool> spawnkeyboard{false};
std::atomic<int> recordphrasestarted{0};
std::atomic<int> labeltimer{0};
std::atomic<float> screenscale{1.0f};
void* glLayer = nullptr;
std::atomic<bool> threadpaused{false};
std::atomic<long> framelimit{0};
std::atomic<long> framecount{0};
std::atomic<void (*)(qv_thread*)> beforepass{nullptr};

namespace {

struct DeviceClock {
    char const* model;
    int mhz;
    float textureVariant;  // 0: keep the one the screen scale gave
};

DeviceClock const kDeviceClocks[] = {
    {"iPad1,1", 1000, 2.0f}, {"iPod4,1", 1000, 0}, {"iPhone3,1", 800, 0},
    {"iPod3,1", 800, 0},     {"iPhone2,1", 600, 0}, {"iPod2,1", 533, 0},
    {"iPhone1,2", 412, 0},   {"iPhone1,1", 412, 0}, {"iPod1,1", 400, 0},
};

// Project functions are looked up in its script table at the call and run at once here.
void Notify(qv_project* project, char const* function) {
    if (project) project->CallFunction(function, nullptr, nullptr, false);
}

// Linux's time-sharing policy has one priority (its minimum and maximum are both 0), so the
// request changes nothing there; the trace shows what was asked.
void ApplyThreadPriority() {
    int const policy = SCHED_OTHER;
    bool const maximum = threadpriority.load() == 1;
    sched_param parameters{};
    parameters.sched_priority =
        maximum ? sched_get_priority_max(policy) : sched_get_priority_min(policy);
    pthread_setschedparam(pthread_self(), policy, &parameters);
    desktop::Trace(maximum ? "threadpriority max" : "threadpriority min");
}

// The wait also ends when the run flag is cleared: the data root's destructor and the player's
// stop signal the condition, and a thread that waited again would never end.
void PauseCheck(qv_thread* thread) {
    pthread_mutex_t& mutex = qv::data.PauseMutex();
    pthread_mutex_lock(&mutex);
    while (playthread.load() == 0 && thread->isRun()) {
        threadpaused = true;
        pthread_cond_wait(&qv::data.PauseCondition(), &mutex);
    }
    threadpaused = false;
    pthread_mutex_unlock(&mutex);
}

}  // namespace

int qv_update_pass(qv_thread* thread) {
    qv_project* project = qv::projects ? qv::projects->Get(0u) : nullptr;
    int frame = 0;
    if (project) {
        frame = project->Update();
        // Only a pass that ran a frame releases the shake's press: most passes only sleep until
        // the next frame is due, and a press they released would never be seen held. A project
        // whose creation stopped early has no input or audio to touch.
        if (frame && project->CreatedStage() >= qv_project::kInputCreated)
            project->Input().Mouse().Button(1)->ReleasePress();
    }
    if (frame) {
        long const limit = framelimit.load();
        if (++framecount >= limit && limit > 0) thread->SetRunning(false);
    }
    needupdate = true;
    if (restartaudio.exchange(false)) {
        qv::Record("shell.restartaudio");
        if (project && project->CreatedStage() >= qv_project::kAudioCreated)
            project->Audio().Restart();
    }
    if (filetransfered.exchange(false)) {
        qv::Record("shell.filetransfered");
        Notify(project, "MusicImportCompleted");
    }
    if (filetransferedcanceled.exchange(false)) {
        qv::Record("shell.filetransferedcanceled");
        Notify(project, "MusicImportCanceled");
    }
    if (threadprioritychanged.exchange(false)) {
        qv::Record("shell.threadpriority");
        ApplyThreadPriority();
    }
    qv::Record("shell.pausecheck");
    PauseCheck(thread);
    if (qv_gamecenterchanged.exchange(false)) {
        qv::Record("shell.gamecenterchanged");
        Notify(project, "GameCenterChanged");
    }
    return frame;
}

// The render context is made current at the start of every pass, the first one included, so
// that what scripts load in any frame reaches the GL; it is released when the loop ends.
void qv_thread_update(void* thread) {
    qv_thread* self = static_cast<qv_thread*>(thread);
    desktop::GLLayer* layer = static_cast<desktop::GLLayer*>(qv::data.GLLayer());
    framecount = 0;
    while (self->isRun()) {
        if (void (*hook)(qv_thread*) = beforepass.load()) hook(self);
        if (layer) desktop::MakeCurrent(*layer);
        qv_update_pass(self);
    }
    if (layer) desktop::Release(*layer);
}

void ResumeUpdateThread() {
    pthread_mutex_t& mutex = qv::data.PauseMutex();
    pthread_mutex_lock(&mutex);
    playthread = 1;
    pthread_cond_signal(&qv::data.PauseCondition());
    pthread_mutex_unlock(&mutex);
}

void StopUpdateThread() {
    qv_thread& thread = qv::data.UpdateThread();
    thread.SetRunning(false);
    pthread_mutex_t& mutex = qv::data.PauseMutex();
    pthread_mutex_lock(&mutex);
    pthread_cond_broadcast(&qv::data.PauseCondition());
    pthread_mutex_unlock(&mutex);
    // The pass under way finishes first; nothing joins a detached thread.
    while (thread.isAlive()) {
        timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

MyViewController::MyViewController() {}

MyViewController::~MyViewController() {
    stopAnimation();
    desktop::SharedPromotion().Reset();
    desktop::SharedGameCenter().registerForAuthenticationNotification(nullptr);
    desktop::SharedAccelerometer().SetDelegate(nullptr, desktop::MainLoop());
}

void MyViewController::setGlLayer(void* layer) { glLayer = layer; }

// The OS version, the identifier and the device name are already in the data root: main had it
// take them from the stand-in with the paths (ApplyPlatform), before the controller exists.
void MyViewController::ApplyDeviceFacts() {
    // The OS version read as a decimal number from its start: "4.3.1" reads 4.3.
    float scale = 1.0f;
    char const* version = *qv::data.OSVersion();
    if (version && std::strtod(version, nullptr) >= 4.0) scale = desktop::ScreenScale();
    screenscale = scale;
    qv::data.TextureVariant(4.0f / scale);

    char const* model = *qv::data.Device();
    std::string const device = model ? model : "";
    for (DeviceClock const& row : kDeviceClocks) {
        if (device != row.model) continue;
        qv::data.CPUClock(row.mhz);
        if (row.textureVariant > 0) qv::data.TextureVariant(row.textureVariant);
        break;
    }

    qv::data.LandscapeSign(-1);
    qv::data.VideoSize(256);
    qv::data.PixelSize(int(320 * scale), int(480 * scale));
    qv::data.GLLayer(glLayer);
}

// A desktop without a window has no accelerometer: its readings come from a scenario.
void MyViewController::qvCreate() {
    // A thread that ends at once, so that the platform runs threaded before any engine thread.
    std::thread([] {}).join();
    stopNetActivity();
    authenticateLocalPlayer();
    ApplyDeviceFacts();

    m_previous[0] = m_previous[1] = m_previous[2] = 0;
    desktop::GLLayer* layer = m_view ? m_view->glLayer() : nullptr;
    if (layer) {
        desktop::Accelerometer& device = desktop::SharedAccelerometer();
        device.UpdateInterval(1.0 / 24.0);
        device.SetDelegate([this](double x, double y, double z) { accelerometer(x, y, z); }, desktop::MainLoop());
    }
    SetUpViews();
    desktop::SharedPromotion().preload(desktop::Setting("promotion_token"), false);

    qv_string data("brindle");
    qv::projects->Create(qv_string("quorvane"), &data);

    // The render device made its window and context on this thread: the view takes the window's
    // input, and the context goes to the update thread, which makes it current for its passes.
    if (layer) {
        char const* error = "";
        if (m_view->adoptWindow(screenscale.load(), error)) {
            textField.setWindowInput(true);
            m_view->setFirstLook([this](SDL_Event const& event) { return windowEvent(event); });
        } else {
            qv::LogWrite(qv_string("quorvane: the window takes no input: ") + error + "\n");
        }
        desktop::Release(*layer);
    }
    CreateAdBanner();

    filetransfered = false;
    needupdate = false;
    restartaudio = false;
    threadpriority = 1;
    threadprioritychanged = true;

    qv_thread& thread = qv::data.UpdateThread();
    thread.Init(qv_thread_update);
    thread.Start();

    m_animationInterval = 1.0 / 24.0;
    startAnimation();
}

void MyViewController::startAnimation() {
    stopAnimation();
    m_animationTimer =
        desktop::MainLoop().AddTimer(m_animationInterval, [this] { qvUpdate(); }, desktop::RunLoop::Now());
}

void MyViewController::stopAnimation() {
    if (m_animationTimer) desktop::MainLoop().RemoveTimer(m_animationTimer);
    m_animationTimer = 0;
}

void MyViewController::setAnimationInterval(double interval) {
    m_animationInterval = interval;
    if (m_animationTimer) startAnimation();
}

namespace {

qv_project* InputProject() {
    qv_project* project = qv::projects ? qv::projects->Get(0u) : nullptr;
    return project && project->CreatedStage() >= qv_project::kInputCreated ? project : nullptr;
}

}  // namespace

// The view is landscape, 480 x 320 points; the mouse takes the portrait layer's pixels.
void MyViewController::dispatchTouchEvent(desktop::TouchPoint const& point) {
    qv_project* project = InputProject();
    if (!project) return;
    float const scale = screenscale.load();
    project->Input().Mouse().Position((320 - point.y) * scale, point.x * scale);
}

void MyViewController::touchesBegan(std::vector<desktop::TouchPoint> const& touches) {
    qv_project* project = InputProject();
    for (desktop::TouchPoint const& touch : touches) {
        dispatchTouchEvent(touch);
        if (project) project->Input().Mouse().Button(0)->On();
    }
}

void MyViewController::touchesMoved(std::vector<desktop::TouchPoint> const& touches) {
    for (desktop::TouchPoint const& touch : touches) dispatchTouchEvent(touch);
}

void MyViewController::touchesEnded(std::vector<desktop::TouchPoint> const& touches) {
    qv_project* project = InputProject();
    for (desktop::TouchPoint const& touch : touches) {
        dispatchTouchEvent(touch);
        if (project) project->Input().Mouse().Button(0)->Off();
    }
}

void MyViewController::accelerometer(double x, double y, double z) {
    if (!m_animationTimer) return;
    qv_project* project = InputProject();
    desktop::Accelerometer& device = desktop::SharedAccelerometer();
    double const interval = device.UpdateInterval();
    int const sign = qv::data.LandscapeSign();
    if (project) {
        qv_vector const stick = sign != 0 ? qv_vector(float(sign * -0.02 * y / interval), float(x), float(z), 0)
                                          : qv_vector(float(-0.02 * x / interval), float(y), float(z), 0);
        project->Input().Stick().Position(stick);
        double const dx = x - m_previous[0], dy = y - m_previous[1], dz = z - m_previous[2];
        if (dx * dx + dy * dy + dz * dz > 10 * interval) project->Input().Mouse().Button(1)->On();
    }
    m_previous[0] = x;
    m_previous[1] = y;
    m_previous[2] = z;
    if (project) device.UpdateInterval(project->Clock().Delta());
}

bool MyViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    if (orientation != 3 && orientation != 4) return false;
    qv::data.LandscapeSign(orientation == 3 ? -1 : 1);
    return true;
}

void MyViewController::applicationWillResignActive() { playthread = 0; }

void MyViewController::applicationDidBecomeActive() { ResumeUpdateThread(); }
