// gtest main for tests of Qt widgets: one private X server and one
// QApplication on it for the whole test program. Without Xvfb the widgets
// still run on Qt's offscreen platform, and tests that need real X windows
// skip (DISPLAYTEST_REQUIRE_DISPLAY).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "qt_test_env.h"
#include "xvfb_server.h"

namespace {

int g_argc = 1;
char g_arg0[] = "dashview-qt-tests";
char *g_argv[] = {g_arg0, nullptr};

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string why;
        const bool x_up = displaytest::xvfb_available(&why);
        // A desktop's Wayland or theme settings must not leak into the tests.
        setenv("QT_QPA_PLATFORM", x_up ? "xcb" : "offscreen", 1);
        unsetenv("QT_SCALE_FACTOR");
        unsetenv("QT_SCREEN_SCALE_FACTORS");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0); // no sound card on test machines
        // As the program does: native video panes make no native siblings.
        QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        app_ = std::make_unique<QApplication>(g_argc, g_argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

} // namespace

namespace qttest {

bool on_real_display() {
    return qgetenv("QT_QPA_PLATFORM") == "xcb";
}

} // namespace qttest

int main(int argc, char **argv) {
    displaytest::init_xlib_threads();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new displaytest::XvfbEnvironment);
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
    return RUN_ALL_TESTS();
}
