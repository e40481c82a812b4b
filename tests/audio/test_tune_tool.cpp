// The tool that makes the sample game's music and click writes exactly the committed files, a
// canonical WAVE track and a cooked sound that the engine reads.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/qv_dat_music.h"
#include "file_text.h"
#include "temp_folder.h"

namespace {

// Runs the qvtune program that stands beside the test binary. The two files it writes must match
// the repository copies byte for byte, and the track must load in the engine's own reader. One
// argument alone must exit with 2, and an absent output folder with 1.
std::string Tool() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/qvtune";
}

std::string Data(char const* path) { return std::string(QV_FIXTURES) + "/../../data/" + path; }

int RunTool(std::string const& arguments) {
    int const status = std::system((Tool() + " " + arguments + " 2>/dev/null").c_str());
    // A child that did not exit normally has no exit code, so -1 keeps it apart from the 0, 1 and
    // 2 expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TuneTool, RegeneratesTheCommittedMusicAndClick) {
    std::string const folder = qv_test::FreshFolder("tune");
    ASSERT_EQ(RunTool(folder + "brindle.wav " + folder + "click"), 0);
    std::string const music = qv_test::ReadFile(folder + "brindle.wav");
    std::string const click = qv_test::ReadFile(folder + "click");
    // A 44-byte header, then 88200 stereo 16-bit frames of 4 bytes, two seconds at 44100 Hz:
    // 352844 bytes.
    EXPECT_EQ(music.size(), 44u + 88200u * 4u);
    EXPECT_TRUE(music == qv_test::ReadFile(Data("musics/brindle.wav")));
    EXPECT_TRUE(click == qv_test::ReadFile(Data("sounds/click")));
    qv_dat_music track(nullptr);
    ASSERT_EQ(track.Load(qv_string((folder + "brindle.wav").c_str())), 1);
    EXPECT_EQ(track.Channels(), 2);
    EXPECT_EQ(track.Rate(), 44100);
    EXPECT_EQ(track.Bits(), 16);
    EXPECT_EQ(click.compare(0, 2, "QV"), 0);
    EXPECT_EQ(RunTool(folder + "only-one"), 2);
    EXPECT_EQ(RunTool(folder + "no/such/folder/a.wav " + folder + "b"), 1);
}

}  // namespace
