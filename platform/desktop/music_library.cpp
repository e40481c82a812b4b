/*
 * Lists a folder of sound files as media items and plays the part of a picker over them. Each
 * listing rebuilds g_files, the map from an item's URL back to its file. A picker gets its answer
 * in a posted task: present and QueuePickerAnswer both lead through AnswerWaiting to Answer, which
 * lists the folder again, finds the item and calls the delegate. Queue, answer mode and shown
 * picker are shared by the whole process, and no lock guards them.
 */
#include "desktop/music_library.h"

#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "desktop/run_loop.h"
#include "desktop/settings.h"
#include "desktop/trace.h"

namespace desktop {
namespace {

PickerAnswers g_answers = PickerAnswers::kCancel;
std::deque<std::string> g_queued;
// Not owned: dismiss and the picker's destructor clear it.
MediaPicker* g_shown = nullptr;
std::map<std::string, std::string> g_files;  // library URL -> file, from the last listing

std::string Extension(std::string const& name) {
    size_t const dot = name.rfind('.');
    // A leading dot starts a name, not an extension. Otherwise the last dot counts: "a.b.MP3"
    // gives "mp3".
    if (dot == std::string::npos || dot == 0) return std::string();
    std::string extension = name.substr(dot + 1);
    // The cast matters because tolower is undefined for negative values other than EOF, which
    // bytes beyond ASCII can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string Stem(std::string const& name) {
    size_t const dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<std::string> LibraryFiles(std::string const& folder, bool& opened) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    opened = directory != nullptr;
    if (!directory) return names;
    while (dirent* entry = readdir(directory)) {
        std::string const name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat status;
        // stat follows symbolic links, so a link to a regular file is listed too.
        if (stat((folder + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.push_back(name);
    }
    closedir(directory);
    // readdir promises no order; sorting keeps item numbers the same while the folder's names stay
    // the same.
    std::sort(names.begin(), names.end());
    return names;
}

MediaItem ItemOf(std::string const& folder, std::string const& name, int number) {
    MediaItem item;
    std::string const stem = Stem(name);
    // The first separator splits the name: "Band - Song - Live.mp3" gives the artist "Band" and
    // the title "Song - Live".
    size_t const dash = stem.find(" - ");
    item.artist = dash == std::string::npos ? "Unknown Artist" : stem.substr(0, dash);
    item.title = dash == std::string::npos ? stem : stem.substr(dash + 3);
    std::string const path = folder + "/" + name;
    SF_INFO info{};
    // A file that the library cannot open stays an item, with the names from its file name and a
    // duration of 0.
    if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info)) {
        if (char const* title = sf_get_string(file, SF_STR_TITLE)) item.title = title;
        if (char const* artist = sf_get_string(file, SF_STR_ARTIST)) item.artist = artist;
        // For example, 441000 frames at 44100 per second last 10 seconds.
        if (info.samplerate > 0) item.playbackDuration = double(info.frames) / info.samplerate;
        sf_close(file);
    }
    std::string const extension = Extension(name);
    if (extension != "protected") {
        item.assetURL = "ipod-library://item/item." + extension + "?id=" + std::to_string(number);
        g_files[item.assetURL] = path;
    }
    return item;
}

// The library folder without a trailing '/'.
std::string LibraryFolder() {
    std::string folder = Setting("music_library");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::vector<MediaItem> MusicLibraryItems() {
    std::vector<MediaItem> items;
    std::string const folder = LibraryFolder();
    // Cleared before the early return, so URLs of an earlier listing stop resolving even when no
    // folder is set.
    g_files.clear();
    if (folder.empty()) return items;
    bool opened = false;
    std::vector<std::string> const names = LibraryFiles(folder, opened);
    // Every name yields one item, protected ones included, so an item's index is also its name's
    // index; Answer relies on this.
    for (size_t i = 0; i < names.size(); ++i) items.push_back(ItemOf(folder, names[i], int(i) + 1));
    return items;
}

std::string MusicLibraryFile(std::string const& assetURL) {
    auto const found = g_files.find(assetURL);
    return found == g_files.end() ? std::string() : found->second;
}

std::string AssetURLExtension(std::string const& assetURL) {
    size_t const start = assetURL.rfind('/');
    std::string name = assetURL.substr(start == std::string::npos ? 0 : start + 1);
    size_t const query = name.find('?');
    // The query goes first: "item.mp3?id=3" would otherwise give "mp3?id=3".
    if (query != std::string::npos) name.erase(query);
    return Extension(name);
}

void SetPickerAnswers(PickerAnswers answers) { g_answers = answers; }

PickerAnswers GetPickerAnswers() { return g_answers; }

void QueuePickerAnswer(std::string const& item) {
    g_queued.push_back(item);
    if (g_shown) {
        // The weak reference lets the task find out that the picker was destroyed before its turn.
        std::weak_ptr<MediaPicker*> picker = g_shown->m_self;
        MainLoop().Post([picker] {
            auto alive = picker.lock();
            if (alive && *alive) (*alive)->AnswerWaiting();
        });
    }
}

void ClearPickerAnswers() { g_queued.clear(); }

std::unique_ptr<MediaPicker> MediaPicker::CreateForMusic() {
    std::string const folder = Setting("music_library");
    struct stat status;
    // With no folder set a picker is still made; present then has it cancel.
    if (!folder.empty() && (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        Trace("picker refused");
        return nullptr;
    }
    Trace("picker created");
    return std::unique_ptr<MediaPicker>(new MediaPicker());
}

MediaPicker::~MediaPicker() {
    *m_self = nullptr;
    if (g_shown == this) g_shown = nullptr;
}

void MediaPicker::present() {
    Trace("picker present " + m_prompt);
    m_presented = true;
    // Cleared so that a picker can be shown and answered again.
    m_answered = false;
    g_shown = this;
    std::weak_ptr<MediaPicker*> self = m_self;
    MainLoop().Post([self] {
        auto alive = self.lock();
        if (!alive || !*alive) return;
        MediaPicker* picker = *alive;
        // Tested before the queue, so a cancel for want of a library uses up no queued answer.
        if (Setting("music_library").empty()) return picker->Answer(std::string());
        if (!g_queued.empty()) return picker->AnswerWaiting();
        // In kWait mode nothing happens here, and the picker stays open until QueuePickerAnswer
        // posts a task.
        if (g_answers == PickerAnswers::kCancel) picker->Answer(std::string());
    });
}

void MediaPicker::dismiss() {
    if (!m_presented) return;
    Trace("picker dismiss");
    m_presented = false;
    if (g_shown == this) g_shown = nullptr;
}

void MediaPicker::AnswerWaiting() {
    // All checks come before the pop, so an answer stays queued for the next picker when this one
    // cannot take it.
    if (!m_presented || m_answered || g_queued.empty()) return;
    std::string const item = g_queued.front();
    g_queued.pop_front();
    Answer(item);
}

// A number picks the item of that place, any other text the item of that file name.
void MediaPicker::Answer(std::string const& item) {
    if (!m_presented || m_answered) return;
    // Set before the delegate is called, so one showing gives at most one answer, even if the
    // delegate queues another.
    m_answered = true;
    // The fresh listing also refills g_files, so the picked item's URL resolves in
    // MusicLibraryFile.
    std::vector<MediaItem> const items = MusicLibraryItems();
    int found = -1;
    if (!item.empty()) {
        bool const number = std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (number) {
            long const place = std::strtol(item.c_str(), nullptr, 10);
            // "3" picks index 2. "0" and numbers past the end leave found at -1, a cancel; strtol
            // caps huge ones at the largest long, which is past the end too.
            if (place >= 1 && place <= long(items.size())) found = int(place - 1);
        } else {
            bool opened = false;
            std::vector<std::string> const names = LibraryFiles(LibraryFolder(), opened);
            // The folder is read a second time here and may have grown, hence the bound on both
            // lists.
            for (size_t i = 0; i < names.size() && i < items.size(); ++i)
                if (names[i] == item) found = int(i);
        }
    }
    if (found < 0) {
        Trace("picker cancel");
        if (m_delegate) m_delegate->mediaPickerDidCancel();
        return;
    }
    Trace("picker pick " + items[size_t(found)].artist + " - " + items[size_t(found)].title);
    // Answering does not close the picker: it counts as presented until dismiss.
    if (m_delegate) m_delegate->mediaPickerDidPickMediaItems({items[size_t(found)]});
}

}  // namespace desktop
