// The sample game's bodies, run in process on a copy of the repository's data: the crates, the
// ball and the log fall onto the ground and say what they landed on, the ground counts its
// contacts, and the pup trots its round by itself until a touch sends it elsewhere.

#include "../core/project_fixture.h"

#include <filesystem>

#include "core/qv_project.h"

namespace {

using proj_test::ProjectTest;

class SampleBodies : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        std::filesystem::copy(std::string(QV_FIXTURES) + "/../../data", m_root + "data",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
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
                             "brindle: log landed on ground\n", "brindle: pup reached -5, -4\n"})
        EXPECT_TRUE(FramesUntil(line, 300)) << line << m_log.Text();
    EXPECT_TRUE(FramesUntil("brindle: the ground has felt ", 100));
    // Half a metre plus the box margin on the ground's top (at its own margin), one more box up.
    EXPECT_NEAR(0.58f, Physics("crate1").Position().z(), 0.01f);
    EXPECT_NEAR(1.66f, Physics("crate2").Position().z(), 0.02f);

    // A touch at three quarters across and a quarter down the window sends it to (4, 3).
    m_project->Input().Mouse().Position(240, 120);
    m_project->Input().Mouse().Button(0)->On();
    m_project->Input().Mouse().Button(0)->Off();
    EXPECT_TRUE(FramesUntil("brindle: pup heads for 4, 3\n", 5)) << m_log.Text();
    EXPECT_TRUE(FramesUntil("brindle: pup reached 4, 3\n", 600)) << m_log.Text();
    EXPECT_NEAR(4, Physics("pup").Position().x(), 0.25f);
    EXPECT_NEAR(3, Physics("pup").Position().y(), 0.25f);
    EXPECT_FALSE(m_log.Contains("exception"));
}

}  // namespace
