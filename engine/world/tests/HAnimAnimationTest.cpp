// Keyframe schemes, scheme 1's keyframe functions against double-precision
// references, and the animation chunk with its files.
#include <cstdio>
#include <string>

#include "AnimFixture.h"

namespace {

using namespace at;

// Adds nothing to AnimEngine; the empty class only gives these tests a gtest suite name of their
// own.
class HAnimAnimation : public AnimEngine {};

// The order of the checks matters. The duplicate id and the bad sizes are tried while the registry
// still has room, because once it is full the refusal is E_RP_HANIM_TOOMANYSCHEMES whatever the
// id.
TEST_F(HAnimAnimation, TheSchemeRegistryHoldsSixteenDistinctSchemes)
{
    // Taken by value, so the changes to id below edit a local record and not the registered one
    // that Find points to.
    RpHAnimKeyFrameScheme scheme = *RpHAnimKeyFrameSchemeFind(rpHANIMSTDKEYFRAMETYPEID);
    EXPECT_EQ(scheme.keyFrameSize, (RwInt32)sizeof(RpHAnimQTKeyFrame));
    EXPECT_EQ(scheme.interpolateCB, RpHAnimQTKeyFrameInterpolate);
    EXPECT_FALSE(RpHAnimKeyFrameSchemeRegister(&scheme));
    RwError e = TakeError();
    EXPECT_EQ(e.pluginID, (RwUInt32)rwID_HANIMPLUGIN);
    EXPECT_EQ(e.errorCode, E_RP_HANIM_SCHEMEREGISTERED);
    // A keyframe must hold its link and time and keep the next one's link aligned.
    for (RwInt32 size : {8, 44}) {
        // With 8-byte pointers, a size of 8 leaves no room for the time after the link, and 44 is
        // no multiple of 8, so the second keyframe's link would be misaligned. Id 50 is unused,
        // which leaves the size as the one reason to refuse.
        RpHAnimKeyFrameScheme odd = scheme;
        odd.id = 50;
        odd.keyFrameSize = size;
        EXPECT_FALSE(RpHAnimKeyFrameSchemeRegister(&odd)) << size;
        EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    }
    // Scheme 1 is already registered, so ids 2 to 16 add fifteen more and fill the registry. The
    // records differ in id alone: sharing callbacks is no ground for refusal.
    for (RwInt32 id = 2; id <= rpHANIMMAXSCHEMES; ++id) {
        scheme.id = id;
        EXPECT_TRUE(RpHAnimKeyFrameSchemeRegister(&scheme)) << id;
    }
    scheme.id = 17;
    EXPECT_FALSE(RpHAnimKeyFrameSchemeRegister(&scheme));
    EXPECT_EQ(TakeError().errorCode, E_RP_HANIM_TOOMANYSCHEMES);
    scheme.id = 1; // room is looked at before the id
    EXPECT_FALSE(RpHAnimKeyFrameSchemeRegister(&scheme));
    EXPECT_EQ(TakeError().errorCode, E_RP_HANIM_TOOMANYSCHEMES);
    EXPECT_EQ(RpHAnimKeyFrameSchemeFind(16)->id, 16);

    EXPECT_EQ(RpHAnimKeyFrameSchemeFind(99), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RP_HANIM_SCHEMENOTREGISTERED);
    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(1, nullptr, nullptr, 0, 36);
    // Choosing a scheme looks it up by id and puts its callbacks into the hierarchy; an unknown id
    // fails, and the same hierarchy can still take scheme 1 afterwards.
    EXPECT_FALSE(RpHAnimHierarchyUseKeyFrameScheme(h, 99));
    EXPECT_TRUE(RpHAnimHierarchyUseKeyFrameScheme(h, 1));
    EXPECT_EQ(h->keyFrameToMatrixCB, RpHAnimQTKeyFrameToMatrix);
    EXPECT_EQ(h->composeCB, RpHAnimQTKeyFrameCompose);
    RpHAnimHierarchyDestroy(h);
    EXPECT_EQ(RpHAnimAnimationCreate(99, 4, 0, 1.0f), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RP_HANIM_SCHEMENOTREGISTERED);
}

// The link stays null because the functions tested with these keyframes are handed both keys
// directly and have no chain to follow.
RpHAnimQTKeyFrame QT(RwReal time, RtQuaternion q, RwVector3 t) { return RpHAnimQTKeyFrame{nullptr, time, q, t}; }

TEST_F(HAnimAnimation, SphericalWeightsFollowTheReferenceAtEveryAngle)
{
    // From just past the linear threshold to a right angle, at several
    // fractions: the single-precision arccosine and sines stay within a few
    // units of the last place.
    double worst = 0;
    for (int step = 0; step <= 200; ++step) {
        // Two quaternions lie half the rotation angle apart. 5.2 degrees makes 2.6, whose cosine
        // of about 0.99897 is just under the 0.999 given to Mix, so the spherical branch is taken
        // from the first step; 180 degrees makes the right angle.
        const double degrees = 5.2 + (180.0 - 5.2) * step / 200;
        // Keys at times 0 and 1 make the time passed to the interpolation equal to the fraction u.
        RpHAnimQTKeyFrame a = QT(0, Rotation({0, 0, 1}, 0), {}), b = QT(1, Rotation({0, 0, 1}, degrees), {});
        for (RwReal u : {0.1f, 0.37f, 0.5f, 0.92f}) {
            RpHAnimQTKeyFrame out{};
            RpHAnimQTKeyFrameInterpolate(&out, &a, &b, u);
            // Worked out after the call and from b as the call left it, since interpolation may
            // negate the later key's quaternion in place.
            const Pose want = Mix(a.q, a.t, b.q, b.t, u, 0.999);
            // Turning about z leaves x and y at zero, so z and w carry the whole result.
            worst = std::max({worst, std::fabs(out.q.z - want.q[2]), std::fabs(out.q.w - want.q[3])});
        }
    }
    EXPECT_LT(worst, 1e-6);
}

TEST_F(HAnimAnimation, InterpolationFollowsTheDoublePrecisionSlerp)
{
    const RwVector3 x{1, 0, 0}, y{0, 1, 0};
    // Each case uses keys at times 1 and 3. Turns of 10 and 12 degrees about one axis are 1 degree
    // apart as quaternions, cosine 0.99985, hence linear. Turns of 0 and 300 degrees have the
    // negative cosine of 150 degrees, so the path goes 60 degrees the other way and is at -30
    // halfway.
    const struct {
        const char *what;
        RtQuaternion a, b;
        RwReal at;
    } cases[] = {
        {"at the first key", Rotation(x, 10), Rotation(y, 80), 1.0f},
        {"at the second key", Rotation(x, 10), Rotation(y, 80), 3.0f},
        {"between, far apart", Rotation(x, 10), Rotation(y, 80), 1.7f},
        {"between, close (linear)", Rotation(x, 10), Rotation(x, 12), 2.2f},
        {"at the second key, close", Rotation(x, 10), Rotation(x, 12), 3.0f},
        {"identical rotations", Rotation(y, 40), Rotation(y, 40), 2.5f},
        {"nearly opposite", Rotation(x, 0), Rotation(x, 300), 2.0f},
    };
    for (const auto &c : cases) {
        RpHAnimQTKeyFrame a = QT(1.0f, c.a, {0, 1, 2}), b = QT(3.0f, c.b, {4, -1, 2}), out{};
        RpHAnimQTKeyFrameInterpolate(&out, &a, &b, c.at);
        EXPECT_EQ(out.time, c.at) << c.what;
        // The fraction is (time - 1) / 2, so 1.7 gives 0.35. The reference takes c.a and c.b
        // because b.q may have been negated by the call.
        ExpectPose(out.q, out.t, Mix(c.a, a.t, c.b, b.t, (c.at - 1.0) / 2.0, 0.999), 2e-6, c.what);
    }
    // The first key's rotation exactly at its time, the second's at its own.
    RpHAnimQTKeyFrame a = QT(1.0f, Rotation(x, 10), {0, 0, 0}), b = QT(3.0f, Rotation(y, 80), {1, 1, 1}), out{};
    RpHAnimQTKeyFrameInterpolate(&out, &a, &b, 1.0f);
    EXPECT_FLOAT_EQ(out.q.x, a.q.x);
    EXPECT_FLOAT_EQ(out.q.w, a.q.w);

    // Rotations on opposite sides: the later key's slot is turned over for good.
    RpHAnimQTKeyFrame p = QT(0, RtQuaternion{0, 0, 0, 1}, {}), n = QT(1, RtQuaternion{0, 0, 0.8660254f, -0.5f}, {});
    // The dot product is -0.5, so n changes from (z 0.866, w -0.5) to (z -0.866, w 0.5), the same
    // rotation with the other sign. The later key must therefore be writable, and a second pass
    // over this pair finds the signs already agreeing.
    RpHAnimQTKeyFrameInterpolate(&out, &p, &n, 0.5f);
    EXPECT_FLOAT_EQ(n.q.w, 0.5f);
    EXPECT_FLOAT_EQ(n.q.z, -0.8660254f);

    // Keys of one time give the later key, without dividing by zero.
    RpHAnimQTKeyFrame s = QT(2, Rotation(x, 10), {1, 2, 3}), t = QT(2, Rotation(x, 50), {4, 5, 6});
    RpHAnimQTKeyFrameInterpolate(&out, &s, &t, 2.0f);
    ExpectPose(out.q, out.t, Mix(t.q, t.t, t.q, t.t, 0, 0.999), 1e-6, "equal times");

    // Blending mixes by the factor and leaves the time alone.
    out.time = 77.0f;
    RpHAnimQTKeyFrameBlend(&out, &a, &b, 0.25f);
    // No key has the time 77, so a time written by the blend would show.
    EXPECT_EQ(out.time, 77.0f);
    ExpectPose(out.q, out.t, Mix(a.q, a.t, b.q, b.t, 0.25, 0.999), 2e-6, "blend");
}

TEST_F(HAnimAnimation, MatricesCompositionAndRelativeKeyFrames)
{
    const RpHAnimQTKeyFrame k = QT(0, Rotation(RwVector3{0.6f, 0, 0.8f}, 70), {1, -2, 3});
    RwMatrix m{};
    // A marker in the padding, to show that the conversion leaves that field as it was.
    m.pad1 = 0xABCD;
    RpHAnimQTKeyFrameToMatrix(&m, (void *)&k);
    EXPECT_EQ(m.flags, (RwUInt32)rwMATRIXTYPEORTHONORMAL);
    EXPECT_EQ(m.pad1, 0xABCDu);
    ExpectMatrix(m, FromKey(k.q, k.t), 1e-6);

    // Composing the relative keyframe behind its base gives the keyframe back.
    RpHAnimQTKeyFrame base = QT(0, Rotation(RwVector3{0, 1, 0}, 35), {5, 5, 5});
    RpHAnimQTKeyFrame rel = k, out{};
    rel.time = 4.0f;
    // Works in place: rel starts as a copy of k and becomes k seen from base. Its time, set to 4
    // beforehand, has to survive.
    RpHAnimQTKeyFrameMakeRelative(&rel, &base);
    EXPECT_EQ(rel.time, 4.0f);
    RpHAnimQTKeyFrameCompose(&out, &base, &rel);
    const Pose want{{k.q.x, k.q.y, k.q.z, k.q.w}, {k.t.x, k.t.y, k.t.z}};
    ExpectPose(out.q, out.t, want, 1e-6, "composed");

    RpHAnimQTKeyFrame none = QT(0, RtQuaternion{0, 0, 0, 0}, {});
    RpHAnimQTKeyFrame any = k;
    // A zero quaternion has no inverse, as its squared length would be the divisor. The rotation
    // must come out as zeros and not as infinities or NaNs.
    RpHAnimQTKeyFrameMakeRelative(&any, &none);
    EXPECT_EQ(any.q.x, 0.0f);
    EXPECT_EQ(any.q.y, 0.0f);
    EXPECT_EQ(any.q.z, 0.0f);
    EXPECT_EQ(any.q.w, 0.0f);
}

// Two nodes of five keys each at different times: 10 keyframes.
std::vector<AnimTrack> TenKeys()
{
    // Both tracks start at 0 and end at 2, the duration the tests give to AnimBuildHAnim.
    return {{Key(0, 0, {0, 0, 0}), Key(0.5f, 20, {1, 0, 0}), Key(1, 40, {2, 0, 0}), Key(1.5f, 60, {3, 0, 0}),
             Key(2, 80, {4, 0, 0})},
            {Key(0, 10, {0, 1, 0}), Key(0.25f, 5, {0, 2, 0}), Key(1.2f, -30, {0, 3, 0}), Key(1.9f, -20, {0, 4, 0}),
             Key(2, 0, {0, 5, 0})}};
}

// The result starts with the 12-byte chunk header, so offsets into the body need 12 added.
Bytes Chunk(RpHAnimAnimation *a)
{
    return Written([a](RwStream *s) { EXPECT_TRUE(RpHAnimAnimationWriteToStream(a, s)); });
}

TEST_F(HAnimAnimation, TheChunkReadsBackAndRewritesByteForByte)
{
    RpHAnimAnimation *a = AnimBuildHAnim(TenKeys(), 2.0f, 0x55);
    ASSERT_NE(a, nullptr);
    // 380 is 20 bytes of version, scheme, count, flags and duration plus 10 keyframes of 36 bytes.
    // The stored size is fixed at 36, whatever the size of a pointer in memory.
    EXPECT_EQ(RpHAnimAnimationStreamSize(a), 380);
    const Bytes bytes = Chunk(a);
    ASSERT_EQ(bytes.size(), 12u + 380);
    EXPECT_EQ(Get32(bytes, 0), (RwUInt32)rwID_HANIMANIMATION);
    EXPECT_EQ(Get32(bytes, 4), 380u);
    EXPECT_EQ(Get32(bytes, 8), (RwUInt32)rwLIBRARYVERSION);
    EXPECT_EQ(Get32(bytes, 12), 0x100u);
    EXPECT_EQ(Get32(bytes, 16), 1u);
    EXPECT_EQ(Get32(bytes, 20), 10u);
    EXPECT_EQ(Get32(bytes, 24), 0x55u);

    Reader r(bytes, rwID_HANIMANIMATION);
    RpHAnimAnimation *back = RpHAnimAnimationReadFromStream(*r);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->numFrames, 10);
    EXPECT_EQ(back->flags, 0x55u);
    EXPECT_EQ(back->duration, 2.0f);
    const auto *was = (RpHAnimQTKeyFrame *)a->keyFrames, *now = (RpHAnimQTKeyFrame *)back->keyFrames;
    // Keyframes 0 and 1 are the first keys of the two nodes and have no previous key, so there is
    // no link to compare.
    for (int i = 2; i < 10; ++i) {
        EXPECT_EQ(now[i].time, was[i].time) << i;
        // The two blocks lie at different addresses, so links are compared as indices from the
        // start of their own block.
        EXPECT_EQ(now[i].prevFrame - now, was[i].prevFrame - was) << i;
        EXPECT_EQ(now[i].t.x, was[i].t.x) << i;
        EXPECT_EQ(now[i].q.w, was[i].q.w) << i;
    }
    EXPECT_EQ(Chunk(back), bytes);
    RpHAnimAnimationDestroy(back);

    // A link of 40 bytes names keyframe 40 / 36 = 1.
    Bytes odd = bytes;
    // Skips the header, the 20 leading bytes and four keyframes to reach keyframe 4, whose link is
    // the last 4 of its 36 bytes. Links are stored as byte offsets, and the division drops the
    // remainder of 4.
    Set32(odd, 12 + 20 + 36 * 4 + 32, 40);
    Reader r2(odd, rwID_HANIMANIMATION);
    back = RpHAnimAnimationReadFromStream(*r2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(((RpHAnimQTKeyFrame *)back->keyFrames)[4].prevFrame, (RpHAnimQTKeyFrame *)back->keyFrames + 1);
    EXPECT_NE(RpHAnimAnimationDestroy(back), nullptr);
    EXPECT_EQ(RpHAnimAnimationDestroy(nullptr), nullptr);
    RpHAnimAnimationDestroy(a);
}

std::string TempPath(const char *name) { return std::string(::testing::TempDir()) + name; }

TEST_F(HAnimAnimation, FilesAreFoundByTheirFirstAnimationChunk)
{
    RpHAnimAnimation *a = AnimBuildHAnim(TenKeys(), 2.0f);
    const std::string path = TempPath("walk.anm");
    ASSERT_TRUE(RpHAnimAnimationSave(a, path.c_str()));
    RpHAnimAnimation *back = RpHAnimAnimationLoad(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Chunk(back), Chunk(a));
    RpHAnimAnimationDestroy(back);

    // Another chunk first is skipped; a file without the chunk gives nothing.
    Bytes other;
    // A complete chunk of 12 + 4 bytes, so the loader can step over it by its stated length.
    PutHeader(other, rwID_STRUCT, 4);
    Put32(other, 7);
    Bytes both = other;
    const Bytes chunk = Chunk(a);
    both.insert(both.end(), chunk.begin(), chunk.end());
    for (const auto &[bytes, found] : {std::pair{both, true}, std::pair{other, false}}) {
        // Mode "wb" empties the file, so nothing of the first pass's animation is left for the
        // second pass to find.
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        back = RpHAnimAnimationLoad(path.c_str());
        EXPECT_EQ(back != nullptr, found);
        // On the second pass back is null, which Destroy accepts.
        RpHAnimAnimationDestroy(back);
    }
    EXPECT_EQ(RpHAnimAnimationLoad(TempPath("missing/none.anm").c_str()), nullptr);
    // Here the file cannot be opened, as its directory does not exist. On Linux /dev/full does
    // open and fails when written, so the next check reaches a later stage of saving.
    EXPECT_FALSE(RpHAnimAnimationSave(a, TempPath("missing/none.anm").c_str()));
    // A write that fails (the device is full) is reported.
    EXPECT_FALSE(RpHAnimAnimationSave(a, "/dev/full"));
    std::remove(path.c_str());
    RpHAnimAnimationDestroy(a);
}

// A stream that takes `room` bytes and then refuses.
struct Tight {
    // Bytes still accepted. A write that does not fit is refused whole and leaves this unchanged,
    // so a smaller write after it could still succeed; the writer has to notice the first refusal
    // itself.
    RwUInt32 room;
    static RwBool Write(void *data, const void *, RwUInt32 length)
    {
        Tight &t = *(Tight *)data;
        if (length > t.room) return FALSE;
        t.room -= length;
        return TRUE;
    }
    static RwBool Close(void *) { return TRUE; }
};

TEST_F(HAnimAnimation, AFailedWriteAnywhereInTheChunkIsReported)
{
    RpHAnimAnimation *a = AnimBuildHAnim(TenKeys(), 2.0f);
    // The limits stop the write at the header, inside the 20 leading bytes, inside keyframe 3 and
    // 4 bytes before the end. The last one, 392, fits exactly and must succeed.
    for (RwUInt32 room : {0u, 12u + 8, 12u + 20 + 36 * 3 + 8, 12u + 380 - 4, 12u + 380}) {
        Tight tight{room};
        // The stream reaches tight through this pointer, so it is closed before tight leaves scope
        // at the end of the pass.
        RwStreamCustom custom{Tight::Close, nullptr, Tight::Write, nullptr, &tight};
        RwStream *s = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMWRITE, &custom);
        EXPECT_EQ(RpHAnimAnimationWriteToStream(a, s), room == 12u + 380) << room;
        RwStreamClose(s, nullptr);
    }
    RpHAnimAnimationDestroy(a);
}

TEST_F(HAnimAnimation, DamagedChunksAreRefused)
{
    RpHAnimAnimation *a = AnimBuildHAnim(TenKeys(), 2.0f);
    const Bytes good = Chunk(a);
    RpHAnimAnimationDestroy(a);
    const size_t body = 12;
    // Offsets count from the end of the chunk header. Eleven keyframes would need 20 + 396 bytes
    // of the 380 there, and 0x7FFFFFFF times 36 does not fit in 32 bits, so a wrapped product must
    // not pass the size check. Valid links end at 324, keyframe 9; 360 is the first offset past
    // the block.
    const struct {
        const char *what;
        size_t offset;
        RwUInt32 value;
        RwInt32 error;
    } cases[] = {
        {"version 0x101", 0, 0x101, E_RW_NOERROR},
        {"scheme 2", 4, 2, E_RP_HANIM_SCHEMENOTREGISTERED},
        {"more keyframes than the chunk holds", 8, 11, E_RW_READ},
        {"a negative keyframe count", 8, 0xFFFFFFFF, E_RW_READ},
        {"a huge keyframe count", 8, 0x7FFFFFFF, E_RW_READ},
        {"a link past the block", 20 + 36 * 6 + 32, 36 * 10, E_RW_READ},
    };
    for (const auto &c : cases) {
        Bytes bad = good;
        Set32(bad, body + c.offset, c.value);
        Reader r(bad, rwID_HANIMANIMATION);
        EXPECT_EQ(RpHAnimAnimationReadFromStream(*r), nullptr) << c.what;
        const RwError e = TakeError();
        // E_RW_NOERROR in the table means that no particular code is required; the null result is
        // still checked.
        if (c.error != E_RW_NOERROR) EXPECT_EQ(e.errorCode, c.error) << c.what;
        // Read from a file, the chunk's own length bounds the count.
        const std::string path = TempPath("bad.anm");
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bad.data(), 1, bad.size(), f);
        std::fclose(f);
        EXPECT_EQ(RpHAnimAnimationLoad(path.c_str()), nullptr) << c.what;
        TakeError();
        std::remove(path.c_str());
    }
    // The header still promises 380 bytes but 370 follow, so the data ends 26 bytes into the last
    // keyframe.
    Bytes cut(good.begin(), good.end() - 10);
    Reader r(cut, rwID_HANIMANIMATION);
    EXPECT_EQ(RpHAnimAnimationReadFromStream(*r), nullptr);
}

}  // namespace
