// gm_compare: times each benchmark program on our machine (gm_bench FILE.gm) and on lua5.4
// (FILE.lua), alternately, several rounds in one invocation, and keeps the best whole-run time
// of each. Prints one line per case with both times and the ratio ours/Lua, then the geometric
// mean, then the ours-only figures (calls by name, collector pause). Exit status 0 when every
// target holds and all outputs agree, 1 otherwise, 2 on a usage or start error.
//   gm_compare [--bench PATH] [--lua PATH] [--programs DIR] [--rounds N] [--case NAME]...
// Both programs are started with an argument vector (no shell); times use the monotonic clock.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#ifndef GM_BENCH_PROGRAMS
#define GM_BENCH_PROGRAMS "."
#endif

namespace
{

const double kMaxRatio = 1.5;
const double kMaxMean = 1.2;

const char* const kCases[] = {"fib", "loop", "table_fill", "table_alloc", "string_keys", "getdot", "threads"};

double Now()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

struct RunResult
{
  bool m_ok = false;
  double m_seconds = 0.0;
  std::string m_output;
};

// Runs argv with stdout captured; stderr passes through.
RunResult Run(const std::vector<std::string>& args)
{
  RunResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  double start = Now();
  pid_t pid = fork();
  if (pid < 0)
  {
    close(fds[0]);
    close(fds[1]);
    return r;
  }
  if (pid == 0)
  {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) r.m_output.append(buf, (size_t)n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.m_seconds = Now() - start;
  r.m_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

std::string Dir(const char* path)
{
  std::string p = path;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

int Usage()
{
  std::fprintf(stderr, "usage: gm_compare [--bench PATH] [--lua PATH] [--programs DIR] [--rounds N] [--case NAME]...\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  std::string bench = Dir(argv[0]) + "/gm_bench";
  std::string lua = "lua5.4";
  std::string programs = GM_BENCH_PROGRAMS;
  int rounds = 5;
  std::vector<std::string> cases;
  for (int i = 1; i < argc; ++i)
  {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--bench") bench = argv[++i];
    else if (a == "--lua") lua = argv[++i];
    else if (a == "--programs") programs = argv[++i];
    else if (a == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--case") cases.push_back(argv[++i]);
    else return Usage();
  }
  if (cases.empty()) cases.assign(std::begin(kCases), std::end(kCases));

  bool pass = true;
  double logSum = 0.0;
  std::printf("%-12s %10s %10s %7s\n", "case", "ours (s)", "lua (s)", "ratio");
  for (const std::string& name : cases)
  {
    double bestOurs = 1e30, bestLua = 1e30;
    std::string outOurs, outLua;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round)
    {
      RunResult o = Run({bench, programs + "/" + name + ".gm"});
      RunResult l = Run({lua, programs + "/" + name + ".lua"});
      if (!o.m_ok || !l.m_ok)
      {
        std::fprintf(stderr, "%s: %s failed to run\n", name.c_str(), !o.m_ok ? "gm_bench" : "lua");
        ok = false;
        break;
      }
      if (o.m_output != l.m_output)
      {
        std::fprintf(stderr, "%s: outputs differ: ours \"%s\", lua \"%s\"\n", name.c_str(), o.m_output.c_str(),
                     l.m_output.c_str());
        ok = false;
        break;
      }
      bestOurs = std::min(bestOurs, o.m_seconds);
      bestLua = std::min(bestLua, l.m_seconds);
    }
    if (!ok)
    {
      std::printf("%-12s %10s %10s %7s\n", name.c_str(), "-", "-", "FAIL");
      pass = false;
      continue;
    }
    double ratio = bestOurs / bestLua;
    logSum += std::log(ratio);
    bool met = ratio <= kMaxRatio;
    pass = pass && met;
    std::printf("%-12s %10.4f %10.4f %7.2f%s\n", name.c_str(), bestOurs, bestLua, ratio, met ? "" : "  (target 1.5)");
    std::fflush(stdout);
  }
  double mean = std::exp(logSum / (double)cases.size());
  bool meanMet = mean <= kMaxMean;
  pass = pass && meanMet;
  std::printf("%-12s %10s %10s %7.2f%s\n", "geomean", "", "", mean, meanMet ? "" : "  (target 1.2)");
  std::fflush(stdout);

  RunResult calls = Run({bench, "--calls"});
  std::printf("%s", calls.m_output.c_str());
  if (!calls.m_ok) pass = false;
  RunResult pause = Run({bench, "--pause"});
  std::printf("%s", pause.m_output.c_str());
  if (!pause.m_ok)
  {
    std::printf("collector pause target (1 ms) missed\n");
    pass = false;
  }
  std::printf("%s\n", pass ? "all targets met" : "TARGETS MISSED");
  return pass ? 0 : 1;
}
