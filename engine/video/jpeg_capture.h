// Still images: the picture a channel shows, saved as a JPEG file.
#pragma once

#include "jpeg_exif.h"

#include <string>

struct AVCodecContext;
struct AVFrame;

namespace dashview {

// "<prefix>_C<channel + 1>.jpg"; empty when the name would not fit in 260
// bytes with its terminator.
std::string capture_file_name(const std::string &prefix, int channel);

// Encodes `frame` at the best JPEG quality, with `tags` as EXIF, and writes
// it to `file_name`, replacing it. Width, height, bit rate and time base come
// from `decoder`. 1 written, 0 not; then `*write_error` (when given) is the
// errno of the failed write, or 0 when the picture could not be encoded.
int save_jpeg(const AVCodecContext *decoder, const char *file_name, const AVFrame *frame, const StillTags &tags = {},
              int *write_error = nullptr);

} // namespace dashview
