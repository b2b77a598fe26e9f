/*
 * Saves the back buffer as PNG files when their moments come, and can inspect the frames shown
 * while a race starts. AfterPass drives the single shot, its numbered series and the list of
 * further shots. For the inspection it also puts ShowRaster in the engine's function table, which
 * reaches the object through gFrameWatch and then hands on to the engine's own function. Both
 * paths read pixels through ReadBackBuffer, whose image the caller must destroy.
 */
#include "Shots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KeySteps.h"
#include "RaceFrames.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "game/main/GameTick.h"
#include "game/mode/TGameMode.h"
#include "game/track/TTrack.h"

namespace demorun {

namespace {

// The shots whose frames are checked, and the engine's own way to show one.
Shots* gFrameWatch = nullptr;
RwStandardFunc gShowRaster = nullptr;

// The back buffer as the last frame left it, or null.
RwImage* ReadBackBuffer()
{
    IDirect3DDevice8* device = RwD3D8GetCurrentD3DDevice();
    IDirect3DSurface8* back = nullptr;
    if (!device || device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return nullptr;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    RwImage* image = nullptr;
    if (back->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        image = RwImageCreate(int(desc.Width), int(desc.Height), 32);
        if (image && RwImageAllocatePixels(image)) {
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows are stepped by each side's own pitch, which may be wider than the pixels in
                // it.
                const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
                auto* out = reinterpret_cast<RwRGBA*>(image->cpPixels + size_t(y) * size_t(image->stride));
                for (UINT x = 0; x < desc.Width; ++x) {
                    uint32_t p;
                    std::memcpy(&p, row + size_t(x) * 4, 4);
                    // Pixels are taken as 32 bits with blue lowest: 0x00336699 becomes red 0x33,
                    // green 0x66, blue 0x99. Alpha is forced to 255 so that the PNG is opaque
                    // whatever the top byte holds.
                    out[x] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
                }
            }
        }
        back->UnlockRect();
    }
    back->Release();
    return image;
}

}  // namespace

bool ParseShot(const std::string& text, Shot* shot, std::string* error)
{
    // The first '=' splits the text, so a file name may hold further ones: "a=b=c.png" is page "a"
    // and file "b=c.png".
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        *error = "'" + text + "' is not PAGE=FILE or load+SECONDS=FILE";
        return false;
    }
    const std::string when = text.substr(0, equals);
    *shot = {};
    shot->file = text.substr(equals + 1);
    if (when.rfind("load+", 0) == 0) {
        char* end = nullptr;
        shot->loadSeconds = std::strtod(when.c_str() + 5, &end);
        // The number must fill the rest of the text, and the negated comparison turns away NaN as
        // well as negative times. On success `when` stays empty, which is how TakeShots knows a
        // timed shot.
        if (end == when.c_str() + 5 || *end != '\0' || !(shot->loadSeconds >= 0)) {
            *error = "bad seconds in '" + when + "'";
            return false;
        }
    } else {
        shot->when = when;
    }
    return true;
}

Shots::~Shots()
{
    // ShowRaster may still be in the engine's table after this; with no watcher it only passes the
    // call on.
    if (gFrameWatch == this) gFrameWatch = nullptr;
    for (RwImage* image : countdownFrames_)
        if (image) RwImageDestroy(image);
}

void Shots::AfterPass(const std::function<bool(const std::string&)>& showing)
{
    // The engine's way to show a frame is looked at again after each pass:
    // a change of screen mode starts the engine anew.
    if (options_.watchLoading && RwEngineInstanceCurrent) {
        RwStandardFunc& show = RwEngineInstanceCurrent->stdFunc.slot[rwSTANDARDRASTERSHOWRASTER];
        // The engine's function is saved only when the slot does not hold ours yet. Saving it on
        // every pass would make gShowRaster point to ShowRaster, which would then call itself
        // without end.
        if (show != ShowRaster) {
            gShowRaster = show;
            show = ShowRaster;
        }
        gFrameWatch = this;
    }
    const double racing = RacingSeconds();
    // Racing time reaches 0 when the countdown ends, so the counts are complete by then; they are
    // printed once.
    if (options_.watchLoading && racing >= 0 && !loadingReported_) {
        loadingReported_ = true;
        std::printf("demorun: the race's start showed %d frames, %d of one light colour\n", loadingFrames_,
                    lightFrames_);
    }
    const bool shotTime = options_.shotWhen.empty() ? racing >= options_.screenshotAt
                                                    : showing(options_.shotWhen) && ++shotSettle_ > kSettlePasses;
    if (!options_.screenshot.empty() && !shot_ && shotTime) {
        shot_ = true;
        Screenshot(options_.screenshot);
    }
    // With shotEvery at 5 the series falls due at 5, 10, 15 s and so on, at most one a pass, and
    // "run.png" gives "run-1.png", "run-2.png".
    if (!options_.screenshot.empty() && options_.shotEvery > 0 && racing >= options_.shotEvery * (series_ + 1)) {
        const std::string& path = options_.screenshot;
        const size_t dot = path.rfind('.');
        const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
        Screenshot(stem + "-" + std::to_string(++series_) + ".png");
    }
    TakeShots(showing);
}

RwBool Shots::ShowRaster(void* out, void* inOut, RwInt32 in)
{
    // Checked before the engine's function runs, while the back buffer still holds the frame about
    // to be shown.
    if (gFrameWatch) gFrameWatch->CheckLoadingFrame();
    return gShowRaster(out, inOut, in);
}

void Shots::CheckLoadingFrame()
{
    // From the race's start (the game state is the mode's) to the end of
    // its countdown.
    const bool starting = gGameState >= 2 && gGameState <= 127 && (!gTrack || !gTGameMode || gTGameMode->countdownActive);
    if (!starting) return;
    RwImage* image = ReadBackBuffer();
    if (!image) return;
    ++loadingFrames_;
    // Started at the opposite ends of the range, so that the first pixel sets both bounds of each
    // channel.
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const RwRGBA*>(image->cpPixels + size_t(y) * size_t(image->stride));
        for (int x = 0; x < image->width; ++x) {
            const int c[3] = {row[x].red, row[x].green, row[x].blue};
            for (int k = 0; k < 3; ++k) low[k] = c[k] < low[k] ? c[k] : low[k], high[k] = c[k] > high[k] ? c[k] : high[k];
        }
    }
    RwImageDestroy(image);
    // One colour means that no channel varies by more than 8 over the whole frame, and light means
    // that the channels' lowest values sum to over 384. A frame of (200, 198, 201) sums to 599 and
    // counts; one of (100, 100, 100) sums to 300 and does not.
    const bool plain = high[0] - low[0] <= 8 && high[1] - low[1] <= 8 && high[2] - low[2] <= 8;
    if (plain && low[0] + low[1] + low[2] > 3 * 128) {
        ++lightFrames_;
        std::fprintf(stderr, "demorun: frame %d of the race's start is all (%d, %d, %d)\n", loadingFrames_, low[0], low[1],
                     low[2]);
    }
}

void Shots::TakeShots(const std::function<bool(const std::string&)>& showing)
{
    // One counter a shot, kept between passes; -1 marks a shot that is done with.
    shotsSettle_.resize(options_.shots.size(), 0);
    for (size_t i = 0; i < options_.shots.size(); ++i) {
        const Shot& shot = options_.shots[i];
        int& settle = shotsSettle_[i];
        if (settle < 0) continue;
        bool now;
        if (shot.when.empty()) {
            // LoadSeconds is below 0 without a race, so even a shot at 0 s waits for one to be
            // loaded.
            now = LoadSeconds() >= shot.loadSeconds;
        } else if (shot.when.rfind("countdown", 0) == 0) {
            // The last frame of the countdown's step, its text the most faded
            // in: each frame of the step is kept until the next step shows.
            const int step = std::atoi(shot.when.c_str() + 9);
            // Without a loaded race the step reads as 0, which is never past the step asked for,
            // so nothing is written then.
            const int shown = LoadSeconds() >= 0 ? gTGameMode->countdownStep : 0;
            if (shown == step) {
                if (countdownFrames_.size() < options_.shots.size()) countdownFrames_.resize(options_.shots.size());
                // The frame kept before is freed first, so a shot holds one image at a time.
                if (countdownFrames_[i]) RwImageDestroy(countdownFrames_[i]);
                countdownFrames_[i] = ReadBackBuffer();
            }
            // For "countdown2" the frame is replaced on each pass while step 2 shows and written
            // once step 3 does. A step that was never caught has no frame and writes nothing.
            if (shown <= step || i >= countdownFrames_.size() || !countdownFrames_[i]) continue;
            // Set before writing, so a failed write is not tried again.
            settle = -1;
            if (RtPNGImageWrite(countdownFrames_[i], shot.file.c_str()))
                std::printf("demorun: screenshot: %s\n", shot.file.c_str());
            RwImageDestroy(countdownFrames_[i]);
            countdownFrames_[i] = nullptr;
            continue;
        } else {
            // The page must show for more than kSettlePasses passes in a row; a pass without it
            // starts the count again.
            now = showing(shot.when) ? ++settle > kSettlePasses : (settle = 0, false);
        }
        if (!now) continue;
        settle = -1;
        Screenshot(shot.file);
    }
}

// The back buffer as the last frame left it, written through the engine's
// PNG writer.
void Shots::Screenshot(const std::string& path)
{
    RwImage* image = ReadBackBuffer();
    if (image && RtPNGImageWrite(image, path.c_str()))
        std::printf("demorun: screenshot: %s\n", path.c_str());
    else
        std::fprintf(stderr, "demorun: could not write the screenshot %s\n", path.c_str());
    // Flushed at once, so that the line does not wait in the buffer when the output goes to a file
    // or pipe.
    std::fflush(stdout);
    if (image) RwImageDestroy(image);
}

}  // namespace demorun
