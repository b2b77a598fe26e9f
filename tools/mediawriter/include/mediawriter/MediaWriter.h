#pragma once
// Writes the videos and sounds the game plays, with FFmpeg's encoders: a video
// in the container its file extension names (".wmv" is ASF, encoded with
// wmv2 by default) and a 16-bit PCM WAV file. Tests make their fixtures with
// it and the demo data its videos.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace media {

struct Rgb {
    uint8_t r, g, b;
};

// Paints frame `frame` (counted from 0 over the whole video) into a top-down
// RGB24 picture of width x height pixels, `stride` bytes per row.
using FramePainter = std::function<void(int frame, uint8_t* rgb, int stride, int width, int height)>;

// A painter that fills each frame with one colour.
FramePainter SolidFrames(std::function<Rgb(int frame)> colourOf);

struct VideoSegment {
    int width;
    int height;
    int frames;
};

struct VideoSettings {
    std::string codec = "wmv2";  // an FFmpeg encoder name
    int framesPerSecond = 25;
    // One segment for a plain video. Segments of another size need a codec
    // whose frames carry their own size (mjpeg).
    std::vector<VideoSegment> segments;
    // Fixed quantiser, 1 to 31: lower keeps the frames closer to the painting.
    int quantiser = 2;
};

// False when the file cannot be written whole.
bool WriteVideo(const std::string& path, const VideoSettings& settings, const FramePainter& paint);

// Interleaved samples, channels x frames of them.
bool WriteWav(const std::string& path, int sampleRate, int channels, const std::vector<int16_t>& samples);

// A sine tone of the frequency and amplitude (0 to 32767), the same in each channel.
std::vector<int16_t> Tone(int sampleRate, int channels, double seconds, double frequency, int amplitude);

} // namespace media
