#include "engine_settings.h"

namespace dashview {

bool EngineSettings::loop_again() {
    int n = loop_.load();
    for (;;) {
        if (n == 1)
            return false;
        if (n == 0)
            return true;
        // Several read threads may count down at once; each step must count.
        if (loop_.compare_exchange_weak(n, n - 1))
            return n - 1 != 0;
    }
}

} // namespace dashview
