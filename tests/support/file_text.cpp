/*
 * Whole-file helpers that keep no state between calls; the writer's temporary stream is flushed
 * and closed at the end of its statement, so a following read sees the bytes.
 */
#include "file_text.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace qv_test {

void WriteFile(std::string const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(std::string const& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0;
}

}  // namespace qv_test
