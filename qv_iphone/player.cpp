#include "player.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Classes/MyViewController.h"
#include "Classes/qv_iphoneAppDelegate.h"
#include "data/qv_dat_log.h"
#include "data/qv_data.h"
#include "desktop/device.h"
#include "desktop/run_loop.h"
#include "desktop/settings.h"
#include "desktop/music_library.h"
#include "desktop/scenario.h"
#include "desktop/window.h"
#include "scenario_player.h"
#include "stop_watcher.h"

namespace player {
namespace {

// Plain values without destructors: the data root logs while it is destroyed after main.
pthread_mutex_t g_logMutex = PTHREAD_MUTEX_INITIALIZER;
int g_logFile = STDERR_FILENO;

char const kUsage[] =
    "usage: quorvane [--headless] [--frames N] [--dev] [--documents DIR] [--settings FILE] "
    "[--scenario FILE] [BUNDLE]\n"
    "  --headless        no window: Irrlicht's null video driver\n"
    "  --frames N        stop after N frames\n"
    "  --dev             live code updates on\n"
    "  --documents DIR   the documents folder (default: one folder shared by every run)\n"
    "  --settings FILE   a settings file over the one beside the player; without a bundle\n"
    "                    line its own folder is the bundle\n"
    "  --scenario FILE   the timed events of a scripted run (touches, readings, picks, ...)\n"
    "  BUNDLE            the game's folder: BUNDLE/data/projects/brindle is its project\n"
    "SIGINT or SIGTERM stop the player; a second one ends it at once.\n";

void Say(std::string const& text) { WriteLog(text.data(), static_cast<unsigned int>(text.size())); }

}  // namespace

std::string ProjectDescriptionPath(std::string const& bundle) {
    return bundle + "/data/projects/brindle";
}

bool BundleReadable(std::string const& bundle) {
    std::string const path = ProjectDescriptionPath(bundle);
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), R_OK) == 0;
}

bool OpenLog(std::string const& destination) {
    if (destination.empty() || destination == "stderr") return true;
    int file = open(destination.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) return false;
    pthread_mutex_lock(&g_logMutex);
    g_logFile = file;
    pthread_mutex_unlock(&g_logMutex);
    return true;
}

void WriteLog(char const* text, unsigned int length) {
    pthread_mutex_lock(&g_logMutex);
    while (length > 0) {
        ssize_t written = write(g_logFile, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        text += written;
        length -= static_cast<unsigned int>(written);
    }
    pthread_mutex_unlock(&g_logMutex);
}

int Main(int argc, char** argv) {
    // First, before any other thread exists: the stop must also work while the project's own
    // code runs at start-up on this thread.
    bool const watching = StartStopWatcher();

    qv::SetLogSink(WriteLog);
    desktop::PlayerOptions options;
    std::string error;
    if (!desktop::LoadSettings(argc, argv, options, error)) {
        Say("quorvane: " + error + "\n" + kUsage);
        return kExitUsage;
    }
    if (options.help) {
        fputs(kUsage, stdout);
        return fflush(stdout) == 0 ? kExitOk : kExitUsage;
    }
    std::string const destination = desktop::LogDestination();
    if (!OpenLog(destination)) Say("quorvane: cannot open the log file " + destination + "\n");
    if (!watching) Say("quorvane: no stop watcher; script that never yields cannot be stopped\n");

    std::string const bundle = desktop::BundlePath();
    if (!BundleReadable(bundle)) {
        Say("quorvane: no readable project description " + ProjectDescriptionPath(bundle) + "\n");
        return kExitUsage;
    }
    std::vector<desktop::ScenarioEvent> events;
    if (!options.scenario.empty() && !desktop::ReadScenario(options.scenario, events, error)) {
        Say("quorvane: " + error + "\n");
        return kExitUsage;
    }
    qv::data.ApplyPlatform();

    bool const windowed = !options.headless && desktop::DisplayAvailable();
#ifdef QV_MESA_DRIVER
    // Sanitizer builds only: Mesa's driver stays loaded until the leak check at exit, so that
    // the leaks it keeps name its module, which the suppressions match.
    if (windowed) dlopen(QV_MESA_DRIVER, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
    if (windowed)
        Say("quorvane: opening the window\n");
    else
        Say(options.headless ? "quorvane: running headless on the null video driver\n"
                             : "quorvane: no display, running headless on the null video driver\n");
    framelimit = options.frames;

    if (StopAsked()) return kExitOk;
    // A picker in the window asks the player; one with nobody to ask is cancelled.
    desktop::SetPickerAnswers(windowed ? desktop::PickerAnswers::kWait : desktop::PickerAnswers::kCancel);
    qv_iphoneAppDelegate application(windowed);
    std::unique_ptr<ScenarioPlayer> scenario;
    if (!options.scenario.empty()) {
        scenario.reset(new ScenarioPlayer(std::move(events), application));
        scenario->Start();
    }
    application.applicationDidFinishLaunching();

    // The main run loop: the window's events, the timers and posted callbacks, until the update
    // thread ends by itself (after --frames), a stop signal comes or the window is closed; then
    // the update thread stops after its pass.
    desktop::MainLoop().Run([] { return qv::data.UpdateThread().isAlive() && !StopAsked(); });
    StopUpdateThread();
    StopWatcherDone();
    return kExitOk;
}

}  // namespace player
