#pragma once
// The headless engine the benches run: a bundle of their own in a fresh temporary folder, the
// desktop settings pointed at it, OpenAL's null backend and, with no GL layer, Irrlicht's null
// driver at 320 x 480 portrait. Used from a bench's main thread, before its first project.

#include <initializer_list>
#include <string>

class qv_project;

namespace qv_bench {

// Makes /tmp/<prefix>XXXXXX/ with a folder data/<kind>/ for each kind; its path ends in '/'.
// "" when the folder cannot be made. The folder is removed when the bench exits.
std::string MakeBundle(char const* prefix, std::initializer_list<char const*> kinds);

// Points the engine at the bundle at root (ending in '/'); its log goes to root + "engine.log"
// when logInBundle, else where the settings send it by default.
void UseBundle(std::string const& root, bool logInBundle);

// UseBundle(root, true), then the project "quorvane" from an empty description "bench" that it
// writes into the bundle; null when the engine cannot make it.
qv_project* OpenBundle(std::string const& root);

}  // namespace qv_bench
