#pragma once
// The player's settings: one store of `key = value` texts, filled at start-up from the command
// line and the settings files, read afterwards by the engine through the stand-in's accessors
// (device.h). Keys missing from the store fall back to their defaults when read. Loaded on the
// main thread before any other thread starts; reads and the test setters take one mutex.

#include <map>
#include <string>

namespace desktop {

char const* const kSettingsFileName = "quorvane.settings";

// Parses the text of a settings file into keys and values: `key = value` per line, `#` starts a
// comment wherever it stands, blank lines are skipped. Returns false and says which line is
// wrong when a line has no key or no '='.
bool ParseSettings(std::string const& text, std::map<std::string, std::string>& values,
                   std::string& error);

// The whole content of a regular file; false with the reason when it is missing, not a regular
// file or cannot be read.
bool ReadTextFile(std::string const& path, std::string& text, std::string& reason);

// The options of the player that are not settings.
struct PlayerOptions {
    bool help = false;  // --help or -h: print the usage and do nothing else
    bool headless = false;
    long frames = 0;  // 0: run until stopped
    std::string scenario;  // --scenario FILE: the events of a scripted run
};

// Loads the player's settings, lowest precedence first: the file beside the executable (when it
// exists), the file named by --settings, then the command line (--dev, --documents DIR, BUNDLE).
// The folder of the most important file read becomes the default bundle; a --settings file
// without a `bundle` line names its own folder, whatever the file beside the player says.
// Returns false with a message on a bad option, a --settings path that is not a readable file
// or a malformed line. --help stops the reading with options.help set.
bool LoadSettings(int argc, char const* const* argv, PlayerOptions& options, std::string& error);

// Merges one settings file over the store; false with a message when it cannot be read or parsed.
// With ownBundle, a file without a `bundle` line drops the bundle that earlier files gave.
bool LoadSettingsFile(std::string const& path, std::string& error, bool ownBundle = false);

// The value of a key: the stored one, else its default ("" for a key without one).
std::string Setting(std::string const& key);

// Setters for the player's options and for tests.
void SetSetting(std::string const& key, std::string const& value);
void ResetSettings();

}  // namespace desktop
