#pragma once
// Whole-file reads and writes and an existence test for tests that check what the engine left
// on disk. Byte-exact: files are opened in binary mode.

#include <string>

namespace qv_test {

// Replaces the file's content with the bytes given (creating the file).
void WriteFile(std::string const& path, std::string const& bytes);
// The file's whole content; empty when it cannot be read.
std::string ReadFile(std::string const& path);
// True when a directory entry of that path exists; a symbolic link counts itself, whether or
// not its target exists.
bool Exists(std::string const& path);

}  // namespace qv_test
