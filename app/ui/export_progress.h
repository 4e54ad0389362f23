// How far an export has come over all its steps, and the time it has left,
// from the package's step reports and a clock the caller reads.
#pragma once

#include <cstdint>
#include <string>

namespace dashview {

class ExportProgress {
public:
    // `steps`: how many differently named steps the export reports.
    ExportProgress(int steps, int64_t startMs) : steps_(steps < 1 ? 1 : steps), startMs_(startMs) {}

    // `done` is 0..1 of `step`; a new name means the one before is done.
    void Update(const std::string &step, double done, int64_t nowMs);
    double Fraction() const; // 0..1
    // Milliseconds left at the pace so far; -1 until enough is done to tell.
    int64_t LeftMs() const;

private:
    int steps_;
    int64_t startMs_;
    int64_t nowMs_ = 0;
    std::string step_;
    int finished_ = -1; // steps before the current one
    double done_ = 0;
};

// "1:05" for a time left.
std::string MinutesSeconds(int64_t ms);

} // namespace dashview
