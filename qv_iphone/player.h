#pragma once
// The player's process around the shell: its command line and settings, its log destination,
// the check of the bundle, the launch, and the wait of the main thread until the update thread
// ends (after --frames, or on SIGINT or SIGTERM through the stop watcher). Runs on the main
// thread; the log sink takes any thread.

#include <string>

namespace player {

int const kExitOk = 0;
int const kExitUsage = 2;  // a bad command line or settings file, or no readable project

// The project description the bundle must hold: BUNDLE/data/projects/brindle.
std::string ProjectDescriptionPath(std::string const& bundle);
// True when that description exists as a readable file.
bool BundleReadable(std::string const& bundle);

// The log sink of the player: each text in one write under a mutex, unchanged, to standard
// error or to the file of the `log` setting. Returns false (and keeps standard error) when the
// file cannot be opened.
bool OpenLog(std::string const& destination);
void WriteLog(char const* text, unsigned int length);

// The whole run of the player; returns the process's exit status.
int Main(int argc, char** argv);

}  // namespace player
