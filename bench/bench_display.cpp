/*
 * Reads a process's CPU time from /proc and launches other programs with fork and exec.
 * run_program builds on start_program and waits for the child, whereas a direct caller of
 * start_program gets the pid and must wait for it itself.
 */
#include "bench_display.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace jektbench {

double process_cpu(pid_t pid) {
    if (pid <= 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The command name may itself contain ')', so the last one is searched for.
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos)
        return 0;
    // Fields after the command name, which ends with ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Counting starts at 3, the field right after the name; 14 and 15 are clock ticks, so 250
    // ticks at 100 per second give 2.5 s.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

pid_t start_program(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (int fd = 3; fd < 256; ++fd)
            close(fd);
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        execvp(args[0], args.data());
        // Reached only if execvp fails; run_program sees status 127 and throws.
        _exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

void run_program(const std::vector<std::string> &argv) {
    pid_t pid = start_program(argv, {});
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed");
}

} // namespace jektbench
