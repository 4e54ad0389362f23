// Diagnostic lines of the library: "[ERROR]...", "[INFO]..." and "[JEKT]...".
#pragma once

namespace jekt {

// Failures. One formatted line (at most 511 characters) to the log sink.
void log_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Notable events and the file-system trace ("[INFO]" and "[JEKT]" lines).
void log_info(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace jekt
