#include "desktop/device.h"

#include <cstdlib>

#include "desktop/settings.h"

namespace desktop {

std::string DeviceModel() { return Setting("device_model"); }
std::string DeviceName() { return Setting("device_name"); }
std::string OSVersion() { return Setting("os_version"); }
std::string UniqueID() { return Setting("unique_id"); }

uint64_t CpuFrequencyHz() {
    // The MHz text may carry a fraction ("2400.000"); whole hertz keep the 64-bit product exact
    // for any clock a machine reports.
    double mhz = std::strtod(Setting("cpu_mhz").c_str(), nullptr);
    return mhz > 0 ? static_cast<uint64_t>(mhz * 1000000.0 + 0.5) : 0;
}

float ScreenScale() {
    float scale = std::strtof(Setting("screen_scale").c_str(), nullptr);
    return scale > 0 ? scale : 1.0f;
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
std::string TracePath() { return Setting("trace"); }

}  // namespace desktop
