// The data root "Data", the script host and the data files in scripts: read-only facts and
// parts, Ads, the requests the shell takes, the host's Version and queued functions, the data
// files' renaming, and the configuration, profile, language and video properties and checks.

#include "bind_fixture.h"

#include <filesystem>
#include <fstream>

#include "core/qv_project.h"
#include "data/qv_data.h"
#include "graphics/qv_dat_video.h"
#include "desktop/settings.h"

namespace {

using bind_test::BindTest;

struct Refusal {
    char const* script;
    char const* message;  // the first log line starts with it
};

class DataBind : public BindTest {
protected:
    void ExpectRefused(Refusal const& r, bool raises) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(!raises, Script(r.script));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ(0u, m_log.Messages()[0].find(r.message)) << Log();
    }
};

TEST_F(DataBind, RootPartsAndFactsReadAsTheirKinds) {
    struct Case {
        char const* key;
        char const* type;
    } const cases[] = {
        {"Config", "qv_dat_config"},     {"Languages", "qv_dat_languages"},
        {"Entities", "qv_dat_folder"},   {"Fonts", "qv_dat_folder"},
        {"Meshes", "qv_dat_folder"},     {"Musics", "qv_dat_folder"},
        {"Profiles", "qv_dat_folder"},   {"Projects", "qv_dat_folder"},
        {"Scenes", "qv_dat_folder"},     {"Scripts", "qv_dat_folder"},
        {"Sounds", "qv_dat_folder"},     {"Textures", "qv_dat_folder"},
        {"CurrentDate", "string"},       {"Device", "string"},
        {"DeviceName", "string"},        {"DocPath", "string"},
        {"GameCenterAlias", "string"},   {"GameCenterID", "string"},
        {"OSMusicDir", "string"},        {"OSVersion", "string"},
        {"UniqueID", "string"},          {"CPUFreq", "int"},
        {"Ads", "int"},                  {"LogicalDrives", "table"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        std::string k = c.key;
        ASSERT_TRUE(Script("global t = typeName(Data." + k + "); global same = Data." + k +
                           " == Data." + k + ";"))
            << Log();
        EXPECT_STREQ(c.type, Global("t").GetCStringSafe(""));
        // Objects are the same at every read; only the table is new each time.
        EXPECT_EQ(k == "LogicalDrives" ? 0 : 1, Global("same").GetIntSafe());
        if (std::string(c.type) != "int") {
            ASSERT_TRUE(Script("Data." + k + " = 1;"));
            EXPECT_EQ((std::vector<std::string>{"Property not settable\n"}), m_log.Messages());
        }
    }
    ASSERT_TRUE(Script("global doc = Data.DocPath; global music = Data.OSMusicDir;"
                       "global id = Data.GameCenterID; global date = Data.CurrentDate;"
                       "global drives = tableCount(Data.LogicalDrives);"
                       "global p = Data.Platform(1);"));
    EXPECT_STREQ((char const*)qv::data.DocumentsPath(), Global("doc").GetCStringSafe(""));
    EXPECT_EQ(std::string((char const*)qv::data.DocumentsPath()) + "My Music/",
              Global("music").GetCStringSafe(""));
    EXPECT_STREQ("", Global("id").GetCStringSafe("?"));
    EXPECT_EQ(19u, std::string(Global("date").GetCStringSafe("")).size());
    EXPECT_EQ(0, Global("drives").GetIntSafe());
    EXPECT_STREQ("iphone", Global("p").GetCStringSafe(""));
}

TEST_F(DataBind, AdsTakeIntsAndRaiseTheChangedFlag) {
    qv::data.m_adsChanged = 0;
    ASSERT_TRUE(Script("Data.Ads = 1; global on = Data.Ads; Data.Ads = 0.5;"));
    EXPECT_EQ(1, Global("on").GetIntSafe());
    EXPECT_EQ(1, qv::data.Ads());
    EXPECT_EQ(1, qv::data.m_adsChanged.load());
    ASSERT_EQ(1u, m_log.Messages().size());
    EXPECT_EQ(0u, m_log.Messages()[0].find("Bad parameter for Ads on qv_data "));
    ASSERT_TRUE(Script("Data.Ads = null;"));
    EXPECT_EQ(0, qv::data.Ads());
}

TEST_F(DataBind, GameCenterRequestsAreCheckedThenHandedOver) {
    ExpectRefused({"Data.GameCenterReportAchievement(100, \"a\");", "expecting param 0 as float"},
                  true);
    ExpectRefused({"Data.GameCenterReportAchievement(1.0);", "expecting 2 param(s)"}, true);
    ExpectRefused({"Data.GameCenterReportScore(1.5, \"c\");", "expecting param 0 as int"}, true);
    ExpectRefused({"Data.GameCenterReportScore(3, 4);", "expecting param 1 as string"}, true);
    ExpectRefused({"Data.ImportIPodLibrary();", "expecting 1 param(s)"}, true);
    ExpectRefused({"Data.ImportIPodLibrary(7);", "expecting param 0 as string"}, true);

    ASSERT_TRUE(Script("Data.GameCenterReportAchievement(100.0, \"first\");"
                       "Data.GameCenterReportScore(10, \"board\");"
                       "Data.GameCenterReportScore(20, \"board\");"))
        << Log();
    std::vector<std::pair<std::string, float>> achievements;
    qv::data.TakeAchievements([&](qv_string& id, float percent) {
        achievements.emplace_back((char const*)id, percent);
    });
    EXPECT_EQ((std::vector<std::pair<std::string, float>>{{"first", 100.0f}}), achievements);
    int score = 0;
    qv_string category;
    EXPECT_TRUE(qv::data.TakeScore(score, category));
    EXPECT_EQ(20, score);
    EXPECT_FALSE(category != qv_string("board"));
}

TEST_F(DataBind, ScriptHostVersionAndQueuedFunctions) {
    qv_script& host = m_project->Script();
    Machine()->GetGlobals()->Set(Machine(), "Host", gmVariable(host.User()));
    ASSERT_TRUE(Script("global v = Host.Version; Host.Version = \"1.2\"; Host.Version = 3;"
                       "global g = 0; Host.ExecuteFunction(function() { global g = 1;"
                       "global thisNull = this == null; }); global right = g;"
                       "global f = Host.ExecuteFile(\"intro\"); Host.CompileFile(\"x\");"
                       "Host.ExecuteByteCodeFile(\"y\");"))
        << Log();
    EXPECT_TRUE(Global("v").IsString());
    EXPECT_STREQ("", Global("v").GetCStringSafe("?"));
    EXPECT_FALSE(host.Version() != qv_string("1.2"));
    ASSERT_EQ(1u, m_log.Messages().size());
    EXPECT_EQ(0u, m_log.Messages()[0].find("Bad parameter for Version on qv_script "));
    EXPECT_EQ(0, Global("right").GetIntSafe());
    EXPECT_TRUE(Global("f").IsNull());
    host.Update();
    EXPECT_EQ(1, Global("g").GetIntSafe());
    EXPECT_EQ(1, Global("thisNull").GetIntSafe());

    // From a thread of a machine step, the function runs later in that same step.
    ASSERT_TRUE(Script("global g = 0; thread(function() { Host.ExecuteFunction(function() {"
                       "global g = 2; }); global inside = g; });"));
    EXPECT_EQ(0, Global("g").GetIntSafe());
    host.Update();
    EXPECT_EQ(0, Global("inside").GetIntSafe());
    EXPECT_EQ(2, Global("g").GetIntSafe());

    ExpectRefused({"Host.ExecuteFunction(3);", "expecting param 0 as function"}, true);
    ExpectRefused({"Host.ExecuteFunction();", "expecting 1 param(s)"}, true);
    ExpectRefused({"Host.ExecuteFile(3);", "expecting param 0 as string"}, true);
    ExpectRefused({"Host.CompileFile();", "expecting 1 param(s)"}, true);
}

TEST_F(DataBind, DataFilesRenameOnDiskAndKeepTheirFields) {
    std::string textures = (char const*)qv::data.Textures().Path();
    std::filesystem::create_directories(textures);
    std::ofstream(textures + "stone") << "not a texture";
    ASSERT_TRUE(Script("global t = Data.Textures[\"stone\"]; t.Owner = this; global o = t.Owner;"
                       "t.Name = 4; t.Name = \"rock\"; global n = t.Name;"))
        << Log();
    EXPECT_EQ(m_scene->User(), Global("o").GetUserObjectSafe());
    EXPECT_STREQ("rock", Global("n").GetCStringSafe(""));
    EXPECT_TRUE(std::filesystem::exists(textures + "rock"));
    EXPECT_FALSE(std::filesystem::exists(textures + "stone"));
    EXPECT_TRUE(Logged("Name require a string\n")) << Log();
    // A rename that fails on disk keeps the old name.
    ASSERT_TRUE(Script("t.Name = \"no/such/dir\"; global n = t.Name;"));
    EXPECT_STREQ("rock", Global("n").GetCStringSafe(""));
    EXPECT_TRUE(std::filesystem::exists(textures + "rock"));
    EXPECT_EQ((std::vector<std::string>{"couldn't rename rock to no/such/dir\n"}),
              m_log.Messages());
}

TEST_F(DataBind, ConfigurationProfileAndLanguageProperties) {
    ASSERT_TRUE(Script("global size = Data.Config.Size; global current = Data.Languages.Current;"
                       "global online = Data.Profiles[\"ada\"].OnlineId; Data.Config.level = 3;"
                       "global level = Data.Config.level;"))
        << Log();
    EXPECT_EQ(0, Global("size").GetIntSafe());
    EXPECT_STREQ("en", Global("current").GetCStringSafe(""));
    EXPECT_EQ(0, Global("online").GetIntSafe());
    EXPECT_EQ(3, Global("level").GetIntSafe());

    Refusal const writes[] = {
        {"Data.Config.Size = 1;", "Property not settable\n"},
        {"Data.Languages.Current = \"fr\";", "Property not settable\n"},
        {"Data.Profiles[\"ada\"].OnlineId = 5;", "Property not settable\n"},
    };
    for (Refusal const& r : writes) ExpectRefused(r, false);

    Refusal const calls[] = {
        {"Data.Config.Load();", "expecting 1 param(s)\n"},
        {"Data.Config.Load(3);", "expecting param 0 as string\n"},
        {"Data.Languages.Select();", "expecting 1 param(s)\n"},
        {"Data.Languages.AddTranslation(1);", "expecting param 0 as string\n"},
        {"Data.Profiles[\"ada\"].CreateOnline(\"u\", \"p\");", "expecting 3 param(s)\n"},
        {"Data.Profiles[\"ada\"].ConnectOnline(\"u\", 2, \"r\");", "expecting param 1 as string\n"},
        {"Data.Profiles[\"ada\"].SubmitScore(1, \"p\", \"s\", {}, \"r\");",
         "expecting param 2 as float or int\n"},
        {"Data.Profiles[\"ada\"].SubmitScore(1.0, \"p\", 3, {}, \"r\");",
         "expecting param 0 as int\n"},
        {"Data.Profiles[\"ada\"].SubmitScore(1, \"p\", 3, 4, \"r\");",
         "expecting param 3 as table\n"},
        {"Data.Profiles[\"ada\"].GetScore(1, \"p\", {});", "expecting 4 param(s)\n"},
    };
    for (Refusal const& r : calls) ExpectRefused(r, true);
}

// The nick a player typed renames and deletes profiles only inside the profiles folder.
TEST_F(DataBind, ProfileNamesStayInTheProfilesFolder) {
    namespace fs = std::filesystem;
    std::string profiles = (char const*)qv::data.Profiles().Path();
    fs::create_directories(profiles);
    std::string const outside = fs::path(profiles).parent_path().parent_path().string() + "/victim";
    std::ofstream(outside) << "not a profile";
    std::string const key = desktop::Setting("cipher_key");
    desktop::SetSetting("cipher_key", "0102030405");
    ASSERT_TRUE(Script("global p = Data.Profiles[\"ada\"]; p.Save();")) << Log();
    desktop::SetSetting("cipher_key", key);
    ASSERT_TRUE(fs::exists(profiles + "ada"));

    std::string const hostile[] = {"../escaped", outside, "sub/ada", "..", "a/../../b"};
    for (std::string const& name : hostile) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Script("p.Name = \"" + name + "\"; global n = p.Name;"));
        EXPECT_STREQ("ada", Global("n").GetCStringSafe(""));
        EXPECT_TRUE(fs::exists(profiles + "ada"));
        EXPECT_TRUE(Logged("profile name refused, not renamed: " + name + "\n")) << Log();

        std::string const target = name == outside ? outside : profiles + "../victim";
        std::ofstream(target) << "kept";
        ASSERT_TRUE(Script("Data.Profiles.Delete(\"" +
                           (name == outside ? outside : std::string("../victim")) + "\");"));
        EXPECT_TRUE(fs::exists(target));
        EXPECT_TRUE(Logged("profile name refused, not deleted: ")) << Log();
        fs::remove(target);
    }

    ASSERT_TRUE(Script("p.Name = \"bea\"; global n = p.Name;")) << Log();
    EXPECT_STREQ("bea", Global("n").GetCStringSafe(""));
    EXPECT_TRUE(fs::exists(profiles + "bea"));
    EXPECT_FALSE(fs::exists(profiles + "ada"));
    ASSERT_TRUE(Script("Data.Profiles.Delete(\"bea\");")) << Log();
    EXPECT_FALSE(fs::exists(profiles + "bea"));
}

TEST_F(DataBind, VideoStoresWhatScriptsGiveIt) {
    qv_dat_video* video = m_project->Graphics().Video();
    ASSERT_NE(video, nullptr);
    Machine()->GetGlobals()->Set(Machine(), "Video", gmVariable(video->User()));
    ASSERT_TRUE(Script("Video.File = \"intro.m4v\"; global file = Video.File;"
                       "Video.SyncWithMusic = 2; global sync = Video.SyncWithMusic; Video.Play();"))
        << Log();
    EXPECT_TRUE(Global("file").IsString());
    EXPECT_STREQ("", Global("file").GetCStringSafe("?"));
    EXPECT_EQ(2, Global("sync").GetIntSafe());
    EXPECT_EQ(1, video->Playing());
    ASSERT_TRUE(Script("Video.Stop(); Video.SyncWithMusic = 1.0; Video.File = 3;"));
    EXPECT_EQ(0, video->Playing());
    EXPECT_EQ(2, video->SyncWithMusic());
    ASSERT_EQ(2u, m_log.Messages().size());
    EXPECT_EQ(0u, m_log.Messages()[0].find("Bad parameter for SyncWithMusic on qv_dat_video "));
    EXPECT_EQ(0u, m_log.Messages()[1].find("Bad parameter for File on qv_dat_video "));
    ASSERT_TRUE(Script("Video.SyncWithMusic = null;"));
    EXPECT_EQ(0, video->SyncWithMusic());
}

}  // namespace
