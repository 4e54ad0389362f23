// Still images: the picture a channel shows, saved as a JPEG file.
#pragma once

#include <string>

struct AVCodecContext;
struct AVFrame;

namespace dashview {

// "<prefix>_C<channel + 1>.jpg"; empty when the name would not fit in 260
// bytes with its terminator.
std::string capture_file_name(const std::string &prefix, int channel);

// Encodes `frame` at the best JPEG quality and writes it to `file_name`,
// replacing it. Width, height, bit rate and time base come from `decoder`.
// 1 written, 0 not.
int save_jpeg(const AVCodecContext *decoder, const char *file_name, const AVFrame *frame);

} // namespace dashview
