// qvsrun as a user meets it: what it refuses to read, and printed lines that reach a pipe while
// the script still runs.
#include <gtest/gtest.h>

#ifdef GM_QVSRUN

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct QvsrunRun
{
  int status = -1; // exit status, or -1 when it did not exit by itself
  std::string output;
};

// Runs qvsrun with the arguments, its standard output and error into one pipe. With `until`,
// sends SIGTERM once the output holds that text, or after 20 s.
QvsrunRun RunQvsrun(const std::vector<std::string>& arguments, const std::string& until = std::string())
{
  QvsrunRun run;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return run;
  std::vector<char*> argv{const_cast<char*>(GM_QVSRUN)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0)
  {
    dup2(ends[1], STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    execv(GM_QVSRUN, argv.data());
    _exit(127);
  }
  close(ends[1]);
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool stopped = false;
  for (;;)
  {
    pollfd reader{ends[0], POLLIN, 0};
    if (poll(&reader, 1, 20) > 0)
    {
      char buffer[4096];
      ssize_t count = read(ends[0], buffer, sizeof buffer);
      if (count <= 0) break;
      run.output.append(buffer, size_t(count));
    }
    bool const due = !until.empty() && run.output.find(until) != std::string::npos;
    if (!stopped && (due || std::chrono::steady_clock::now() > deadline))
    {
      kill(child, SIGTERM);
      stopped = true;
    }
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

std::string TempDir()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvsrun_test_XXXXXX";
  return mkdtemp(&pattern[0]) ? pattern : std::string("/tmp");
}

} // namespace

TEST(Qvsrun, RefusesWhatIsNotAReadableFile)
{
  std::string const dir = TempDir();
  std::string const locked = dir + "/locked.gm";
  std::ofstream(locked) << "print(1);\n";
  chmod(locked.c_str(), 0);
  std::vector<std::string> paths = {dir, dir + "/missing.gm"};
  if (access(locked.c_str(), R_OK) != 0) paths.push_back(locked); // root reads it all the same
  for (const std::string& path : paths)
  {
    QvsrunRun const run = RunQvsrun({path});
    EXPECT_EQ(2, run.status) << path << "\n" << run.output;
    EXPECT_EQ(0u, run.output.find("qvsrun: cannot read " + path)) << run.output;
  }
  unlink(locked.c_str());
  rmdir(dir.c_str());
}

TEST(Qvsrun, PrintedLinesReachAPipeWhileTheScriptRuns)
{
  std::string const dir = TempDir();
  std::string const script = dir + "/endless.gm";
  std::ofstream(script) << "print(\"first\");\nwhile (true) { }\n";
  QvsrunRun const run = RunQvsrun({script}, "first\n");
  EXPECT_EQ(0u, run.output.find("first\n")) << run.output;
  EXPECT_EQ(-1, run.status) << "ended by SIGTERM, not by itself";
  unlink(script.c_str());
  rmdir(dir.c_str());
}

#endif // GM_QVSRUN
