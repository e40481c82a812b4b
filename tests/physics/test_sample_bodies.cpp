// The sample game's bodies, run in process on a copy of the repository's data: the crates, the
// ball and the log fall onto the ground and say what they landed on, the ground counts its
// contacts, and the pup trots its round by itself until a touch sends it elsewhere.

#include "../core/project_fixture.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/qv_project.h"
#include "sample_bundle.h"

namespace {

using proj_test::ProjectTest;

class SampleBodies : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        std::filesystem::copy(std::string(QV_FIXTURES) + "/../../data", m_root + "data",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
        // The sample's kiosk would listen on its fixed port.
        qv_test::FreeKioskPort(m_root + "data/");
        ASSERT_NE(MakeProject("brindle"), nullptr);
        m_meadow = m_project->Scenes().Get(qv_string("meadow"));
        ASSERT_NE(m_meadow, nullptr);
    }

    qv_ent_physics& Physics(char const* name) {
        return m_meadow->Entities().Get(qv_string(name))->Physics();
    }

    // Frames until the log holds the text (at most limit frames); true when it came.
    bool FramesUntil(std::string const& text, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (m_log.Contains(text)) return true;
            Frame();
        }
        return m_log.Contains(text);
    }

    qv_scene* m_meadow = nullptr;
};

TEST_F(SampleBodies, BodiesFallCollideAndThePupFollowsATouch) {
    EXPECT_TRUE(m_log.Contains("brindle: the ground is ready\n"));
    for (char const* line : {"brindle: crate1 landed on ground\n", "brindle: crate2 landed on crate1\n",
                             "brindle: crate3 landed on ground\n", "brindle: ball landed on ground\n",
                             "brindle: log landed on ground\n", "brindle: pup reached -5, 16\n"})
        EXPECT_TRUE(FramesUntil(line, 300)) << line << m_log.Text();
    EXPECT_TRUE(FramesUntil("brindle: the ground has felt ", 100));
    // The ground's top face is at -12 plus its margin; a crate rests half a metre and its own
    // margin above it, the next one a crate higher.
    EXPECT_NEAR(-12 + 0.58f, Physics("crate1").Position().z(), 0.01f);
    EXPECT_NEAR(-12 + 1.66f, Physics("crate2").Position().z(), 0.02f);

    // A touch in the middle of the picture, a little to one side, points at the ground in front
    // of the viewer: the pup heads for the point the viewer's pick ray meets there, and gets there.
    m_log.Clear();
    m_project->Input().Mouse().Position(224, 240);
    m_project->Input().Mouse().Button(0)->On();
    m_project->Input().Mouse().Button(0)->Off();
    ASSERT_TRUE(FramesUntil("brindle: pup heads for ", 5)) << m_log.Text();
    std::string const text = m_log.Text();
    size_t const at = text.find("brindle: pup heads for ") + 23;
    std::string const point = text.substr(at, text.find('\n', at) - at);
    int x = 99, y = 99;
    ASSERT_EQ(2, std::sscanf(point.c_str(), "%d, %d", &x, &y)) << point;
    EXPECT_TRUE(FramesUntil("brindle: pup reached " + point + "\n", 600)) << m_log.Text();
    EXPECT_NEAR(x, Physics("pup").Position().x(), 0.75f);
    EXPECT_NEAR(y, Physics("pup").Position().y(), 0.75f);
    EXPECT_FALSE(m_log.Contains("the touch finds no ground"));
    EXPECT_FALSE(m_log.Contains("exception"));
}

}  // namespace
