#pragma once
// The trace of the platform fakes: when the `trace` setting names a file, every fake call appends
// one line to it, so tests and scenarios can see what the engine asked of the platform. Lines are
// written whole under one mutex; any thread may trace.

#include <string>

namespace desktop {

// Appends line and "\n" to the trace file; does nothing when no trace file is set.
void Trace(std::string const& line);

}  // namespace desktop
