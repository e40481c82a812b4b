// Replays inputs through a fuzz target without libFuzzer, so normal and sanitizer builds run
// the committed corpus in CTest.
//   replay PATH...                 each file (or each file in a directory) as one input
//   replay --truncations SCRIPT    SCRIPT's library (with and without debug data) cut at every
//                                  length, as it is and with its length and checksum mended
//   replay --compile-to DIR SCRIPT...  writes each script's library to DIR/<name>.lib (seeds)
#include "gmMachine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

bool ReadFile(const std::string& path, std::string& out)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

void Run(const std::string& bytes) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

// Files of a path: itself, or the regular files of a directory in name order.
std::vector<std::string> Files(const std::string& path)
{
  std::vector<std::string> files;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return files;
  if (!S_ISDIR(st.st_mode))
  {
    files.push_back(path);
    return files;
  }
  if (DIR* dir = opendir(path.c_str()))
  {
    while (dirent* entry = readdir(dir))
    {
      std::string full = path + "/" + entry->d_name;
      if (entry->d_name[0] != '.' && stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(full);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool Compile(const std::string& source, bool debug, std::string& library)
{
  gmMachine machine;
  machine.SetDebugMode(debug);
  gmStreamBufferDynamic out;
  if (machine.CompileStringToLib(source.c_str(), out) != 0 || !out.GetSize()) return false;
  library.assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  return true;
}

gmuint32 Crc32(const std::string& bytes)
{
  gmuint32 crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes)
  {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutU32(std::string& bytes, size_t at, gmuint32 v)
{
  for (int i = 0; i < 4; ++i) bytes[at + i] = (char)((v >> (8 * i)) & 0xFF);
}

// A prefix made to pass the length and checksum checks, so validation looks further in.
std::string Mended(const std::string& prefix)
{
  std::string bytes = prefix;
  bytes.append(4, '\0');
  PutU32(bytes, 8, (gmuint32)bytes.size());
  PutU32(bytes, bytes.size() - 4, Crc32(bytes.substr(0, bytes.size() - 4)));
  return bytes;
}

int Truncations(const std::string& script)
{
  std::string source;
  if (!ReadFile(script, source))
  {
    std::fprintf(stderr, "replay: cannot read %s\n", script.c_str());
    return 2;
  }
  size_t runs = 0;
  for (bool debug : {true, false})
  {
    std::string library;
    if (!Compile(source, debug, library))
    {
      std::fprintf(stderr, "replay: %s does not compile\n", script.c_str());
      return 2;
    }
    for (size_t n = 0; n < library.size(); ++n)
    {
      Run(library.substr(0, n));
      ++runs;
      if (n >= 12)
      {
        Run(Mended(library.substr(0, n)));
        ++runs;
      }
    }
    Run(library);
    ++runs;
  }
  std::printf("replayed %zu truncations of %s\n", runs, script.c_str());
  return 0;
}

int CompileTo(const std::string& dir, int count, char** scripts)
{
  for (int i = 0; i < count; ++i)
  {
    std::string source, library;
    std::string path = scripts[i];
    if (!ReadFile(path, source) || !Compile(source, true, library)) continue;
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    std::ofstream out(dir + "/" + name + ".lib", std::ios::binary);
    out.write(library.data(), (std::streamsize)library.size());
  }
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc >= 3 && !std::strcmp(argv[1], "--truncations")) return Truncations(argv[2]);
  if (argc >= 3 && !std::strcmp(argv[1], "--compile-to")) return CompileTo(argv[2], argc - 3, argv + 3);
  size_t runs = 0;
  for (int i = 1; i < argc; ++i)
  {
    for (const std::string& file : Files(argv[i]))
    {
      std::string bytes;
      if (!ReadFile(file, bytes)) continue;
      Run(bytes);
      ++runs;
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  return 0;
}
