/*
 * Advances the scripted steps by one look per main-loop turn: a negative shown position means the
 * picture is still awaited, any other is printed and the next step asked for.
 */
#include "step_script.h"

#include <cffmpeg.h>

#include <stdexcept>
#include <string>

namespace dashview::play {
namespace {

// Only a broken engine takes this long for a picture.
constexpr auto kPictureWait = std::chrono::seconds(20);

} // namespace

bool StepScript::turn(CFFMpeg &engine, std::FILE *out) {
    const int64_t shown = engine.GetShownPosition();
    if (shown < 0) {
        if (Clock::now() - asked_ > kPictureWait)
            throw std::runtime_error(landed_ ? "a step's picture was never shown"
                                             : "the paused jump's picture was never shown");
        return true;
    }
    std::fprintf(out, "%s %lld\n", landed_ ? "step" : "landed", static_cast<long long>(shown));
    std::fflush(out);
    landed_ = true;
    // Starting from 2, the output is landed, step, step: the count reaches 0 when the last step is
    // accepted, but the run ends only once its picture shows.
    if (left_ == 0)
        return false;
    if (left_ > 0 ? engine.StepFrame() : engine.StepFrameBack()) {
        left_ += left_ > 0 ? -1 : 1;
        asked_ = Clock::now();
    }
    return true;
}

} // namespace dashview::play
