#pragma once
// The sequence video the game looks for at start-up: VIDEOS\sequence01.wmv,
// 2 s of 320 x 240 at 25 frames a second, wmv2 in ASF, painted in code: the
// three pods sweeping down the demo track's road.
#include <cstdint>
#include <string>
#include <vector>

#include "demodata/DataSet.h"

namespace demo {

constexpr const char* kSequenceVideoPath = "VIDEOS\\sequence01.wmv";
constexpr int kVideoWidth = 320, kVideoHeight = 240, kVideoFramesPerSecond = 25, kVideoFrames = 50;

// The video's bytes, encoded through a file in `scratchFolder`; empty on failure.
std::vector<uint8_t> SequenceVideo(const std::string& scratchFolder);

void AddVideo(DataSet& data, const std::string& scratchFolder);

}  // namespace demo
