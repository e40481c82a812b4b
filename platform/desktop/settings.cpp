/*
 * Keeps the settings in g_values and answers Setting from there, or from DefaultOf when a key is
 * missing. LoadSettings reads the arguments first but holds their values back, merges the file
 * beside the executable and then the --settings file, and writes the command line last, so the
 * later write wins. Each file loaded also moves g_settings_dir, the default for bundle. g_lock
 * guards both globals and is not recursive, so LoadSettings must not hold it while it calls
 * LoadSettingsFile.
 */
#include "desktop/settings.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace desktop {
namespace {

std::mutex g_lock;
std::map<std::string, std::string> g_values;
std::string g_settings_dir;  // folder of the most important settings file read, the default bundle

std::string Trim(std::string const& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string FolderOf(std::string const& path) {
    // The root keeps its slash: "/a" gives "/", "a/b" gives "a", and a bare name gives the current
    // folder.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ExecutableFolder() {
    char buffer[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    // /proc/self/exe is Linux's link to the running program; where it cannot be read, the current
    // folder is used.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    return FolderOf(std::string(buffer, static_cast<size_t>(length)));
}

std::string FirstLineOf(char const* path) {
    std::ifstream in(path);
    // When the file cannot be opened, getline leaves line empty and the result is an empty string.
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

std::string CpuMHzFromCpuinfo() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The first matching line wins: "cpu MHz : 2400.000" gives "2400.000". A cpuinfo without
        // such a line gives an empty string.
        if (line.compare(0, 7, "cpu MHz") != 0) continue;
        size_t colon = line.find(':');
        if (colon != std::string::npos) return Trim(line.substr(colon + 1));
    }
    return std::string();
}

std::string DefaultDocuments() {
    char const* data_home = std::getenv("XDG_DATA_HOME");
    // An XDG_DATA_HOME that is set but empty counts as unset.
    if (data_home && *data_home) return std::string(data_home) + "/quorvane/Documents/";
    char const* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/quorvane/Documents/";
}

// The machine name, or else the kernel release.
std::string Uname(bool machine) {
    utsname names{};
    if (uname(&names) != 0) return std::string();
    return machine ? names.machine : names.release;
}

std::string DefaultOf(std::string const& key) {
    // Setting calls this with g_lock held, so g_settings_dir is read directly; calling Setting
    // from here would lock the mutex twice.
    if (key == "bundle") return g_settings_dir.empty() ? ExecutableFolder() : g_settings_dir;
    if (key == "documents") return DefaultDocuments();
    if (key == "device_model") return Uname(true);
    if (key == "device_name") {
        char host[256] = {};
        // The zeroed array and the length one short keep a terminator even when the name is cut.
        return gethostname(host, sizeof host - 1) == 0 ? host : "";
    }
    if (key == "os_version") return Uname(false);
    if (key == "unique_id") return FirstLineOf("/etc/machine-id");
    if (key == "cpu_mhz") return CpuMHzFromCpuinfo();
    if (key == "screen_scale") return "1";
    if (key == "live_code") return "off";
    if (key == "live_code_peers") return "127.0.0.1,::1";
    if (key == "log") return "stderr";
    if (key == "live_code_port") return "8123";
    if (key == "http_connect_timeout") return "10";
    if (key == "http_low_speed_time") return "30";
    if (key == "send_timeout_ms") return "300";
    if (key == "connect_timeout_ms") return "300";
    if (key == "web_max_connections") return "64";
    if (key == "net_interface_prefix") return "en";
    if (key == "external_browser") return "open";
    if (key == "game_center") return "on";
    return std::string();
}

}  // namespace

// A directory opens like a file and reads as nothing, so only a regular file is taken; why is
// told in `reason`.
bool ReadTextFile(std::string const& path, std::string& text, std::string& reason) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    // An empty file sets failbit on content and leaves in without badbit, so it passes with an
    // empty text.
    if (in.bad()) {
        reason = "read error";
        return false;
    }
    text = content.str();
    return true;
}

bool ParseSettings(std::string const& text, std::map<std::string, std::string>& values,
                   std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        size_t const hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        if (Trim(line).empty()) continue;
        size_t equals = line.find('=');
        std::string key = equals == std::string::npos ? std::string() : Trim(line.substr(0, equals));
        if (key.empty()) {
            error = "line " + std::to_string(number) + ": expected key = value";
            return false;
        }
        // The first '=' splits the line, so "a = b = c" stores "b = c" under "a". An empty value
        // is stored too and hides the default, and a repeated key keeps its last value.
        values[key] = Trim(line.substr(equals + 1));
    }
    return true;
}

bool LoadSettingsFile(std::string const& path, std::string& error, bool ownBundle) {
    std::string text, reason;
    if (!ReadTextFile(path, text, reason)) {
        error = "cannot read settings file " + path + ": " + reason;
        return false;
    }
    // The file is parsed into a map of its own first, so a malformed one leaves the store as it
    // was.
    std::map<std::string, std::string> values;
    if (!ParseSettings(text, values, error)) {
        error = path + ": " + error;
        return false;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    // Without this, a bundle line from the earlier file would hide the new g_settings_dir, since
    // Setting asks for the default only when the key is missing.
    if (ownBundle && values.find("bundle") == values.end()) g_values.erase("bundle");
    for (auto const& entry : values) g_values[entry.first] = entry.second;
    g_settings_dir = FolderOf(path);
    return true;
}

bool LoadSettings(int argc, char const* const* argv, PlayerOptions& options, std::string& error) {
    std::map<std::string, std::string> command_line;
    std::string settings_file;
    bool have_bundle = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool has_value = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--dev") {
            command_line["live_code"] = "on";
        } else if (option == "--frames" && has_value) {
            char* end = nullptr;
            options.frames = std::strtol(argv[++i], &end, 10);
            // The end test refuses "10x". The range test refuses 0, which PlayerOptions keeps for
            // running until stopped, and with it an empty argument, which strtol reads as 0.
            if (*end != '\0' || options.frames <= 0) {
                error = "--frames needs a positive number";
                return false;
            }
        } else if (option == "--documents" && has_value) {
            command_line["documents"] = argv[++i];
        } else if (option == "--settings" && has_value) {
            settings_file = argv[++i];
        } else if (option == "--scenario" && has_value) {
            options.scenario = argv[++i];
        } else if (!option.empty() && option[0] != '-' && !have_bundle) {
            // The first argument without a dash is the bundle; a second one falls through to the
            // unexpected argument message.
            command_line["bundle"] = option;
            have_bundle = true;
        } else if (option == "--frames" || option == "--documents" || option == "--settings" ||
                   option == "--scenario") {
            // Reached when the option is the last argument, as the branches above take it whenever
            // a value follows.
            error = option + " needs a value";
            return false;
        } else {
            error = "unexpected argument " + option;
            return false;
        }
    }
    std::string beside = ExecutableFolder() + "/" + kSettingsFileName;
    // No file beside the executable is a normal case, but one that exists and does not load ends
    // the call with its error.
    if (access(beside.c_str(), F_OK) == 0 && !LoadSettingsFile(beside, error)) return false;
    if (!settings_file.empty() && !LoadSettingsFile(settings_file, error, true)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto const& entry : command_line) g_values[entry.first] = entry.second;
    return true;
}

std::string Setting(std::string const& key) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_values.find(key);
    if (found != g_values.end()) return found->second;
    return DefaultOf(key);
}

void SetSetting(std::string const& key, std::string const& value) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_values[key] = value;
}

void ResetSettings() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_values.clear();
    g_settings_dir.clear();
}

}  // namespace desktop
