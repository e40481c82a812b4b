#include "headless.h"

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <desktop/settings.h>

#include "core/qv_project.h"
#include "data/qv_data.h"

namespace qv_bench {

namespace {

// Every bundle a bench made, removed when the bench exits, also through exit() on a failed
// check: a bench run many times must not fill /tmp.
std::vector<std::string>& Made() {
    static std::vector<std::string> made;
    return made;
}

void RemoveMade() {
    std::error_code ignored;
    for (std::string const& root : Made()) std::filesystem::remove_all(root, ignored);
}

}  // namespace

std::string MakeBundle(char const* prefix, std::initializer_list<char const*> kinds) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    std::string const root = pattern + "/";
    if (Made().empty()) std::atexit(RemoveMade);
    Made().push_back(root);
    for (char const* kind : kinds) std::filesystem::create_directories(root + "data/" + kind);
    return root;
}

void UseBundle(std::string const& root, bool logInBundle) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    desktop::SetSetting("bundle", root.substr(0, root.size() - 1));
    desktop::SetSetting("documents", root + "Documents/");
    if (logInBundle) desktop::SetSetting("log", root + "engine.log");
    qv::data.ApplyPlatform();
    qv::data.LandscapeSign(0);
    qv::data.PixelSize(320, 480);
    qv::data.VideoSize(256);
    // No layer: the render window opens Irrlicht's null driver.
    qv::data.GLLayer(nullptr);
}

qv_project* OpenBundle(std::string const& root) {
    std::filesystem::create_directories(root + "data/projects");
    std::ofstream(root + "data/projects/bench") << "<project/>\n";
    UseBundle(root, true);
    qv_string description("bench");
    return qv::projects->Create(qv_string("quorvane"), &description);
}

}  // namespace qv_bench
