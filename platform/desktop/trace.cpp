/*
 * Opens, appends and closes under one mutex on every call, so a line has left the process's
 * buffers before the call returns.
 */
#include "desktop/trace.h"

#include <cstdio>
#include <mutex>

#include "desktop/device.h"

namespace desktop {

void Trace(std::string const& line) {
    static std::mutex lock;
    std::string path = TracePath();
    if (path.empty()) return;
    std::lock_guard<std::mutex> hold(lock);
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return;
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

}  // namespace desktop
