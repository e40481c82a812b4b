// The guide's examples, each run through the real player: an example is the part of
// docs/guide.md from a line "<!-- example: NAME frames N -->" to its "output" block. Its "gm"
// block is the project's code, each "xml" block a file of the bundle (its first line a comment
// naming the path), a "scenario" block the run's scenario; the player's log after its start-up
// banner must be the output block, line for line.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "player_run.h"
#include "temp_folder.h"

namespace {

struct Example {
    std::string name;
    int frames = 5;
    int line = 0;  // of the guide, where the example starts
    std::string code;
    std::vector<std::pair<std::string, std::string>> files;  // path in the bundle, content
    std::string scenario;
    std::string output;
};

std::string GuidePath() { return std::string(QV_FIXTURES) + "/../../docs/guide.md"; }

std::vector<Example> Examples() {
    std::vector<Example> examples;
    std::istringstream guide(qv_test::ReadFile(GuidePath()));
    std::regex const start(R"(<!-- example: (\w+)(?: frames (\d+))? -->)");
    std::regex const fence("```(\\w+)");
    std::string line;
    int number = 0;
    bool inside = false;
    while (std::getline(guide, line)) {
        ++number;
        std::smatch m;
        if (std::regex_match(line, m, start)) {
            examples.push_back(Example());
            examples.back().name = m[1];
            if (m[2].matched) examples.back().frames = std::stoi(m[2]);
            examples.back().line = number;
            inside = true;
            continue;
        }
        if (!inside || !std::regex_match(line, m, fence)) continue;
        std::string const kind = m[1];
        std::string block;
        while (std::getline(guide, line) && line != "```") {
            ++number;
            block += line + "\n";
        }
        ++number;
        Example& example = examples.back();
        if (kind == "gm") {
            example.code += block;
        } else if (kind == "xml") {
            std::smatch path;
            std::string const first = block.substr(0, block.find('\n'));
            if (std::regex_match(first, path, std::regex(R"(<!-- (\S+) -->)")))
                example.files.emplace_back(path[1], block.substr(block.find('\n') + 1));
            else
                example.files.emplace_back("", block);
        } else if (kind == "scenario") {
            example.scenario = block;
        } else if (kind == "output") {
            example.output = block;
            inside = false;
        }
    }
    return examples;
}

// The log after the player's start-up banner (its own line, then Irrlicht's two), without the
// player's own closing lines.
std::string Log(std::string const& output) {
    std::istringstream in(output);
    std::string line;
    std::string log;
    int banner = 0;
    while (std::getline(in, line)) {
        if (banner < 3) {
            if (line.rfind("quorvane: ", 0) == 0 || line.rfind("Irrlicht Engine version", 0) == 0 ||
                banner == 2) {
                ++banner;
                continue;
            }
        }
        if (line.rfind("quorvane: ", 0) == 0) continue;
        log += line + "\n";
    }
    return log;
}

class GuideExample : public ::testing::TestWithParam<Example> {};

TEST(GuideExamples, TheGuideHasItsExamples) {
    EXPECT_GE(Examples().size(), 8u) << "examples found in " << GuidePath();
}

TEST_P(GuideExample, GivesTheOutputTheGuideShows) {
    Example const& example = GetParam();
    SCOPED_TRACE("the example at line " + std::to_string(example.line) + " of the guide");
    ASSERT_FALSE(example.output.empty()) << "no output block";
    std::string const root = qv_test::FreshFolder("guide_" + example.name);
    bool project = false;
    for (auto const& file : example.files) {
        ASSERT_FALSE(file.first.empty()) << "an xml block names no file";
        std::filesystem::create_directories(std::filesystem::path(root + file.first).parent_path());
        qv_test::WriteFile(root + file.first, file.second);
        project = project || file.first == "data/projects/brindle";
    }
    if (!project) {
        std::filesystem::create_directories(root + "data/projects");
        qv_test::WriteFile(root + "data/projects/brindle",
                           "<project><code><![CDATA[\n" + example.code + "]]></code></project>\n");
    }
    std::vector<std::string> arguments = {"--headless", "--frames", std::to_string(example.frames),
                                          "--documents", root + "documents"};
    if (!example.scenario.empty()) {
        qv_test::WriteFile(root + "run.scenario", example.scenario);
        arguments.insert(arguments.end(), {"--scenario", root + "run.scenario"});
    }
    arguments.push_back(root.substr(0, root.size() - 1));
    qv_test::PlayerRun const run = qv_test::RunPlayer(arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Log(run.output), example.output) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExample, ::testing::ValuesIn(Examples()),
                         [](::testing::TestParamInfo<Example> const& info) {
                             return info.param.name;
                         });

}  // namespace
