/*
 * Finds helper programs and runs them to their end, collecting what they print. run_program puts
 * both output streams of the child on one pipe, reads the pipe until it closes and only then waits
 * for the exit status; waiting first could hang once the child has filled the pipe. A program that
 * cannot be started gives exit code -1 with the reason as its output, while a pipe that cannot be
 * made throws Failure.
 */
#include "programs.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "errors.hpp"

extern char **environ;

namespace jektcli {

namespace {

bool is_executable(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The result points into the given strings, so they must outlive it and stay unchanged. The
// closing null marks the end of the array for the spawn call.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (std::string &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> child_environment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::string drain(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        // An interrupted read is repeated; another error ends the output like end of file, keeping
        // what was read so far.
        if (n > 0)
            out.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            return out;
    }
}

int wait_exit_code(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::optional<std::string> find_program(std::string_view name) {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin";
    size_t begin = 0;
    // The last entry sets end to the full size, so begin becomes size + 1 and the loop stops.
    while (begin <= dirs.size()) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(begin, end - begin);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
        if (is_executable(candidate))
            return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

ProgramResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env) {
    ProgramResult result;
    int pipe_fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 on
    // stdout and stderr stay open there.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw Failure(errno_message("cannot run " + argv.at(0), errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = child_environment(extra_env);
    std::vector<char *> c_args = c_strings(args);
    std::vector<char *> c_env = c_strings(env);
    pid_t pid = 0;
    // The error number is the return value here, not errno.
    int error = ::posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
    // The parent's write end has to be closed before draining, or the read would not see end of
    // file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (error != 0) {
        ::close(pipe_fds[0]);
        result.output = errno_message("cannot run " + argv[0], error);
        return result;
    }
    result.output = drain(pipe_fds[0]);
    ::close(pipe_fds[0]);
    result.exit_code = wait_exit_code(pid);
    return result;
}

} // namespace jektcli
