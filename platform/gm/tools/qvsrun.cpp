// qvsrun: runs one script file on a fresh machine, for the golden tests and by hand.
//   qvsrun FILE [--steps N] [--debug 0|1] [--stress] [--dis]
// The file is compiled (with debug data unless --debug 0) under its name as given, run at
// once with this = null, then stepped with Execute(1) until no thread is alive or N steps
// (default 100000) have run. Printed texts go to stdout, one line each; log entries go to
// stderr in order. Exit status: 0 once compiled, 1 on a compile error, 2 on a usage or file
// error.

#include "gmLibrary.h"
#include "gmMachine.h"
#include "gmMathLib.h"
#include "gmStringLib.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

int Usage()
{
  std::fprintf(stderr, "usage: qvsrun FILE [--steps N] [--debug 0|1] [--stress] [--dis]\n");
  return 2;
}

void DrainLog(gmMachine* machine)
{
  gmLog& log = machine->GetLog();
  bool first = true;
  while (const char* entry = log.GetEntry(first)) std::fputs(entry, stderr);
  log.Reset();
  std::fflush(stderr);
}

void PrintLine(gmMachine*, const char* text)
{
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

// The exception lines reach stderr at once, before anything the other threads print.
bool OnMachineCommand(gmMachine* machine, gmMachineCommand command, const void*)
{
  if (command == MC_THREAD_EXCEPTION)
  {
    std::fflush(stdout);
    DrainLog(machine);
  }
  return false;
}

bool ParseCount(const char* text, long& out)
{
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

} // namespace

int main(int argc, char** argv)
{
  // Each printed line reaches a pipe at once, so a reader sees it before the script ends (or
  // before it is killed).
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* file = nullptr;
  long steps = 100000;
  bool debug = true;
  bool stress = false;
  bool dis = false;
  for (int i = 1; i < argc; ++i)
  {
    if (!std::strcmp(argv[i], "--steps"))
    {
      if (++i >= argc || !ParseCount(argv[i], steps)) return Usage();
    }
    else if (!std::strcmp(argv[i], "--debug"))
    {
      if (++i >= argc || (std::strcmp(argv[i], "0") && std::strcmp(argv[i], "1"))) return Usage();
      debug = argv[i][0] == '1';
    }
    else if (!std::strcmp(argv[i], "--stress"))
      stress = true;
    else if (!std::strcmp(argv[i], "--dis"))
      dis = true;
    else if (argv[i][0] == '-' || file)
      return Usage();
    else
      file = argv[i];
  }
  if (!file) return Usage();

  // A directory opens like a file and reads as an empty script.
  struct stat status;
  if (stat(file, &status) != 0 || !S_ISREG(status.st_mode))
  {
    std::fprintf(stderr, "qvsrun: cannot read %s: %s\n", file,
                 stat(file, &status) != 0 ? std::strerror(errno) : "not a regular file");
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in)
  {
    std::fprintf(stderr, "qvsrun: cannot read %s: %s\n", file, std::strerror(errno));
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad())
  {
    std::fprintf(stderr, "qvsrun: cannot read %s\n", file);
    return 2;
  }
  std::string source = text.str();

  gmMachine machine;
  machine.SetDebugMode(debug);
  machine.SetCollectorStress(stress);
  machine.SetPrintCallback(PrintLine);
  machine.SetMachineCallback(OnMachineCommand);
  gmBindMathLib(&machine);
  gmBindStringLib(&machine);

  gmStreamBufferDynamic library;
  if (machine.CompileStringToLib(source.c_str(), library) != 0)
  {
    DrainLog(&machine);
    return 1;
  }
  if (dis)
  {
    std::string listing;
    gmLibraryDisassemble(library, listing);
    std::fputs(listing.c_str(), stdout);
  }

  int id = 0;
  machine.ExecuteLib(library, &id, true, file);
  DrainLog(&machine);
  for (long step = 0; step < steps && machine.GetThreadCount() > 0; ++step)
  {
    int live = machine.Execute(1);
    DrainLog(&machine);
    if (live == 0) break;
  }
  DrainLog(&machine);
  std::fflush(stdout);
  return 0;
}
