/*
 * Opens a recording through the given file operations and lets FFmpeg probe it, turning the first
 * failure into a one-line reason; an empty string means it can be played. ChannelProblem owns the
 * I/O context and closes it once problem_of_input has disposed of the format context built on top
 * of it. FFmpeg's log is silent meanwhile.
 */
#include "channel_check.h"

#include <bridge_avio.h>
#include <unfinished_mp4.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstring>

namespace dashview::play {
namespace {

std::string ffmpeg_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own complaints would say the same again, less plainly.
class QuietFfmpeg {
public:
    // The log level is global to the process, so the old one is kept here and put back when
    // ChannelProblem returns.
    QuietFfmpeg() : level_(av_log_get_level()) { av_log_set_level(AV_LOG_QUIET); }
    ~QuietFfmpeg() { av_log_set_level(level_); }
    QuietFfmpeg(const QuietFfmpeg &) = delete;
    QuietFfmpeg &operator=(const QuietFfmpeg &) = delete;

private:
    int level_;
};

std::string problem_of_input(AVFormatContext *ic, const std::string &path, const FileOps &ops) {
    int err = avformat_open_input(&ic, path.c_str(), nullptr, nullptr);
    if (err < 0) {
        // avformat_open_input has already freed the context it failed to open, so this path must
        // not close it again.
        if (IsUnfinishedMp4(path.c_str(), ops))
            return "cut by a power loss: the recording has no index and cannot be played as it is";
        return "not a recording that can be read (" + ffmpeg_error(err) + ")";
    }
    std::string why;
    if ((err = avformat_find_stream_info(ic, nullptr)) < 0)
        why = "its streams cannot be read (" + ffmpeg_error(err) + ")";
    else if (av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) < 0)
        why = "holds no video";
    // Leaves the I/O context open, since it was supplied through pb; ChannelProblem closes it.
    avformat_close_input(&ic);
    return why;
}

} // namespace

std::string ChannelProblem(const std::string &path, const FileOps &ops) {
    QuietFfmpeg quiet;
    // Cleared so that an older error is not reported as this one; if the open fails without
    // setting errno, ENOENT stands in.
    errno = 0;
    AVIOContext *io = open_bridge_avio(path.c_str(), ops);
    if (!io)
        return std::string("cannot be opened (") + std::strerror(errno ? errno : ENOENT) + ")";
    std::string why;
    AVFormatContext *ic = avformat_alloc_context();
    if (!ic) {
        why = "out of memory";
    } else {
        ic->pb = io;
        why = problem_of_input(ic, path, ops); // frees ic
    }
    close_bridge_avio(&io);
    return why;
}

} // namespace dashview::play
