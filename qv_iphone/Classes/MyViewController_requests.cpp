// MyViewController's request pump: at every tick of the 24 Hz timer it feeds a running song
// export and counts the status labels' timer down; after a completed engine pass it serves, in
// order, the requests that scripts left in the data root, the network service, the keyboard and
// the project graphics, clearing each one it serves. Main thread.
#include "MyViewController.h"

#include "core/qv_project.h"
#include "data/qv_data.h"
#include "desktop/external_browser.h"
#include "desktop/trace.h"
#include "desktop/url.h"

namespace {

int const kLabelTicks = 60;  // 2.5 s at 24 Hz

// Gives the first project only once its creation has reached the stage asked for, so a caller
// touches no subsystem before that stage. It is null while there is no project list, no project,
// or an earlier stage, and every caller tests for that.
qv_project* Project(qv_project::Stage stage) {
    qv_project* project = qv::projects ? qv::projects->Get(0u) : nullptr;
    return project && project->CreatedStage() >= stage ? project : nullptr;
}

// A qv_string can convert to a null pointer, and building a std::string from null is undefined, so
// null becomes the empty string here.
std::string Text(qv_string const& text) {
    char const* bytes = text;
    return bytes ? bytes : "";
}

}  // namespace

// The steps above the needupdate test run at every tick, because an export and the failure labels
// must go on while the paused engine completes no pass. Everything below it waits for a completed
// pass or for main-thread code that raises needupdate itself.
void MyViewController::qvUpdate() {
    if (exporting()) exportPump();

    // ShowFailure sets 60; the 60th tick after it brings the count to 0 and hides the views once.
    // At 0 the first test fails, so the count never goes negative.
    if (labeltimer > 0 && --labeltimer == 0) HideStatusViews();

    // Test and clear are one atomic step. A pass that completes while the requests below are being
    // served raises the flag again and is served at the next tick.
    if (!needupdate.exchange(false)) return;

    // The picker comes before the import request on purpose: ServeImportRequest raises
    // spawnipodlibrary, which is then seen one tick later. Swapped, the picker would open in the
    // same tick as the "Opening iPod Library" label.
    ServeMusicPicker();
    ServeImportRequest();

    if (!assetURL.empty()) {
        // The URL is copied and cleared before the export starts, so one picked song starts one
        // export. Its first buffers are moved at the next tick, since exportPump has already had
        // its turn in this one.
        std::string const url = assetURL;
        assetURL.clear();
        exportAssetAtURL(url, artist, title, duration);
    }

    qv_project* network = Project(qv_project::kNetworkCreated);
    if (network && network->Network().TakePromotionRequest()) {
        // The engine stays paused while the promotion content is up; promotionDidDismiss, which
        // promotionDidFail also calls, resumes it.
        playthread = 0;
        startActivity();
        desktop::SharedPromotion().loadContent(this);
    }

    if (spawnkeyboard.exchange(false)) {
        if (qv_project* project = Project(qv_project::kInputCreated)) {
            static int const kKeyboardTypes[] = {0, 4, 7};  // default, number pad, e-mail address
            int const type = project->Input().Keyboard().PhraseType();
            // Phrase types 0, 1 and 2 index the table, so type 2 selects keyboard 7. Any other
            // type leaves the field's keyboard as it was.
            if (type >= 0 && type <= 2) textField.setKeyboardType(kKeyboardTypes[type]);
        }
        textField.becomeFirstResponder();
    }

    ServeTextPhrase();
    ServeWebPage();

    if (qv_project* graphics = Project(qv_project::kGraphicsTried)) {
        if (graphics->Graphics().HardwareVideo().Size() > 0) graphics->Graphics().HardwareVideo(qv_string(""));
    }

    // The exchange comes first in the condition, so the change is consumed even when there is no
    // banner. The flag is cleared before Ads() is read; clearing it afterwards could wipe out a
    // change made in between.
    if (qv::data.m_adsChanged.exchange(0) && adView) {
        if (qv::data.Ads() != 0) {
            adView->setHidden(false);
            adView->ignoreNewAdRequests(false);
            adView->requestFreshAd();
        } else {
            adView->setHidden(true);
            adView->ignoreNewAdRequests(true);
        }
    }

    int score = 0;
    qv_string category;
    // The score is taken from the data root whether or not it can be sent: reportScore drops it
    // when Game Center is unavailable, and it is not offered again here.
    if (qv::data.TakeScore(score, category)) reportScore(int64_t(score), Text(category));

    if (qv::data.m_achievementsChanged.load()) {
        qv::data.TakeAchievements([this](qv_string const& identifier, float percent) {
            reportAchievementIdentifier(Text(identifier), percent);
        });
    }
}

// The import asked for a picker on the tick before.
void MyViewController::ServeMusicPicker() {
    if (!spawnipodlibrary.exchange(false)) return;
    mediapicker = desktop::MediaPicker::CreateForMusic();
    if (mediapicker) {
        mediapicker->setAllowsPickingMultipleItems(false);
        mediapicker->setDelegate(this);
        mediapicker->setPrompt(desktop::LocalizedString("Choose a song to play with", ""));
        mediapicker->present();
        if (textField.windowInput()) LogLibrary();
        elapsedLabel.setText("Preparing the song to import...");
        progressView.setProgress(0);
        return;
    }
    // Without a picker no delegate answer will come, so the import has to end here.
    // ServeImportRequest has set playthread to 0, and without this resume the update thread would
    // go on waiting.
    stopActivity();
    ShowFailure("Sorry, can't open iPod Library", "Please restart application");
    ResumeUpdateThread();
    filetransferedcanceled = true;
    restartaudio = true;
}

// The engine has stopped its audio and emptied the music folder; it pauses until the import
// ends, and the pump goes on by itself to open the picker at the next tick.
void MyViewController::ServeImportRequest() {
    qv_string target;
    if (!qv::data.TakeImportRequest(target)) return;
    // Kept in a member because exportAssetAtURL needs the name only after the player has picked a
    // song, some ticks later.
    m_importTarget = Text(target);
    playthread = 0;
    std::string const version = Text(*qv::data.OSVersion());
    // The comparison is numeric and strtod stops at the second dot: "4.1.3" reads as 4.1 and
    // passes, "10.0" as 10 and passes, "3.2" is refused. An empty version reads as 0 and is
    // refused too.
    if (std::strtod(version.c_str(), nullptr) < 4.1) {
        ResumeUpdateThread();
        ShowFailure("Sorry, can't import iPod songs on iOS" + version, "Please upgrade to iOS4.1");
        filetransferedcanceled = true;
        restartaudio = true;
        return;
    }
    startActivity();
    elapsedLabel.setText("Opening iPod Library, please wait...");
    elapsedLabel.setHidden(false);
    spawnipodlibrary = true;
    // The engine is paused and completes no pass, so the pump raises its own flag to reach
    // ServeMusicPicker at the next tick.
    needupdate = true;
}

// In the window the player picks with the keys: the log says which song is which.
void MyViewController::LogLibrary() {
    std::string text = "quorvane: choose a song with its number key (Escape cancels):";
    std::vector<desktop::MediaItem> const items = desktop::MusicLibraryItems();
    // Stops at nine songs because windowEvent takes only the keys 1 to 9; item 0 is listed under
    // key 1.
    for (size_t i = 0; i < items.size() && i < 9; ++i)
        text += " " + std::to_string(i + 1) + " " + items[i].artist + " - " + items[i].title + ";";
    qv::LogWrite(qv_string((text + "\n").c_str()));
}

// Follows a script's phrase recording through three states, with recordphrasestarted remembering
// that a recording was already seen: the first pass opens it, later ones copy the typed text to
// the engine, and the first pass without recording closes it.
void MyViewController::ServeTextPhrase() {
    qv_project* project = Project(qv_project::kInputCreated);
    if (!project) return;
    qv_inp_keyboard& keyboard = project->Input().Keyboard();
    bool const recording = keyboard.RecordPhrase() == 1;
    if (recording && !recordphrasestarted) {
        threadpriority = 0;
        threadprioritychanged = true;
        startActivity();
        // qvUpdate has already passed its keyboard step in this tick, so the field takes the
        // keyboard when the next completed pass is served. By then the text set below is in place.
        spawnkeyboard = true;
        recordphrasestarted = 1;
        textField.setText(Text(keyboard.Phrase()));
    } else if (recording) {
        keyboard.Phrase(textField.text().c_str());
    } else if (recordphrasestarted) {
        // Undoes the opening branch: the update thread goes back to maximum priority, and the
        // indicator and the keyboard go away.
        threadpriority = 1;
        threadprioritychanged = true;
        stopActivity();
        recordphrasestarted = 0;
        textField.resignFirstResponder();
    }
}

void MyViewController::ServeWebPage() {
    qv_project* project = Project(qv_project::kNetworkCreated);
    qv_string url, title;
    int mode = 0;
    if (!project || !project->Network().TakeBrowserRequest(url, mode, title)) return;
    threadpriority = 0;
    threadprioritychanged = true;
    std::string const escaped = desktop::PercentEscape(Text(url));
    // Mode 0 hands the page to the external browser and shows no view here; any other mode opens
    // it in the in-app browser.
    if (mode == 0) {
        desktop::OpenExternalURL(escaped);
        return;
    }
    webView.setHidden(false);
    // The delegate is set before loadRequest so that the start of the load already reaches
    // webViewDidStartLoad. qvCloseBrowser takes it away again.
    webView.setDelegate(this);
    navigationBar.setHidden(false);
    navigationBar.setTitle(Text(title));
    webView.loadRequest(escaped);
}

// Starts are not counted: a single stopActivity hides the indicator however many requests have
// started it.
void MyViewController::startActivity() {
    activityIndicator.setHidden(false);
    activityIndicator.startAnimating();
}

void MyViewController::stopActivity() {
    activityIndicator.setHidden(true);
    activityIndicator.stopAnimating();
}

void MyViewController::startNetActivity() {
    startActivity();
    desktop::SetNetworkActivityIndicatorVisible(true);
}

void MyViewController::stopNetActivity() {
    stopActivity();
    desktop::SetNetworkActivityIndicatorVisible(false);
}

// Covers the in-app browser and its bar as well as the import's views, but not the activity
// indicator, which is why callers ending an import also call stopActivity.
void MyViewController::HideStatusViews() {
    elapsedLabel.setHidden(true);
    label2.setHidden(true);
    progressView.setHidden(true);
    webView.setHidden(true);
    navigationBar.setHidden(true);
}

void MyViewController::ShowFailure(std::string const& first, std::string const& second) {
    elapsedLabel.setText(first);
    elapsedLabel.setHidden(false);
    label2.setText(second);
    label2.setHidden(false);
    // A second failure while the labels still show starts the count again from 60, so its message
    // gets the full time.
    labeltimer = kLabelTicks;
}
