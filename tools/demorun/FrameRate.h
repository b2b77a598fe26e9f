#pragma once
// demorun's --measure: the race view's frames per second over a stretch of
// the race, and the processor time a frame takes (every thread's).
#include <cstdint>

namespace demorun {

struct MeasureOptions {
    double measureFrom = 2;    // seconds of racing before the frame count starts
    double measureFor = 0;     // seconds of frames counted; 0: none
    bool quitAfterMeasure = false;
};

class FrameRate {
public:
    explicit FrameRate(const MeasureOptions& options) : options_(options) {}
    // After each pass of the loop; `ticked` when the pass ran a frame.
    void AfterPass(bool ticked);

private:
    const MeasureOptions options_;
    int64_t frames_ = -1;   // race frames counted; -1 before the count starts
    uint64_t start_ = 0;
    uint64_t cpuStart_ = 0;  // the process's processor time then, in microseconds
    bool measured_ = false;
};

}  // namespace demorun
