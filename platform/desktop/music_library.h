#pragma once
// The device's music library and its picker as fakes. The library is the folder of the
// `music_library` setting: each regular file in it (dot-files aside, by name) is one item, with
// the title and artist of its metadata (else its name, read as "Artist - Title" when it has that
// form), its duration and a library URL ("ipod-library://item/item.EXT?id=N"); a file whose
// extension is "protected" is an item without a URL, as a protected song has none. The picker
// answers later on the main run loop: with a queued answer (a scenario's pick or cancel, or the
// player's key in the window, taken in order, each once a picker shows), else at once with a
// cancel when nobody can answer; with no library set it always cancels, and when the set folder
// cannot be opened no picker can be made. Main thread.

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

struct MediaItem {
    std::string title;
    std::string artist;
    double playbackDuration = 0;  // seconds
    std::string assetURL;         // "" for a protected item
};

// The library's items, read again from the folder at each call.
std::vector<MediaItem> MusicLibraryItems();
// The file behind a library URL that the last listing gave; "" when none.
std::string MusicLibraryFile(std::string const& assetURL);
// The music-library URL utility: the file extension of a library URL, in lower case.
std::string AssetURLExtension(std::string const& assetURL);

class MediaPickerDelegate {
public:
    virtual ~MediaPickerDelegate() {}
    virtual void mediaPickerDidPickMediaItems(std::vector<MediaItem> const& items) = 0;
    virtual void mediaPickerDidCancel() = 0;
};

// How a shown picker is answered when no answer waits: with a cancel, or by waiting for one (a
// scenario's, or the player's in the window).
enum class PickerAnswers { kCancel, kWait };
void SetPickerAnswers(PickerAnswers answers);
PickerAnswers GetPickerAnswers();

// An answer: the item of that 1-based number or file name, or a cancel (an empty item).
// An item that the library does not hold is answered as a cancel.
void QueuePickerAnswer(std::string const& item);
void ClearPickerAnswers();

class MediaPicker {
public:
    // Null when the library folder is set but cannot be opened.
    static std::unique_ptr<MediaPicker> CreateForMusic();
    ~MediaPicker();
    MediaPicker(MediaPicker const&) = delete;
    MediaPicker& operator=(MediaPicker const&) = delete;

    void setAllowsPickingMultipleItems(bool multiple) { m_multiple = multiple; }
    void setDelegate(MediaPickerDelegate* delegate) { m_delegate = delegate; }
    void setPrompt(std::string const& prompt) { m_prompt = prompt; }
    // Shows the picker; its answer comes on a later turn of the run loop.
    void present();
    void dismiss();
    bool presented() const { return m_presented; }
    // A scripted answer queued while this picker shows is looked at now.
    void AnswerWaiting();

private:
    friend void QueuePickerAnswer(std::string const& item);
    MediaPicker() : m_self(std::make_shared<MediaPicker*>(this)) {}
    void Answer(std::string const& item);

    MediaPickerDelegate* m_delegate = nullptr;
    std::string m_prompt;
    bool m_multiple = true;
    bool m_presented = false;
    bool m_answered = false;
    std::shared_ptr<MediaPicker*> m_self;
};

}  // namespace desktop
