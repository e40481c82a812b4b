#pragma once
// qv_data: the data root, one instance `qv::data` built before main and destroyed at exit. It
// owns the folder of every data kind, the log, the configuration, the languages and the project
// list, and keeps the device facts and the paths. The engine (update thread) and the shell (main
// thread) hand requests to each other through it: flags are atomic, a request of several fields
// is written and taken under the pause mutex, which also guards the pause condition and the
// achievement queue. ApplyPlatform() takes the stand-in's paths and facts at start-up.

#include <pthread.h>

#include <atomic>

#include <gmMachine.h>

#include "core/qv_list.h"
#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "core/qv_thread.h"
#include "audio/qv_dat_music.h"
#include "audio/qv_dat_sound.h"
#include "data/qv_dat_collada.h"
#include "data/qv_dat_config.h"
#include "data/qv_dat_entity.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_languages.h"
#include "data/qv_dat_log.h"
#include "data/qv_dat_profile.h"
#include "data/qv_dat_project.h"
#include "data/qv_dat_scene.h"
#include "data/qv_dat_script.h"
#include "graphics/qv_dat_video.h"
#include "data/qv_dat_web.h"
#include "graphics/qv_dat_font.h"
#include "graphics/qv_dat_mesh.h"
#include "graphics/qv_dat_texture.h"

class qv_project;

class qv_data : public qv_scr_object {
public:
    static constexpr int typeID = 9;

    qv_data();
    ~qv_data() override;
    qv_data(qv_data const&) = delete;
    qv_data& operator=(qv_data const&) = delete;

    int TypeID() override { return typeID; }

    // Start-up on the desktop: bundle, documents and device facts from the stand-in, then the
    // path and folder steps (which create the folders' directories). Run by the player before
    // the project exists, and by tests on a temporary folder.
    void ApplyPlatform();

    qv_string* Platform() { return &m_platform; }
    void Platform(qv_string const& name) { m_platform = name; }
    qv_string* OSVersion() { return &m_osVersion; }
    qv_string* Device() { return &m_device; }
    qv_string* UniqueID() { return &m_uniqueId; }
    qv_string* DeviceName() { return &m_deviceName; }
    qv_string* OSMusicDir() { return &m_musicDir; }
    int Ads() { return m_ads.load(); }
    void Ads(int value);
    qv_string* CurrentDate();
    gmTableObject* LogicalDrives();
    void ImportIPodLibrary(qv_string& target);
    void GameCenterReportAchievement(float percent, qv_string& id);
    void CookPath(qv_string const& root);
    void Purge();

    // Requests handed over under the pause mutex (engine writes, shell takes and clears).
    void ReportScore(int score, qv_string const& category);
    int TakeScore(int& score, qv_string& category);
    int TakeImportRequest(qv_string& target);
    // Calls report(id, percent) for each queued achievement in order, then empties the queue.
    template <class Report> void TakeAchievements(Report report);
    void PlayerChanged(qv_string const& id, qv_string const& alias);
    void Player(qv_string& id, qv_string& alias);

    // Fields the shell writes at start-up, before the update thread starts.
    void* GLLayer() { return m_glLayer; }
    void GLLayer(void* layer) { m_glLayer = layer; }
    int PixelWidth() { return m_pixelWidth; }
    int PixelHeight() { return m_pixelHeight; }
    void PixelSize(int width, int height) { m_pixelWidth = width; m_pixelHeight = height; }
    int LandscapeSign() { return m_landscapeSign.load(); }
    void LandscapeSign(int sign) { m_landscapeSign = sign; }
    int VideoSize() { return m_videoSize; }
    void VideoSize(int size) { m_videoSize = size; }
    int CPUClock() { return m_cpuClock; }
    void CPUClock(int mhz) { m_cpuClock = mhz; }
    float TextureVariant() { return m_textureVariant; }
    void TextureVariant(float variant) { m_textureVariant = variant; }
    void OSVersion(qv_string const& text) { m_osVersion = text; }
    void UniqueID(qv_string const& text) { m_uniqueId = text; }
    void DeviceName(qv_string const& text) { m_deviceName = text; }

    qv_string& DataPath() { return m_dataPath; }
    qv_string& DocumentsPath() { return m_documentsPath; }
    qv_string& CookRoot() { return m_cookRoot; }

    qv_thread& UpdateThread() { return m_updateThread; }
    pthread_mutex_t& PauseMutex() { return m_pauseMutex; }
    pthread_cond_t& PauseCondition() { return m_pauseCondition; }

    // Flags raised by one side and cleared by the other.
    std::atomic<int> m_adsChanged;
    std::atomic<int> m_importRequested;
    std::atomic<int> m_scoreRequested;
    std::atomic<int> m_achievementsChanged;

    qv_dat_folder<qv_dat_project>& Projects() { return m_projects; }
    qv_dat_folder<qv_dat_scene>& Scenes() { return m_scenes; }
    qv_dat_folder<qv_dat_entity>& Entities() { return m_entities; }
    qv_dat_folder<qv_dat_script>& Scripts() { return m_scripts; }
    qv_dat_folder<qv_dat_texture>& Textures() { return m_textures; }
    qv_dat_folder<qv_dat_font>& Fonts() { return m_fonts; }
    qv_dat_folder<qv_dat_mesh>& Meshes() { return m_meshes; }
    qv_dat_folder<qv_dat_music>& Musics() { return m_musics; }
    qv_dat_folder<qv_dat_sound>& Sounds() { return m_sounds; }
    qv_dat_folder<qv_dat_video>& Videos() { return m_videos; }
    qv_dat_folder<qv_dat_collada>& Colladas() { return m_colladas; }
    qv_dat_folder<qv_dat_web>& Web() { return m_web; }
    qv_dat_folder<qv_dat_log>& Logs() { return m_logs; }
    qv_dat_log& Log() { return m_log; }
    qv_dat_folder<qv_dat_profile>& Profiles() { return m_profiles; }
    qv_dat_config& Config() { return m_config; }
    qv_dat_languages& Languages() { return m_languages; }
    qv_list<qv_project>& ProjectList() { return m_projectList; }

private:

    void* m_glLayer;
    int m_pixelWidth;
    int m_pixelHeight;
    std::atomic<int> m_landscapeSign;
    int m_videoSize;
    qv_string m_osVersion;
    qv_string m_device;
    qv_string m_uniqueId;
    qv_string m_deviceName;
    std::atomic<int> m_ads;
    qv_thread m_updateThread;
    pthread_mutex_t m_pauseMutex;
    pthread_cond_t m_pauseCondition;
    qv_string m_importTarget;
    int m_cpuClock;
    qv_string m_playerId;
    qv_string m_playerAlias;
    int m_score;
    qv_string m_scoreCategory;
    float* m_achievementPercents;
    qv_string* m_achievementIds;
    int m_achievementCount;
    int m_achievementCapacity;
    qv_string m_dataPath;
    qv_string m_documentsPath;
    qv_string m_cookRoot;
    qv_string m_platform;
    float m_textureVariant;
    qv_dat_folder<qv_dat_project> m_projects;
    qv_dat_folder<qv_dat_scene> m_scenes;
    qv_dat_folder<qv_dat_entity> m_entities;
    qv_dat_folder<qv_dat_script> m_scripts;
    qv_dat_folder<qv_dat_texture> m_textures;
    qv_dat_folder<qv_dat_font> m_fonts;
    qv_dat_folder<qv_dat_mesh> m_meshes;
    qv_dat_folder<qv_dat_music> m_musics;
    qv_dat_folder<qv_dat_sound> m_sounds;
    qv_dat_folder<qv_dat_video> m_videos;
    qv_dat_folder<qv_dat_collada> m_colladas;
    qv_dat_folder<qv_dat_web> m_web;
    qv_dat_folder<qv_dat_log> m_logs;
    qv_dat_log m_log;
    qv_dat_folder<qv_dat_profile> m_profiles;
    qv_dat_config m_config;
    qv_dat_languages m_languages;
    qv_list<qv_project> m_projectList;
    qv_string m_musicDir;
    qv_string m_currentDate;
};

template <class Report>
void qv_data::TakeAchievements(Report report) {
    pthread_mutex_lock(&m_pauseMutex);
    for (int i = 0; i < m_achievementCount; ++i) report(m_achievementIds[i], m_achievementPercents[i]);
    m_achievementCount = 0;
    m_achievementsChanged = 0;
    pthread_mutex_unlock(&m_pauseMutex);
}

namespace qv {
extern qv_data data;
extern qv_list<qv_project>* projects;
}  // namespace qv
