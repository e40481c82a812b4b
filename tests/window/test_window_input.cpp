// The player in its desktop window under the fixture's Xvfb, end to end: the window shows the
// layer turned upright, and events sent into it (xdotool) reach scripts as the phone's touches
// and shakes: a click on the picture is a touch at what it shows, a drag moves the touch, there
// is no hover, Ctrl gives a second finger, the shake key presses the right button for one
// frame, the orientation keys turn the picture, and closing the window ends the player cleanly.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gl_layer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// The game: a black window with a white marker at the top-left of the layer (a camera's
// viewport on an untextured sky dome); the buttons' functions print what they see, with the
// number of frames that the scene has finished.
char const kProject[] = R"(
this.Graphics.Window.Caption = "CAPTION";
global frames = 0;
this.Report = function(what) {
    p = this.Input.Mouse.Position;
    print(what + " " + (p.X * 480) + " " + (p.Y * 320) + " at " + frames);
};
this.Press = function() { this.Report("press"); };
this.Release = function() { this.Report("release"); };
this.ShakeDown = function() { this.Report("shake down"); };
this.ShakeUp = function() { this.Report("shake up"); };
b = this.Input.Mouse.Button(0); b.DownScript("Press"); b.UpScript("Release");
s = this.Input.Mouse.Button(1); s.DownScript("ShakeDown"); s.UpScript("ShakeUp");
this.Scenes.Create("field", "field");
)";

char const kScene[] = R"(
this.Create = function() {
    this.Graphics.SkyDome("none");
    marker = this.Entities.Create("eye", "").Graphics.Cameras.Create("corner");
    marker.Viewport = {0, 0.1, 0, 0.1};
    marker.Fov = 20;  // the dome ahead fills the whole viewport
};
this.Update = function() {
    global frames = frames + 1;
    if (frames == 3) { print("ready"); }
    if (frames % 10 == 0) { print("tick " + frames); }
};
)";

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_test::TestDisplay()) << "no display: the xvfb fixture did not run";
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_caption = "window_input_" + name + "_" + std::to_string(getpid());
        std::string const root = qv_test::FreshFolder("window_" + name);
        std::filesystem::create_directories(root + "data/projects");
        std::filesystem::create_directories(root + "data/scenes");
        std::string project = kProject;
        project.replace(project.find("CAPTION"), 7, m_caption);
        std::ofstream(root + "data/projects/brindle") << "<project><code><![CDATA[" << project << "]]></code></project>";
        std::ofstream(root + "data/scenes/field") << "<scene><code><![CDATA[" << kScene << "]]></code></scene>";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        std::vector<std::string> environment = {"ALSOFT_DRIVERS=null"};
#ifdef QV_LSAN_SUPPRESSIONS
        // The player checks its leaks against the suppressions of its test program.
        environment.push_back("LSAN_OPTIONS=suppressions=" QV_LSAN_SUPPRESSIONS ":print_suppressions=0");
#endif
        ASSERT_TRUE(m_player.Start(qv_test::ProgramFolder() + "quorvane",
                                   {"--documents", root + "Documents", root.substr(0, root.size() - 1)},
                                   environment));
        ASSERT_TRUE(m_player.WaitFor("ready\n", 30)) << m_player.Output();
        m_window = FindWindow();
        ASSERT_NE(m_window, 0ul) << m_player.Output();
    }

    void TearDown() override {
        if (m_display) {
            if (m_window) Close();
            XCloseDisplay(m_display);
        }
        m_player.Wait(20);
    }

    // xdotool's answer, or "" when it failed.
    std::string Xdotool(std::vector<std::string> const& arguments) {
        qv_test::Process tool;
        if (!tool.Start(qv_test::FindProgram("xdotool"), arguments) || tool.Wait(20) != 0) return "";
        return tool.Output();
    }

    unsigned long FindWindow() {
        std::string const found = Xdotool({"search", "--sync", "--name", m_caption});
        return std::strtoul(found.c_str(), nullptr, 10);
    }

    // The window as the X server shows it: 0xRRGGBB at (x, y).
    unsigned long Shown(int x, int y) {
        XImage* image = XGetImage(m_display, m_window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        unsigned long const pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    std::string Window() { return std::to_string(m_window); }

    // Lets the next frames come: the player prints its reports as they happen.
    void Settle() { m_player.ReadFor(0.5); }

    // The printed reports of that kind: x, y (window pixels of the landscape picture), frame.
    std::vector<std::vector<double>> Reports(std::string const& what) {
        std::vector<std::vector<double>> reports;
        std::istringstream lines(m_player.Output());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, what.size() + 1, what + " ") != 0) continue;
            double x, y, frame;
            std::string at;
            std::istringstream fields(line.substr(what.size() + 1));
            if (fields >> x >> y >> at >> frame) reports.push_back({x, y, frame});
        }
        return reports;
    }

    // The window manager's close: WM_DELETE_WINDOW to the client that made the window.
    void Close() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        XSendEvent(m_display, m_window, False, NoEventMask, &event);
        XFlush(m_display);
        m_window = 0;
    }

    qv_test::Process m_player;
    std::string m_caption;
    Display* m_display = nullptr;
    unsigned long m_window = 0;
};

unsigned long const kWhite = 0xFFFFFF;
unsigned long const kBlack = 0x000000;

TEST_F(WindowInput, AClickOnThePictureIsATouchAtWhatItShows) {
    // The marker, the layer's top-left 32 x 48 pixels, shows at the window's bottom-left, 48 x 32.
    EXPECT_EQ(Shown(10, 310), kWhite);
    EXPECT_EQ(Shown(0, 319), kWhite);
    EXPECT_EQ(Shown(47, 288), kWhite);
    EXPECT_EQ(Shown(60, 310), kBlack);
    EXPECT_EQ(Shown(10, 270), kBlack);
    EXPECT_EQ(Shown(470, 10), kBlack);

    Xdotool({"mousemove", "--window", Window(), "20", "300", "click", "1"});
    Settle();
    std::vector<std::vector<double>> presses = Reports("press");
    ASSERT_EQ(presses.size(), 1u) << m_player.Output();
    EXPECT_NEAR(presses[0][0], 20, 1e-3);
    EXPECT_NEAR(presses[0][1], 300, 1e-3);
    // That landscape point is the layer's pixel (320 - y, x): inside the marker.
    EXPECT_LT(320 - presses[0][1], 32);
    EXPECT_LT(presses[0][0], 48);
    ASSERT_EQ(Reports("release").size(), 1u) << m_player.Output();

    // The other landscape turns the picture half a turn: the marker goes to the top-right.
    Xdotool({"windowfocus", "--sync", Window()});
    Xdotool({"key", "4"});
    Settle();
    EXPECT_EQ(Shown(470, 10), kWhite);
    EXPECT_EQ(Shown(433, 31), kWhite);
    EXPECT_EQ(Shown(10, 310), kBlack);
    Xdotool({"key", "3"});
    Settle();
    EXPECT_EQ(Shown(10, 310), kWhite);
}

TEST_F(WindowInput, DragsMoveTheTouchAndHoverIsNothing) {
    // Each step in frames of its own: a press and a release in one frame would replay the
    // press's position for both.
    Xdotool({"mousemove", "--window", Window(), "100", "100", "mousedown", "1", "sleep", "0.1",
             "mousemove", "--window", Window(), "200", "150", "sleep", "0.1", "mouseup", "1"});
    // Moving without a button leaves the pointer where the touch ended.
    Xdotool({"mousemove", "--window", Window(), "400", "40"});
    Settle();
    Xdotool({"windowfocus", "--sync", Window()});
    Xdotool({"key", "s"});
    Settle();
    std::vector<std::vector<double>> presses = Reports("press");
    std::vector<std::vector<double>> releases = Reports("release");
    ASSERT_EQ(presses.size(), 1u) << m_player.Output();
    ASSERT_EQ(releases.size(), 1u) << m_player.Output();
    EXPECT_NEAR(presses[0][0], 100, 1e-3);
    EXPECT_NEAR(presses[0][1], 100, 1e-3);
    EXPECT_NEAR(releases[0][0], 200, 1e-3);
    EXPECT_NEAR(releases[0][1], 150, 1e-3);
    std::vector<std::vector<double>> shakes = Reports("shake down");
    ASSERT_FALSE(shakes.empty()) << m_player.Output();
    EXPECT_NEAR(shakes.back()[0], 200, 1e-3);
    EXPECT_NEAR(shakes.back()[1], 150, 1e-3);

    // Ctrl gives a second finger, mirrored through the window's centre: two presses in one
    // frame, the pointer ending at the mouse.
    Xdotool({"mousemove", "--window", Window(), "120", "80", "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    Settle();
    presses = Reports("press");
    ASSERT_EQ(presses.size(), 3u) << m_player.Output();
    EXPECT_NEAR(presses[1][0], 360, 1e-3);
    EXPECT_NEAR(presses[1][1], 240, 1e-3);
    EXPECT_NEAR(presses[2][0], 120, 1e-3);
    EXPECT_NEAR(presses[2][1], 80, 1e-3);
    EXPECT_EQ(presses[1][2], presses[2][2]);
}

TEST_F(WindowInput, AShakeIsAPressInOneFrameAndAReleaseInTheNext) {
    Xdotool({"windowfocus", "--sync", Window()});
    Xdotool({"key", "s"});
    Settle();
    Xdotool({"key", "s"});
    Settle();
    std::vector<std::vector<double>> downs = Reports("shake down");
    std::vector<std::vector<double>> ups = Reports("shake up");
    // The first reading counts as a shake too (it is compared with none), then the two keys.
    ASSERT_EQ(downs.size(), 3u) << m_player.Output();
    ASSERT_EQ(ups.size(), 3u) << m_player.Output();
    for (size_t i = 0; i < downs.size(); ++i) EXPECT_EQ(ups[i][2], downs[i][2] + 1) << i;
}

// Focus leaving the window is the application resigning active: the engine runs no frame until
// the window has the focus again.
TEST_F(WindowInput, FocusLostPausesTheGameAndFocusGainedResumesIt) {
    Xdotool({"windowfocus", "--sync", Window()});
    ASSERT_TRUE(m_player.WaitFor("tick 30\n", 10)) << m_player.Output();
    ::Window other = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 600, 600, 20, 20, 0, 0, 0);
    XMapWindow(m_display, other);
    XSync(m_display, False);
    Xdotool({"windowfocus", "--sync", std::to_string(other)});
    Settle();
    size_t const paused = m_player.Output().size();
    m_player.ReadFor(0.5);
    EXPECT_EQ(m_player.Output().find("tick ", paused), std::string::npos) << m_player.Output().substr(paused);
    Xdotool({"windowfocus", "--sync", Window()});
    EXPECT_TRUE(m_player.WaitFor("tick ", 5, m_player.Output().size())) << m_player.Output();
    XDestroyWindow(m_display, other);
    XSync(m_display, False);
}

TEST_F(WindowInput, ClosingTheWindowEndsThePlayerCleanly) {
    Close();
    EXPECT_EQ(m_player.Wait(20), 0) << m_player.Output();
    EXPECT_NE(m_player.Output().find("quorvane: the window was closed\n"), std::string::npos) << m_player.Output();
}

// Without a display the player keeps the null driver, and says so.
TEST(PlayerDisplay, WithoutADisplayItRunsHeadlessAndSaysSo) {
    std::string const documents = qv_test::FreshFolder("window_no_display");
    qv_test::Process player;
    ASSERT_TRUE(player.Start(qv_test::ProgramFolder() + "quorvane",
                             {"--frames", "2", "--documents", documents,
                              std::filesystem::canonical(std::string(QV_FIXTURES) + "/../..").string()},
                             {"DISPLAY=", "ALSOFT_DRIVERS=null"}));
    EXPECT_EQ(player.Wait(60), 0) << player.Output();
    EXPECT_NE(player.Output().find("quorvane: no display, running headless on the null video driver\n"),
              std::string::npos)
        << player.Output();
}

}  // namespace
