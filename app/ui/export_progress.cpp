/*
 * Turns step reports into one fraction and a time left, giving each step an equal share. Update
 * must come before the values are read.
 */
#include "export_progress.h"

#include <algorithm>
#include <cmath>

namespace dashview {
namespace {

// Before this much is done, or this soon, the pace says little.
constexpr double kFirstGuessFraction = 0.03;
constexpr int64_t kFirstGuessMs = 500;

} // namespace

void ExportProgress::Update(const std::string &step, double done, int64_t nowMs) {
    if (step != step_) {
        step_ = step;
        // Starting from -1, the first step's name brings this to 0 finished steps.
        ++finished_;
    }
    done_ = std::clamp(done, 0.0, 1.0);
    nowMs_ = std::max(nowMs_, nowMs);
}

double ExportProgress::Fraction() const {
    if (finished_ < 0)
        return 0;
    // With 8 steps, 2 finished and the third half done: 2.5 / 8 = 0.3125.
    return std::clamp((finished_ + done_) / steps_, 0.0, 1.0);
}

int64_t ExportProgress::LeftMs() const {
    const double f = Fraction();
    const int64_t spent = nowMs_ - startMs_;
    if (f < kFirstGuessFraction || spent < kFirstGuessMs)
        return -1;
    // 10 s spent at 0.25 leave 30 s.
    return std::llround(double(spent) * (1 - f) / f);
}

std::string MinutesSeconds(int64_t ms) {
    // Rounds up, so 1 ms still shows "0:01".
    const int64_t s = (std::max<int64_t>(0, ms) + 999) / 1000;
    const std::string seconds = std::to_string(s % 60);
    return std::to_string(s / 60) + ":" + (seconds.size() < 2 ? "0" : "") + seconds;
}

} // namespace dashview
