// The project clock's pacing and frame time, scene clocks and timers with their events, all on
// the virtual clock.

#include "project_fixture.h"

#include <cmath>

using proj_test::CallsStarting;
using Strings = std::vector<std::string>;

namespace {

class ClockTimer : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    MakeProject();
    ASSERT_NE(m_project, nullptr);
  }

  qv_pro_clock& Clock() { return m_project->Clock(); }

  // One pass exactly `seconds` after the previous frame, with no cap and no bound.
  void FrameAfter(double seconds) {
    qv::Sleep(seconds);
    ASSERT_EQ(m_project->Update(), 1);
  }
};

TEST_F(ClockTimer, FirstPassAfterCreateRunsAFrame) {
  EXPECT_EQ(Clock().Update(), 1);
  EXPECT_NEAR(Clock().Delta(), 1.0 / 30.0, 1e-9);
  EXPECT_EQ(Clock().Tick(), 0);
}

struct Pace {
  char const* name;
  double gap;      // seconds since the previous frame
  float maxFPS, minFPS;
  int frame;       // what Update returns
  double delta;    // the frame time afterwards (-1: unchanged)
  double slept;    // how long the pass slept
};

TEST_F(ClockTimer, PacesBetweenMinAndMaxFPS) {
  Pace const cases[] = {
      {"early pass sleeps the rest", 0.005, 60, 11, 0, -1, 1.0 / 60.0 - 0.005},
      {"late pass is capped at 1/MinFPS", 0.250, 60, 11, 1, 1.0 / 11.0, 0},
      {"ordinary pass", 0.030, 60, 11, 1, 0.030, 0},
      {"MaxFPS 0 is no cap", 0.001, 0, 11, 1, 0.001, 0},
      {"negative MaxFPS is no cap", 0.0005, -5, 11, 1, 0.0005, 0},
      {"MinFPS 0 is no bound", 0.500, 60, 0, 1, 0.500, 0},
      {"negative MinFPS is no bound", 2.0, 60, -1, 1, 2.0, 0},
  };
  for (Pace const& c : cases) {
    Clock().MaxFPS(60);
    Clock().MinFPS(11);
    Frame();  // a frame starts now
    double before = Clock().Delta();
    Clock().MaxFPS(c.maxFPS);
    Clock().MinFPS(c.minFPS);
    qv::Sleep(c.gap);
    double start = qv::Now();
    EXPECT_EQ(Clock().Update(), c.frame) << c.name;
    EXPECT_NEAR(qv::Now() - start, c.slept, 2e-6) << c.name;
    EXPECT_NEAR(Clock().Delta(), c.delta < 0 ? before : c.delta, 2e-6) << c.name;
  }
}

TEST_F(ClockTimer, TimeBeyondTheBoundIsDropped) {
  Frame();
  qv::Sleep(0.250);
  ASSERT_EQ(Clock().Update(), 1);
  qv::Sleep(0.020);
  ASSERT_EQ(Clock().Update(), 1);
  EXPECT_NEAR(Clock().Delta(), 0.020, 2e-6);  // measured from the capped frame, not carried over
}

TEST_F(ClockTimer, SceneClocksCountFramesAndTheProjectClockDoesNot) {
  qv_scene* scene = MakeScene("s");
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(scene->Clock().Tick(), 100);
  EXPECT_EQ(Clock().Tick(), 0);
}

TEST_F(ClockTimer, TimerCountsOnlyRunningFrames) {
  qv_scene* scene = MakeScene("s");
  qv_timer* timer = scene->Clock().Timers().Create(qv_string("t"), nullptr);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->State(), qv_timer::kStopped);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(timer->Frames(), 0);
  timer->Start();
  for (int i = 0; i < 10; ++i) Frame();
  timer->Pause();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(timer->Frames(), 10);
  timer->Start();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(timer->Frames(), 20);
  timer->Stop();
  EXPECT_EQ(timer->Frames(), 0);
  EXPECT_EQ(timer->State(), qv_timer::kStopped);
}

TEST_F(ClockTimer, TimerEventsFireOnceWhenTheirTimeHasRun) {
  ASSERT_TRUE(Run(m_project, "global Early = function() { Note(\"early\"); };"
                             "global Late = function() { Note(\"late\"); };"));
  gmMachine* machine = m_project->Script().Machine();
  qv_scene* scene = MakeScene("s");
  qv_timer* timer = scene->Clock().Timers().Create(qv_string("t"), nullptr);
  timer->AddEvent(0.1f, machine->GetGlobals()->Get(machine, "Early").GetFunctionObjectSafe());
  timer->AddEvent(0.3f, machine->GetGlobals()->Get(machine, "Late").GetFunctionObjectSafe());
  EXPECT_EQ(timer->EventCount(), 2);
  machine->CollectGarbage(true);  // the timer holds its functions

  Clock().MaxFPS(0);
  Clock().MinFPS(0);
  Frame();
  timer->Start();
  // Frames of 0.04 s: running time 0.04, 0.08, 0.12 (Early fires in the third frame) ...
  Strings seen;
  for (int frame = 1; frame <= 10; ++frame) {
    proj_test::Calls().clear();
    FrameAfter(0.04);
    for (std::string const& note : CallsStarting("note")) seen.push_back(std::to_string(frame) + " " + note);
    if (frame == 4) timer->Pause();  // paused time does not count
    if (frame == 6) timer->Start();
  }
  // ... then 0.16 at frame 4, paused in frames 5 and 6, 0.20 at 7, 0.24, 0.28, 0.32 at 10.
  EXPECT_EQ(seen, (Strings{"3 note early", "10 note late"}));
  EXPECT_EQ(timer->EventCount(), 0);
}

TEST_F(ClockTimer, StopStartsTheRunningTimeAgain) {
  ASSERT_TRUE(Run(m_project, "global Ring = function() { Note(\"ring\"); };"));
  gmMachine* machine = m_project->Script().Machine();
  qv_scene* scene = MakeScene("s");
  qv_timer* timer = scene->Clock().Timers().Create(qv_string("t"), nullptr);
  timer->AddEvent(0.1f, machine->GetGlobals()->Get(machine, "Ring").GetFunctionObjectSafe());
  Clock().MaxFPS(0);
  Clock().MinFPS(0);
  Frame();
  timer->Start();
  FrameAfter(0.04);
  FrameAfter(0.04);
  timer->Stop();
  timer->Start();
  FrameAfter(0.04);
  FrameAfter(0.04);
  EXPECT_TRUE(CallsStarting("note").empty());
  FrameAfter(0.04);
  EXPECT_EQ(CallsStarting("note"), Strings{"note ring"});
}

}  // namespace
