/*
 * Starts external programs without a shell and waits for them, and builds loop devices and bind
 * mounts on top by running losetup, mount and umount. When a command fails, the constructors leave
 * path_ empty; detach and the destructor take a non-empty path_ as the sign that there is
 * something to undo.
 */
#include "loop_device.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cardtest {

std::pair<int, std::string> run(const std::vector<std::string> &argv) {
    int out[2];
    if (pipe(out) != 0)
        return {-1, ""};
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return {-1, ""};
    }
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent has to give up its copy of the write end, or the read loop would never see end of
    // file.
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    // Reading to the end comes before waitpid: a child that filled the pipe would block and never
    // exit if the parent waited first.
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

LoopDevice::LoopDevice(const std::string &image, bool read_only) {
    std::vector<std::string> argv{"losetup", "-f", "--show"};
    if (read_only)
        argv.push_back("-r");
    argv.push_back(image);
    auto [status, out] = run(argv);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    if (status == 0 && out.rfind("/dev/", 0) == 0)
        path_ = out;
}

void LoopDevice::detach() {
    if (!path_.empty())
        run({"losetup", "-d", path_});
    path_.clear();
}

ReadOnlyBind::ReadOnlyBind(const std::string &folder, const std::string &mount_point) {
    mkdir(mount_point.c_str(), 0755);
    if (run({"mount", "--bind", folder, mount_point}).first != 0)
        return;
    path_ = mount_point;
    if (run({"mount", "-o", "remount,bind,ro", mount_point}).first != 0) {
        run({"umount", mount_point});
        path_.clear();
    }
}

ReadOnlyBind::~ReadOnlyBind() {
    if (!path_.empty()) {
        run({"umount", path_});
        rmdir(path_.c_str());
    }
}

} // namespace cardtest
