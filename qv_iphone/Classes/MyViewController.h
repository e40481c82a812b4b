#pragma once
// MyViewController: the shell's controller. On the main thread it fills the data root with the
// device facts, creates the one game project, hands the render context to the engine update
// thread and starts it with the 24 Hz timer; afterwards it pauses and resumes that thread and
// turns touches, accelerometer readings and orientation questions into the project's input
// (whose objects take them under the input's lock). The update thread's loop (qv_thread_update)
// lives here too, with the shell values through which the two threads talk: each is atomic,
// and a resume sets `playthread` under the data root's pause mutex before it signals, so no
// resume is lost. The 24 Hz request pump (qvUpdate) serves what scripts ask of the platform
// after each completed pass, and the controller answers the platform's callbacks (the music
// picker and the song export, Game Center, the ad banner, the promotion content, the in-app
// browser and the text field), all on the main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/ad_banner.h"
#include "desktop/music_library.h"
#include "desktop/promotion.h"
#include "desktop/song_export.h"
#include "desktop/views.h"
#include "desktop/web_view.h"
#include "desktop/window.h"

union SDL_Event;
class EAGLView;
class qv_thread;

// Shell values shared by the main thread and the update thread (one writer per direction).
extern std::atomic<int> playthread;                // 0: the update thread waits at its pause check
extern std::atomic<bool> needupdate;               // a pass completed since the pump last served
extern std::atomic<int> threadpriority;            // 1: maximum scheduling priority, 0: minimum
extern std::atomic<bool> threadprioritychanged;    // apply threadpriority at the next loop
extern std::atomic<bool> restartaudio;             // restart the project audio after the pass
extern std::atomic<bool> filetransfered;           // call "MusicImportCompleted"
extern std::atomic<bool> filetransferedcanceled;   // call "MusicImportCanceled"
extern std::atomic<bool> qv_gamecenterchanged;     // call "GameCenterChanged"
extern std::atomic<bool> spawnipodlibrary;
extern std::atomic<bool> spawnkeyboard;
extern std::atomic<int> recordphrasestarted;
extern std::atomic<int> labeltimer;
extern std::atomic<float> screenscale;
extern void* glLayer;                              // the view's render layer (none headless)

// The update thread's state: true while it waits at its pause check (set and cleared under the
// pause mutex, so whoever holds that mutex and reads true knows the thread is waiting).
extern std::atomic<bool> threadpaused;

// The player's --frames: the update thread clears its own run flag once this many passes have
// run a frame (0: it runs until stopped). framecount counts those passes from the thread's start.
extern std::atomic<long> framelimit;
extern std::atomic<long> framecount;
// Called by the update thread before each pass when set: a scenario delivers the events due.
extern std::atomic<void (*)(qv_thread*)> beforepass;

// The update thread's run function; its argument is qv::data's update thread.
void qv_thread_update(void* thread);

// One pass of the update thread's loop: the project's pass, the right button's release, the
// notifications and the pause check. Returns 1 when the project ran a frame.
int qv_update_pass(qv_thread* thread);

// The page the in-app browser shows for a failed load, the description HTML-escaped.
std::string ErrorPage(std::string const& description);
// The name of an imported song's file: the import target when there is one, else "Artist -
// Title" with the library URL's extension, reduced to one path component ('/' and NUL become
// '_'); false when that leaves "", "." or "..".
bool ImportFileName(std::string const& target, std::string const& artist, std::string const& title,
                    std::string const& extension, std::string& name);

class MyViewController : public desktop::MediaPickerDelegate,
                         public desktop::AdBannerDelegate,
                         public desktop::PromotionDelegate,
                         public desktop::WebViewDelegate {
public:
    MyViewController();
    ~MyViewController();
    MyViewController(MyViewController const&) = delete;
    MyViewController& operator=(MyViewController const&) = delete;

    void setView(EAGLView* view) { m_view = view; }
    void setGlLayer(void* layer);
    // The start-up: device facts, the accelerometer, the project, the window's input, the
    // update thread and the timer. Called once, by the delegate, after main has loaded the
    // settings and the data root has taken its paths.
    void qvCreate();
    // The device facts of start-up (screen scale, texture variant, CPU clock, layer size).
    void ApplyDeviceFacts();

    void applicationWillResignActive();
    void applicationDidBecomeActive();

    // The repeating timer of the main run loop that calls qvUpdate.
    void startAnimation();
    void stopAnimation();
    void setAnimationInterval(double interval);
    double animationInterval() const { return m_animationInterval; }
    int animationTimer() const { return m_animationTimer; }
    // One tick of the timer: the request pump's turn, which never runs a frame.
    void qvUpdate();

    void startActivity();
    void stopActivity();
    void startNetActivity();
    void stopNetActivity();

    // The music import: the picker's answers, the export's start and its pump of one tick.
    void mediaPickerDidPickMediaItems(std::vector<desktop::MediaItem> const& items) override;
    void mediaPickerDidCancel() override;
    void exportAssetAtURL(std::string const& url, std::string const& artist, std::string const& title,
                          double duration);
    void exportPump();
    bool exporting() const { return assetWriter != nullptr; }

    // Game Center, guarded by isGameCenterAvailable.
    bool isGameCenterAvailable();
    void authenticateLocalPlayer();
    void registerForAuthenticationNotification();
    void authenticationChanged();
    void reportScore(int64_t score, std::string const& category);
    void reportAchievementIdentifier(std::string const& identifier, float percent);

    // The ad banner's questions and news, the promotion content's and the web view's.
    std::string adApplicationKey() override;
    void* adViewControllerForPresentingModalView() override { return this; }
    void adViewDidReceiveAd(desktop::AdBanner& banner) override;
    void promotionDidLoad() override;
    void promotionDidDismiss() override;
    void promotionDidFail() override;
    void webViewDidStartLoad() override;
    void webViewDidFinishLoad() override;
    void webViewDidFailLoadWithError(int code, std::string const& description) override;
    // The action of the navigation bar's close button.
    void qvCloseBrowser();
    bool textFieldShouldReturn() { return false; }
    // The window's events that the controller's views take before the window's own input: the
    // text field's typing while it has the keyboard, a song's number key (or Escape) while the
    // music picker shows, and Escape, which closes the promotion content or the in-app browser.
    bool windowEvent(SDL_Event const& event);

    // Touches in landscape view points (480 x 320): each sets the pointer; a beginning one
    // presses the left button, an ending one releases it.
    void touchesBegan(std::vector<desktop::TouchPoint> const& touches);
    void touchesMoved(std::vector<desktop::TouchPoint> const& touches);
    void touchesEnded(std::vector<desktop::TouchPoint> const& touches);
    void dispatchTouchEvent(desktop::TouchPoint const& point);
    // One reading in g: the stick, a shake (the right button), then the next interval.
    void accelerometer(double x, double y, double z);
    // Orientations 3 and 4 (the two landscape ones) are taken and set the landscape sign.
    bool shouldAutorotateToInterfaceOrientation(int orientation);

    // The controller's views, named as its outlets.
    desktop::WebView webView{"webView"};
    desktop::TextField textField{"textField"};
    desktop::ActivityIndicator activityIndicator{"activityIndicator"};
    desktop::NavigationBar navigationBar{"navigationBar"};
    desktop::ProgressView progressView{"progressView"};
    desktop::Label elapsedLabel{"elapsedLabel"};
    desktop::Label label2{"label2"};
    std::unique_ptr<desktop::AdBanner> adView;
    std::unique_ptr<desktop::MediaPicker> mediapicker;

    // The picked song; a non-empty assetURL is an export waiting to start.
    std::string title, artist, assetURL;
    double duration = 0;

    // Steps of qvCreate: the views' first state, and the hidden ad banner.
    void SetUpViews();
    void CreateAdBanner();

private:
    void HideStatusViews();
    // A failure message on the two labels for 2.5 s (60 ticks).
    void ShowFailure(std::string const& first, std::string const& second);
    // Every end of an import but the completed one.
    void CancelImport();
    void ServeMusicPicker();
    void LogLibrary();
    void ServeImportRequest();
    void ServeTextPhrase();
    void ServeWebPage();

    std::unique_ptr<desktop::SongReader> assetReader;
    std::unique_ptr<desktop::SongWriter> assetWriter;
    float totalsizetoimport = 0;
    float sizeimported = 0;
    std::string m_importTarget;  // the name the engine asked for the song's file ("": the song's)

    EAGLView* m_view = nullptr;
    double m_animationInterval = 0;
    int m_animationTimer = 0;
    double m_previous[3] = {0, 0, 0};
};

// Resuming is always the same: under the pause mutex set playthread and signal.
void ResumeUpdateThread();
// Clears the update thread's run flag, wakes it should it wait at its pause check, and waits
// until its body has returned. The player's stop on SIGINT and SIGTERM.
void StopUpdateThread();
