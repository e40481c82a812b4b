// Live code end to end: the real player runs a copy of the sample game with live code on at a
// free port, and the live code tool (or a client built on the engine's protocol classes) sends
// it new code over TCP on 127.0.0.1. Each run lasts a few seconds of real play.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <desktop/settings.h>

#include "data/qv_dat_code.h"
#include "file_text.h"
#include "net_fixture.h"
#include "process.h"
#include "sample_bundle.h"
#include "temp_folder.h"

namespace {

std::string const kKey = "0102030405";

// The numbers that follow each occurrence of `prefix` in the text, in order.
std::vector<int> NumbersAfter(std::string const& text, std::string const& prefix) {
    std::vector<int> numbers;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        numbers.push_back(std::atoi(text.c_str() + at + prefix.size()));
    return numbers;
}

// The payload of a live code update for the entity description `name` with the source's code.
std::string LiveCodePayload(char const* name, char const* source, bool damage = false) {
    qv_dat_code code(nullptr, "code");
    qv_string text(source);
    code.Load(text);
    std::string library(reinterpret_cast<char const*>(code.Stream()->GetData()), code.Stream()->GetSize());
    if (damage) library[library.size() / 2] = char(library[library.size() / 2] ^ 0x5A);
    std::string payload("\x02", 1);
    payload += name;
    payload += '\0';
    unsigned int const size = unsigned(library.size());
    for (int shift = 24; shift >= 0; shift -= 8) payload += char((size >> shift) & 0xff);
    return payload + library;
}

class LivePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::ResetSettings();
        desktop::SetSetting("cipher_key", kKey);
        unsigned short webPort = 0;
        bundle = qv_test::SampleBundle(std::string(QV_FIXTURES) + "/../../data",
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                       webPort) + "/";
        port = qv_test::FreePort();
        settings = bundle + "quorvane.settings";
    }
    void TearDown() override {
        if (player.Running()) {
            player.Signal(SIGTERM);
            EXPECT_EQ(0, player.Wait(30)) << player.Output();
        }
        desktop::ResetSettings();
    }

    // Starts the player on the copy with these settings lines added.
    void Play(std::string const& extra) {
        qv_test::WriteFile(settings, "bundle = " + bundle.substr(0, bundle.size() - 1) +
                                         "\ndocuments = " + bundle + "Documents/\ncipher_key = " +
                                         kKey + "\nlog = stderr\nlive_code_port = " +
                                         std::to_string(port) + "\n" + extra);
        ASSERT_TRUE(player.Start(qv_test::ProgramFolder() + "quorvane",
                                 {"--headless", "--settings", settings}, {"ALSOFT_DRIVERS=null"}));
        ASSERT_TRUE(player.WaitFor("brindle: beacon pulse 30\n")) << player.Output();
    }

    // Runs the live code tool on a description of the copy; its exit status and output.
    int Tool(std::string const& description, std::string& output) {
        qv_test::Process tool;
        if (!tool.Start(qv_test::ProgramFolder() + "qvlive",
                        {"--settings", settings, "127.0.0.1", std::to_string(port), description}))
            return -1;
        int const status = tool.Wait(30);
        output = tool.Output();
        return status;
    }

    // Changes the beacon's description in the copy (as a developer edits it).
    void EditBeacon(std::string const& from, std::string const& to) {
        std::string const path = bundle + "data/entities/beacon";
        std::string text = qv_test::ReadFile(path);
        size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at);
        text.replace(at, from.size(), to);
        qv_test::WriteFile(path, text);
    }

    std::string bundle;
    std::string settings;
    unsigned short port = 0;
    qv_test::Process player;
};

TEST_F(LivePlayer, TheToolChangesARunningEntityWhichKeepsItsFields) {
    Play("live_code = on\n");
    EXPECT_TRUE(player.WaitFor("network: listening for live code on port " + std::to_string(port) + "\n"));
    EditBeacon("beacon pulse", "beacon flash");
    std::string output;
    ASSERT_EQ(0, Tool(bundle + "data/entities/beacon", output)) << output;
    EXPECT_NE(std::string::npos, output.find("qvlive: sent ")) << output;
    EXPECT_NE(std::string::npos, output.find(" for entity beacon to 127.0.0.1:")) << output;
    ASSERT_TRUE(player.WaitFor("brindle: beacon flash ")) << player.Output();
    ASSERT_TRUE(player.WaitFor("\n", 10, player.Output().find("brindle: beacon flash ")));
    std::string const out = player.Output();
    EXPECT_NE(std::string::npos, out.find("network: live code applied to beacon\n"));
    // The count goes on from where the old code left it: the field survived the new code.
    std::vector<int> const pulses = NumbersAfter(out, "brindle: beacon pulse ");
    std::vector<int> const flashes = NumbersAfter(out, "brindle: beacon flash ");
    ASSERT_FALSE(pulses.empty());
    ASSERT_FALSE(flashes.empty());
    EXPECT_EQ(pulses.back() + 30, flashes.front()) << out;
    EXPECT_LT(out.rfind("brindle: beacon pulse "), out.find("brindle: beacon flash "));
}

TEST_F(LivePlayer, CodeFromASenderNotListedIsRefused) {
    Play("live_code = on\nlive_code_peers = 10.9.9.9\n");
    EditBeacon("beacon pulse", "beacon flash");
    std::string output;
    ASSERT_EQ(0, Tool(bundle + "data/entities/beacon", output)) << output;
    ASSERT_TRUE(player.WaitFor("network: live code update refused from 127.0.0.1\n")) << player.Output();
    size_t const refused = player.Output().size();
    ASSERT_TRUE(player.WaitFor("brindle: beacon pulse ", 30, refused));
    EXPECT_EQ(std::string::npos, player.Output().find("beacon flash"));
}

TEST_F(LivePlayer, WithLiveCodeOffNothingListensAndTheToolSaysSo) {
    Play("live_code = off\n");
    std::string output;
    EXPECT_EQ(1, Tool(bundle + "data/entities/beacon", output)) << output;
    EXPECT_NE(std::string::npos, output.find("qvlive: not sent: nothing listens at 127.0.0.1:" +
                                             std::to_string(port)))
        << output;
    EXPECT_EQ(std::string::npos, player.Output().find("listening for live code"));
}

TEST_F(LivePlayer, MessagesArriveWholeWhetherTogetherOrSplitAndDamagedCodeIsRefused) {
    Play("live_code = on\n");
    int client = net_test::Connect(port);
    ASSERT_GE(client, 0);
    // Three messages in one send.
    std::string const together =
        net_test::Bytes(0x1012, std::string("song.wav\0abc", 12), true) +
        net_test::Bytes(0x1014, std::string(12, '\0'), true) +
        net_test::Bytes(0x1016,
                        LiveCodePayload("beacon", "this.Update = function() { this.pulses = this.pulses + 1;"
                                                  " if (this.pulses % 30 == 0) { print(\"brindle: beacon glow \" + this.pulses); } };"),
                        true);
    ASSERT_TRUE(net_test::SendAll(client, together));
    ASSERT_TRUE(player.WaitFor("brindle: beacon glow ")) << player.Output();
    std::string out = player.Output();
    EXPECT_LT(out.find("network: unknown message id: 4114"), out.find("network: unknown message id: 4116"));
    EXPECT_LT(out.find("network: unknown message id: 4116"), out.find("network: live code applied to beacon\n"));

    // Damaged compiled code never runs.
    ASSERT_TRUE(net_test::SendAll(
        client, net_test::Bytes(0x1016, LiveCodePayload("beacon", "this.Update = function() { print(\"brindle: broken\"); };", true), true)));
    ASSERT_TRUE(player.WaitFor("network: live code for beacon not applied\n")) << player.Output();
    EXPECT_NE(std::string::npos, player.Output().find("invalid script library"));

    // One message split in the middle of its header and again in its payload, a few frames
    // apart.
    std::string const split = net_test::Bytes(
        0x1016,
        LiveCodePayload("beacon", "this.Update = function() { this.pulses = this.pulses + 1;"
                                  " if (this.pulses % 30 == 0) { print(\"brindle: beacon shine \" + this.pulses); } };"),
        true);
    size_t const mark = player.Output().size();
    for (std::string const& piece : {split.substr(0, 5), split.substr(5, 20), split.substr(25)}) {
        ASSERT_TRUE(net_test::SendAll(client, piece));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    ASSERT_TRUE(player.WaitFor("brindle: beacon shine ", 30, mark)) << player.Output();
    out = player.Output();
    EXPECT_EQ(std::string::npos, out.find("brindle: broken"));
    EXPECT_EQ(std::string::npos, out.find("wrong magic"));
    std::vector<int> const glows = NumbersAfter(out, "brindle: beacon glow ");
    std::vector<int> const shines = NumbersAfter(out, "brindle: beacon shine ");
    ASSERT_FALSE(shines.empty());
    EXPECT_GT(shines.front(), glows.back());
    close(client);
}

}  // namespace
