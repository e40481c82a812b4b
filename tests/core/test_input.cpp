// The input devices: button presses and releases as script calls in the input step, the right
// button's release after each pass, the pointer mapping, the keyboard phrase and the stick.

#include "project_fixture.h"

#include <cmath>

using proj_test::Calls;
using proj_test::CallsStarting;
using Strings = std::vector<std::string>;

namespace {

// Notes the pointer position with the call: "<what> x y".
int NotePointerNative(gmThread* thread) {
  // The pointer is read while the script call runs, not when the button was pressed. A replayed
  // press therefore notes the position set back for it, which is how the tests see the replay.
  qv_inp_mouse& mouse = qv::projects->Get(0u)->Input().Mouse();
  char text[96];
  snprintf(text, sizeof text, "%s %.3f %.3f", thread->ParamString(0, ""), mouse.X(), mouse.Y());
  Calls().push_back(std::string("note ") + text);
  return GM_OK;
}

// Starts every test with a project whose table holds five small script functions, each leaving one
// note. Only Down goes through NotePointer, so of the button calls only presses carry a position
// in their note.
class Input : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    MakeProject();
    ASSERT_NE(m_project, nullptr);
    static gmFunctionEntry const natives[] = {{"NotePointer", NotePointerNative, nullptr}};
    m_project->Script().Machine()->RegisterLibrary(natives, 1);
    ASSERT_TRUE(Run(m_project,
                    "this.Down = function() { NotePointer(\"down\"); };"
                    "this.Up = function() { Note(\"up\"); };"
                    "this.On = function() { Note(\"on\"); };"
                    "this.Off = function() { Note(\"off\"); };"
                    "this.Phrased = function() { Note(\"phrase\"); };"));
    // Passes the project's first frame here and drops its notes, so the first NextFrame() of a
    // test sees only what that test did.
    Frame();
    Calls().clear();
  }

  qv_inp_mouse& Mouse() { return m_project->Input().Mouse(); }

  // Gives a button all four script names. Which of them run in a frame depends on its presses and
  // releases since the last one: Down and Up once for each, then On while it is held or Off while
  // it is not.
  qv_inp_button& Named(int index) {
    qv_inp_button& button = *Mouse().Button(index);
    button.DownScript(qv_string("Down"));
    button.UpScript(qv_string("Up"));
    button.OnScript(qv_string("On"));
    button.OffScript(qv_string("Off"));
    return button;
  }

  // Clears the notes before the frame, so the result holds only the calls made by the input step
  // and the rest of that one frame, in the order they ran.
  Strings NextFrame() {
    Calls().clear();
    Frame();
    return CallsStarting("note");
  }
};

TEST_F(Input, TapBetweenTwoFramesRunsDownUpAndOff) {
  qv_inp_button& left = Named(0);
  Mouse().Position(160, 240);
  left.On();
  left.Off();
  EXPECT_EQ(NextFrame(), (Strings{"note down 0.500 0.500", "note up", "note off"}));
  EXPECT_EQ(left.Held(), 0);
}

TEST_F(Input, HeldTouchRunsOnUntilItsRelease) {
  qv_inp_button& left = Named(0);
  left.On();
  EXPECT_EQ(NextFrame(), (Strings{"note down 0.000 0.000", "note on"}));
  EXPECT_EQ(NextFrame(), Strings{"note on"});
  left.Off();
  // The frame that takes in the release runs Up and then Off. On is left out, since On or Off is
  // chosen after the releases have been counted.
  EXPECT_EQ(NextFrame(), (Strings{"note up", "note off"}));
}

TEST_F(Input, SeveralPressesInOneFrameReplayTheirPositions) {
  qv_inp_button& left = Named(0);
  // Each point lies a tenth of the 320 x 480 screen further along the diagonal, 32 / 320 = 48 /
  // 480 = 0.1, so a note tells which of the presses it replays.
  float const points[5][2] = {{32, 48}, {64, 96}, {96, 144}, {128, 192}, {160, 240}};
  for (auto const& p : points) {
    Mouse().Position(p[0], p[1]);
    left.On();
  }
  // Only four positions are kept: the fifth press replays the fourth.
  EXPECT_EQ(NextFrame(), (Strings{"note down 0.100 0.100", "note down 0.200 0.200", "note down 0.300 0.300",
                                  "note down 0.400 0.400", "note down 0.400 0.400", "note on"}));
  // All five presses are counted though one position was dropped, so five releases would be needed
  // to bring the count back to 0. On still runs just once in the frame.
  EXPECT_EQ(left.Held(), 5);
  // The replay leaves the pointer at the last position it used, 0.4, and not at the 0.5 that was
  // set last.
  EXPECT_FLOAT_EQ(Mouse().X(), 0.4f);
}

TEST_F(Input, ReleaseWithoutPressKeepsRunningOff) {
  qv_inp_button& left = Named(0);
  left.Off();
  EXPECT_EQ(NextFrame(), (Strings{"note up", "note off"}));
  // The count is not stopped at 0: a lone release takes it to -1, and the button then counts as
  // not held, so Off goes on in the next frame.
  EXPECT_EQ(left.Held(), -1);
  EXPECT_EQ(NextFrame(), Strings{"note off"});
}

TEST_F(Input, MissingFunctionsAreLoggedOncePerCall) {
  qv_inp_button& left = *Mouse().Button(0);
  m_log.Clear();
  left.On();
  left.Off();
  NextFrame();
  EXPECT_TRUE(m_log.Messages().empty()) << m_log.Text();  // no names: no calls, nothing logged

  // Only Down gets a name, one that no function has. The two presses below make two failed calls
  // in one frame, and each must log its own line; the other three names stay unset and add
  // nothing.
  left.DownScript(qv_string("Nope"));
  left.On();
  left.On();
  EXPECT_TRUE(NextFrame().empty());
  int lines = 0;
  for (std::string const& m : m_log.Messages()) lines += m == "couldn't call function Nope\n";
  EXPECT_EQ(lines, 2);
}

TEST_F(Input, RightButtonReleaseTakesOnlyAPressAFrameHasTakenIn) {
  qv_inp_button& right = Named(1);
  right.ReleasePress();  // nothing pressed: nothing to release
  EXPECT_EQ(NextFrame(), Strings{"note off"});
  right.On();            // a shake
  right.ReleasePress();  // a pass before the next frame: the press is still pending
  EXPECT_EQ(NextFrame(), (Strings{"note down 0.000 0.000", "note on"}));
  right.ReleasePress();
  right.ReleasePress();  // a second pass before the next frame releases nothing more
  EXPECT_EQ(NextFrame(), (Strings{"note up", "note off"}));
  EXPECT_EQ(right.Held(), 0);
  // With the count at 0 this must do nothing. If it released anyway, the next frame would note
  // "up" and the count would fall to -1.
  right.ReleasePress();
  EXPECT_EQ(NextFrame(), Strings{"note off"});
  EXPECT_EQ(right.Held(), 0);
}

// One mapping case: the landscape sign, a position in window pixels and the pointer position
// expected from it, each axis running from 0 to 1.
struct Point {
  int landscape;
  float px, py;
  float x, y;
};

TEST_F(Input, PointerMapsWindowPixelsForEachOrientation) {
  // The null driver's screen is the data root's 320 x 480 pixels.
  Point const cases[] = {
      {0, 160, 240, 0.5f, 0.5f},   {0, 640, 0, 1, 0},         {0, -10, 960, 0, 1},
      {-1, 220, 240, 0.5f, 0.3125f}, {1, 220, 240, 0.5f, 0.3125f}, {-1, 0, 0, 0, 1},
      {-1, 400, 1000, 1, 0},
  };
  // Upright, x is px / 320 and y is py / 480. With either landscape sign the axes swap and one
  // flips: (220, 240) gives x = 240 / 480 = 0.5 and y = 1 - 220 / 320 = 0.3125. Results are held
  // within 0 to 1, so 640 gives 1 and -10 gives 0.
  for (Point const& c : cases) {
    qv::data.LandscapeSign(c.landscape);
    Mouse().Position(c.px, c.py);
    EXPECT_FLOAT_EQ(Mouse().X(), c.x) << c.landscape << " " << c.px << " " << c.py;
    EXPECT_FLOAT_EQ(Mouse().Y(), c.y) << c.landscape << " " << c.px << " " << c.py;
  }
  qv::data.LandscapeSign(-1);
  EXPECT_EQ(m_project->Graphics().Window().Width(), 480);
  EXPECT_EQ(m_project->Graphics().Window().Height(), 320);
  Mouse().Position(220, 240);
  Mouse().Position(220, 288);
  // The velocity is the step between the last two positions, not divided by time: py went from 240
  // to 288, which in landscape moves x from 0.5 to 0.6. The caller owns the returned vector and
  // deletes it.
  qv_vector* velocity = Mouse().Velocity();
  EXPECT_FLOAT_EQ(velocity->Bullet().x(), 0.6f - 0.5f);
  EXPECT_FLOAT_EQ(velocity->Bullet().y(), 0);
  delete velocity;
  // The sign lives in the global data and not in the project, so it is set back to upright for the
  // tests that run after this one.
  qv::data.LandscapeSign(0);
}

TEST_F(Input, IrrlichtMouseEventsPressAndReleaseTheButtons) {
  struct Kind {
    irr::EMOUSE_INPUT_EVENT event;
    int button, presses, releases;
  } const kinds[] = {
      {irr::EMIE_LMOUSE_PRESSED_DOWN, 0, 1, 0}, {irr::EMIE_RMOUSE_PRESSED_DOWN, 1, 1, 0},
      {irr::EMIE_MMOUSE_PRESSED_DOWN, 2, 1, 0}, {irr::EMIE_LMOUSE_LEFT_UP, 0, 0, 1},
      {irr::EMIE_RMOUSE_LEFT_UP, 1, 0, 1},      {irr::EMIE_MMOUSE_LEFT_UP, 2, 0, 1},
      {irr::EMIE_MOUSE_MOVED, 0, 0, 0},         {irr::EMIE_LMOUSE_DOUBLE_CLICK, 0, 0, 0},
  };
  // The presses come before the releases in the table, so each release finds its button held from
  // an earlier row. Moves and double clicks must count as neither.
  for (auto const& k : kinds) {
    qv_inp_button& button = Named(k.button);
    irr::SEvent event;
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = k.event;
    event.MouseInput.Wheel = 0;
    // Returning false tells Irrlicht that the event was not used up, so it can still pass it on.
    EXPECT_FALSE(m_project->Input().Receiver().OnEvent(event));
    Strings notes = NextFrame();
    int downs = 0, ups = 0;
    for (std::string const& n : notes) {
      // A press note goes on with the position, so only its first nine characters are compared,
      // while "note up" must match whole.
      downs += n.compare(0, 9, "note down") == 0;
      ups += n == "note up";
    }
    EXPECT_EQ(downs, k.presses) << k.event;
    EXPECT_EQ(ups, k.releases) << k.event;
    button.DownScript(qv_string(""));
    button.UpScript(qv_string(""));
    button.OnScript(qv_string(""));
    button.OffScript(qv_string(""));
  }
  irr::SEvent wheel;
  wheel.EventType = irr::EET_MOUSE_INPUT_EVENT;
  wheel.MouseInput.Event = irr::EMIE_MOUSE_WHEEL;
  wheel.MouseInput.Wheel = 1;
  m_project->Input().Receiver().OnEvent(wheel);
  // Read straight after the event, with no frame between: a wheel step of 1 counts as up only.
  EXPECT_TRUE(Mouse().WheelUp());
  EXPECT_FALSE(Mouse().WheelDown());
}

TEST_F(Input, PhraseValidity) {
  struct Case {
    int type;
    char const* phrase;
    bool valid;
  } const cases[] = {
      {2, "a@b.c", true},  {2, "@b.c", false},   {2, "a@.c", false},     {2, "a@b.", false},
      {2, "abc", false},   {2, "", false},       {2, "x.y@host.org", true}, {2, "a@b", false},
      {0, "anything", true}, {0, "", false},     {1, "12", true},
  };
  qv_inp_keyboard& keyboard = m_project->Input().Keyboard();
  for (Case const& c : cases) {
    keyboard.PhraseType(c.type);
    keyboard.Phrase(c.phrase);
    EXPECT_EQ(keyboard.PhraseValid(), c.valid) << c.type << " '" << c.phrase << "'";
  }
  keyboard.Phrase("42");
  EXPECT_EQ(keyboard.PhraseInt(), 42);
}

TEST_F(Input, ChangedPhraseRunsItsFunctionOnceInTheNextFrame) {
  qv_inp_keyboard& keyboard = m_project->Input().Keyboard();
  keyboard.PhraseChangedScript(qv_string("Phrased"));
  keyboard.Phrase("hello");
  // NextFrame() clears the notes first, so a call made at once by Phrase() would be missing here.
  // The note shows that the call waits for the frame.
  EXPECT_EQ(NextFrame(), Strings{"note phrase"});
  EXPECT_TRUE(NextFrame().empty());
  keyboard.Phrase("hello");  // the same text is no change
  EXPECT_TRUE(NextFrame().empty());
  keyboard.Phrase("hello!");
  keyboard.Phrase("hello?");  // two changes between frames: one call
  EXPECT_EQ(NextFrame(), Strings{"note phrase"});
  EXPECT_STREQ(static_cast<char const*>(keyboard.Phrase()), "hello?");
}

TEST_F(Input, StickFiltersByTheFrameTime) {
  qv_inp_stick& stick = m_project->Input().Stick();
  for (double delta : {1.0 / 60.0, 1.0 / 11.0}) {
    // Creating the stick again starts the filter from zero, so the second frame time is not mixed
    // with what the first left behind.
    stick.Create(&m_project->Input());
    m_project->Clock().Delta(delta);
    float k = static_cast<float>(delta * 8);
    float x = 0, y = 0, z = 0;
    for (int i = 0; i < 3; ++i) {
      stick.Position(qv_vector(1, -2, 0.5f, 7));
      // Each reading moves the value by the share k = 8 * delta towards the input. At 1/60 s k is
      // about 0.133, and an input of 1 gives 0.133, 0.249 and 0.349; at 1/11 s k is about 0.727,
      // and three readings reach 0.98.
      x = x * (1 - k) + 1 * k;
      y = y * (1 - k) + -2 * k;
      z = z * (1 - k) + 0.5f * k;
    }
    qv_vector* v = stick.Position();
    EXPECT_FLOAT_EQ(v->Bullet().x(), x) << delta;
    EXPECT_FLOAT_EQ(v->Bullet().y(), y) << delta;
    EXPECT_FLOAT_EQ(v->Bullet().z(), z) << delta;
    // The fourth component of the input, 7, is not taken over.
    EXPECT_FLOAT_EQ(v->Bullet().w(), 0) << delta;
    delete v;
  }
}

}  // namespace
