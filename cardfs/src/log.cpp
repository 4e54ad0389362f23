#include "log.h"

#include "jekt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace jekt {
namespace {

std::mutex g_sink_lock;
jekt_log_handler g_handler = nullptr;
void *g_context = nullptr;

bool stderr_enabled() {
    static const bool on = [] {
        const char *v = std::getenv("JEKT_LOG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

void emit(const char *fmt, va_list ap) {
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, ap);
    std::lock_guard<std::mutex> lock(g_sink_lock);
    if (g_handler)
        g_handler(line, g_context);
    else if (stderr_enabled())
        std::fputs(line, stderr);
}

} // namespace

void log_error(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    emit(fmt, ap);
    va_end(ap);
}

void log_info(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    emit(fmt, ap);
    va_end(ap);
}

} // namespace jekt

extern "C" JEKT_API void jekt_set_log_handler(jekt_log_handler handler, void *context) {
    std::lock_guard<std::mutex> lock(jekt::g_sink_lock);
    jekt::g_handler = handler;
    jekt::g_context = context;
}
