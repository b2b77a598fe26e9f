// Skin animations: the file form, state playback against the poses worked
// out from the keys, the palette a state makes, and what skins refuse.
#include <cstdio>
#include <string>

#include "SkinFixture.h"

namespace {

using namespace at;

// The dot product of two key rotations from which the expected skin poses are mixed linearly and
// not spherically. It goes to Mix and PoseAt and has to agree with the engine's own limit.
constexpr double kLinearFrom = 0.984375;
constexpr RwReal kDuration = 2.0f;

// Three bones with 5, 4 and 2 keys, 11 keyframes in all. Every track has a key at 0 and one at
// kDuration, so each bone has a pose at any time between. Bone 0 goes from 50 to 260 degrees in
// one step, 210 degrees, so the shorter way there is backwards.
std::vector<AnimTrack> Tracks()
{
    return {{Key(0, 0, {0, 0, 0}), Key(0.4f, 30, {1, 0, 0}), Key(1.0f, 50, {1, 1, 0}), Key(1.6f, 260, {0, 2, 1}),
             Key(kDuration, 300, {0, 0, 2})},
            {Key(0, 10, {0, 1, 0}, {1, 0, 0}), Key(0.4f, 70, {0, 2, 0}, {1, 0, 0}), Key(1.3f, 90, {3, 2, 0}, {1, 0, 0}),
             Key(kDuration, 10, {0, 1, 0}, {1, 0, 0})},
            {Key(0, -20, {5, 5, 5}, {0, 1, 0}), Key(kDuration, 40, {-5, 5, 0}, {0, 1, 0})}};
}

std::string TempPath(const char *name) { return std::string(::testing::TempDir()) + name; }

Bytes AnimBytes(RpSkinAnim *a)
{
    return Written([a](RwStream *s) { EXPECT_TRUE(RpSkinAnimWriteToStream(a, s)); });
}

class SkinAnim : public AnimEngine {};

TEST_F(SkinAnim, TheFileFormReadsBackAndRewritesByteForByte)
{
    // Two bones of two keys: 4 keyframes, 156 bytes; bone 1's first key
    // turned by a rotation twice as long as a unit one.
    std::vector<AnimTrack> tracks = {{Key(0, 0, {1, 2, 3}), Key(1, 90, {3, 2, 1})},
                                     {Key(0, 60, {0, 0, 0}), Key(1, 0, {0, 0, 1})}};
    // A reference into the track, so the doubled rotation goes into the animation built below and
    // q.w later serves as the expected value.
    RtQuaternion &q = tracks[1][0].rotation;
    q = RtQuaternion{2 * q.x, 2 * q.y, 2 * q.z, 2 * q.w};
    RpSkinAnim *a = AnimBuildSkinAnim(tracks, 1.0f, 9);
    ASSERT_NE(a, nullptr);
    const Bytes bytes = AnimBytes(a);
    // A 12-byte header and 4 keyframes of 36 bytes: 12 + 144 = 156.
    EXPECT_EQ(bytes.size(), 156u);
    EXPECT_EQ(Get32(bytes, 0), 4u);
    EXPECT_EQ(Get32(bytes, 4), 9u);

    Reader r(bytes);
    RpSkinAnim *raw = RpSkinAnimReadFromStream(*r);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->duration, 1.0f);
    // The first keys of both bones come first, so keyframe 3 is bone 1's second key and links back
    // to keyframe 1.
    EXPECT_EQ(raw->keyFrames[3].prevFrame, &raw->keyFrames[1]);
    EXPECT_FLOAT_EQ(raw->keyFrames[1].q.w, q.w); // read as stored
    EXPECT_EQ(AnimBytes(raw), bytes);

    const std::string path = TempPath("bend.ska");
    ASSERT_TRUE(RpSkinAnimSave(a, path.c_str()));
    RpSkinAnim *loaded = RpSkinAnimLoad(path.c_str());
    ASSERT_NE(loaded, nullptr);
    const RtQuaternion &u = loaded->keyFrames[1].q;
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z + u.w * u.w, 1.0, 1e-6); // loading makes rotations unit
    EXPECT_NEAR(u.w, q.w / 2, 1e-6);
    EXPECT_EQ(loaded->keyFrames[2].t.z, 1.0f);
    EXPECT_FALSE(RpSkinAnimSave(a, TempPath("missing/none.ska").c_str()));
    // On Linux this device opens but refuses the data. With buffered output the error may show
    // only at the flush or close, and the save must still report it.
    EXPECT_FALSE(RpSkinAnimSave(a, "/dev/full"));
    EXPECT_EQ(RpSkinAnimLoad(TempPath("missing/none.ska").c_str()), nullptr);
    std::remove(path.c_str());
    for (RpSkinAnim *x : {a, raw, loaded}) EXPECT_EQ(RpSkinAnimDestroy(x), nullptr);
}

TEST_F(SkinAnim, DamagedFilesAreRefused)
{
    RpSkinAnim *a = AnimBuildSkinAnim(Tracks(), kDuration);
    const Bytes good = AnimBytes(a);
    RpSkinAnimDestroy(a);
    // Each case overwrites one 32-bit word of a good file that holds 11 keyframes. The last aims
    // at keyframe 7: 12 bytes of header, 36 per keyframe, and the link at byte 32. Its value, 36 *
    // 11, is the offset just past the last keyframe. The huge count times 36 does not fit in 32
    // bits.
    const struct {
        const char *what;
        size_t offset;
        RwUInt32 value;
    } cases[] = {
        {"a negative count", 0, 0xFFFFFFFF},
        {"more keyframes than the file holds", 0, 12},
        {"a huge count", 0, 0x7FFFFFFF},
        {"a link past the block", 12 + 36 * 7 + 32, 36 * 11},
    };
    for (const auto &c : cases) {
        Bytes bad = good;
        Set32(bad, c.offset, c.value);
        Reader r(bad);
        EXPECT_EQ(RpSkinAnimReadFromStream(*r), nullptr) << c.what;
        // Besides the null result, each refusal must leave an error behind.
        EXPECT_NE(TakeError().errorCode, E_RW_NOERROR) << c.what;
    }
    // One byte short, so the last keyframe is incomplete.
    Bytes cut(good.begin(), good.end() - 1);
    Reader r(cut);
    EXPECT_EQ(RpSkinAnimReadFromStream(*r), nullptr);
}

TEST_F(SkinAnim, SkinKeyFramesGoLinearSoonerThanHierarchyOnes)
{
    // Rotations whose dot product is 0.99.
    const double degrees = 2 * std::acos(0.99) * 180 / M_PI;
    // The dot product of two rotations is the cosine of half the angle between them, hence the
    // doubled acos, about 16.2 degrees. 0.99 lies between the two limits, so the skin keys mix
    // linearly and the hierarchy keys spherically.
    RpSkinKeyFrame a{Rotation({0, 0, 1}, 0), {0, 0, 0}, 1, nullptr}, b{Rotation({0, 0, 1}, degrees), {2, 0, 0}, 3, nullptr};
    RpSkinKeyFrame out{};
    RpSkinKeyFrameInterpolate(&out, &a, &b, 1.5f);
    EXPECT_EQ(out.time, 1.5f);
    // Time 1.5 between keys at 1 and 3 is the fraction 0.25.
    ExpectPose(out.q, out.t, Mix(a.q, a.t, b.q, b.t, 0.25, kLinearFrom), 1e-6, "skin");
    RpHAnimQTKeyFrame qa{nullptr, 1, a.q, a.t}, qb{nullptr, 3, b.q, b.t}, qo{};
    RpHAnimQTKeyFrameInterpolate(&qo, &qa, &qb, 1.5f);
    ExpectPose(qo.q, qo.t, Mix(a.q, a.t, b.q, b.t, 0.25, 0.999), 1e-6, "hierarchy");
    EXPECT_GT(std::fabs(qo.q.w - out.q.w), 1e-6); // the linear mix is shorter
    // Blending leaves the time; keys of one time give the later key.
    out.time = 8;
    RpSkinKeyFrameBlend(&out, &a, &b, 0.5f);
    EXPECT_EQ(out.time, 8.0f);
    // Both keys now have time 1, so there is no interval to divide by.
    b.time = 1;
    RpSkinKeyFrameInterpolate(&out, &a, &b, 1.0f);
    EXPECT_EQ(out.t.x, 2.0f);
}

// Plays the animation built from Tracks on a state for three bones and keeps the tracks as the
// reference for expected poses. The base class is set up first and taken down last, because the
// state and the animation need the running engine. The state is destroyed before the animation, as
// it points into its keyframes.
class SkinState : public AnimEngine {
protected:
    void SetUp() override
    {
        AnimEngine::SetUp();
        tracks = Tracks();
        animation = AnimBuildSkinAnim(tracks, kDuration);
        state = RpSkinAnimStateCreate(3);
        ASSERT_TRUE(animation && state);
        ASSERT_TRUE(RpSkinAnimStateSetAnimation(state, animation));
    }
    void TearDown() override
    {
        RpSkinAnimStateDestroy(state);
        RpSkinAnimDestroy(animation);
        AnimEngine::TearDown();
    }
    // Compares the clock and all three bones with PoseAt, which works from the tracks and not from
    // the engine's keyframes. Passing state->time itself leaves only the poses to be tested.
    void ExpectPoseAt(double t, const char *what)
    {
        SCOPED_TRACE(::testing::Message() << what << " at " << t);
        EXPECT_NEAR(state->time, t, 1e-5);
        const RpSkinKeyFrame *k = RpSkinAnimStateGetKeyFrames(state, 0);
        for (int i = 0; i < 3; ++i) ExpectPose(k[i].q, k[i].t, PoseAt(tracks[(size_t)i], t, kLinearFrom), 2e-5);
    }
    std::vector<AnimTrack> tracks;
    RpSkinAnim *animation = nullptr;
    RpSkinAnimState *state = nullptr;
};

// The callbacks count in globals, as they ignore their data pointer; a test must zero the counters
// before use. The comma expression counts first and then returns the state.
int gTimeCalls = 0, gWrapCalls = 0;
RpSkinAnimState *CountTime(RpSkinAnimState *s, void *) { return ++gTimeCalls, s; }
RpSkinAnimState *CountWrap(RpSkinAnimState *s, void *) { return ++gWrapCalls, s; }

TEST_F(SkinState, PlaybackFollowsTheKeysEitherWay)
{
    EXPECT_EQ(state->timeCallBackTime, -1.0f);
    // Two keys for each of three bones are already in use, so keyframe 6 is the next to be taken
    // in.
    EXPECT_EQ(state->nextFrame, animation->keyFrames + 6);
    EXPECT_EQ((uintptr_t)state->matrices % 16, 0u);
    ExpectPoseAt(0, "start");
    // 14 steps of 0.14 reach 1.96, just short of the duration, so nothing wraps.
    for (int i = 0; i < 14; ++i) {
        RpSkinAnimStateAdvanceTime(state, 0.14f);
        ExpectPoseAt(state->time, "forward");
    }
    RpSkinAnimStateSetTime(state, 0.5f);
    ExpectPoseAt(0.5, "set backwards");
    // After a move backwards there is no next keyframe to go on from, so the following forward
    // step has to search from the start.
    EXPECT_EQ(state->nextFrame, nullptr);
    RpSkinAnimStateAdvanceTime(state, 0.75f); // from the start again
    ExpectPoseAt(1.25, "forward after a rewind");
    RpSkinAnimStateAdvanceTime(state, -0.5f); // backwards
    ExpectPoseAt(0.75, "a negative advance");
    RpSkinAnimStateRewindTime(state, -1.0f); // forwards
    ExpectPoseAt(1.75, "a negative rewind");
    // 1.75 - 2 = -0.25, and adding the duration of 2 gives 1.75 again.
    RpSkinAnimStateRewindTime(state, 2.0f); // below 0: from the end
    ExpectPoseAt(1.75, "rewound a whole duration");

    RpSkinAnimStateSetTimeCallBack(state, CountTime, 1.0f, nullptr);
    RpSkinAnimStateSetWrapCallBack(state, CountWrap, nullptr);
    gTimeCalls = gWrapCalls = 0;
    // 1.75 + 4.5 = 6.25, and taking off whole durations of 2 leaves 0.25. Each callback runs once
    // for the whole advance, however many ends it crosses.
    RpSkinAnimStateAdvanceTime(state, 4.5f); // 6.25: twice round
    EXPECT_EQ(gTimeCalls, 1);
    EXPECT_EQ(gWrapCalls, 1);
    ExpectPoseAt(0.25, "after two wraps");
    // 0.25 + 0.75 lands on the callback time, and reaching it counts as passing it. The callback
    // also fires again after its earlier call.
    RpSkinAnimStateAdvanceTime(state, 0.75f); // reaching 1.0
    EXPECT_EQ(gTimeCalls, 2);
    RpSkinAnimStateRewindTime(state, 0.0f); // nothing moves, but the block is found again
    EXPECT_EQ(state->nextFrame, nullptr);
    EXPECT_EQ(gTimeCalls, 2);
}

TEST_F(SkinState, SkinsRefuseStatesAndAnimationsTooSmallForThem)
{
    RpAtomic *a = AtomicOf(SkinGeometry({{0, 0, 0}}));
    const RpSkinVertexWeights w{1, 0, 0, 0};
    const RwUInt32 b = Bones(0);
    RpSkin *skin = RpSkinCreate(a, 4, &w, &b, nullptr, nullptr);
    // The skin has no state yet, so advancing, rewinding, updating and setting an animation all
    // fail.
    EXPECT_FALSE(RpSkinAdvanceTime(skin, 0.1f));
    EXPECT_FALSE(RpSkinRewindTime(skin, 0.1f));
    EXPECT_FALSE(RpSkinUpdateMatrices(skin));
    EXPECT_FALSE(RpSkinSetAnimation(skin, animation));
    EXPECT_FALSE(RpSkinSetAnimState(nullptr, state));
    EXPECT_FALSE(RpSkinSetAnimState(skin, state)); // 3 bones for a skin of 4
    // The refused state must not have been attached.
    EXPECT_EQ(RpSkinGetAnimState(skin), nullptr);
    EXPECT_EQ(RpSkinCreateAnimState(nullptr), nullptr);
    EXPECT_EQ(RpSkinAnimStateCreate(0), nullptr);
    RpSkinAnimState *own = RpSkinCreateAnimState(skin);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->numBones, 4);
    EXPECT_TRUE(RpSkinSetAnimState(skin, own));
    // Three tracks of two keys make 6 keyframes, fewer than the two per bone that a skin of four
    // needs.
    RpSkinAnim *six = AnimBuildSkinAnim({tracks[2], tracks[2], tracks[2]}, kDuration);
    EXPECT_FALSE(RpSkinSetAnimation(skin, six)); // 4 bones need 8 keyframes
    RpSkinAnim *eight = AnimBuildSkinAnim({tracks[2], tracks[2], tracks[2], tracks[2]}, kDuration);
    EXPECT_FALSE(RpSkinSetAnimation(skin, nullptr));
    EXPECT_TRUE(RpSkinSetAnimation(skin, eight));
    EXPECT_TRUE(RpSkinAdvanceTime(skin, 0.5f));
    // This destroys the attached state, so own must not be used afterwards.
    EXPECT_EQ(RpSkinDestroyAnimState(skin), nullptr);
    EXPECT_EQ(skin->animState, nullptr);
    RpSkinAnimDestroy(six);
    RpSkinAnimDestroy(eight);
    RpAtomicDestroy(a);
}

TEST_F(SkinState, ThePaletteFollowsTheBonesTree)
{
    // Bones R (A, B) with frames; A pushes and pops in one.
    RpSkin *skin = RpSkinCreate(nullptr, 3, nullptr, nullptr, nullptr, nullptr);
    // The first bone's 0 makes it the parent of the next. The second saves that parent and
    // restores it after itself, so the third hangs from the first as well, as parents spells out.
    const RwUInt32 flags[] = {0, rpSKINPUSHPARENTMATRIX | rpSKINPOPPARENTMATRIX, rpSKINPOPPARENTMATRIX};
    const int parents[] = {-1, 0, 0};
    RwFrame *frames[3];
    for (int i = 0; i < 3; ++i) {
        skin->bones[i].flags = flags[i];
        skin->bones[i].inverseBindMatrix = Translation({-0.5f * i, 0, 1});
        frames[i] = RwFrameCreate();
        RpSkinSetBoneFrame(skin, i, frames[i]);
    }
    RpSkinAnimStateSetTime(state, 1.1f);
    // Clears the dirty state left by creating the frames, so the flag checked at the end of the
    // loop comes from the skin's update.
    RwFrameSyncDirty();
    // Attaching the state also works out the palette: no update call comes before the matrices are
    // read.
    ASSERT_TRUE(RpSkinSetAnimState(skin, state));
    const RpSkinKeyFrame *k = RpSkinAnimStateGetKeyFrames(state, 0);
    std::vector<M> global;
    for (int i = 0; i < 3; ++i) {
        // The bone's matrix turns by the conjugate of its unit rotation.
        const double n = std::sqrt((double)k[i].q.x * k[i].q.x + k[i].q.y * k[i].q.y + k[i].q.z * k[i].q.z +
                                   k[i].q.w * k[i].q.w);
        const double q[4] = {-k[i].q.x / n, -k[i].q.y / n, -k[i].q.z / n, k[i].q.w / n};
        const double t[3] = {k[i].t.x, k[i].t.y, k[i].t.z};
        const M local = FromPose(q, t);
        // Points are row vectors, so the local matrix stands left of the parent's. Parents come
        // before their children, so the parent's entry is already there.
        global.push_back(parents[i] < 0 ? local : local * global[(size_t)parents[i]]);
        // The length comes from the engine's table square root.
        ExpectMatrix(state->matrices[i], FromRw(skin->bones[i].inverseBindMatrix) * global.back(), 1e-3, "palette");
        ExpectMatrix(frames[i]->modelling, global.back(), 1e-3, "bone frame");
        EXPECT_NE(frames[i]->object.privateFlags & rwFRAMEPRIVATESUBTREESYNCLTM, 0);
    }
    // The fixture owns the state and destroys it in TearDown, so it is detached before the skin
    // goes.
    skin->animState = nullptr;
    RpSkinDestroy(skin);
    for (RwFrame *f : frames) RwFrameDestroy(f);
}

TEST_F(SkinState, RelativeAnimationsComposeBackToTheOriginal)
{
    // At 0.2 every bone's pose is a spherical mix, so of unit length.
    RpSkinAnimStateSetTime(state, 0.2f);
    // A copy, because later calls to set the time overwrite the state's own keyframes.
    std::vector<RpSkinKeyFrame> base(RpSkinAnimStateGetKeyFrames(state, 0), RpSkinAnimStateGetKeyFrames(state, 0) + 3);
    EXPECT_FALSE(RpSkinAnimMakeRelative(nullptr, 3, 0.2f));
    EXPECT_FALSE(RpSkinAnimMakeRelative(animation, 0, 0.2f));
    ASSERT_TRUE(RpSkinAnimMakeRelative(animation, 3, 0.2f));
    // The animation was changed in place, so the state is set up again to start from the new keys.
    RpSkinAnimStateSetAnimation(state, animation);
    // Samples 0.15, 0.45 and so on up to 1.95, all before the end, so no time wraps.
    for (double t = 0.15; t < kDuration; t += 0.3) {
        RpSkinAnimStateSetTime(state, (RwReal)t);
        for (int i = 0; i < 3; ++i) {
            const RpSkinKeyFrame &rel = RpSkinAnimStateGetKeyFrames(state, 0)[i];
            RpHAnimQTKeyFrame b{nullptr, 0, base[(size_t)i].q, base[(size_t)i].t}, r{nullptr, 0, rel.q, rel.t}, out{};
            // The base pose composed with the relative one must give back the pose of the
            // unchanged tracks.
            RpHAnimQTKeyFrameCompose(&out, &b, &r);
            ExpectPose(out.q, out.t, PoseAt(tracks[(size_t)i], t, kLinearFrom), 1e-4, "composed");
        }
    }
}

}  // namespace
