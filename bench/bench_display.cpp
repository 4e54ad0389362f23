#include "bench_display.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace jektbench {
namespace {

pid_t g_server = -1;

pid_t spawn(const std::vector<std::string> &argv, int keep_fd = -1) {
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keep_fd)
        close(fd);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0)
    throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

} // namespace

DisplayServer::DisplayServer() {
  if (std::getenv("DISPLAY"))
    return;
  int fds[2];
  if (pipe(fds) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x900x24",
                "-nolisten", "tcp", "-noreset"},
               fds[1]);
  close(fds[1]);
  char buffer[32] = {};
  ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  if (n <= 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start (install the xvfb package, or set DISPLAY)");
  }
  char name[32];
  std::snprintf(name, sizeof name, ":%d", std::atoi(buffer));
  setenv("DISPLAY", name, 1);
  g_server = pid_;
}

DisplayServer::~DisplayServer() {
  if (pid_ < 0)
    return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  unsetenv("DISPLAY");
  g_server = -1;
}

double display_server_cpu() {
  if (g_server < 0)
    return 0;
  std::ifstream in("/proc/" + std::to_string(g_server) + "/stat");
  std::string line;
  std::getline(in, line);
  // Fields after the command name, which ends with ')'.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14)
      utime = std::atoll(field.c_str());
    if (i == 15)
      stime = std::atoll(field.c_str());
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void run_program(const std::vector<std::string> &argv) {
  pid_t pid = spawn(argv);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(argv[0] + " failed");
}

} // namespace jektbench
