/*
 * Filters a URL by its scheme, then traces it or starts the system's opener as a child process.
 * True means that the opener started, not that a page was shown.
 */
#include "desktop/external_browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "desktop/settings.h"
#include "desktop/trace.h"
#include "desktop/url.h"

extern char** environ;

namespace desktop {

bool OpenExternalURL(std::string const& url) {
    std::string const scheme = UrlScheme(url);
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        Trace("browser refused " + url);
        return false;
    }
    Trace("browser open " + url);
    if (Setting("external_browser") == "trace") return true;
    std::string program = "xdg-open";
    std::string argument = url;
    // The argument list takes writable strings and ends with a null pointer.
    char* argv[] = {&program[0], &argument[0], nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        Trace("browser failed " + url);
        return false;
    }
    // The browser outlives the call; its end is collected aside so it leaves no zombie.
    std::thread([child] {
        // This wait blocks until the child ends, hence the separate thread.
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

}  // namespace desktop
