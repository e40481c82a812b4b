// MyViewController's answers to the platform services: Game Center authentication and reports,
// the ad banner, the cross-promotion content, the in-app browser with its close button, and the
// views' start-up state. Each answer comes on the main thread and reaches the engine through the
// data root or the shell values, never by calling a script here.
#include "MyViewController.h"

#include <SDL.h>

#include <cstdlib>

#include "data/qv_data.h"
#include "desktop/game_center.h"
#include "desktop/settings.h"
#include "desktop/trace.h"

// Escapes one character at a time, so an ampersand produced by a replacement is never escaped
// again: "R&D" becomes "R&amp;D". Without this, markup characters in the description would be read
// as part of the page.
std::string ErrorPage(std::string const& description) {
    std::string escaped;
    for (char c : description) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return "<html><center><font size=+14 color='red'>An error occurred:<br>" + escaped +
           "</font></center></html>";
}

void MyViewController::SetUpViews() {
    webView.setOpaque(false);
    webView.setBackgroundColor(0, 0, 0, 0.5f);
    webView.setHidden(true);
    navigationBar.setHidden(true);
    textField.setHidden(true);
    // textFieldShouldReturn answers false in every case. The lambda may hold this because the
    // field is a member of the controller.
    textField.setShouldReturn([this] { return textFieldShouldReturn(); });
    progressView.setProgress(0);
    progressView.setHidden(true);
    elapsedLabel.setHidden(true);
    label2.setHidden(true);
}

// Hidden and deaf to ad requests until scripts ask for ads; centred on the landscape width.
void MyViewController::CreateAdBanner() {
    adView = desktop::AdBanner::requestBannerViewWithDelegate(this);
    adView->setAlpha(0.85f);
    adView->setOpaque(false);
    desktop::Frame frame = adView->frame();
    // On the 480-point width a banner 320 wide gets x = 80. adViewDidReceiveAd repeats the sum
    // when an ad brings another size.
    frame.x = (480 - frame.width) / 2;
    frame.y = -4;
    adView->setFrame(frame);
    adView->setHidden(true);
    // qvUpdate reverses this and the hiding together once the data root reports ads as wanted.
    adView->ignoreNewAdRequests(true);
}

// ---- Game Center ----

bool MyViewController::isGameCenterAvailable() {
    char const* version = *qv::data.OSVersion();
    // The null test must stand before strtod, which may not be given a null pointer. The version
    // is compared as a number, as for the song import, so "4.1.2" counts as 4.1 and passes.
    return desktop::SharedGameCenter().PlayerClassExists() && version && std::strtod(version, nullptr) >= 4.1;
}

void MyViewController::authenticateLocalPlayer() {
    if (!isGameCenterAvailable()) return;
    desktop::SharedGameCenter().authenticateLocalPlayer(
        [](bool failed, std::string const& playerID, std::string const& alias) {
            if (failed) {
                // A failed login stores an empty player and returns without raising
                // qv_gamecenterchanged, unlike authenticationChanged, which raises it for a logout
                // as well.
                qv::data.PlayerChanged(qv_string(""), qv_string(""));
                return;
            }
            qv::data.PlayerChanged(qv_string(playerID.c_str()), qv_string(alias.c_str()));
            qv_gamecenterchanged = true;
        });
    // Registered straight after the request, without waiting for its answer, so later logins and
    // logouts are followed whatever that answer is.
    registerForAuthenticationNotification();
}

void MyViewController::registerForAuthenticationNotification() {
    // The handler keeps a bare this, so the controller has to outlive the registration.
    desktop::SharedGameCenter().registerForAuthenticationNotification([this] { authenticationChanged(); });
}

void MyViewController::authenticationChanged() {
    desktop::GameCenter& center = desktop::SharedGameCenter();
    if (center.isAuthenticated())
        qv::data.PlayerChanged(qv_string(center.playerID().c_str()), qv_string(center.alias().c_str()));
    else
        qv::data.PlayerChanged(qv_string(""), qv_string(""));
    // Raised after PlayerChanged, so that the update thread finds the new player in the data root
    // when it sees the flag.
    qv_gamecenterchanged = true;
}

void MyViewController::reportScore(int64_t score, std::string const& category) {
    // Without Game Center the report is dropped silently; nothing is queued for later.
    if (isGameCenterAvailable()) desktop::SharedGameCenter().reportScore(score, category);
}

void MyViewController::reportAchievementIdentifier(std::string const& identifier, float percent) {
    if (isGameCenterAvailable()) desktop::SharedGameCenter().reportAchievement(identifier, double(percent));
}

// ---- the ad banner ----

std::string MyViewController::adApplicationKey() { return desktop::Setting("ad_key"); }

// Takes the size of the ad received and centres it again, keeping the banner's y: an ad 300 wide
// moves to x = 90. The change is animated over 0.7 s.
void MyViewController::adViewDidReceiveAd(desktop::AdBanner& banner) {
    desktop::Frame frame = banner.frame();
    frame.width = float(banner.adWidth());
    frame.height = float(banner.adHeight());
    frame.x = (480 - frame.width) / 2;
    banner.animateFrame("AdResize", 0.7, frame);
}

// ---- cross-promotion ----

void MyViewController::promotionDidLoad() { desktop::Trace("promotion view shown"); }

// The counterpart of the promotion step in qvUpdate, which paused the engine and started the
// indicator; both are undone here.
void MyViewController::promotionDidDismiss() {
    ResumeUpdateThread();
    desktop::Trace("promotion view removed");
    stopActivity();
}

// A failure must end like a dismissal, or the engine would stay paused with no content left to
// close.
void MyViewController::promotionDidFail() { promotionDidDismiss(); }

// ---- the in-app browser ----

void MyViewController::webViewDidStartLoad() { startActivity(); }

void MyViewController::webViewDidFinishLoad() { stopActivity(); }

void MyViewController::webViewDidFailLoadWithError(int code, std::string const& description) {
    // A cancelled load is not an error to show, so neither the page nor the indicator is touched.
    if (code == desktop::WebView::kCancelled) return;
    stopActivity();
    webView.loadHTMLString(ErrorPage(description));
}

bool MyViewController::windowEvent(SDL_Event const& event) {
    // The shown picker covers everything: it takes a song's number, or Escape to cancel.
    bool const key = event.type == SDL_KEYDOWN;
    // SDL_Event is a union whose key member is valid only for key events. Other events get code 0,
    // which matches none of the keys tested below.
    SDL_Keycode const code = key ? event.key.keysym.sym : 0;
    if (mediapicker && mediapicker->presented()) {
        // The codes of the digit keys are consecutive, so key 3 queues "3", the number LogLibrary
        // printed beside the song. The empty answer queued for Escape means cancel.
        if (code >= SDLK_1 && code <= SDLK_9) desktop::QueuePickerAnswer(std::to_string(code - SDLK_0));
        if (code == SDLK_ESCAPE) desktop::QueuePickerAnswer(std::string());
        // While the picker shows, every key press and text input is swallowed, including keys that
        // mean nothing to it; other events go on to the window's input.
        return key || event.type == SDL_TEXTINPUT;
    }
    // The text field comes before the Escape test, so an Escape it takes closes nothing else.
    if (textField.OnEvent(event)) return true;
    if (code != SDLK_ESCAPE) return false;
    // One Escape closes one thing, the promotion content before the browser. The key counts as
    // handled even when neither is open.
    if (desktop::SharedPromotion().Shown())
        desktop::SharedPromotion().Dismiss();
    else if (!webView.hidden())
        qvCloseBrowser();
    return true;
}

void MyViewController::qvCloseBrowser() {
    webView.setHidden(true);
    navigationBar.setHidden(true);
    webView.stopLoading();
    webView.setDelegate(nullptr);
    // The indicator is stopped here because, with the delegate gone, webViewDidFinishLoad can no
    // longer do it for a load that was cut short.
    stopActivity();
    // Restores the maximum priority that ServeWebPage lowered when it opened the page.
    threadpriority = 1;
    threadprioritychanged = true;
}
