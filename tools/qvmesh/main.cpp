// qvmesh DESCRIPTION OUT: writes the cooked meshes and textures of a description below the
// folder OUT (its "meshes/" and "textures/"), naming each file written; 1 on a fault.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvmesh.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvmesh DESCRIPTION OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qvmesh: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string out = argv[2];
  if (out.empty() || out.back() != '/') out += '/';
  std::vector<std::string> written;
  std::string error;
  bool ok = qvmesh::Build(text.str(), out, written, error);
  for (std::string const& file : written) std::printf("%s%s\n", out.c_str(), file.c_str());
  if (!ok) std::fprintf(stderr, "qvmesh: %s: %s\n", argv[1], error.c_str());
  return ok ? 0 : 1;
}
