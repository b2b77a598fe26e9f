// Feeds arbitrary bytes to the media reader as a video file (VIDEOS\*.wmv):
// the probe that finds its streams, then the first frames of each stream
// decoded and converted as the video renderer and its sound track ask.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MediaReader.h"
#include "ScratchFile.h"

namespace {

constexpr int kFramesPerStream = 8;
// Frames larger than this are decoded but not converted: the conversion
// buffer is the test's own, not the reader's.
constexpr int kLargestConverted = 1024 * 1024;
constexpr size_t kCanaryBytes = 256;
constexpr BYTE kCanary = 0xCD;

}  // namespace

// A video's frames are sized by its header, not by its length: a few bytes
// may rightly describe the largest frame the reader takes (8192 x 8192), which
// the decoder allocates whole.
extern "C" size_t KvFuzzAllocationBound(size_t inputSize) { return (size_t{320} << 20) + 1032 * inputSize; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzzfile::ScratchFile file("media_fuzz.wmv");
    const std::string path = file.Hold(data, size);
    if (path.empty()) return 0;
    dshow::FileInfo info;
    if (dshow::ProbeMediaFile(path, &info) != S_OK) return 0;
    for (const dshow::StreamInfo& stream : info.streams) {
        dshow::MediaReader reader;
        if (!reader.Open(path, stream.index, stream.channels)) continue;
        for (int frame = 0; frame < kFramesPerStream && reader.Next(); ++frame) {
            if (stream.kind == dshow::StreamKind::Audio) {
                std::vector<int16_t> samples(size_t(reader.AudioFrames()) * size_t(stream.channels));
                reader.ConvertAudio(samples.data());
                continue;
            }
            const int width = reader.FrameWidth(), height = reader.FrameHeight();
            if (width <= 0 || height <= 0 || width * height > kLargestConverted) continue;
            // The picture, bottom-up as the renderer asks, and a canary after
            // it: the converters must write no byte beyond the picture.
            const size_t bytes = size_t(width) * size_t(height) * 4;
            std::vector<BYTE> pixels(bytes + kCanaryBytes, kCanary);
            reader.ConvertVideo(dshow::PixelLayout::Rgb32, pixels.data() + bytes - size_t(width) * 4, -width * 4);
            for (size_t i = bytes; i < pixels.size(); ++i)
                if (pixels[i] != kCanary) {
                    std::fprintf(stderr, "converting a %d x %d frame wrote past its picture\n", width, height);
                    __builtin_trap();
                }
        }
    }
    return 0;
}
