// Writes the seed corpus of the media-file fuzz target with the media writer:
// small videos as the game's are made (wmv2 in ASF), one with frames of
// changing size (mjpeg), and a sound file: dshow_media_fuzz_seeds <corpus dir>.
#include <string>

#include "SeedFiles.h"
#include "mediawriter/MediaWriter.h"

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    const media::FramePainter paint = media::SolidFrames([](int frame) {
        return media::Rgb{uint8_t(40 * frame), 120, uint8_t(255 - 40 * frame)};
    });
    bool ok = true;
    media::VideoSettings wmv;
    wmv.segments = {{32, 24, 4}};
    ok &= media::WriteVideo(dir + "/small.wmv", wmv, paint);
    media::VideoSettings resized;
    resized.codec = "mjpeg";
    resized.segments = {{16, 16, 2}, {24, 8, 2}};
    ok &= media::WriteVideo(dir + "/resized.avi", resized, paint);
    ok &= media::WriteWav(dir + "/tone.wav", 11025, 1, media::Tone(11025, 1, 0.05, 440, 8000));
    return seeds::Finish(ok, dir);
}
