// Language sets: loading a set selects the current language and runs its translation script in
// the first project; named translations of the current language; cooking a whole set, and the
// scripts folder afterwards. The sets are fixtures copied below a fresh bundle per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmMachine.h>
#include <gmTableObject.h>

#include "core/qv_project.h"
#include "core/qv_string.h"
#include "data/qv_dat_languages.h"
#include "data/qv_data.h"
#include "desktop/settings.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace {

// Built with the length, so a zero byte inside the text would not cut it short; a string without
// text gives an empty one.
std::string Str(qv_string const& s) {
    char const* text = s;
    return text ? std::string(text, s.Size()) : std::string();
}

// A missing file reads as an empty string, so a comparison with its content fails instead of
// throwing.
std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class LanguagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = qv_test::FreshFolder("languages-" + name);
        std::filesystem::create_directories(m_root + "bundle/data");
        std::filesystem::copy(std::string(QV_FIXTURES) + "/languages",
                              m_root + "bundle/data/languages",
                              std::filesystem::copy_options::recursive);
        desktop::ResetSettings();
        desktop::SetSetting("bundle", m_root + "bundle");
        desktop::SetSetting("documents", m_root + "docs/");
        // ApplyPlatform takes the paths over from the settings, so the settings have to be
        // complete before it runs.
        qv::data.ApplyPlatform();
        // The cook path belongs to the global qv::data; it is saved here and put back in TearDown
        // so that later tests find it unchanged.
        m_savedCookRoot = Str(qv::data.CookRoot());
        qv::data.CookPath(qv_string((m_root + "cook/").c_str()));
        // The first project runs the translations; it needs nothing but its script host here.
        m_project = new qv_project();
        qv::data.ProjectList().Add(m_project);
    }

    // The project leaves the global list before it is deleted, so no pointer to it stays behind
    // there. The purge removes script objects that still name files in this test's bundle.
    void TearDown() override {
        qv::data.ProjectList().Rem(m_project);
        m_project->Delete();
        delete m_project;
        qv::data.Languages().Scripts().Purge();
        qv::data.CookPath(qv_string(m_savedCookRoot.c_str()));
        desktop::ResetSettings();
    }

    qv_dat_languages& Languages() { return qv::data.Languages(); }
    // Translation scripts leave their results as globals of the project's script. A name that was
    // never set reads as null, which Runs turns into 0 and thus counts as no run.
    gmVariable Value(char const* key) {
        return m_project->Table()->Get(m_project->Script().Machine(), key);
    }
    int Runs(char const* key) { return Value(key).GetIntSafe(); }

    std::string m_root;
    std::string m_savedCookRoot;
    qv_project* m_project = nullptr;
    qv_test::LogCapture m_log;
};

TEST_F(LanguagesTest, LoadingASetSelectsEnglishAndRunsItsTranslation) {
    EXPECT_EQ(Languages().TypeID(), 50);
    EXPECT_EQ(Str(Languages().Name()), "Languages");
    EXPECT_EQ(Str(Languages().Scripts().Path()), m_root + "bundle/data/languages/");
    // Load takes only the name of the set and selects "en" by itself, which already runs the
    // translation once.
    Languages().Load("demo");
    EXPECT_EQ(Str(*Languages().Current()), "en");
    EXPECT_EQ(Runs("translationRuns"), 1);
    EXPECT_STREQ(Value("translatedBy").GetCStringSafe(""), "demo");
    // The script was held only while it ran.
    EXPECT_EQ(Languages().Scripts().Count(), 0u);
    EXPECT_TRUE(m_log.Messages().empty()) << m_log.Text();
}

TEST_F(LanguagesTest, SelectRunsTheTranslationOnlyWhenTheLanguageExists) {
    struct Case {
        char const* set;
        char const* language;
        bool runs;
        char const* log;
    };
    Case const cases[] = {
        {"demo", "fr", true, nullptr},
        {"demo", "it", false, "Language not found: it\n"},
        // A language folder without a translation script: nothing runs, nothing is said.
        {"bare", "en", false, nullptr},
        {"nosuchset", "en", false, "Language not found: en\n"},
        // No set: the translation script would lie in the languages folder itself.
        {"", "demo", false, nullptr},
    };
    for (Case const& c : cases) {
        // Load selects English and can run a script and log on its own, so the counter is read and
        // the log cleared after it; only what Select does is then measured.
        Languages().Load(c.set);
        int const before = Runs("translationRuns");
        m_log.Clear();
        Languages().Select(c.language);
        // The code is stored even if its folder is not found: after "it" the current language is
        // "it".
        EXPECT_EQ(Str(*Languages().Current()), c.language) << c.set << "/" << c.language;
        EXPECT_EQ(Runs("translationRuns") - before, c.runs ? 1 : 0) << c.set << "/" << c.language;
        std::vector<std::string> expected;
        if (c.log) expected.push_back(c.log);
        EXPECT_EQ(m_log.Messages(), expected) << c.set << "/" << c.language;
        EXPECT_EQ(Languages().Scripts().Count(), 0u);
    }
    // A script that hands the current code back to Select keeps it.
    Languages().Load("demo");
    Languages().Select(*Languages().Current());
    EXPECT_EQ(Str(*Languages().Current()), "demo");
}

TEST_F(LanguagesTest, AddTranslationRunsTheCurrentLanguagesScriptEachTime) {
    Languages().Load("demo");
    m_log.Clear();
    Languages().AddTranslation("menu");
    Languages().AddTranslation("menu");
    EXPECT_EQ(Runs("menuRuns"), 2);
    EXPECT_STREQ(Value("menuText").GetCStringSafe(""), "Menu");

    // The name is looked up in the current language's folder, so the same "menu" now runs the
    // French script.
    Languages().Select("fr");
    Languages().AddTranslation("menu");
    EXPECT_STREQ(Value("menuText").GetCStringSafe(""), "Menu (fr)");
    EXPECT_TRUE(m_log.Messages().empty()) << m_log.Text();

    // This name is asked for in French and "empty" below in English; both are reported alike.
    Languages().AddTranslation("missing");
    Languages().Select("en");
    Languages().AddTranslation("empty");
    EXPECT_EQ(m_log.Messages(), (std::vector<std::string>{"Translation not found: missing\n",
                                                          "Translation not found: empty\n"}));
    // Still the two English runs: neither the French menu nor the two failed names raise this
    // counter.
    EXPECT_EQ(Runs("menuRuns"), 2);
    EXPECT_EQ(Languages().Scripts().Count(), 0u);
}

TEST_F(LanguagesTest, CookingASetCooksSubfoldersFirstAndSkipsDotNames) {
    std::string const cooked = m_root + "cook/iphone/languages/demo/";
    Languages().Load("demo");
    m_log.Clear();
    Languages().Cook("demo");

    std::vector<std::string> const messages = m_log.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Cooking Languages demo\n");
    // Gives the index of a script's message, or -1 if there is none. Index 0 is the opening line,
    // so a result above 0 means that the script was cooked.
    auto position = [&](std::string const& name) {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i] == "Cooking Script " + cooked + name + "\n") return int(i);
        return -1;
    };
    EXPECT_GT(position("en/menu"), 0) << m_log.Text();
    EXPECT_GT(position("fr/menu"), 0) << m_log.Text();
    EXPECT_GT(position("translation"), position("en/menu"));
    EXPECT_GT(position("translation"), position("fr/menu"));
    // The opening line and three scripts make four, so the dot names and en/empty were passed over
    // without a word.
    EXPECT_EQ(messages.size(), 4u) << m_log.Text();

    // Cooked scripts begin with these two bytes, which tells them from a plain copy of the source.
    for (char const* name : {"en/menu", "fr/menu", "translation"})
        EXPECT_EQ(ReadFile(cooked + name).substr(0, 2), "QV") << name;
    for (char const* name : {"fr/.draft", ".work/notes", ".work", "en/empty"})
        EXPECT_FALSE(std::filesystem::exists(cooked + name)) << name;

    // The folder is the languages folder again, so the set is still found.
    EXPECT_EQ(Str(Languages().Scripts().Path()), m_root + "bundle/data/languages/");
    EXPECT_EQ(Str(Languages().Scripts().CookPath()), "");
    EXPECT_EQ(Languages().Scripts().Count(), 0u);
    // A real lookup after cooking shows that the folder is usable again, not just that its path
    // reads right.
    int const before = Runs("translationRuns");
    Languages().Select("fr");
    Languages().AddTranslation("menu");
    EXPECT_EQ(Runs("translationRuns"), before + 1);
    EXPECT_STREQ(Value("menuText").GetCStringSafe(""), "Menu (fr)");
}

}  // namespace
