#pragma once
// What the engine asks of the platform: device facts, the bundle and documents paths and the
// settings that shape its behaviour. Each value is the setting of the same meaning, else a fact
// of the Linux machine. Safe to call from any thread once the settings are loaded.

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

std::string DeviceModel();   // `device_model`, else the `uname` machine
std::string DeviceName();    // `device_name`, else the host name
std::string OSVersion();     // `os_version`, else the kernel release
std::string UniqueID();      // `unique_id`, else /etc/machine-id
uint64_t CpuFrequencyHz();   // `cpu_mhz` × 1,000,000, else /proc/cpuinfo's "cpu MHz"; 0 when unknown
float ScreenScale();         // `screen_scale`, else 1

std::string BundlePath();    // `bundle`, without a trailing '/'
std::string DocumentsPath(); // `documents`, always ending in '/'

std::string CipherKey();     // `cipher_key`: 10 hexadecimal digits, or "" when none is set
bool LiveCode();             // `live_code` is "on"
std::vector<std::string> LiveCodePeers();  // `live_code_peers`, split at ',', trimmed, no empties
std::string LogDestination();  // `log`: "stderr" or a file path

// The network's settings; a value that is not a number in range reads as the default.
unsigned short LiveCodePort();   // `live_code_port`: the engine's message port (1 to 65535)
std::string ComServer();         // `com_server`: the community server's URL, "" when none
long HttpConnectTimeout();       // `http_connect_timeout`, seconds
long HttpLowSpeedTime();         // `http_low_speed_time`, seconds below 1 byte/s before giving up
int SendTimeoutMs();             // `send_timeout_ms`: longest wait of one socket send
int ConnectTimeoutMs();          // `connect_timeout_ms`: longest wait of one socket connect
int WebMaxConnections();         // `web_max_connections`: open connections per listening port
std::string NetInterfacePrefix();  // `net_interface_prefix`: the local network's interfaces
std::string TracePath();       // `trace`: "" when the fakes are not traced

}  // namespace desktop
