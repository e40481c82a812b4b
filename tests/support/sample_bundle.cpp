/*
 * Prepares a runnable copy of the sample game: SampleBundle copies the data into an emptied
 * folder, then FreeKioskPort rewrites the port line in the copy's kiosk script. The repository's
 * own files are only read.
 */
#include "sample_bundle.h"

#include <filesystem>

#include "file_text.h"
#include "process.h"
#include "temp_folder.h"

namespace qv_test {

unsigned short FreeKioskPort(std::string const& data) {
    std::string const kiosk = data + "entities/kiosk";
    std::string script = ReadFile(kiosk);
    std::string const line = "this.port = 8080;";
    size_t const at = script.find(line);
    unsigned short const port = FreePort();
    // The match is exact text; without it the script stays as copied.
    if (at != std::string::npos) {
        script.replace(at, line.size(), "this.port = " + std::to_string(port) + ";");
        WriteFile(kiosk, script);
    }
    return port;
}

std::string SampleBundle(std::string const& repositoryData, std::string const& name,
                         unsigned short& port) {
    std::string const root = FreshFolder(name);
    // Recursive copying alone throws on a file that already exists, hence the fresh folder.
    std::filesystem::copy(repositoryData, root + "data", std::filesystem::copy_options::recursive);
    port = FreeKioskPort(root + "data/");
    return root.substr(0, root.size() - 1);
}

}  // namespace qv_test
