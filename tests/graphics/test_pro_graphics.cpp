// The project graphics' log route and hardware-video request, and the window without a device.

#include <gtest/gtest.h>

#include "data/qv_data.h"
#include "graphics/qv_pro_graphics.h"
#include "log_capture.h"

namespace {

TEST(GraLogger, WritesEachMessageAsOneLineAtOrAboveItsLevel) {
  qv_test::LogCapture log;
  qv_gra_logger* logger = new qv_gra_logger(nullptr);
  // The hint follows the text after a colon, so "y" with hint "x" is logged as "y: x" plus a
  // newline.
  logger->log("y", "x", irr::ELL_WARNING);
  logger->log(L"wide", L"hint", irr::ELL_ERROR);
  logger->log("plain");
  // The threshold is inclusive: information ranks below warning and is dropped, while the later
  // warning equals the level and is kept.
  logger->setLogLevel(irr::ELL_WARNING);
  logger->log("dropped", irr::ELL_INFORMATION);
  logger->log(L"kept", irr::ELL_WARNING);
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"y: x\n", "wide: hint\n", "plain\n", "kept\n"}));
  logger->drop();
}

TEST(GraLogger, RouteConsumesLogEventsAndPassesTheRestOn) {
  // Returns false so that an event passed on stays unconsumed, and counts what reaches it.
  struct Counting : irr::IEventReceiver {
    bool OnEvent(irr::SEvent const&) override {
      ++events;
      return false;
    }
    int events = 0;
  } input;
  qv_test::LogCapture log;
  qv_gra_logger* logger = new qv_gra_logger(&input);
  qv_gra_event_route route;
  route.m_logger = logger;
  route.m_input = &input;
  irr::SEvent text;
  text.EventType = irr::EET_LOG_TEXT_EVENT;
  text.LogEvent.Text = "from irrlicht";
  text.LogEvent.Level = irr::ELL_INFORMATION;
  EXPECT_TRUE(route.OnEvent(text));
  irr::SEvent key;
  key.EventType = irr::EET_KEY_INPUT_EVENT;
  EXPECT_FALSE(route.OnEvent(key));
  // Only the key event arrived; a count of 2 would mean the log text had been forwarded as well as
  // written.
  EXPECT_EQ(input.events, 1);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"from irrlicht\n"});
  // Gives up the reference from new; the route still holds the raw pointer, so no event may go
  // through it afterwards.
  logger->drop();
}

TEST(ProGraphics, HardwareVideoRequestIsBelowTheVideosFolder) {
  qv_pro_graphics graphics;
  graphics.HardwareVideo(qv_string("intro.m4v"));
  qv_string expected = qv::data.DataPath() + "videos/intro.m4v";
  EXPECT_STREQ(static_cast<char const*>(graphics.HardwareVideo()), static_cast<char const*>(expected));
  // An empty name clears the request instead of leaving the bare folder path.
  graphics.HardwareVideo(qv_string(""));
  EXPECT_EQ(graphics.HardwareVideo().Size(), 0u);
}

TEST(GraWindow, WithoutDeviceEveryOperationIsSafe) {
  qv_gra_window window;
  EXPECT_EQ(window.Active(), 0);
  EXPECT_EQ(window.Width(), 0);
  EXPECT_EQ(window.Height(), 0);
  // These two calls have no result to compare; they only have to return without a device.
  window.Update();
  window.Draw3DLine(qv_vector(0, 0, 0, 0), qv_vector(1, 1, 1, 0), qv_vector(1, 0, 0, 1));
  window.Caption("title");
  EXPECT_STREQ(static_cast<char const*>(window.Caption()), "title");
}

}  // namespace
