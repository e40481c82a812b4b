/*
 * Picks a content type by comparing the text after the path's last dot with a fixed table.
 */
#include "data/qv_dat_web.h"

#include <cstring>

char const* qv_dat_web::GetContentType() {
    static char const* const kTypes[][2] = {
        {"html", "text/html"}, {"htm", "text/html"}, {"txt", "text/plain"},
        {"log", "text/plain"}, {"js", "text/javascript"}, {"jpg", "image/jpg"},
        {"png", "image/png"},  {"gif", "image/gif"},
    };
    char const* path = m_path;
    if (!path) path = "";
    char const* dot = std::strrchr(path, '.');
    // Without a dot the whole path is compared, so a path of just "png" gives image/png.
    qv_string extension(dot ? dot + 1 : path);
    for (auto const& type : kTypes)
        if (extension == type[0]) return type[1];
    return "octet/stream";
}
