// gtest main for tests that look at windows: one private X server for all.
#include <gtest/gtest.h>

#include "xvfb_server.h"

int main(int argc, char **argv) {
    displaytest::init_xlib_threads();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new displaytest::XvfbEnvironment);
    return RUN_ALL_TESTS();
}
