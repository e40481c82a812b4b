// Fuzz target: text read as a settings file. A file that parses must give keys and values with no
// line end, '#' or edge blanks in them (and keys no '='); a refused one names a line. Its values
// are then taken into the store and every setting the engine reads through the stand-in is read,
// with the sizes the shell derives from the screen scale: each must be in its range, whatever the
// file says.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include <desktop/device.h>
#include <desktop/settings.h>

namespace {

bool Clean(std::string const& text) {
    if (text.find_first_of("\n#") != std::string::npos) return false;
    return text.empty() || (text.find_first_of(" \t\r") != 0 && text.find_last_of(" \t\r") != text.size() - 1);
}

template <class T>
void InRange(T value, T low, T high) {
    if (!(value >= low && value <= high)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::map<std::string, std::string> values;
    std::string error;
    if (!desktop::ParseSettings(text, values, error)) {
        if (error.compare(0, 5, "line ") != 0) std::abort();
        return 0;
    }
    desktop::ResetSettings();
    for (auto const& entry : values) {
        if (entry.first.empty() || !Clean(entry.first) || entry.first.find('=') != std::string::npos ||
            !Clean(entry.second))
            std::abort();
        desktop::SetSetting(entry.first, entry.second);
    }

    float const scale = desktop::ScreenScale();
    if (!std::isfinite(scale) || scale <= 0) std::abort();
    // The shell's layer: 320 x 480 points times the scale, in whole pixels.
    InRange(double(scale) * 320, 1.0, 2147483647.0);
    InRange(double(scale) * 480, 1.0, 2147483647.0);
    uint64_t const hz = desktop::CpuFrequencyHz();
    (void)hz;
    InRange<long>(desktop::LiveCodePort(), 1, 65535);
    InRange<long>(desktop::HttpConnectTimeout(), 1, 3600);
    InRange<long>(desktop::HttpLowSpeedTime(), 1, 3600);
    InRange(desktop::SendTimeoutMs(), 1, 60000);
    InRange(desktop::ConnectTimeoutMs(), 1, 60000);
    InRange(desktop::WebMaxConnections(), 1, 4096);
    for (std::string const& peer : desktop::LiveCodePeers())
        if (peer.empty() || peer.find(',') != std::string::npos) std::abort();
    std::string const documents = desktop::DocumentsPath();
    if (documents.empty() || documents.back() != '/') std::abort();
    std::string const bundle = desktop::BundlePath();
    if (bundle.size() > 1 && bundle.back() == '/') std::abort();
    desktop::CipherKey();
    desktop::LiveCode();
    desktop::LogDestination();
    desktop::ComServer();
    desktop::NetInterfacePrefix();
    desktop::TracePath();
    desktop::DeviceModel();
    desktop::DeviceName();
    desktop::OSVersion();
    desktop::UniqueID();
    return 0;
}
