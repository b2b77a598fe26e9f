/*
 * Paints a short clip of pods coming down a road, encodes it and puts the bytes into the data set.
 * AddVideo asks SequenceVideo for those bytes, and SequenceVideo hands PaintFrame to the media
 * writer as the callback that fills the pictures. The writer works on a file, so the clip passes
 * through the scratch folder, where it is read back and deleted.
 */
#include "demodata/Video.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "mediawriter/MediaWriter.h"

namespace demo {

namespace {

media::Rgb Rgb(RwRGBA c) { return {c.red, c.green, c.blue}; }

// Sky over grass, the road narrowing to the horizon, and the pods growing as
// they come down it one after the other.
void PaintFrame(int frame, uint8_t* rgb, int stride, int width, int height)
{
    const int horizon = height / 3;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb + size_t(y) * size_t(stride);
        // Depth runs from 0 at the horizon to almost 1 in the bottom row, so the half width grows
        // from 4% to about 49% of the picture.
        const float depth = y <= horizon ? 0 : float(y - horizon) / float(height - horizon);
        const float half = 0.04f * width + depth * 0.45f * width;
        for (int x = 0; x < width; ++x) {
            media::Rgb c = y < horizon ? Rgb(kSkyColour) : Rgb(kGrassColour);
            if (y >= horizon && std::abs(x - width / 2) < half) c = Rgb(kAsphaltColour);
            row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
        }
    }
    for (size_t p = 0; p < kPods.size(); ++p) {
        // Pod 0 runs from the start to two thirds of the clip, pod 1 from about 23% to 90%.
        const float t = float(frame) / kVideoFrames * 1.5f - float(p) * 0.35f;
        if (t <= 0 || t >= 1) continue;
        const int y = horizon + int(t * float(height - horizon)), size = 4 + int(t * height / 3);
        // Pod 0 drifts left, pod 1 stays in the middle and pod 2 drifts right.
        const int x = width / 2 + (int(p) - 1) * int(t * width / 4);
        const media::Rgb c = Rgb(kPods[p].colour);
        for (int dy = -size / 2; dy < size / 2; ++dy)
            for (int dx = -size; dx < size; ++dx) {
                const int px = x + dx, py = y + dy;
                // A near pod reaches past the bottom edge, so each pixel is checked before the
                // write.
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                uint8_t* out = rgb + size_t(py) * size_t(stride) + 3 * size_t(px);
                out[0] = c.r, out[1] = c.g, out[2] = c.b;
            }
    }
}

}  // namespace

std::vector<uint8_t> SequenceVideo(const std::string& scratchFolder)
{
    // An empty result means no folder or a failed encode.
    if (scratchFolder.empty()) return {};
    const std::string path = scratchFolder + "/sequence01.wmv";
    media::VideoSettings settings;
    settings.framesPerSecond = kVideoFramesPerSecond;
    settings.segments = {{kVideoWidth, kVideoHeight, kVideoFrames}};
    settings.quantiser = 4;
    if (!media::WriteVideo(path, settings, PaintFrame)) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

void AddVideo(DataSet& data, const std::string& scratchFolder)
{
    data.Add(kSequenceVideoPath, SequenceVideo(scratchFolder), Archive::Loose);
    // The logo videos (logo0, logoquro and the two cinematics) are left out:
    // the menus skip a logo video they cannot find.
}

}  // namespace demo
