#pragma once
// A fresh temporary folder for the whole test program: made on first use under $TMPDIR (or
// /tmp), removed with everything in it when the program exits. No test writes outside it.

#include <string>

namespace qv_test {

// The folder's path, ending in '/'.
std::string const& TempFolder();
// TempFolder() followed by name.
std::string TempPath(std::string const& name);
// A new empty sub-folder of TempFolder() (emptied when it exists); its path ends in '/'.
std::string FreshFolder(std::string const& name);

}  // namespace qv_test
