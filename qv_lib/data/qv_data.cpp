#include "data/qv_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>

#include "core/qv_project.h"
#include "core/qv_script.h"
#include "desktop/device.h"

namespace qv {
qv_list<qv_project>* projects = nullptr;
}  // namespace qv

namespace {
// Assigning a string that never held text leaves the target unchanged; a request must clear it.
void Assign(qv_string& target, qv_string const& text) {
    target = "";
    target += text;
}

bool IsDirectory(std::string const& path) {
    struct stat facts;
    return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// The folder's path after the folder tried to make it: one that is still not a directory is
// logged with the reason, found by trying again from its first missing component (so a saved
// file failing later is not the first word of it).
void LogIfNotMade(qv_string const& folder) {
    char const* text = folder;
    std::string const path = text ? text : "";
    if (path.empty() || IsDirectory(path)) return;
    int error = ENOENT;
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string const prefix = path.substr(0, slash);
        struct stat facts;
        if (stat(prefix.c_str(), &facts) == 0) {
            if (!S_ISDIR(facts.st_mode)) {
                error = ENOTDIR;
                break;
            }
        } else if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            break;
        }
        if (slash == std::string::npos) break;
    }
    qv::LogWrite(qv_string("cannot create the folder ") + folder + ": " + std::strerror(error) + "\n");
}

char const* const kMusicExtensions[] = {"aac", "ac3", "aif", "flac", "m4a", "mka", "mod",
                                        "mp3", "ogg", "ra",  "ram", "wav", "wma"};
}  // namespace

// Built before main: nothing here touches the disk. The folders get their paths, and their
// directories, from ApplyPlatform() once main has loaded the settings.
qv_data::qv_data()
    : m_adsChanged(0), m_importRequested(0), m_scoreRequested(0), m_achievementsChanged(0),
      m_glLayer(nullptr), m_pixelWidth(0), m_pixelHeight(0), m_landscapeSign(0), m_videoSize(0),
      m_ads(0), m_cpuClock(412), m_score(0), m_achievementPercents(nullptr),
      m_achievementIds(nullptr), m_achievementCount(0), m_achievementCapacity(0),
      m_textureVariant(1.0f), m_log(nullptr) {
    pthread_mutex_init(&m_pauseMutex, nullptr);
    pthread_cond_init(&m_pauseCondition, nullptr);
    qv::projects = &m_projectList;
    setlocale(LC_ALL, "UTF-8");
    m_achievementCapacity = 2;
    m_achievementPercents = new float[2]();
    m_achievementIds = new qv_string[2];
    m_projectList.Create(nullptr);
    m_projects.Create(this);
    m_scenes.Create(this);
    m_entities.Create(this);
    m_scripts.Create(this);
    m_textures.Create(this);
    m_fonts.Create(this);
    m_meshes.Create(this);
    m_musics.Create(this);
    m_sounds.Create(this);
    m_colladas.Create(this);
    m_config.Create(this);
    m_profiles.Create(this);
    m_videos.Create(this);
    m_web.Create(this);
    m_logs.Create(this);
    m_platform = "iphone";
    m_textureVariant = 1.0f;
    m_musics.Extensions(kMusicExtensions, int(sizeof kMusicExtensions / sizeof *kMusicExtensions));
}

// Projects go before the files they hold: a project's audio drops its music file while it is
// deleted, so the music files may only be freed afterwards.
qv_data::~qv_data() {
    m_updateThread.SetRunning(false);
    while (m_updateThread.isAlive()) {
        pthread_mutex_lock(&m_pauseMutex);
        pthread_cond_broadcast(&m_pauseCondition);
        pthread_mutex_unlock(&m_pauseMutex);
        timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    m_musics.FreeExtensions();
    m_config.Delete();
    m_projectList.DeleteAllElements();
    m_projectList.Delete();
    m_colladas.DeleteAllElements();
    m_profiles.DeleteAllElements();
    m_musics.DeleteAllElements();
    delete[] m_achievementPercents;
    delete[] m_achievementIds;
    if (qv::projects == &m_projectList) qv::projects = nullptr;
    pthread_cond_destroy(&m_pauseCondition);
    pthread_mutex_destroy(&m_pauseMutex);
}

void qv_data::ApplyPlatform() {
    m_device = desktop::DeviceModel().c_str();
    m_osVersion = desktop::OSVersion().c_str();
    m_uniqueId = desktop::UniqueID().c_str();
    m_deviceName = desktop::DeviceName().c_str();
    // Hz above 2^31 are common: divide in 64 bits before the value meets the 32-bit field.
    unsigned long long mhz = desktop::CpuFrequencyHz() / 1000000ull;
    m_cpuClock = mhz ? int(mhz) : 412;

    m_dataPath = desktop::BundlePath().c_str();
    m_dataPath += "/data/";
    auto place = [](qv_dat_folder_base& folder, qv_string const& path) {
        folder.Path(path);
        LogIfNotMade(path);
    };
    place(m_projects, m_dataPath + "projects/");
    place(m_scenes, m_dataPath + "scenes/");
    place(m_entities, m_dataPath + "entities/");
    place(m_scripts, m_dataPath + "scripts/");
    place(m_textures, m_dataPath + "textures/");
    place(m_fonts, m_dataPath + "fonts/");
    place(m_meshes, m_dataPath + "meshes/");
    place(m_web, m_dataPath + "www/");
    place(m_musics, m_dataPath + "musics/");
    place(m_sounds, m_dataPath + "sounds/");
    place(m_videos, m_dataPath + "videos/");

    m_documentsPath = desktop::DocumentsPath().c_str();
    place(*m_config.Files(), m_documentsPath + "configs/");
    place(m_profiles, m_documentsPath + "profiles/");
    m_textureVariant = 1.0f;
    m_languages.Create(this);
    m_musicDir = m_documentsPath + "My Music/";
}

void qv_data::Ads(int value) {
    m_ads = value;
    m_adsChanged = 1;
}

qv_string* qv_data::CurrentDate() {
    m_currentDate = "";
    m_currentDate.AppendTime(long(time(nullptr)), "%Y-%m-%d %H:%M:%S");
    return &m_currentDate;
}

// The platform has no drives: always a new, empty table.
gmTableObject* qv_data::LogicalDrives() {
    if (!_qv_script || !_qv_script->Machine()) return nullptr;
    return _qv_script->Machine()->AllocTableObject();
}

// The audio gives its music files back first, so that the purge deletes every one of them.
void qv_data::ImportIPodLibrary(qv_string& target) {
    if (qv_project* project = m_projectList.Get(0u)) project->Audio().Shutdown();
    m_musics.Purge();
    pthread_mutex_lock(&m_pauseMutex);
    Assign(m_importTarget, target);
    m_importRequested = 1;
    pthread_mutex_unlock(&m_pauseMutex);
}

// The flag is cleared and the values read in one hold of the mutex, so a request made meanwhile
// waits for the next take instead of being served twice.
int qv_data::TakeImportRequest(qv_string& target) {
    pthread_mutex_lock(&m_pauseMutex);
    if (!m_importRequested.exchange(0)) {
        pthread_mutex_unlock(&m_pauseMutex);
        return 0;
    }
    Assign(target, m_importTarget);
    pthread_mutex_unlock(&m_pauseMutex);
    return 1;
}

void qv_data::GameCenterReportAchievement(float percent, qv_string& id) {
    pthread_mutex_lock(&m_pauseMutex);
    if (m_achievementCount == m_achievementCapacity) {
        int capacity = m_achievementCapacity * 2;
        float* percents = new float[capacity]();
        qv_string* ids = new qv_string[capacity];
        for (int i = 0; i < m_achievementCount; ++i) {
            percents[i] = m_achievementPercents[i];
            ids[i] = m_achievementIds[i];
        }
        delete[] m_achievementPercents;
        delete[] m_achievementIds;
        m_achievementPercents = percents;
        m_achievementIds = ids;
        m_achievementCapacity = capacity;
    }
    Assign(m_achievementIds[m_achievementCount], id);
    m_achievementPercents[m_achievementCount] = percent;
    ++m_achievementCount;
    m_achievementsChanged = 1;
    pthread_mutex_unlock(&m_pauseMutex);
}

void qv_data::ReportScore(int score, qv_string const& category) {
    pthread_mutex_lock(&m_pauseMutex);
    m_score = score;
    Assign(m_scoreCategory, category);
    m_scoreRequested = 1;
    pthread_mutex_unlock(&m_pauseMutex);
}

int qv_data::TakeScore(int& score, qv_string& category) {
    pthread_mutex_lock(&m_pauseMutex);
    if (!m_scoreRequested.exchange(0)) {
        pthread_mutex_unlock(&m_pauseMutex);
        return 0;
    }
    score = m_score;
    Assign(category, m_scoreCategory);
    pthread_mutex_unlock(&m_pauseMutex);
    return 1;
}

void qv_data::PlayerChanged(qv_string const& id, qv_string const& alias) {
    pthread_mutex_lock(&m_pauseMutex);
    Assign(m_playerId, id);
    Assign(m_playerAlias, alias);
    pthread_mutex_unlock(&m_pauseMutex);
}

void qv_data::Player(qv_string& id, qv_string& alias) {
    pthread_mutex_lock(&m_pauseMutex);
    Assign(id, m_playerId);
    Assign(alias, m_playerAlias);
    pthread_mutex_unlock(&m_pauseMutex);
}

// root may be the cook root itself, after the platform changed.
void qv_data::CookPath(qv_string const& root) {
    qv_string newRoot(root);
    Assign(m_cookRoot, newRoot);
    qv_string base = m_cookRoot + m_platform;
    m_projects.CookPath(base + "/projects/");
    m_scenes.CookPath(base + "/scenes/");
    m_entities.CookPath(base + "/entities/");
    m_scripts.CookPath(base + "/scripts/");
    m_textures.CookPath(base + "/textures/");
    m_fonts.CookPath(base + "/fonts/");
    m_meshes.CookPath(base + "/meshes/");
    m_sounds.CookPath(base + "/sounds/");
}

void qv_data::Purge() {
    m_projects.Purge();
    m_scenes.Purge();
    m_entities.Purge();
    m_scripts.Purge();
    m_textures.Purge();
    m_fonts.Purge();
    m_meshes.Purge();
    m_musics.Purge();
    m_sounds.Purge();
    m_colladas.Purge();
    m_profiles.Purge();
    m_videos.Purge();
    m_web.Purge();
    m_logs.Purge();
}
