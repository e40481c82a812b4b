#pragma once
// Copies of the repository's sample game for tests that run it. The sample's kiosk serves its
// pages on a port its script names; a copy gets a free port instead, so that no test listens on
// the sample's fixed port.

#include <string>

namespace qv_test {

// Writes a free port into the kiosk's script of a copied data folder (ending in '/'); the port.
unsigned short FreeKioskPort(std::string const& data);

// Copies `repositoryData` (the repository's data folder) into FreshFolder(name) + "data/" and
// gives its kiosk a free port; returns the copy's bundle folder (no trailing '/') and puts the
// port in `port`.
std::string SampleBundle(std::string const& repositoryData, std::string const& name,
                         unsigned short& port);

}  // namespace qv_test
