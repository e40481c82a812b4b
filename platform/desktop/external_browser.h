#pragma once
// The system's external browser. Only http, https and mailto URLs are opened: with the
// `external_browser` setting "open" (the default) by spawning xdg-open with the URL as its one
// argument, never through a shell; with "trace" they are only traced, as tests and CI run. Every
// call is traced, refusals too. Main thread.

#include <string>

namespace desktop {

// True when the URL was handed to the browser (or traced in its place).
bool OpenExternalURL(std::string const& url);

}  // namespace desktop
