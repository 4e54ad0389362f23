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
    HiddenRun(const std::vector<std::string> &argv, fs::path log) : log_(std::move(log)) {
        // Everything the child needs is made before fork: only system calls after it.
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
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

std::string Capture(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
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
bool WaitFor(const std::function<bool()> &done, std::chrono::seconds limit) {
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

    std::string Bin(const char *name) const { return (kPrefix / "bin" / name).string(); }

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
Window FindMainWindow(Display *display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        char *name = nullptr;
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

bool HoldsOpen(pid_t pid, const fs::path &file) {
    std::error_code ec;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (fs::read_symlink(fd.path(), ec) == file)
            return true;
    return false;
}

bool Maps(pid_t pid, const fs::path &library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() > library.string().size() && line.ends_with(" " + library.string()))
            return true;
    return false;
}

// The window's pixels inside `rect` (window coordinates).
displaytest::RgbImage Grab(Display *display, Window window, displaytest::PixelRect rect) {
    displaytest::RgbImage shot(rect.width, rect.height);
    XImage *image =
        window ? XGetImage(display, window, rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap) : nullptr;
    if (!image)
        return shot;
    for (int row = 0; row < rect.height; ++row)
        for (int col = 0; col < rect.width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            uint8_t *out = &shot.rgb[(size_t(row) * rect.width + col) * 3];
            out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
        }
    XDestroyImage(image);
    return shot;
}

// Lines of text: bands of rows holding bright pixels.
int TextLines(const displaytest::RgbImage &shot) {
    int lines = 0;
    bool inLine = false;
    for (int row = 0; row < shot.height; ++row) {
        bool bright = false;
        for (int col = 0; col < shot.width && !bright; ++col)
            bright = displaytest::luma(displaytest::pixel(shot, col, row)) > 160;
        lines += bright && !inLine;
        inLine = bright;
    }
    return lines;
}

int WhitePixels(const displaytest::RgbImage &shot) {
    int count = 0;
    for (int row = 0; row < shot.height; ++row)
        for (int col = 0; col < shot.width; ++col)
            count += displaytest::luma(displaytest::pixel(shot, col, row)) > 235;
    return count;
}

// Places in the normal layout of the main window.
constexpr displaytest::PixelRect kList{658, 401, 360, 171};
constexpr displaytest::PixelRect kMapCorner{657, 41, 60, 80}; // the map's zoom buttons

// Saves the picture of a failure (it outlives the test's folder); says where.
std::string KeepPicture(const displaytest::RgbImage &shot, const std::string &name) {
    const fs::path picture = fs::temp_directory_path() / ("dashview-installed-" + name + ".png");
    displaytest::save_png(shot, picture.string());
    return picture.string();
}

TEST_F(InstalledRun, DashviewListsTheDemoCardAndShowsTheMap) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    HiddenRun run({Bin("dashview"), card_.string()}, work_ / "dashview.txt");
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Windows come and go under our feet while Qt sets them up: a request on
    // one gone fails, and the next poll looks again.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Window window = 0;
    const bool shown = WaitFor([&] { return !run.Running() || (window = FindMainWindow(display)) != 0; }, 180s);
    ASSERT_TRUE(shown && window) << "no main window; output:\n" << run.Output();
    EXPECT_TRUE(WaitFor([&] { return !run.Running() || HoldsOpen(run.pid(), card_); }, 120s) && run.Running())
        << "the card was not opened; output:\n"
        << run.Output();
    displaytest::RgbImage shot;
    bool done = WaitFor(
        [&] { return !run.Running() || TextLines(shot = Grab(display, window = FindMainWindow(display), kList)) >= 3; },
        120s);
    ASSERT_TRUE(done && run.Running()) << "the list did not fill (picture: " << KeepPicture(shot, "list")
                                       << "); output:\n"
                                       << run.Output();

    // Playing the newest recording (selected, with GPS fixes) shows the map:
    // the web engine module and the page, both from the install.
    const std::string play = "xdotool mousemove --window " + std::to_string(window) + " 760 411 click --repeat 2 1";
    ASSERT_EQ(std::system(play.c_str()), 0) << play;
    const fs::path module = kPrefix / DASHVIEW_INSTALL_MODULEDIR / "libdashview_webhost.so";
    const auto unavailable = [&] { return run.Output().find("map view unavailable") != std::string::npos; };
    EXPECT_TRUE(WaitFor([&] { return !run.Running() || unavailable() || Maps(run.pid(), module); }, 120s) &&
                Maps(run.pid(), module))
        << module << " was not loaded; output:\n"
        << run.Output();
    done = WaitFor(
        [&] { return !run.Running() || WhitePixels(shot = Grab(display, FindMainWindow(display), kMapCorner)) > 300; },
        120s);
    EXPECT_TRUE(done && run.Running()) << "no map page (picture: " << KeepPicture(shot, "map") << "); output:\n"
                                       << run.Output();
    XCloseDisplay(display);
    run.Stop();
}

} // namespace
