// The engine update thread: the order of a pass and of the notifications it serves, the right
// button's release, --frames counting, pause, resume and stop while paused, and the device facts
// of start-up. Runs a real project (null video driver, OpenAL's null backend) on the virtual
// clock, so no pass sleeps for real.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MyViewController.h"
#include "core/qv_inp_button.h"
#include "core/qv_project.h"
#include "core/qv_recorder.h"
#include "core/qv_thread.h"
#include "core/qv_time.h"
#include "data/qv_data.h"
#include "desktop/settings.h"
#include "graphics/qv_gra_window.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void Record(char const* call) {
    if (std::string(call).compare(0, 6, "shell.") == 0) Calls().push_back(call);
}

// The project's functions the shell calls by name, and a scene that counts its frames.
char const kProject[] = R"(<?xml version="1.0"?>
<project>
  <code><![CDATA[
global sceneFrames = 0;
this.MusicImportCompleted = function() { print("completed"); };
this.MusicImportCanceled = function() { print("canceled"); };
this.GameCenterChanged = function() { print("player changed"); };
this.RightUp = function() { print("right up"); };
this.ShakeDown = function() { print("shake down " + sceneFrames); };
this.ShakeUp = function() { print("shake up " + sceneFrames); };
]]></code>
</project>
)";

char const kScene[] = R"(<?xml version="1.0"?>
<scene>
  <code><![CDATA[
this.Update = function() { global sceneFrames = sceneFrames + 1; };
]]></code>
</scene>
)";

std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits, without a timed sleep, for a condition that another thread makes true.
bool WaitFor(std::function<bool()> const& condition) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

void ResetShellValues() {
    playthread = 1;
    needupdate = false;
    threadpriority = 1;
    threadprioritychanged = false;
    restartaudio = false;
    filetransfered = false;
    filetransferedcanceled = false;
    qv_gamecenterchanged = false;
    threadpaused = false;
    framelimit = 0;
    framecount = 0;
}

class UpdateThread : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        qv::UseVirtualClock(1000.0);
        std::string const name =
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = qv_test::FreshFolder("shell_" + name);
        for (char const* kind : {"projects", "scenes", "entities"})
            std::filesystem::create_directories(m_root + "data/" + kind);
        std::ofstream(m_root + "data/projects/brindle") << kProject;
        std::ofstream(m_root + "data/scenes/field") << kScene;
        m_trace = m_root + "trace.txt";
        desktop::SetSetting("bundle", m_root.substr(0, m_root.size() - 1));
        desktop::SetSetting("documents", m_root + "Documents/");
        desktop::SetSetting("trace", m_trace);
        qv::data.ApplyPlatform();
        qv::data.GLLayer(nullptr);
        ResetShellValues();
        Calls().clear();
        qv::recorder = Record;
    }

    void TearDown() override {
        StopUpdateThread();
        qv::projects->DeleteAllElements();
        for (int round = 0; round < 4; ++round) {
            qv::data.Projects().Purge();
            qv::data.Scenes().Purge();
        }
        qv::recorder = nullptr;
        qv::UseRealClock();
        ResetShellValues();
        desktop::ResetSettings();
    }

    // The project as start-up makes it, with one counting scene, without starting the thread.
    qv_project* MakeProject() {
        MyViewController controller;
        controller.ApplyDeviceFacts();
        qv_string data("brindle");
        m_project = qv::projects->Create(qv_string("quorvane"), &data);
        qv_string scene("field");
        m_project->Scenes().Create(scene, &scene);
        return m_project;
    }

    int SceneFrames() {
        gmMachine* machine = m_project->Script().Machine();
        return machine->GetGlobals()->Get(machine, "sceneFrames").GetIntSafe();
    }

    // Passes on this thread until `frames` of them have run a frame.
    void RunFrames(qv_thread& thread, int frames) {
        for (int pass = 0; frames > 0 && pass < 10000; ++pass)
            if (qv_update_pass(&thread)) --frames;
        ASSERT_EQ(frames, 0) << "the clock ran too few frames";
    }

    // The printed lines (the log's texts that the test project's functions print).
    std::vector<std::string> Printed() {
        std::vector<std::string> lines;
        for (std::string const& text : m_log.Messages())
            for (char const* line : {"completed\n", "canceled\n", "player changed\n", "right up\n"})
                if (text == line) lines.push_back(text.substr(0, text.size() - 1));
        return lines;
    }

    std::string m_root;
    std::string m_trace;
    qv_test::LogCapture m_log;
    qv_project* m_project = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(UpdateThread, ServesTheRaisedFlagsOnceInOrderAfterThePass) {
    MakeProject();
    qv_thread thread;  // never started: its pause check cannot wait
    restartaudio = true;
    filetransfered = true;
    filetransferedcanceled = true;
    qv_gamecenterchanged = true;
    threadpriority = 0;
    threadprioritychanged = true;
    RunFrames(thread, 1);

    Strings const order = {"shell.restartaudio", "shell.filetransfered",
                           "shell.filetransferedcanceled", "shell.threadpriority",
                           "shell.pausecheck", "shell.gamecenterchanged"};
    EXPECT_EQ(Calls(), order);
    EXPECT_EQ(Printed(), (Strings{"completed", "canceled", "player changed"}));
    EXPECT_EQ(ReadFile(m_trace), "threadpriority min\n");
    EXPECT_TRUE(needupdate.load());
    for (bool flag : {restartaudio.load(), filetransfered.load(), filetransferedcanceled.load(),
                      qv_gamecenterchanged.load(), threadprioritychanged.load()})
        EXPECT_FALSE(flag);

    // Each flag raised once is served once: later passes (paced ones too) only check the pause.
    Calls().clear();
    RunFrames(thread, 2);
    EXPECT_GE(Calls().size(), 2u);
    for (std::string const& call : Calls()) EXPECT_EQ(call, "shell.pausecheck");
    EXPECT_EQ(Printed().size(), 3u);
}

TEST_F(UpdateThread, ReleasesTheRightButtonOnceAfterAPress) {
    MakeProject();
    m_project->Input().Mouse().Button(1)->UpScript(qv_string("RightUp"));
    qv_thread thread;
    m_project->Input().Mouse().Button(1)->On();  // the shell's shake
    RunFrames(thread, 1);
    EXPECT_EQ(m_project->Input().Mouse().Button(1)->Held(), 1);
    EXPECT_TRUE(Printed().empty());
    RunFrames(thread, 3);
    EXPECT_EQ(m_project->Input().Mouse().Button(1)->Held(), 0);
    EXPECT_EQ(Printed(), Strings{"right up"});
}

// Shakes at random moments against the running loop: most passes only sleep until the next
// frame is due, and a press that such a pass released would run its Down and Up in one frame.
// Input runs before the scene in a frame, so each function prints the frames before its own.
TEST_F(UpdateThread, AShakeAtAnyMomentIsDownInOneFrameAndUpInTheNext) {
    MakeProject();
    qv_inp_button& right = *m_project->Input().Mouse().Button(1);
    right.DownScript(qv_string("ShakeDown"));
    right.UpScript(qv_string("ShakeUp"));
    auto shakeLines = [this] {
        std::vector<std::string> lines;
        for (std::string const& text : m_log.Messages())
            if (text.compare(0, 6, "shake ") == 0) lines.push_back(text);
        return lines;
    };
    qv_thread& thread = qv::data.UpdateThread();
    thread.Init(qv_thread_update);
    ASSERT_EQ(thread.Start(), 0);

    std::mt19937 random(13);
    int const shakes = 80;
    for (int shake = 0; shake < shakes; ++shake) {
        long const frames = framecount.load() + long(random() % 3);
        ASSERT_TRUE(WaitFor([&] { return framecount.load() >= frames; }));
        for (volatile unsigned spin = random() % 20000; spin > 0; spin = spin - 1) {
        }
        right.On();
        size_t const expected = 2u * size_t(shake + 1);
        ASSERT_TRUE(WaitFor([&] { return shakeLines().size() >= expected; })) << shake;
    }
    StopUpdateThread();

    std::vector<std::string> const lines = shakeLines();
    ASSERT_EQ(lines.size(), 2u * shakes);
    int sameFrame = 0;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        int down = -1, up = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "shake down %d", &down), 1) << lines[i];
        ASSERT_EQ(std::sscanf(lines[i + 1].c_str(), "shake up %d", &up), 1) << lines[i + 1];
        EXPECT_GE(up, down);
        if (up != down + 1) ++sameFrame;
    }
    EXPECT_EQ(sameFrame, 0) << "of " << shakes << " shakes";
    EXPECT_EQ(right.Held(), 0);
}

TEST_F(UpdateThread, FramesCountsOnlyPassesThatRanAFrameThenStopsItself) {
    MakeProject();
    for (long limit : {1L, 7L, 40L}) {
        int const before = SceneFrames();
        unsigned long const sleeps = qv::VirtualSleepCount();
        framelimit = limit;
        qv_thread thread;
        thread.SetRunning(true);
        qv_thread_update(&thread);  // the loop itself, on this thread
        EXPECT_FALSE(thread.isRun());
        EXPECT_EQ(framecount.load(), limit);
        EXPECT_EQ(SceneFrames() - before, limit);
        // Paced passes ran no frame and were not counted.
        EXPECT_GE(qv::VirtualSleepCount() - sleeps, static_cast<unsigned long>(limit - 1));
    }
}

TEST_F(UpdateThread, PausesAfterThePassAndItsNotificationsResumesAndStopsWhilePaused) {
    MakeProject();
    qv_thread& thread = qv::data.UpdateThread();
    playthread = 0;  // resigned active before the first pass ends
    filetransfered = true;
    qv_gamecenterchanged = true;
    thread.Init(qv_thread_update);
    ASSERT_EQ(thread.Start(), 0);

    ASSERT_TRUE(WaitFor([] { return threadpaused.load(); }));
    pthread_mutex_lock(&qv::data.PauseMutex());
    bool const waiting = threadpaused.load();  // under the mutex: it is inside its wait
    long const pausedAt = framecount.load();
    pthread_mutex_unlock(&qv::data.PauseMutex());
    EXPECT_TRUE(waiting);
    EXPECT_EQ(pausedAt, 1);
    // The notifications before the pause check ran; the one after it waits for the resume.
    EXPECT_EQ(Printed(), Strings{"completed"});

    ResumeUpdateThread();
    ASSERT_TRUE(WaitFor([&] { return framecount.load() > pausedAt + 2; }));
    EXPECT_EQ(Printed(), (Strings{"completed", "player changed"}));

    playthread = 0;
    ASSERT_TRUE(WaitFor([] { return threadpaused.load(); }));
    long const frames = framecount.load();
    StopUpdateThread();  // returns only once the body has ended
    EXPECT_FALSE(thread.isAlive());
    EXPECT_EQ(framecount.load(), frames);
}

TEST_F(UpdateThread, BecomingActiveBeforeThePauseCheckKeepsTheThreadRunning) {
    MakeProject();
    qv_thread thread;
    thread.SetRunning(true);  // a pause check that finds playthread 0 would wait
    MyViewController controller;
    controller.applicationWillResignActive();
    EXPECT_EQ(playthread.load(), 0);
    controller.applicationDidBecomeActive();
    RunFrames(thread, 2);  // returns: neither check waited
    EXPECT_FALSE(threadpaused.load());
    EXPECT_EQ(playthread.load(), 1);
}

TEST_F(UpdateThread, DeviceFactsFollowTheScreenScaleTheOSVersionAndTheModel) {
    struct Case {
        char const* os;
        char const* scale;
        char const* model;
        float screen;
        float variant;
        int cpu;
        int width, height;
    } const cases[] = {
        {"5.1", "2", "x86_64", 2.0f, 2.0f, 2400, 640, 960},
        {"3.2", "2", "x86_64", 1.0f, 4.0f, 2400, 320, 480},   // scale only from 4.0 on
        {"4.3.1", "1", "iPad1,1", 1.0f, 2.0f, 1000, 320, 480},
        {"4.0", "1", "iPhone2,1", 1.0f, 4.0f, 600, 320, 480},
        {"6.1.0-18-amd64", "1.5", "iPod1,1", 1.5f, 4.0f / 1.5f, 400, 480, 720},
        {"4.2", "1", "iPhone9,9", 1.0f, 4.0f, 2400, 320, 480},  // no row: the measured clock
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.scale + " " + c.model);
        desktop::SetSetting("os_version", c.os);
        desktop::SetSetting("screen_scale", c.scale);
        desktop::SetSetting("device_model", c.model);
        desktop::SetSetting("cpu_mhz", "2400");
        qv::data.ApplyPlatform();
        MyViewController controller;
        controller.ApplyDeviceFacts();
        EXPECT_FLOAT_EQ(screenscale.load(), c.screen);
        EXPECT_FLOAT_EQ(qv::data.TextureVariant(), c.variant);
        EXPECT_EQ(qv::data.CPUClock(), c.cpu);
        EXPECT_EQ(qv::data.PixelWidth(), c.width);
        EXPECT_EQ(qv::data.PixelHeight(), c.height);
        EXPECT_EQ(qv::data.LandscapeSign(), -1);
        EXPECT_EQ(qv::data.VideoSize(), 256);
    }
}

}  // namespace
