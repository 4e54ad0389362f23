// The private X server: a second one comes up beside the shared one and goes
// away without a trace, and an Xvfb that cannot start is reported, not hung on.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h> // before Xlib, whose None and Bool macros break it

#include "test_frames.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <sys/wait.h>

namespace displaytest {
namespace {

std::string env_or_empty(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool display_opens(const std::string &name) {
    Display *d = XOpenDisplay(name.c_str());
    if (d)
        XCloseDisplay(d);
    return d != nullptr;
}

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name), had_(std::getenv(name) != nullptr) {
        old_ = env_or_empty(name);
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    std::string old_;
};

class XvfbServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DISPLAYTEST_REQUIRE_DISPLAY();
        if (env_or_empty("DASHVIEW_TEST_USE_DISPLAY") == "1")
            GTEST_SKIP() << "a borrowed display starts no server of its own";
    }
};

TEST_F(XvfbServerTest, SecondServerRunsBesideTheFirstAndLeavesNothingBehind) {
    const std::string shared = env_or_empty("DISPLAY");
    pid_t pid = -1;
    std::string name;
    {
        XvfbServer server;
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
        pid = server.pid();
        name = server.display_name();
        EXPECT_GT(pid, 0);
        EXPECT_NE(name, shared);
        EXPECT_EQ(env_or_empty("DISPLAY"), name);
        EXPECT_TRUE(display_opens(name));
        EXPECT_TRUE(display_opens(shared)) << "the shared server must keep running";
    }
    EXPECT_EQ(env_or_empty("DISPLAY"), shared) << "DISPLAY must point back at the shared server";
    EXPECT_FALSE(display_opens(name));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the server must have been reaped";
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(XvfbServerTest, XvfbThatExitsAtOnceIsReportedWithItsOutput) {
    std::filesystem::path bin = scratch_dir() / "broken-xvfb";
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin / "Xvfb");
        script << "#!/bin/sh\necho 'no screens found' >&2\nexit 1\n";
    }
    std::filesystem::permissions(bin / "Xvfb", std::filesystem::perms::owner_all);
    const std::string shared = env_or_empty("DISPLAY");
    ScopedEnv path("PATH", bin.string() + ":" + env_or_empty("PATH"));

    XvfbServer server;
    std::string why;
    EXPECT_FALSE(server.start(&why));
    EXPECT_FALSE(server.running());
    EXPECT_NE(why.find("no screens found"), std::string::npos) << why;
    EXPECT_EQ(env_or_empty("DISPLAY"), shared);
    // The shared server is a child too, but must be the only one, and running.
    EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0) << "an exited Xvfb was left unreaped";
}

// Xvfb writes its display number and the newline in separate writes; a
// launcher that stops reading after the first closes the pipe and the
// server dies of EPIPE. This stand-in relays the real server's number in
// two writes with a pause between, and takes the server down as Xvfb
// would if the second write fails.
TEST_F(XvfbServerTest, DisplayNumberWrittenInPiecesIsReadToTheNewline) {
    const std::string real = find_xvfb();
    std::filesystem::path bin = scratch_dir() / "split-xvfb";
    std::filesystem::create_directories(bin);
    const std::filesystem::path done = bin / "relayed";
    std::filesystem::remove(done);
    {
        std::ofstream script(bin / "Xvfb");
        script << "#!/bin/bash\n"
                  "fd=$2; shift 2\n"
                  "fifo=$(mktemp -u); mkfifo \"$fifo\"\n"
                  "'"
               << real
               << "' -displayfd 9 \"$@\" 9>\"$fifo\" &\n"
                  "real=$!\n"
                  "trap 'kill $real; wait $real; rm -f \"$fifo\"; exit 0' TERM\n"
                  "trap '' PIPE\n"
                  "read -r n < \"$fifo\"; rm -f \"$fifo\"\n"
                  "printf '%s' \"$n\" >&$fd; sleep 0.5\n"
                  "printf '\\n' >&$fd || { kill $real; wait $real; touch '"
               << done.string()
               << "'; exit 1; }\n"
                  "touch '"
               << done.string()
               << "'\n"
                  "exec {fd}>&-\n"
                  "wait $real\n";
    }
    std::filesystem::permissions(bin / "Xvfb", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", bin.string() + ":" + env_or_empty("PATH"));

    XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    const std::string name = server.display_name();
    // Once the stand-in has tried its last write, a server killed for a
    // closed pipe would be gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(done)) << "the stand-in never finished relaying";
    EXPECT_TRUE(display_opens(name)) << "the server must outlive its display-number pipe";
}

} // namespace
} // namespace displaytest
