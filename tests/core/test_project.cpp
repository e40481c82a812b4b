// The project's creation, frame and deletion orders, the half-created project and the version.

#include <desktop/gl_layer.h>

#include "project_fixture.h"

using proj_test::Calls;
using proj_test::CallsStarting;
using Strings = std::vector<std::string>;

namespace {

class ProjectOrder : public proj_test::ProjectTest {};

TEST_F(ProjectOrder, CreatesItsPartsInOrderAndAppliesTheDescriptionLast) {
  // The description has to be in place before MakeProject(), which reads and applies it while
  // creating the project.
  Describe("projects", "game",
           "<?xml version=\"1.0\"?>\n<project languages=\"words\">"
           "<code><![CDATA[this.applied = 1;]]></code></project>\n");
  ASSERT_NE(MakeProject("game"), nullptr);
  Strings expected = {"project.Create script",   "project.Create network", "project.Create clock",
                      "project.Create physics",  "project.Create graphics", "project.Create input",
                      "project.Create audio",    "project.Create scenes",  "project.Create description",
                      "project.Create languages"};
  // The description runs only after all the parts exist, so its code can use any of them.
  // Languages follow it, since their list comes from an attribute of the description.
  EXPECT_EQ(CallsStarting("project.Create"), expected);
  EXPECT_EQ(m_project->CreatedStage(), qv_project::kCreated);
  gmMachine* machine = m_project->Script().Machine();
  // The code ran with the project's own table as "this", so "applied" is found there. GetIntSafe()
  // gives 0 when the value is missing, which would fail the check.
  EXPECT_EQ(m_project->Table()->Get(machine, "applied").GetIntSafe(), 1);
  // Irrlicht's own messages reach the engine log, one line each, from device creation on.
  EXPECT_TRUE(m_log.Contains("Irrlicht Engine version 1.8.5\n"));
}

TEST_F(ProjectOrder, WithoutDescriptionNothingIsApplied) {
  ASSERT_NE(MakeProject(), nullptr);
  // With no name given there is no description object at all, not an empty one, and both steps
  // that depend on it are skipped.
  EXPECT_EQ(m_project->Description(), nullptr);
  EXPECT_TRUE(CallsStarting("project.Create description").empty());
  EXPECT_TRUE(CallsStarting("project.Create languages").empty());
}

TEST_F(ProjectOrder, RunsOneFrameInOrderAndNothingWhenNoFrameIsDue) {
  MakeProject();
  Calls().clear();
  ASSERT_EQ(m_project->Update(), 1);  // the first pass after Create runs a frame
  Strings frame = {"project.Update clock",  "project.Update input",    "project.Update physics",
                   "project.Update script", "project.Update scenes",   "project.Update graphics",
                   "project.Update audio",  "project.Update network"};
  // Input comes before physics, script and scenes, and graphics after them, so what a touch
  // changes can be drawn in the same frame. Update() returns 1 for a pass that ran a frame.
  EXPECT_EQ(CallsStarting("project.Update"), frame);

  Calls().clear();
  EXPECT_EQ(m_project->Update(), 0);  // at once again: the clock sleeps, nothing else runs
  EXPECT_EQ(CallsStarting("project.Update"), Strings{"project.Update clock"});
}

TEST_F(ProjectOrder, DeletesInOrderWithTheScriptHostLast) {
  Describe("projects", "game", "<?xml version=\"1.0\"?>\n<project/>\n");
  MakeProject("game");
  Calls().clear();
  qv::projects->DeleteAllElements();
  // This is not the creation order reversed: the network, made second, goes first, and physics
  // outlasts both graphics and audio. Only the script host keeps its mirrored place, first made
  // and last deleted.
  Strings expected = {"project.Delete network", "project.Delete scenes",  "project.Delete input",
                      "project.Delete clock",   "project.Delete graphics", "project.Delete audio",
                      "project.Delete physics", "project.Delete description", "project.Delete script"};
  EXPECT_EQ(CallsStarting("project.Delete"), expected);
  EXPECT_EQ(qv::projects->Count(), 0u);
}

TEST_F(ProjectOrder, HalfCreatedProjectRunsAndDeletesOnlyWhatWasMade) {
  // A GL layer without an X display: the device is not created.
  desktop::GLLayer layer;
  // Has to be set before MakeProject(), because the graphics step looks for the layer when it
  // creates the device.
  qv::data.GLLayer(&layer);
  char const* display = std::getenv("DISPLAY");
  // Copied into a string, because the pointer from getenv() may no longer hold once the variable
  // is unset.
  std::string const saved = display ? display : "";
  unsetenv("DISPLAY");
  Describe("projects", "game",
           "<?xml version=\"1.0\"?>\n<project languages=\"en\"><code><![CDATA[x = 1;]]></code></project>\n");
  MakeProject("game");
  ASSERT_NE(m_project, nullptr);
  // Creation stops at the step that failed. Input, audio, scenes, description and languages are
  // never reached, so the description's code does not run either.
  EXPECT_EQ(m_project->CreatedStage(), qv_project::kGraphicsTried);
  EXPECT_EQ(CallsStarting("project.Create").back(), "project.Create graphics");
  EXPECT_EQ(m_project->Graphics().Window().Active(), 0);
  // The layer is a local of this test, so the global pointer to it is cleared before it goes away.
  qv::data.GLLayer(nullptr);
  if (display) setenv("DISPLAY", saved.c_str(), 1);

  Calls().clear();
  ASSERT_EQ(m_project->Update(), 1);
  // Four parts are left out: input, scenes and audio, which were not made, and graphics, which was
  // tried without getting a device.
  Strings frame = {"project.Update clock", "project.Update physics", "project.Update script",
                   "project.Update network"};
  EXPECT_EQ(CallsStarting("project.Update"), frame);
  // The clock still paces the passes.
  EXPECT_EQ(m_project->Update(), 0);

  Calls().clear();
  qv::projects->DeleteAllElements();
  // Graphics is deleted although it has no device, since its creation had begun. Input, audio and
  // scenes were not made and do not appear.
  Strings deletion = {"project.Delete network", "project.Delete clock", "project.Delete graphics",
                      "project.Delete physics", "project.Delete description", "project.Delete script"};
  EXPECT_EQ(CallsStarting("project.Delete"), deletion);
}

TEST_F(ProjectOrder, ListReturnsTheExistingProjectAndTheVersion) {
  qv_project* first = MakeProject();
  Calls().clear();
  qv_string other("other");
  // The list looks the name up before it creates anything: the project already there is returned,
  // the second argument goes unused, and no creation step runs.
  EXPECT_EQ(qv::projects->Create(qv_string("quorvane"), &other), first);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(qv::projects->Count(), 1u);
  EXPECT_STREQ(qv_project::Version(), "KQ1.4");
  EXPECT_EQ(first->TypeID(), 10);
}

TEST_F(ProjectOrder, ScriptStepRunsQueuedCallsBeforeTheScenesUpdate) {
  MakeProject();
  DescribeCode("scenes", "s", "this.Tick = function() { Note(\"scene update\"); };");
  qv_scene* scene = MakeScene("s");
  gmMachine* machine = m_project->Script().Machine();
  scene->UpdateFunc(machine->AllocStringObject("Tick"));
  ASSERT_TRUE(Run(m_project, "global Queued = function() { Note(\"queued\"); };"));
  gmFunctionObject* queued = machine->GetGlobals()->Get(machine, "Queued").GetFunctionObjectSafe();
  ASSERT_NE(queued, nullptr);
  // Lets the new scene pass a whole frame first, so the notes below come from one settled frame.
  Frame();
  Calls().clear();
  // Queued now (as the physics step queues "Collision"), it runs in this frame's script step.
  m_project->ExecuteFunction(queued, nullptr, 0, nullptr, true);
  Frame();
  Strings notes = CallsStarting("note");
  EXPECT_EQ(notes, (Strings{"note queued", "note scene update"}));
}

// A failed update that waits for new code serves the network once a frame of the project: the
// virtual clock shows the time between two passes, 1/MaxFPS, and 1/60 s when MaxFPS sets no cap.
std::vector<double> g_sleepTimes;
// Called with the virtual time at each sleep of the waiting update. The third call clears the
// running flag, which ends the wait; nothing in this test sends new code that could end it
// otherwise.
void NoteSleep(double now) {
  g_sleepTimes.push_back(now);
  if (g_sleepTimes.size() == 3) qv::data.UpdateThread().SetRunning(false);
}

TEST_F(ProjectOrder, AFailedUpdateWaitsOneFrameOfTheProjectBetweenNetworkPasses) {
  struct Case { float maxFPS; double interval; };
  Case const cases[] = {{30.0f, 1.0 / 30.0}, {120.0f, 1.0 / 120.0}, {0.0f, 1.0 / 60.0},
                        {-5.0f, 1.0 / 60.0}};
  // Set before the project is created, so that creation makes the network, which the check below
  // relies on.
  desktop::SetSetting("live_code", "on");
  MakeProject();
  ASSERT_NE(qv::network, nullptr);
  // Reading a field of null is a script error, so every run of this function fails and leads into
  // the wait.
  DescribeCode("scenes", "s", "this.Tick = function() { local x = null; x.y = 1; };");
  qv_scene* scene = MakeScene("s");
  scene->UpdateFunc(m_project->Script().Machine()->AllocStringObject("Tick"));
  for (Case const& c : cases) {
    SCOPED_TRACE(c.maxFPS);
    m_project->Clock().MaxFPS(c.maxFPS);
    g_sleepTimes.clear();
    // Set again for each case, because NoteSleep cleared it at the end of the one before.
    qv::data.UpdateThread().SetRunning(true);
    qv::SetVirtualSleepHook(NoteSleep);
    // Names the base class on purpose: only the object's own script update runs, without the rest
    // of the scene's update.
    scene->qv_scr_object::Update();
    // Taken out before the checks, since a failed ASSERT leaves the test at once and would leave
    // the hook installed.
    qv::SetVirtualSleepHook(nullptr);
    ASSERT_EQ(g_sleepTimes.size(), 3u);
    // Measures from the second sleep to the third, one full round of the wait. A MaxFPS of 30
    // gives 0.0333 s; 0 and -5 both fall back to 0.0167 s.
    EXPECT_NEAR(g_sleepTimes[2] - g_sleepTimes[1], c.interval, 2e-6);
  }
  EXPECT_TRUE(m_log.Contains("waiting for new code: s"));
}

}  // namespace

namespace {

// OpenAL reads its backend list once per process, so the check runs in a fresh one.
TEST(ProjectAudio, NoSoundDeviceIsLoggedAndTheProjectRunsOn) {
  // In this style the child process starts the test program anew instead of only forking, so
  // OpenAL has not yet read its backends there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        class Run : public proj_test::ProjectTest {
        public:
          // Needed only because the base class leaves it abstract. Google Test does not drive this
          // object, so Check() calls SetUp() and TearDown() itself.
          void TestBody() override {}
          int Check() {
            SetUp();
            // Must come before MakeProject(), whose audio step is what opens the sound device.
            setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
            MakeProject();
            bool logged = false;
            for (std::string const& m : m_log.Messages()) logged |= m == "Sound Device Not Found\n";
            // A missing device does not stop creation as missing graphics does: the project
            // reaches its last stage and merely reports that it has none.
            bool runs = m_project->CreatedStage() == qv_project::kCreated && !m_project->Audio().HasDevice();
            Frame();
            TearDown();
            return logged && runs ? 0 : 1;
          }
        } run;
        exit(run.Check());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
