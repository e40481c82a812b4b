// Saves killed in the middle: the real player runs a small bundle whose project code saves its
// configuration and a profile over and over, and is killed with SIGKILL at a different moment of
// that loop each time. After every kill both files must load whole with the engine's own readers,
// holding the contents of one save (the old one or the new one, never a mixture, never nothing),
// and the temporary files of killed writers must not pile up.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <random>
#include <string>

#include <gmMachine.h>
#include <gmTableObject.h>

#include "core/qv_script.h"
#include "data/qv_dat_config.h"
#include "data/qv_dat_profile.h"
#include "data/qv_data.h"
#include "desktop/settings.h"
#include "file_text.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Save n holds count = n, mark = "save n" and a list of n % 9 + 1 entries that are all n: a file
// made of two saves shows as a list of the wrong length or entries of another save.
char const kProject[] = R"(<?xml version="1.0"?>
<project>
  <code><![CDATA[
Data.Config.Load("progress");
profile = Data.Profiles["keeper"];
n = 0;
if (Data.Config.count != null) { n = Data.Config.count; }
while (1)
{
    n = n + 1;
    list = {};
    for (i = 0; i < n % 9 + 1; i = i + 1) { list[i] = n; }
    Data.Config.count = n;
    Data.Config.mark = "save " + n;
    Data.Config.list = list;
    Data.Config.Save();
    profile.count = n;
    profile.mark = "save " + n;
    profile.list = list;
    profile.Save();
    if (n % 50 == 1) { print("kill: saved " + n); }
}
]]></code>
</project>
)";

// The number of the save that the table holds, or -1 when it is not one save whole.
int SaveIn(gmMachine* machine, gmTableObject* table) {
    gmVariable const count = table->Get(machine, "count");
    gmVariable const mark = table->Get(machine, "mark");
    gmVariable const list = table->Get(machine, "list");
    if (!count.IsInt() || !mark.IsString() || !list.IsTable()) return -1;
    int const n = count.m_value.m_int;
    char const* text = mark.GetCStringSafe();
    if (std::string(text ? text : "") != "save " + std::to_string(n)) return -1;
    gmTableObject* entries = list.GetTableObjectSafe();
    if (entries->Count() != n % 9 + 1) return -1;
    for (int i = 0; i < n % 9 + 1; ++i) {
        gmVariable const entry = entries->Get(i);
        if (!entry.IsInt() || entry.m_value.m_int != n) return -1;
    }
    return n;
}

int Hidden(std::string const& folder) {
    int hidden = 0;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        hidden += entry.path().filename().string()[0] == '.';
    return hidden;
}

TEST(SaveKill, EveryKilledSaveLeavesEachFileWholeWithOneSave) {
    std::string const bundle = qv_test::FreshFolder("save_kill");
    std::string const documents = bundle + "Documents/";
    std::filesystem::create_directories(bundle + "data/projects");
    qv_test::WriteFile(bundle + "data/projects/brindle", kProject);
    qv_test::WriteFile(bundle + "kill.settings",
                       "cipher_key = 0102030405\ndocuments = " + documents + "\nexternal_browser = trace\n");

    desktop::ResetSettings();
    desktop::SetSetting("bundle", bundle + "reader");
    desktop::SetSetting("documents", documents);
    desktop::SetSetting("cipher_key", "0102030405");
    qv::data.ApplyPlatform();
    qv_script* host = new qv_script();
    std::string const configs = documents + "configs/";
    std::string const profiles = documents + "profiles/";

    std::mt19937 random(23);
    std::uniform_int_distribution<int> pause(0, 40);
    int last = 0;
    int const kKills = 12;
    for (int kill = 0; kill < kKills; ++kill) {
        qv_test::Process player;
        ASSERT_TRUE(player.Start(qv_test::ProgramFolder() + "/quorvane",
                                 {"--headless", "--settings", bundle + "kill.settings"},
                                 {"ALSOFT_DRIVERS=null"}));
        ASSERT_TRUE(player.WaitFor("kill: saved ", 60)) << player.Output();
        // Somewhere in the loop of saves: each one writes, syncs and renames two files.
        player.ReadFor(pause(random) / 1000.0);
        player.Signal(SIGKILL);
        EXPECT_EQ(player.Wait(), -1) << player.Output();

        qv_dat_config config;
        config.Create(nullptr);
        config.Files()->Path(qv_string(configs.c_str()));
        ASSERT_EQ(config.Load(qv_string("progress")), 1) << "kill " << kill;
        int const configSave = SaveIn(host->Machine(), config.Table());
        qv_dat_profile profile(&qv::data.Profiles());
        profile.Name(qv_string("keeper"));
        ASSERT_EQ(profile.Load(qv_string((profiles + "keeper").c_str())), 1) << "kill " << kill;
        int const profileSave = SaveIn(host->Machine(), profile.Table());
        ASSERT_GT(configSave, last) << "kill " << kill;
        // The profile is saved after the configuration of the same number.
        EXPECT_TRUE(profileSave == configSave || profileSave == configSave - 1)
            << "kill " << kill << ": configuration " << configSave << ", profile " << profileSave;
        last = configSave;
        // A later save removes what a killed one left: at most the last kill's file remains.
        EXPECT_LE(Hidden(configs), 1) << "kill " << kill;
        EXPECT_LE(Hidden(profiles), 1) << "kill " << kill;
    }
    host->Delete();
    delete host;
}

}  // namespace
