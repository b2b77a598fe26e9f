#pragma once
// The FFmpeg side of the layer: probing a file and decoding one of its
// streams. No FFmpeg type leaves MediaReader.cpp.
#include "dshow/Com.h"

#include <memory>
#include <string>
#include <vector>

namespace dshow {

enum class StreamKind { Video, Audio };

struct StreamInfo {
    int index = -1;
    StreamKind kind = StreamKind::Video;
    int width = 0;        // video, as the first decoded frame has it
    int height = 0;
    REFERENCE_TIME frameDuration = 0;
    int channels = 0;     // audio, as delivered: 1 or 2
    int sampleRate = 0;
};

struct FileInfo {
    std::vector<StreamInfo> streams;
    REFERENCE_TIME duration = 0;
};

// Opens the file, finds its streams and decodes the first frame of each video
// and sound stream; a stream that yields no frame is left out. Missing file:
// VFW_E_FILE_NOT_FOUND; not a media file: VFW_E_UNKNOWN_FILE_TYPE; nothing
// decodable: VFW_E_INVALID_FILE_FORMAT.
HRESULT ProbeMediaFile(const std::string& path, FileInfo* info);

// RGB layouts a video frame is converted to; rows are written from the
// destination pointer on with the given stride (negative for bottom-up).
enum class PixelLayout { Rgb32, Rgb565, Rgb555, Rgb24 };

// Decodes one stream of a file, frame after frame.
class MediaReader {
public:
    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    bool Open(const std::string& path, int streamIndex, int outputChannels);
    // The next decoded frame; false at the end of the stream or on a read error.
    bool Next();

    // Start time of the current frame from the start of the file, never negative.
    REFERENCE_TIME FrameTime() const;
    int FrameWidth() const;
    int FrameHeight() const;
    // Converts the current video frame; false when it cannot.
    bool ConvertVideo(PixelLayout layout, BYTE* firstRow, int stride);
    // Sample frames in the current sound frame, and their conversion to
    // interleaved signed 16-bit samples of the output channel count.
    int AudioFrames() const;
    void ConvertAudio(int16_t* out) const;

private:
    friend HRESULT ProbeMediaFile(const std::string& path, FileInfo* info);
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace dshow
