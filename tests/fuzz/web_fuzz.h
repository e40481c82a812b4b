#pragma once
// What the web server's fuzz targets share: one network service and one WebDAV server (no
// project, no script host) serving a temporary bundle's "www" and documents' "My Music", and the
// feeding of one input to a fresh request in receives of varying size. A file beside the served
// folders must survive every input: no name from a request may reach it.

#include <desktop/settings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/qv_data.h"
#include "file_text.h"
#include "network/qv_net_http_request.h"
#include "network/qv_net_webdav.h"
#include "network/qv_network.h"
#include "process.h"
#include "temp_folder.h"

namespace web_fuzz {

struct environment {
    environment() {
        root = qv_test::FreshFolder("web");
        std::filesystem::create_directories(root + "data/www");
        desktop::SetSetting("bundle", root.substr(0, root.size() - 1));
        desktop::SetSetting("documents", root + "Documents/");
        qv::data.ApplyPlatform();
        qv_test::WriteFile(root + "data/www/index.html", "<%QV_MUSIC_FILES%>");
        qv_test::WriteFile(root + "Documents/sentinel", "keep");
        network.Create(nullptr);
        server.Create(&network, qv_test::FreePort(), true);
        server.AddFolder("My Music", *qv::data.OSMusicDir());
    }

    // Everything an input left in the music folder goes, now and then, so that the folder stays
    // small; the sentinel beside it must still be there.
    void Check() {
        if (qv_test::ReadFile(root + "Documents/sentinel") != "keep") std::abort();
        if (++inputs % 512 != 0) return;
        std::filesystem::remove_all((char const*)*qv::data.OSMusicDir());
        std::filesystem::create_directories((char const*)*qv::data.OSMusicDir());
    }

    std::string root;
    qv_network network;
    qv_net_webdav server;
    unsigned long inputs = 0;
};

inline environment& Environment() {
    static environment* shared = new environment();
    return *shared;
}

// The bytes go to a request of the server in receives of `piece` bytes (the whole buffer's room
// when 0), each followed by the server's streaming pass, as the socket layer would hand them.
inline void Feed(char const* data, size_t size, unsigned piece) {
    environment& env = Environment();
    {
        qv_net_http_request request(env.server.Port());
        request.Server(&env.server);
        size_t at = 0;
        while (at < size) {
            unsigned long room = request.GetRecvMaxLen();
            if (room == 0) break;  // the socket layer closes such a connection
            unsigned long count = piece ? piece : room;
            if (count > room) count = room;
            if (count > size - at) count = size - at;
            std::memcpy(request.GetRecvBuf(), data + at, count);
            request.HandleReceived(count);
            at += count;
            env.server.Update();
        }
        for (int pass = 0; pass < 64 && env.server.PendingSends() > 0; ++pass) env.server.Update();
    }
    env.Check();
}

}  // namespace web_fuzz
