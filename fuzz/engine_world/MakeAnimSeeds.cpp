// Writes the seed corpora of the animation fuzz targets with the engine's own
// writers: engine_world_anim_seeds <clump dir> <animation chunk dir> <skin animation dir>.
#include <cstdio>
#include <string>
#include <vector>

#include "AnimBuild.h"
#include "AnimFuzz.h"
#include "SkinnedBar.h"
#include "WrittenBytes.h"

namespace {

// Writes the head directly before the body with no length or separator between them, so a reader
// must know the head's size. The clump seeds pass an empty head; the animation seeds pass a
// control block.
bool Save(const std::string &path, const std::vector<uint8_t> &head, const std::vector<uint8_t> &body)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(head.data(), 1, head.size(), f);
    std::fwrite(body.data(), 1, body.size(), f);
    return std::fclose(f) == 0;
}

std::vector<uint8_t> Controls(RwInt32 nodes, std::initializer_list<std::pair<animfuzz::StepKind, RwUInt8>> steps)
{
    // The block has kControlBytes zeroed bytes whatever the number of steps, so the chunk that
    // follows starts at a fixed offset.
    std::vector<uint8_t> c(animfuzz::kControlBytes);
    animfuzz::EncodeControls(c.data(), nodes, steps);
    return c;
}

// The rotation is a quaternion about the x axis. The caller passes both x and w and must keep x*x
// + w*w at 1: 0.6 and 0.8 give 0.36 + 0.64, and 0.5 with 0.8660254 is a turn of 60 degrees.
AnimKey Key(RwReal time, RwReal x, RwReal w, RwVector3 t) { return AnimKey{time, {x, 0, 0, w}, t}; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <clump dir> <animation chunk dir> <skin animation dir>\n", argv[0]);
        return 2;
    }
    if (!animfuzz::Start()) return 1;
    using animfuzz::kAdvance, animfuzz::kRewind, animfuzz::kSetTime, animfuzz::kMakeRelative;
    // Each save is guarded by this flag, so after a failure no further seed is written and the
    // exit code is 1.
    bool ok = true;

    SkinnedBar bar = AnimBuildSkinnedBar(4, 0.5f, nullptr);
    // The bar is captured by reference, so each call writes the clump as it stands at that moment.
    // The second call picks up the hierarchy flags changed below.
    const auto clump = [&bar] { return Written([&bar](RwStream *s) { RpClumpStreamWrite(bar.clump, s); }); };
    ok = ok && Save(std::string(argv[1]) + "/bar.bin", {}, clump());
    bar.hierarchy->flags = rpHANIMHIERARCHYUPDATELTMS | rpHANIMHIERARCHYNOMATRICES;
    ok = ok && Save(std::string(argv[1]) + "/bar_world_matrices.bin", {}, clump());
    RpClumpDestroy(bar.clump);

    // Three nodes: two keys for one, three for another, four for the last.
    const std::vector<AnimTrack> tracks = {
        {Key(0, 0, 1, {0, 0, 0}), Key(1, 0.5f, 0.8660254f, {1, 0, 0})},
        {Key(0, 0, 1, {0, 1, 0}), Key(0.4f, 0.7071068f, 0.7071068f, {0, 2, 0}), Key(1, 0, 1, {0, 1, 0})},
        {Key(0, 0.2f, 0.9797959f, {1, 1, 1}), Key(0.3f, -0.6f, 0.8f, {2, 1, 1}), Key(0.6f, 0.6f, 0.8f, {3, 1, 1}),
         Key(1, 0.2f, 0.9797959f, {1, 1, 1})}};
    // Each track starts at time 0 and ends at time 1, which matches the duration passed here.
    RpHAnimAnimation *a = AnimBuildHAnim(tracks, 1.0f);
    const std::vector<uint8_t> chunk = Written([a](RwStream *s) { RpHAnimAnimationWriteToStream(a, s); });
    // The 3 is the number of tracks above and must follow it if a track is added or removed.
    ok = ok && Save(std::string(argv[2]) + "/walk.bin",
                    Controls(3, {{kAdvance, 5}, {kAdvance, 9}, {kRewind, 4}, {kSetTime, 12}, {kAdvance, 61},
                                 {kSetTime, 2}, {kMakeRelative, 3}, {kAdvance, 60}, {kRewind, 30}}),
                    chunk);
    RpHAnimAnimationDestroy(a);

    // The same tracks feed the second format, so both walk seeds hold the same motion.
    RpSkinAnim *skin = AnimBuildSkinAnim(tracks, 1.0f);
    const std::vector<uint8_t> file = Written([skin](RwStream *s) { RpSkinAnimWriteToStream(skin, s); });
    ok = ok && Save(std::string(argv[3]) + "/walk.bin",
                    Controls(3, {{kAdvance, 6}, {kRewind, 20}, {kAdvance, 60}, {kSetTime, 10}, {kMakeRelative, 4},
                                 {kAdvance, 62}, {kRewind, 63}, {kAdvance, 33}}),
                    file);
    RpSkinAnimDestroy(skin);
    return ok ? 0 : 1;
}
