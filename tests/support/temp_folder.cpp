/*
 * Makes one uniquely named folder on first request and keeps its path in g_folder, which the other
 * helpers build on; an exit handler deletes it.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qv_test {

namespace {

std::string g_folder;

void RemoveFolder() {
    // The error_code overload reports a failed removal here instead of throwing during exit.
    std::error_code ignored;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

std::string const& TempFolder() {
    if (g_folder.empty()) {
        char const* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so the pattern
        // must be writable.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv_test_XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();  // no place to work: nothing can be tested
        g_folder = pattern + "/";
        std::atexit(&RemoveFolder);
    }
    return g_folder;
}

std::string TempPath(std::string const& name) { return TempFolder() + name; }

std::string FreshFolder(std::string const& name) {
    std::string const path = TempPath(name);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path, ignored);
    return path.back() == '/' ? path : path + "/";
}

}  // namespace qv_test
