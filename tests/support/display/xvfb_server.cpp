/*
 * Decides whether display tests can run and gives them a server to run on. The environment's SetUp
 * records its outcome in one process-wide state, and xvfb_available turns that state into a yes or
 * a reason to skip. SetUp therefore has to run before the tests ask.
 */
#include "xvfb_server.h"

#include <cstdlib>

namespace displaytest {
namespace {

bool use_existing_display() {
    const char *flag = std::getenv("DASHVIEW_TEST_USE_DISPLAY");
    const char *display = std::getenv("DISPLAY");
    return flag && std::string(flag) == "1" && display && *display;
}

struct EnvironmentState {
    bool registered = false;
    bool up = false;
    std::string why;
};

EnvironmentState &environment_state() {
    static EnvironmentState state;
    return state;
}

const char *const kNotInstalled = "Xvfb is not installed (package xvfb); display tests skipped";

// Read when a server object is constructed, not when it starts, so the environment variables must
// be set by then.
xvfb::ServerOptions test_server_options() {
    xvfb::ServerOptions o;
    o.use_existing = use_existing_display();
    return o;
}

// Records why something failed and returns false, for early returns.
bool fail(std::string *why, const std::string &text) {
    if (why)
        *why = text;
    return false;
}

} // namespace

XvfbServer::XvfbServer() : xvfb::XvfbServer(test_server_options()) {}

void XvfbEnvironment::SetUp() {
    EnvironmentState &state = environment_state();
    // Set before anything can fail, so that xvfb_available reports the recorded reason instead of
    // looking for Xvfb itself.
    state.registered = true;
    if (!use_existing_display() && find_xvfb().empty()) {
        state.why = kNotInstalled;
        return;
    }
    std::string why;
    if (!server_.start(&why)) {
        state.why = "Xvfb did not start: " + why;
        FAIL() << state.why;
    }
    state.up = true;
}

void XvfbEnvironment::TearDown() {
    server_.stop();
    environment_state().up = false;
}

bool xvfb_available(std::string *why) {
    const EnvironmentState &state = environment_state();
    if (state.up)
        return true;
    if (state.registered)
        return fail(why, state.why);
    // No environment: the test brings its own server, if Xvfb is there.
    if (use_existing_display() || !find_xvfb().empty())
        return true;
    return fail(why, kNotInstalled);
}

} // namespace displaytest
