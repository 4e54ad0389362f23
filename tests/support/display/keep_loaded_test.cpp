// A library a test program closes stays loaded, so the leak check at exit
// can still name the library of every block it reports.
#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

TEST(KeepLoaded, ALibraryClosedByTheProgramIsStillLoaded) {
    // SDL: installed for every test build, and not linked into this program.
    const char *name = "libSDL2-2.0.so.0";
    ASSERT_EQ(dlopen(name, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "already loaded";
    void *handle = dlopen(name, RTLD_LAZY);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(dlclose(handle), 0);
    EXPECT_NE(dlopen(name, RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

} // namespace
