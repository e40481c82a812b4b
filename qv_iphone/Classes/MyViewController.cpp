#include "MyViewController.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "core/qv_project.h"
#include "core/qv_recorder.h"
#include "core/qv_thread.h"
#include "data/qv_data.h"
#include "desktop/device.h"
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

void qv_thread_update(void* thread) {
    qv_thread* self = static_cast<qv_thread*>(thread);
    framecount = 0;
    while (self->isRun()) qv_update_pass(self);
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

MyViewController::~MyViewController() {}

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

// Headless start-up: the activity indicators, Game Center, the accelerometer, the web view and
// the ad and promotion clients are platform services that arrive with the desktop window and
// its fakes, and so does the 24 Hz timer of the request pump.
void MyViewController::qvCreate() {
    ApplyDeviceFacts();

    qv_string data("brindle");
    qv::projects->Create(qv_string("quorvane"), &data);

    filetransfered = false;
    needupdate = false;
    restartaudio = false;
    threadpriority = 1;
    threadprioritychanged = true;

    qv_thread& thread = qv::data.UpdateThread();
    thread.Init(qv_thread_update);
    thread.Start();

    m_animationInterval = 1.0 / 24.0;
}

void MyViewController::applicationWillResignActive() { playthread = 0; }

void MyViewController::applicationDidBecomeActive() { ResumeUpdateThread(); }
