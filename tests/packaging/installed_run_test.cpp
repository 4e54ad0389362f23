// The installed programs, run as a user would with the build folder hidden
// from them (an empty tmpfs over it, in a mount namespace of their own): all
// they load must come from the install. Needs root for the namespace.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rgb_image.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBuild = DASHVIEW_BUILD_DIR;
const fs::path kPrefix = DASHVIEW_INSTALL_PREFIX;

// A program started with the build folder hidden; output goes to a file.
class HiddenRun {
public:
    HiddenRun(const std::vector<std::string>& argv, fs::path log) : log_(std::move(log)) {
        // Everything the child needs is made before fork: only system calls after it.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const std::string build = kBuild.string(), out = log_.string();
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
                _exit(125);
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", build.c_str(), "tmpfs", 0, "size=1m") != 0) {
                perror("hiding the build folder");
                _exit(125);
            }
            execv(args[0], args.data());
            perror(args[0]);
            _exit(126);
        }
    }
    ~HiddenRun() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    // The exit status, or -1 when it ended by a signal.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = status;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Running() {
        int status = 0;
        if (status_ || waitpid(pid_, &status, WNOHANG) == 0)
            return !status_;
        status_ = status;
        return false;
    }
    void Stop() {
        kill(pid_, SIGTERM);
        Wait();
    }
    std::string Output() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pipe)
        pclose(pipe);
    return out;
}

// Polls `done` until it holds or `limit` has passed (a generous bound for a
// loaded machine, never a measure of speed).
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

class InstalledRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "hiding the build folder needs root (a mount namespace); skipped";
        ASSERT_TRUE(fs::exists(kPrefix / "bin/dashview")) << "no install in " << kPrefix;
        work_ = fs::temp_directory_path() / ("dashview-installed-run-" + std::to_string(getpid()));
        fs::create_directories(work_);
        card_ = work_ / "card.img";
        // The card is sparse: a plain copy would write all its empty space.
        const std::string copy = "cp --sparse=always " + (kBuild / "demo/card.img").string() + " " + card_.string();
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!work_.empty())
            fs::remove_all(work_, ignored);
    }

    std::string Bin(const char* name) const { return (kPrefix / "bin" / name).string(); }

    fs::path work_, card_;
};

TEST_F(InstalledRun, JektListsTheDemoCardAsTheBuiltOneDoes) {
    HiddenRun run({Bin("jekt"), "ls", card_.string()}, work_ / "ls.txt");
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    const std::string built = Capture((kBuild / "tools/jekt/jekt").string() + " ls " + card_.string() + " 2>&1");
    EXPECT_NE(built.find("DRIVING"), std::string::npos) << built;
    EXPECT_EQ(run.Output(), built);
}

TEST_F(InstalledRun, RecgenMakesACardWithTheJektInstalledBesideIt) {
    const fs::path demo = work_ / "demo";
    unsetenv("DASHVIEW_JEKT");
    HiddenRun run({Bin("dashview-recgen"), "demo", demo.string()}, work_ / "recgen.txt");
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    const std::string listing = Capture(Bin("jekt") + " ls " + (demo / "card.img").string() + " DRIVING 2>&1");
    EXPECT_NE(listing.find("_C1.mp4"), std::string::npos) << listing;
}

// The main window: top-level, named Dashview, 1024 x 675.
Window FindMainWindow(Display* display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width == 1024 &&
            a.height == 675 && XFetchName(display, children[i], &name) && name)
            found = std::string(name) == "Dashview" ? children[i] : 0;
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

bool HoldsOpen(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (fs::read_symlink(fd.path(), ec) == file)
            return true;
    return false;
}

// Lines of text in the recordings list: bands of rows holding bright pixels.
int ListTextLines(Display* display, Window window, displaytest::RgbImage* shot) {
    const int x = 658, y = 401, w = 360, h = 171; // the list's place in the normal layout
    XImage* image = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    *shot = displaytest::RgbImage(w, h);
    int lines = 0;
    bool inLine = false;
    for (int row = 0; row < h; ++row) {
        bool bright = false;
        for (int col = 0; col < w; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            const displaytest::RgbPixel px{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            uint8_t* out = &shot->rgb[(size_t(row) * w + col) * 3];
            out[0] = px.r, out[1] = px.g, out[2] = px.b;
            bright = bright || displaytest::luma(px) > 160;
        }
        lines += bright && !inLine;
        inLine = bright;
    }
    XDestroyImage(image);
    return lines;
}

TEST_F(InstalledRun, DashviewListsTheDemoCard) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    HiddenRun run({Bin("dashview"), card_.string()}, work_ / "dashview.txt");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window window = 0;
    const bool shown = WaitFor(
        [&] { return !run.Running() || (window = FindMainWindow(display)) != 0; }, 180s);
    ASSERT_TRUE(shown && window) << "no main window; output:\n" << run.Output();
    EXPECT_TRUE(WaitFor([&] { return !run.Running() || HoldsOpen(run.pid(), card_); }, 120s) && run.Running())
        << "the card was not opened; output:\n" << run.Output();
    displaytest::RgbImage shot;
    const bool listed = WaitFor([&] { return !run.Running() || ListTextLines(display, window, &shot) >= 3; }, 120s);
    if (!listed || !run.Running()) {
        // Outlives the test's folder, to be looked at.
        const fs::path picture = fs::temp_directory_path() / "dashview-installed-list.png";
        displaytest::save_png(shot, picture.string());
        ADD_FAILURE() << "the list did not fill (its picture: " << picture << "); output:\n" << run.Output();
    }
    XCloseDisplay(display);
    run.Stop();
}

} // namespace
