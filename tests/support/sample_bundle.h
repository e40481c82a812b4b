#pragma once
// A copy of the repository's sample game for tests that run it: its data folder copied into a
// fresh folder, with the port that the sample's kiosk serves its pages on replaced by a free one,
// so that no test listens on the sample's fixed port.

#include <string>

namespace qv_test {

// Copies `repositoryData` (the repository's data folder) into FreshFolder(name) + "data/" and
// writes a free port into the kiosk's script; returns the copy's bundle folder (no trailing
// '/') and puts the port in `port`.
std::string SampleBundle(std::string const& repositoryData, std::string const& name,
                         unsigned short& port);

}  // namespace qv_test
