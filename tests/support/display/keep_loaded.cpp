// Test programs never unload a shared library.
//
// SDL's renderer probe loads libGL, which loads Mesa's software driver
// (swrast_dri.so with libdrm, libelf, libsensors) and unloads it again when
// the probe's display closes. A block such a driver keeps is then reported
// at exit from "<unknown module>", so no suppression by library name can
// match it, and whether the driver keeps one depends on the machine's state
// (it showed on a brand-new machine only). Kept loaded, every such block
// names its library and the suppression lists apply.
//
// The test program defines dlclose itself, so its definition comes first in
// the lookup and every library's call lands here.
#include <dlfcn.h>

extern "C" int dlclose(void *) {
    return 0;
}
