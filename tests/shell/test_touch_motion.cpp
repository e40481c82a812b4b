// The shell's touches, accelerometer and orientations on the project's input under the null
// driver: the landscape view points mapped onto the pointer, fingers and their presses, the
// stick and the shake from readings (none before the timer exists), and the orientations taken.

#include <cmath>

#include "../core/project_fixture.h"
#include "Classes/MyViewController.h"
#include "desktop/accelerometer.h"

namespace {

class TouchMotion : public proj_test::ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        qv::data.LandscapeSign(-1);
        screenscale = 1.0f;
        desktop::SharedAccelerometer().UpdateInterval(1.0 / 24.0);
        ASSERT_NE(MakeProject(), nullptr);
        // The buttons' functions count their calls in the project's table.
        ASSERT_TRUE(Run(m_project,
                        "this.downs = 0; this.ups = 0;"
                        "this.Down = function() { this.downs = this.downs + 1; };"
                        "this.Up = function() { this.ups = this.ups + 1; };"));
        m_project->Input().Mouse().Button(0)->DownScript(qv_string("Down"));
        m_project->Input().Mouse().Button(0)->UpScript(qv_string("Up"));
    }

    void TearDown() override {
        m_controller.stopAnimation();
        screenscale = 1.0f;
        ProjectTest::TearDown();
    }

    int Field(char const* name) {
        gmMachine* machine = m_project->Script().Machine();
        return m_project->Table()->Get(machine, name).GetIntSafe();
    }

    qv_inp_mouse& Mouse() { return m_project->Input().Mouse(); }

    MyViewController m_controller;
};

TEST_F(TouchMotion, ViewPointsMapOntoThePointerForEveryScreenScale) {
    struct Case {
        float scale;
        float x, y;    // landscape view point
        float mx, my;  // the pointer
    } const cases[] = {
        {1, 0, 0, 0, 0}, {1, 480, 320, 1, 1}, {1, 240, 80, 0.5f, 0.25f}, {1, 600, -10, 1, 0},
        {2, 0, 0, 0, 0}, {2, 480, 320, 1, 1}, {2, 120, 160, 0.25f, 0.5f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + ": " + std::to_string(c.x) + ", " + std::to_string(c.y));
        qv::projects->DeleteAllElements();
        screenscale = c.scale;
        qv::data.PixelSize(int(320 * c.scale), int(480 * c.scale));
        ASSERT_NE(MakeProject(), nullptr);
        m_controller.dispatchTouchEvent(desktop::TouchPoint{c.x, c.y});
        EXPECT_NEAR(Mouse().X(), c.mx, 1e-6);
        EXPECT_NEAR(Mouse().Y(), c.my, 1e-6);
    }
}

TEST_F(TouchMotion, BeginningAndEndingFingersPressAndReleaseTheLeftButton) {
    // Two fingers in one event: two presses, and the pointer ends at the second.
    m_controller.touchesBegan({{0, 0}, {480, 320}});
    EXPECT_NEAR(Mouse().X(), 1, 1e-6);
    Frame();
    EXPECT_EQ(Field("downs"), 2);
    EXPECT_EQ(Mouse().Button(0)->Held(), 2);

    // A finger that only moves moves the pointer and presses nothing.
    m_controller.touchesMoved({{240, 160}});
    EXPECT_NEAR(Mouse().X(), 0.5, 1e-6);
    qv_vector* velocity = Mouse().Velocity();
    EXPECT_NEAR(velocity->x(), -0.5, 1e-6);
    delete velocity;
    Frame();
    EXPECT_EQ(Field("downs"), 2);

    m_controller.touchesEnded({{240, 160}, {240, 160}});
    Frame();
    EXPECT_EQ(Field("ups"), 1);
    EXPECT_EQ(Mouse().Button(0)->Held(), 0);
}

TEST_F(TouchMotion, ReadingsFeedTheStickAndASharpOnePressesTheRightButton) {
    qv_inp_button* shake = Mouse().Button(1);
    qv_inp_stick& stick = m_project->Input().Stick();
    auto stickX = [&] {
        qv_vector* v = stick.Position();
        float x = v->x();
        delete v;
        return x;
    };

    // Before the timer exists a reading changes nothing, not even the previous reading.
    m_controller.accelerometer(0, -1, 0);
    EXPECT_EQ(stickX(), 0);
    Frame();
    EXPECT_EQ(shake->Held(), 0);

    // The first reading is compared with (0, 0, 0): a device at rest counts as a shake.
    m_controller.startAnimation();
    double const delta = m_project->Clock().Delta();
    m_controller.accelerometer(0, -1, 0);
    // Landscape: (sign x -0.02 x y / interval, x, z), filtered by the frame time x 8.
    float const raw = float(-1 * -0.02 * -1 / (1.0 / 24.0));
    EXPECT_NEAR(stickX(), raw * float(delta * 8), 1e-5);
    EXPECT_DOUBLE_EQ(desktop::SharedAccelerometer().UpdateInterval(), delta);
    Frame();
    EXPECT_EQ(shake->Held(), 1);

    // The same reading again is no shake.
    m_controller.accelerometer(0, -1, 0);
    shake->ReleasePress();
    Frame();
    EXPECT_EQ(shake->Held(), 0);

    // Portrait: the stick's first component comes from the reading's x.
    qv::data.LandscapeSign(0);
    float const before = stickX();
    double const interval = desktop::SharedAccelerometer().UpdateInterval();
    m_controller.accelerometer(0.1, -1, 0);
    float const portrait = float(-0.02 * 0.1 / interval);
    double const k = m_project->Clock().Delta() * 8;
    EXPECT_NEAR(stickX(), before * (1 - k) + portrait * k, 1e-5);
}

TEST_F(TouchMotion, OnlyTheTwoLandscapeOrientationsAreTaken) {
    struct Case {
        int orientation;
        bool taken;
        int sign;
    } const cases[] = {{4, true, 1}, {1, false, 1}, {2, false, 1}, {3, true, -1}, {5, false, -1}};
    for (Case const& c : cases) {
        EXPECT_EQ(m_controller.shouldAutorotateToInterfaceOrientation(c.orientation), c.taken) << c.orientation;
        EXPECT_EQ(qv::data.LandscapeSign(), c.sign) << c.orientation;
    }
}

}  // namespace
