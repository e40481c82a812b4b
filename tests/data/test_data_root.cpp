// The data root: its paths and folders from the stand-in's settings, the CPU clock, cook paths,
// the requests it hands to the shell, and a destruction that ends a paused update thread.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/qv_string.h"
#include "data/qv_data.h"
#include "desktop/settings.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace {

// A qv_string may convert to a null pointer, which std::string cannot be built from, so null reads
// as "". A comparison with "" therefore cannot tell an unset string from an empty one.
std::string Text(qv_string const& text) {
    char const* bytes = text;
    return bytes ? bytes : "";
}

// A missing path gives false, since stat fails, and so does a plain file of that name.
bool IsDirectory(std::string const& path) {
    struct stat facts;
    return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

class DataRoot : public ::testing::Test {
protected:
    // The settings are reset before they are filled, so values from an earlier test cannot leak
    // in, and ApplyPlatform comes last because it reads them. A test that changes a setting must
    // call ApplyPlatform again to see the effect. Paths are joined directly, so m_root has to end
    // with a slash.
    void SetUp() override {
        m_root = qv_test::FreshFolder("data-root");
        desktop::ResetSettings();
        desktop::SetSetting("bundle", m_root + "bundle");
        desktop::SetSetting("documents", m_root + "docs");
        desktop::SetSetting("cpu_mhz", "3200");
        desktop::SetSetting("device_model", "iPad1,1");
        desktop::SetSetting("os_version", "4.2");
        desktop::SetSetting("unique_id", "id-1");
        desktop::SetSetting("device_name", "Pad");
        qv::data.ApplyPlatform();
    }
    // This resets the settings but not qv::data, which is global and keeps its last applied paths
    // until the next SetUp.
    void TearDown() override { desktop::ResetSettings(); }

    std::string m_root;
};

TEST_F(DataRoot, FoldersAndPathsComeFromTheBundleAndDocuments) {
    std::string data = m_root + "bundle/data/";
    std::string docs = m_root + "docs/";
    EXPECT_EQ(Text(qv::data.DataPath()), data);
    EXPECT_EQ(Text(qv::data.DocumentsPath()), docs);
    EXPECT_EQ(Text(*qv::data.OSMusicDir()), docs + "My Music/");

    // The list mixes folders of different types, so it holds base pointers. Profiles and configs
    // lie under the documents folder, the others under the bundle's data folder.
    std::vector<std::pair<qv_dat_folder_base*, std::string>> folders = {
        {&qv::data.Projects(), data + "projects/"}, {&qv::data.Scenes(), data + "scenes/"},
        {&qv::data.Entities(), data + "entities/"}, {&qv::data.Scripts(), data + "scripts/"},
        {&qv::data.Textures(), data + "textures/"}, {&qv::data.Fonts(), data + "fonts/"},
        {&qv::data.Meshes(), data + "meshes/"},     {&qv::data.Web(), data + "www/"},
        {&qv::data.Musics(), data + "musics/"},     {&qv::data.Sounds(), data + "sounds/"},
        {&qv::data.Videos(), data + "videos/"},     {&qv::data.Profiles(), docs + "profiles/"},
        {qv::data.Config().Files(), docs + "configs/"},
        {&qv::data.Languages().Scripts(), data + "languages/"},
    };
    for (auto const& folder : folders) {
        EXPECT_EQ(Text(folder.first->Path()), folder.second);
        // The path alone is not enough: ApplyPlatform must also have made the folder on disk.
        EXPECT_TRUE(IsDirectory(folder.second)) << folder.second;
    }
    // These two folders have no path after ApplyPlatform. The music folder is the opposite case:
    // its path is set, but the folder is not created.
    EXPECT_EQ(Text(qv::data.Colladas().Path()), "");
    EXPECT_EQ(Text(qv::data.Logs().Path()), "");
    EXPECT_FALSE(IsDirectory(docs + "My Music/"));
}

// A documents folder that cannot be made is said at start-up, each folder with its path and why,
// before any save fails for it.
TEST_F(DataRoot, FoldersThatCannotBeMadeAreLoggedWithTheReason) {
    // A plain file stands where a parent folder is needed, so making anything below it fails with
    // "Not a directory". Unlike a permission bit, this also stops a test run as root.
    std::string const file = m_root + "a-file";
    FILE* made = std::fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    desktop::SetSetting("documents", file + "/Documents");
    qv_test::LogCapture log;
    qv::data.ApplyPlatform();
    std::vector<std::string> const expected = {
        "cannot create the folder " + file + "/Documents/configs/: Not a directory\n",
        "cannot create the folder " + file + "/Documents/profiles/: Not a directory\n",
    };
    // Comparing the whole list fixes the order, configs before profiles, and shows that the
    // bundle's folders log nothing.
    EXPECT_EQ(log.Messages(), expected);

    // Folders that exist, or could be made, say nothing.
    desktop::SetSetting("documents", m_root + "docs");
    qv_test::LogCapture quiet;
    qv::data.ApplyPlatform();
    EXPECT_TRUE(quiet.Messages().empty()) << quiet.Text();
}

TEST_F(DataRoot, DeviceFactsAndFixedValues) {
    EXPECT_EQ(qv::data.TypeID(), 9);
    EXPECT_EQ(Text(*qv::data.Platform()), "iphone");
    EXPECT_EQ(Text(*qv::data.Device()), "iPad1,1");
    EXPECT_EQ(Text(*qv::data.OSVersion()), "4.2");
    EXPECT_EQ(Text(*qv::data.UniqueID()), "id-1");
    EXPECT_EQ(Text(*qv::data.DeviceName()), "Pad");
    // 3200 MHz is 3,200,000,000 Hz, above the signed 32-bit maximum of 2,147,483,647, so the value
    // has to stay in megahertz on its way to CPUClock.
    EXPECT_EQ(qv::data.CPUClock(), 3200) << "3.2 GHz does not fit 32 bits in hertz";
    EXPECT_EQ(qv::data.TextureVariant(), 1.0f);
    EXPECT_EQ(Text(*qv::data.Languages().Current()), "en");
    // This compares addresses: the global pointer must refer to the list inside qv::data, not to a
    // copy.
    EXPECT_EQ(qv::projects, &qv::data.ProjectList());

    std::vector<std::string> expected = {"aac", "ac3", "aif", "flac", "m4a", "mka", "mod",
                                         "mp3", "ogg", "ra",  "ram", "wav", "wma"};
    // A fatal check, because the loop below indexes the extension array up to 12 and must not run
    // past a shorter one.
    ASSERT_EQ(qv::data.Musics().ExtensionCount(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(Text(qv::data.Musics().ExtensionList()[i]), expected[i]);

    // Zero, a fraction below one megahertz and an empty setting all fall back to 412. The earlier
    // 3200 must not survive, so each round applies the settings again.
    for (char const* unknown : {"0", "0.4", ""}) {
        desktop::SetSetting("cpu_mhz", unknown);
        qv::data.ApplyPlatform();
        EXPECT_EQ(qv::data.CPUClock(), 412) << "'" << unknown << "'";
    }
}

TEST_F(DataRoot, CookPathsFollowTheRootAndThePlatform) {
    qv::data.CookPath(qv_string("cook/"));
    std::vector<std::pair<qv_dat_folder_base*, char const*>> cookable = {
        {&qv::data.Projects(), "projects/"}, {&qv::data.Scenes(), "scenes/"},
        {&qv::data.Entities(), "entities/"}, {&qv::data.Scripts(), "scripts/"},
        {&qv::data.Textures(), "textures/"}, {&qv::data.Fonts(), "fonts/"},
        {&qv::data.Meshes(), "meshes/"},     {&qv::data.Sounds(), "sounds/"},
    };
    // The path is built as root, platform, slash, folder: "cook/" + "iphone" + "/" + "scenes/" for
    // the scenes.
    for (auto const& folder : cookable)
        EXPECT_EQ(Text(folder.first->CookPath()), std::string("cook/iphone/") + folder.second);
    // Musics are not among the cooked folders, so setting a root leaves their cook path empty.
    EXPECT_EQ(Text(qv::data.Musics().CookPath()), "");

    // Platform stores the new name but leaves the built cook paths alone; they change at the next
    // CookPath call.
    qv::data.Platform(qv_string("android"));
    EXPECT_EQ(Text(qv::data.Projects().CookPath()), "cook/iphone/projects/") << "until CookPath";
    // CookRoot gives back the bare "cook/" without the platform. Otherwise the second call would
    // yield "cook/iphone/android/".
    qv::data.CookPath(qv::data.CookRoot());
    for (auto const& folder : cookable)
        EXPECT_EQ(Text(folder.first->CookPath()), std::string("cook/android/") + folder.second);
    // The platform is put back because qv::data outlives this test. An empty root then gives a
    // relative path with no leading slash.
    qv::data.Platform(qv_string("iphone"));
    qv::data.CookPath(qv_string(""));
    EXPECT_EQ(Text(qv::data.Projects().CookPath()), "iphone/projects/");
}

TEST_F(DataRoot, AchievementQueueGrowsAndIsTakenInOrder) {
    qv_string ids[] = {qv_string("first"), qv_string("second"), qv_string("third")};
    float percents[] = {10.0f, 50.0f, 100.0f};
    for (int i = 0; i < 3; ++i) qv::data.GameCenterReportAchievement(percents[i], ids[i]);
    // The value is a flag, not a count: it is 1 after three reports.
    EXPECT_EQ(qv::data.m_achievementsChanged.load(), 1);

    std::vector<std::pair<std::string, float>> reported;
    // Taking empties the queue and clears the flag, so the second take below must not call back at
    // all. The callback copies each id into a std::string instead of keeping the reference.
    qv::data.TakeAchievements(
        [&](qv_string const& id, float percent) { reported.push_back({Text(id), percent}); });
    EXPECT_EQ(reported, (std::vector<std::pair<std::string, float>>{
                            {"first", 10.0f}, {"second", 50.0f}, {"third", 100.0f}}));
    EXPECT_EQ(qv::data.m_achievementsChanged.load(), 0);
    reported.clear();
    qv::data.TakeAchievements(
        [&](qv_string const& id, float percent) { reported.push_back({Text(id), percent}); });
    EXPECT_TRUE(reported.empty());
}

TEST_F(DataRoot, RequestsAreHandedOverOnceWithTheirValues) {
    qv::data.Ads(1);
    EXPECT_EQ(qv::data.Ads(), 1);
    // The exchange reads and clears the flag in one atomic step, as a consumer would, so a request
    // set in between is not lost. The value of Ads itself stays 1.
    EXPECT_EQ(qv::data.m_adsChanged.exchange(0), 1);

    int score = 0;
    qv_string category("");
    EXPECT_EQ(qv::data.TakeScore(score, category), 0);
    qv::data.ReportScore(120, qv_string("daily"));
    // There is one slot for a score, not a queue: after 120 and 450, one take returns 450 with its
    // own category and the next returns 0.
    qv::data.ReportScore(450, qv_string("weekly"));
    EXPECT_EQ(qv::data.TakeScore(score, category), 1);
    EXPECT_EQ(score, 450) << "a second report replaces the first";
    EXPECT_EQ(Text(category), "weekly");
    EXPECT_EQ(qv::data.TakeScore(score, category), 0);

    qv_string target("song.wav");
    qv::data.ImportIPodLibrary(target);
    // The variable starts with another text, so the match below proves that the take wrote to it.
    qv_string taken("old");
    EXPECT_EQ(qv::data.TakeImportRequest(taken), 1);
    EXPECT_EQ(Text(taken), "song.wav");
    EXPECT_EQ(qv::data.TakeImportRequest(taken), 0);
}

TEST_F(DataRoot, CurrentDateIsLocalTimeInNineteenCharacters) {
    std::string date = Text(*qv::data.CurrentDate());
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << date;
    // Two calls return the same pointer, so a caller who wants to keep a date must copy it before
    // the next call.
    EXPECT_EQ(qv::data.CurrentDate(), qv::data.CurrentDate()) << "one buffer";
}

TEST_F(DataRoot, LanguageNotFoundIsLoggedAndStillSelected) {
    qv_test::LogCapture log;
    // mkdir makes one level at a time, so "game" comes before "game/en". Their parent exists
    // because SetUp applied the platform.
    mkdir((m_root + "bundle/data/languages/game").c_str(), 0777);
    mkdir((m_root + "bundle/data/languages/game/en").c_str(), 0777);
    qv::data.Languages().Load("game");
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
    // There is no "fr" folder, so one line is logged, yet the current language still changes and
    // does not fall back to "en".
    qv::data.Languages().Select("fr");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Language not found: fr\n"}));
    EXPECT_EQ(Text(*qv::data.Languages().Current()), "fr");
    EXPECT_EQ(qv::data.Languages().Scripts().Count(), 0u) << "scripts are held only while they run";
}

// The body waits as the update thread does while the shell has paused it.
void PausedBody(void* argument) {
    // Each GetParam call takes the next parameter in the order of the AddParam calls: first the
    // root, then the counter. They travel as void pointers, so a changed order would compile and
    // break these casts.
    auto* thread = static_cast<qv_thread*>(argument);
    qv_data* root = static_cast<qv_data*>(thread->GetParam());
    auto* waiting = static_cast<std::atomic<int>*>(thread->GetParam());
    // The mutex is held from before the counter is set until the wait releases it. Whoever sees 1
    // and then locks the mutex therefore finds the body already waiting. The loop tests isRun
    // again after each wake-up, since a condition wait may return without a signal.
    pthread_mutex_lock(&root->PauseMutex());
    *waiting = 1;
    while (thread->isRun()) pthread_cond_wait(&root->PauseCondition(), &root->PauseMutex());
    // A condition wait returns with the mutex held, so it must be released before the body ends.
    pthread_mutex_unlock(&root->PauseMutex());
}

TEST(DataRootLife, DestructionWakesAPausedUpdateThreadAndWaitsForIt) {
    std::atomic<int> waiting{0};
    // The test deletes a root of its own, because the other tests need the global one. The counter
    // is declared first and outlives the thread that writes to it.
    qv_data* root = new qv_data();
    qv_thread& thread = root->UpdateThread();
    thread.Init(PausedBody);
    thread.AddParam(root);
    thread.AddParam(&waiting);
    ASSERT_EQ(thread.Start(), 0);
    while (!waiting) {
        pthread_mutex_lock(&root->PauseMutex());
        pthread_mutex_unlock(&root->PauseMutex());
    }
    // If the destructor did not wake the thread, this line would hang instead of failing a check.
    delete root;  // returns only once the body has ended
    EXPECT_EQ(qv::projects, nullptr);
    // Destruction cleared the global pointer, so it is aimed at the surviving root again for the
    // tests that follow.
    qv::projects = &qv::data.ProjectList();
}

}  // namespace
