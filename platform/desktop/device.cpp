#include "desktop/device.h"

#include <climits>
#include <cstdlib>

#include "desktop/settings.h"

namespace desktop {

std::string DeviceModel() { return Setting("device_model"); }
std::string DeviceName() { return Setting("device_name"); }
std::string OSVersion() { return Setting("os_version"); }
std::string UniqueID() { return Setting("unique_id"); }

uint64_t CpuFrequencyHz() {
    // The MHz text may carry a fraction ("2400.000"); whole hertz keep the 64-bit product exact
    // for any clock a machine reports. A clock whose hertz no 64-bit count holds (or infinity,
    // or no number) is unknown: converting it would be undefined.
    double mhz = std::strtod(Setting("cpu_mhz").c_str(), nullptr);
    return mhz > 0 && mhz < 1.8e13 ? static_cast<uint64_t>(mhz * 1000000.0 + 0.5) : 0;
}

float ScreenScale() {
    // The shell's layer is 320 x 480 points times the scale in whole pixels: a scale that gives
    // it no pixel, or more than an int counts (or infinity, or no number), reads as 1.
    float scale = std::strtof(Setting("screen_scale").c_str(), nullptr);
    return scale >= 1.0f / 320 && scale <= float(INT_MAX / 480) ? scale : 1.0f;
}

std::string BundlePath() {
    std::string path = Setting("bundle");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string DocumentsPath() {
    std::string path = Setting("documents");
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string CipherKey() { return Setting("cipher_key"); }
bool LiveCode() { return Setting("live_code") == "on"; }

std::vector<std::string> LiveCodePeers() {
    std::vector<std::string> peers;
    std::string text = Setting("live_code_peers");
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string peer = text.substr(start, comma - start);
        size_t first = peer.find_first_not_of(" \t");
        size_t last = peer.find_last_not_of(" \t");
        if (first != std::string::npos) peers.push_back(peer.substr(first, last - first + 1));
        start = comma + 1;
    }
    return peers;
}

std::string LogDestination() { return Setting("log"); }

namespace {

// The setting as a whole decimal number within [low, high], else its default.
long Number(char const* key, long low, long high, long fallback) {
    std::string const text = Setting(key);
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return fallback;
    return value;
}

}  // namespace

unsigned short LiveCodePort() {
    return static_cast<unsigned short>(Number("live_code_port", 1, 65535, 8123));
}
std::string ComServer() { return Setting("com_server"); }
long HttpConnectTimeout() { return Number("http_connect_timeout", 1, 3600, 10); }
long HttpLowSpeedTime() { return Number("http_low_speed_time", 1, 3600, 30); }
int SendTimeoutMs() { return int(Number("send_timeout_ms", 1, 60000, 300)); }
int ConnectTimeoutMs() { return int(Number("connect_timeout_ms", 1, 60000, 300)); }
int WebMaxConnections() { return int(Number("web_max_connections", 1, 4096, 64)); }
std::string NetInterfacePrefix() { return Setting("net_interface_prefix"); }
std::string TracePath() { return Setting("trace"); }

}  // namespace desktop
