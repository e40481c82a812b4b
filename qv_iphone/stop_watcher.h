#pragma once
// The player's stop on SIGINT and SIGTERM. The signal handlers only set atomic values; the
// watcher thread, started first in main (before any other thread, so every later thread keeps
// the two signals blocked and only the watcher receives them), logs the first signal, lets the
// normal stop (main clears the update thread's run flag) have about two seconds, then asks the
// script machine to stop, since script that never yields would hold the stop for ever. A second
// signal ends the process at once. The watcher lives until the process ends.

namespace player {

// Installs the handlers, blocks the two signals on the calling thread and starts the watcher.
// Returns false when the watcher thread could not be made (the signals then stay as they were).
bool StartStopWatcher();
// True once a stop signal has arrived: main then stops the update thread.
bool StopAsked();
// Main has left its run: the watcher asks nothing more of the engine.
void StopWatcherDone();

// How long the normal stop may take before the script machine is asked to stop, in ms.
int const kNormalStopMs = 2000;

}  // namespace player
