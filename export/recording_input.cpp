/*
 * Opens a recording for FFmpeg through the caller's file operations and accepts it only if the MP4
 * demuxer can read its header.
 */
#include "recording_input.h"

#include "bridge_avio.h"

#include <cerrno>
#include <cstring>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
}

namespace dashview::evidence {

std::string OpenFinishedMp4(const FileOps &ops, const std::string &path, AVIOContext *&io, AVFormatContext *&format,
                            int &error) {
    error = 0;
    io = open_bridge_avio(path.c_str(), ops);
    if (!io) {
        error = errno;
        return "cannot open " + path + ": " + std::strerror(error);
    }
    format = avformat_alloc_context();
    if (!format)
        throw std::bad_alloc();
    format->pb = io;
    // Tells FFmpeg that the I/O context is the caller's, so closing the format leaves `io` open.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure FFmpeg frees the format context and sets `format` to null, while `io` still needs
    // closing; `error` stays 0.
    if (avformat_open_input(&format, nullptr, av_find_input_format("mp4"), nullptr) < 0)
        return path + " is not a finished MP4 recording (damaged or cut)";
    return {};
}

} // namespace dashview::evidence
