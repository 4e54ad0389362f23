/*
 * Paints the frames the kit's tests read, works out what should be read from them, and looks after
 * the files the tests write. painted_frame() and painted_info() describe the same frame when given
 * the same channel, index and rate. The scratch folder is removed when the test run ends.
 */
#include "test_frames.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <unistd.h>

#include "overlay.hpp"

namespace displaytest {
namespace {

class RemoveScratch : public ::testing::Environment {
public:
    void TearDown() override {
        // With an error code remove_all() does not throw on filesystem errors, so a failed cleanup
        // does not fail the tests.
        std::error_code ignored;
        std::filesystem::remove_all(scratch_dir(), ignored);
    }
};

// Registered during static initialisation, before the tests run; gtest takes ownership of the
// object.
[[maybe_unused]] ::testing::Environment *const kCleanup = ::testing::AddGlobalTestEnvironment(new RemoveScratch);

} // namespace

recgen::FramePtr painted_frame(int width, int height, int channel, int64_t index, AVRational fps) {
    recgen::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::runtime_error("cannot allocate a frame");
    recgen::paint_frame(frame.get(), channel, index, fps);
    return frame;
}

FrameInfo painted_info(int channel, int64_t index, AVRational fps) {
    FrameInfo info;
    info.channel = channel;
    info.frame = index;
    info.time_text = recgen::overlay_lines(channel, index, fps)[2].substr(2);
    // Rounds down to whole milliseconds: frame 4567 at 30000/1001 fps lies at 152385.57 ms and
    // gives 152385.
    info.time_ms = av_rescale_rnd(index, int64_t(fps.den) * 1000, fps.num, AV_ROUND_DOWN);
    return info;
}

std::filesystem::path scratch_dir() {
    // The process id keeps test programs running at the same time apart, and repeated calls in one
    // process return the same folder.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("display-testkit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::string keep_for_inspection(const RgbImage &img, const std::string &name) {
    // Outlives the scratch folder, so it is still there after the run.
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("display-testkit-" + name + ".png");
    std::string why;
    if (!save_png(img, path.string(), &why))
        return "(could not save the picture: " + why + ")";
    return "picture saved as " + path.string();
}

} // namespace displaytest
