#pragma once
// The call-backs through which the video library hands its client the video's
// format, its frames and the end of playback. The user value is the player
// that opened the video.
#include <cstdint>

// Bits per pixel of the frames, and the video's size; on the thread that opened the video.
using VideoFormatCallback = void (*)(int32_t bitsPerPixel, int32_t width, int32_t height, void* user);
// The graph was torn down; on the thread that closed it.
using VideoClosedCallback = void (*)(void* user);
// The first frame, shown while paused: bottom-up rows, bytes per row. On the
// streaming thread; the buffer is valid only during the call.
using VideoFirstFrameCallback = void (*)(uint8_t* frame, int32_t bytesPerRow, void* user);
// A frame falling due while playing, with the stream position in seconds.
// On the streaming thread; answers 1 when the frame was used.
using VideoFrameCallback = int32_t (*)(double position, uint8_t* frame, void* user);
