// qvlive: sends new code to a running player. It compiles the code block of a project, scene or
// entity description from its XML source, the way the player's loader does, and sends it as one
// live code update to the player's message port, enciphered with the `cipher_key` of the settings
// file when one is set. The player applies it to every object that uses that description, if it
// runs with live code on (--dev) and takes updates from this machine (`live_code_peers`).
//
// Usage: qvlive [--settings FILE] ADDRESS PORT DESCRIPTION
//   FILE defaults to quorvane.settings beside this program; DESCRIPTION is the description's
//   source file, such as data/entities/beacon (the file's name names the description).
// Exit status: 0 sent, 1 not sent (nothing listens, or the send failed), 2 bad arguments or code.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <desktop/device.h>
#include <desktop/settings.h>

#include "data/qv_dat_code.h"
#include "data/qv_dat_log.h"
#include "data/qv_dat_xml.h"
#include "network/qv_net_message.h"
#include "network/qv_net_socket.h"

namespace {

int const kSent = 0;
int const kNotSent = 1;
int const kUsage = 2;

char const kUsageText[] = "usage: qvlive [--settings FILE] ADDRESS PORT DESCRIPTION\n";

void ToStandardError(char const* text, unsigned int length) { fwrite(text, 1, length, stderr); }

std::string ProgramFolder() {
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    std::string path(buffer, size_t(length));
    return path.substr(0, path.rfind('/'));
}

// The description kinds of a live code update, by the root element of their source.
int KindOf(char const* root) {
    std::string const name = root ? root : "";
    if (name == "project") return 0;
    if (name == "scene") return 1;
    if (name == "entity") return 2;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    qv::SetLogSink(ToStandardError);
    std::string settings = ProgramFolder() + "/" + desktop::kSettingsFileName;
    bool settingsGiven = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        if (argument == "--settings" && i + 1 < argc) {
            settings = argv[++i];
            settingsGiven = true;
        } else if (argument == "--help") {
            std::fputs(kUsageText, stdout);
            return kSent;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    std::string error;
    if ((settingsGiven || access(settings.c_str(), F_OK) == 0) &&
        !desktop::LoadSettingsFile(settings, error)) {
        std::fprintf(stderr, "qvlive: %s\n", error.c_str());
        return kUsage;
    }
    std::string const& address = positional[0];
    char* end = nullptr;
    long const port = std::strtol(positional[1].c_str(), &end, 10);
    if (*end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "qvlive: %s is not a port\n", positional[1].c_str());
        return kUsage;
    }
    std::string const& source = positional[2];
    std::string const name = source.substr(source.rfind('/') + 1);

    qv_dat_xml description(nullptr);
    if (!description.Load(qv_string(source.c_str())) || !description.Root()) {
        std::fprintf(stderr, "qvlive: %s is not a readable XML description\n", source.c_str());
        return kUsage;
    }
    int const kind = KindOf(description.Root()->Value());
    if (kind < 0) {
        std::fprintf(stderr, "qvlive: %s describes no project, scene or entity\n", source.c_str());
        return kUsage;
    }
    qv_dat_code code(nullptr, "code");
    qv_xml_node root(description.Root());
    code.Load(root);
    if (!code.HasCode()) {
        std::fprintf(stderr, "qvlive: no code to send from %s\n", source.c_str());
        return kUsage;
    }

    qv_net_message message;
    message.Id(qv_net_message::kLiveCode);
    unsigned int const size = code.Stream()->GetSize();
    message.Pack((unsigned char)kind).Pack(name.c_str()).Pack(size);
    message.Pack(reinterpret_cast<char const*>(code.Stream()->GetData()), int(size));
    bool const encipher = !desktop::CipherKey().empty();
    if (!message.BuildHeader(qv_net_message::kVersion, encipher)) return kUsage;

    qv_net_socket_tcp connection;
    sockaddr_in target;
    qv_net_socket::FillSockAddr(target, address.c_str(), int(port));
    if (!connection.Open() || !connection.Connect(target)) {
        std::fprintf(stderr,
                     "qvlive: not sent: nothing listens at %s:%ld (is the player running with "
                     "--dev and this live_code_port?)\n",
                     address.c_str(), port);
        return kNotSent;
    }
    if (!connection.Send(reinterpret_cast<char const*>(message.GetData()), message.GetSize(), 0)) {
        std::fprintf(stderr, "qvlive: not sent: the connection to %s:%ld failed\n",
                     address.c_str(), port);
        return kNotSent;
    }
    connection.Close();
    std::printf("qvlive: sent %u bytes of code for %s %s to %s:%ld%s\n", size,
                kind == 0 ? "project" : kind == 1 ? "scene" : "entity", name.c_str(),
                address.c_str(), port, encipher ? "" : " (not enciphered: no cipher_key)");
    return kSent;
}
