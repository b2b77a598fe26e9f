// Playback: poses after forward steps, wraps, rewinds and set times match the
// poses worked out from the keys; callbacks fire as the rules say; poses are
// combined between hierarchies; animations are made relative to a pose.
#include <functional>

#include "AnimFixture.h"

namespace {

using namespace at;

// Checks key frame playback against poses worked out separately from the same key tracks. Tracks()
// feeds both sides: SetUp builds the animation that h plays from it, and ExpectPoseAt evaluates
// the kept tracks with PoseAt and compares the result with h's interpolated slots. Tests move h by
// advancing, rewinding or setting its time, then compare poses, or compare slots byte for byte
// with a second hierarchy. The combination tests take what they expect from the scheme's own
// functions, run on copies of the slots. The callbacks count through globals, which have to be
// zeroed before each measured move.
constexpr RwReal kDuration = 2.0f;
constexpr double kLinearFrom = 0.999;
// For poses that come straight from playback; the relative animation test allows 1e-4, since
// conversion and composition add rounding of their own.
constexpr double kTolerance = 2e-5;

// Nodes 0 and 1 both change keys at 0.4 (taken in node order); node 0 turns
// by more than half a turn between 1.0 and 1.6, so its rotations change sides.
std::vector<AnimTrack> Tracks()
{
    // Each track starts at 0 and ends at kDuration, but they have 5, 4 and 2 keys, so the nodes
    // run through their keys at different rates. Node 0 goes from 50 to 260 degrees between 1.0
    // and 1.6, a turn of 210, so the shorter way round is the other one.
    return {{Key(0, 0, {0, 0, 0}), Key(0.4f, 30, {1, 0, 0}), Key(1.0f, 50, {1, 1, 0}), Key(1.6f, 260, {0, 2, 1}),
             Key(kDuration, 300, {0, 0, 2})},
            {Key(0, 10, {0, 1, 0}, {1, 0, 0}), Key(0.4f, 70, {0, 2, 0}, {1, 0, 0}), Key(1.3f, 90, {3, 2, 0}, {1, 0, 0}),
             Key(kDuration, 10, {0, 1, 0}, {1, 0, 0})},
            {Key(0, -20, {5, 5, 5}, {0, 1, 0}), Key(kDuration, 40, {-5, 5, 0}, {0, 1, 0})}};
}

// The tracks are kept beside the animation built from them, so the original poses can still be
// worked out after a test has rewritten the animation's keyframes.
class HAnimPlayback : public AnimEngine {
protected:
    void SetUp() override
    {
        AnimEngine::SetUp();
        tracks = Tracks();
        animation = AnimBuildHAnim(tracks, kDuration);
        // A fatal failure in SetUp keeps the test body from running, so the tests use h and
        // animation without checking them again.
        ASSERT_NE(animation, nullptr);
        // A chain: node 2 ends it.
        const RwUInt32 flags[] = {0, 0, rpHANIMPOPPARENTMATRIX};
        h = RpHAnimHierarchyCreate(3, flags, nullptr, 0, rpHANIMQTKEYFRAMESTREAMSIZE);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(RpHAnimHierarchySetAnimation(h, animation));
    }
    void TearDown() override
    {
        // The hierarchy goes before the animation, because its currentAnim still points there, and
        // the engine goes down last.
        RpHAnimHierarchyDestroy(h);
        RpHAnimAnimationDestroy(animation);
        AnimEngine::TearDown();
    }
    // Compares all three nodes with the tracks at time t. The caller passes the time it expects,
    // or h->currentTime where rounding of summed steps would make a literal time slightly wrong.
    void ExpectPoseAt(double t, const char *what)
    {
        SCOPED_TRACE(::testing::Message() << what << " at " << t);
        for (RwInt32 i = 0; i < 3; ++i) {
            // Slots with no second argument is the interpolated pose; sets 1 and 2 are the
            // keyframes on either side of it.
            const RpHAnimQTKeyFrame &k = Slots(h)[i];
            ExpectPose(k.q, k.t, PoseAt(tracks[(size_t)i], t, kLinearFrom), kTolerance);
        }
    }

    std::vector<AnimTrack> tracks;
    RpHAnimAnimation *animation = nullptr;
    RpHAnimHierarchy *h = nullptr;
};

TEST_F(HAnimPlayback, SettingAnAnimationStartsAtItsFirstKeys)
{
    EXPECT_EQ(h->currentAnim, animation);
    EXPECT_EQ(h->currentTime, 0.0f);
    EXPECT_EQ(h->currentKeyFrameSize, (RwInt32)sizeof(RpHAnimQTKeyFrame));
    EXPECT_EQ(h->interpolateCB, RpHAnimQTKeyFrameInterpolate);
    // The keyframe block opens with two keys for each of the three nodes. Those six fill the slots
    // at once, so the next key to take is the seventh.
    EXPECT_EQ(h->nextFrame, (RpHAnimQTKeyFrame *)animation->keyFrames + 6);
    for (RwInt32 i = 0; i < 3; ++i) {
        EXPECT_EQ(Slots(h, 1)[i].time, 0.0f);
        // The second keys are at 0.4, 0.4 and 2.0, so node 2 already holds its last key.
        EXPECT_EQ(Slots(h, 2)[i].time, tracks[(size_t)i][1].time);
    }
    ExpectPoseAt(0, "start");
}

TEST_F(HAnimPlayback, ForwardStepsFollowTheKeys)
{
    // Fifteen steps of 0.13 end near 1.95, short of a wrap. The fourth step goes from 0.39 to 0.52
    // and so changes the keys of nodes 0 and 1 together.
    for (int i = 0; i < 15; ++i) {
        RpHAnimHierarchyAdvanceTime(h, 0.13f);
        ExpectPoseAt(h->currentTime, "step");
    }
    // The same steps through the scheme-1 path.
    RpHAnimHierarchy *qt = RpHAnimHierarchyCreate(3, nullptr, nullptr, 0, 36);
    RpHAnimHierarchySetAnimation(qt, animation);
    // Setting the same animation again takes h back to time 0, so both hierarchies start level.
    RpHAnimHierarchySetAnimation(h, animation);
    for (int i = 0; i < 12; ++i) {
        RpHAnimHierarchyAdvanceTime(h, 0.15f);
        EXPECT_TRUE(RpHAnimHierarchyAdvanceTimeQT(qt, 0.15f));
        // The comparison covers whole slots, not only rotation and translation, so both paths have
        // to give the same bits.
        EXPECT_EQ(std::memcmp(Slots(h), Slots(qt), 3 * sizeof(RpHAnimQTKeyFrame)), 0) << i;
    }
    RpHAnimHierarchyDestroy(qt);
}

TEST_F(HAnimPlayback, LongStepsWrapByWholeDurations)
{
    RpHAnimHierarchyAdvanceTime(h, 0.2f);
    RpHAnimHierarchyAdvanceTime(h, 5.3f); // 5.5: two wraps
    // 5.5 less two durations of 2.0 is 1.5; the float comparison allows for the rounding of 0.2 +
    // 5.3.
    EXPECT_FLOAT_EQ(h->currentTime, 1.5f);
    ExpectPoseAt(1.5, "after two wraps");
    RpHAnimHierarchySetAnimation(h, animation);
    // Starting from 0, a step of 4.0 leaves no remainder. The expected time is 2.0 and not 0, so
    // the last pose is shown rather than the first.
    RpHAnimHierarchyAdvanceTime(h, 2 * kDuration); // a whole number of durations ends at the end
    EXPECT_EQ(h->currentTime, kDuration);
    ExpectPoseAt(kDuration, "at the end");
    // A step of any size takes one remainder, not a loop.
    RpHAnimHierarchyAdvanceTime(h, 1e30f);
    // Near 1e30 a float can't show a change of 2.0, so taking off one duration at a time would
    // never end. The remainder itself isn't predicted: the test asks only that it lies within the
    // animation and that the pose belongs to it.
    EXPECT_GE(h->currentTime, 0.0f);
    EXPECT_LE(h->currentTime, kDuration);
    ExpectPoseAt(h->currentTime, "after a huge step");
}

TEST_F(HAnimPlayback, RewindsAndSetTimesReachTheSamePoses)
{
    RpHAnimHierarchySetTime(h, 1.7f);
    ExpectPoseAt(1.7, "set forwards");
    RpHAnimHierarchyRewindTime(h, 0.9f);
    // 1.7 less 0.9 is about 0.8. A null nextFrame marks that the slots were reached backwards and
    // there is no place in the block to go on from.
    EXPECT_EQ(h->nextFrame, nullptr);
    ExpectPoseAt(h->currentTime, "rewound");
    RpHAnimHierarchySetTime(h, 0.3f);
    ExpectPoseAt(0.3, "set backwards");
    // 0.3 less 0.5 is -0.2, which counts back from the end: 2.0 - 0.2 = 1.8.
    RpHAnimHierarchyRewindTime(h, 0.5f); // before the start: from the end
    EXPECT_FLOAT_EQ(h->currentTime, 1.8f);
    ExpectPoseAt(1.8, "rewound past the start");
    RpHAnimHierarchySetTime(h, 0.5f);
    ExpectPoseAt(0.5, "set backwards again");

    // After a backwards move the next forward one plays from the start.
    RpHAnimHierarchySetTime(h, 1.2f);
    // This leaves h near 0.7 with nextFrame null, and the advance below has to find its keys again
    // before it can reach 0.8.
    RpHAnimHierarchyRewindTime(h, 0.5f);
    RpHAnimHierarchyAdvanceTime(h, 0.1f);
    RpHAnimHierarchy *fresh = RpHAnimHierarchyCreate(3, nullptr, nullptr, 0, 36);
    RpHAnimHierarchySetAnimation(fresh, animation);
    // The new hierarchy gets there in one step from 0. It is given h's own float time rather than
    // 0.8, because the byte comparison needs exactly equal times.
    RpHAnimHierarchyAdvanceTime(fresh, h->currentTime);
    EXPECT_EQ(std::memcmp(Slots(h), Slots(fresh), 3 * sizeof(RpHAnimQTKeyFrame)), 0);
    ExpectPoseAt(h->currentTime, "forward after a rewind");
    RpHAnimHierarchyDestroy(fresh);
}

// Both counters are shared by the callbacks below, which ignore their data pointer.
int gTimeCalls = 0, gWrapCalls = 0;
RpHAnimHierarchy *CountTime(RpHAnimHierarchy *h, void *) { return ++gTimeCalls, h; }
RpHAnimHierarchy *CountWrap(RpHAnimHierarchy *h, void *) { return ++gWrapCalls, h; }
// The null answer is what asks for the callback to be removed.
RpHAnimHierarchy *CountOnce(RpHAnimHierarchy *, void *) { return ++gTimeCalls, nullptr; }

TEST_F(HAnimPlayback, CallbacksFireWhenTheirTimeIsCrossed)
{
    enum Op { Advance, Rewind, Set };
    // The time callback is set at 1.0 and fires when a move reaches or passes it, but not when a
    // move starts on it. All times are multiples of 0.25, which floats hold exactly, so landing on
    // 1.0 really is landing on it. In the long advance 1.5 + 4.75 = 6.25, which ends at 0.25 and
    // still gives a single call of each kind.
    const struct {
        RwReal start;
        Op op;
        RwReal amount;
        int timeCalls, wrapCalls;
    } cases[] = {
        {0.75f, Advance, 0.25f, 1, 0},  // reaching the time
        {1.0f, Advance, 0.25f, 0, 0},   // leaving it
        {1.25f, Rewind, 0.25f, 1, 0},   // reaching it backwards
        {0.5f, Advance, 0.0f, 0, 0},    // no time
        {0.5f, Advance, -0.25f, 0, 0},  // negative time
        {1.5f, Advance, 4.75f, 1, 1},   // wraps twice, one call each
        {0.25f, Rewind, 0.5f, 1, 1},    // wraps below 0; stepping to 1.75 crosses 1.0
        {1.5f, Set, 0.5f, 1, 0},        // set backwards
        {0.5f, Set, 1.5f, 1, 0},        // set forwards
        {1.25f, Set, 1.5f, 0, 0},       // not crossed
    };
    for (const auto &c : cases) {
        // The callbacks of the previous case come off first, so moving to the new start, for
        // example past 1.0 to 1.25, doesn't fire them.
        RpHAnimHierarchySetTimeCallBack(h, nullptr, -1.0f, nullptr);
        RpHAnimHierarchySetWrapCallBack(h, nullptr, nullptr);
        RpHAnimHierarchySetAnimation(h, animation);
        RpHAnimHierarchySetTime(h, c.start);
        RpHAnimHierarchySetTimeCallBack(h, CountTime, 1.0f, nullptr);
        RpHAnimHierarchySetWrapCallBack(h, CountWrap, nullptr);
        gTimeCalls = gWrapCalls = 0;
        // Success is expected for the zero and negative amounts too: they are accepted but move
        // nothing.
        if (c.op == Advance) EXPECT_TRUE(RpHAnimHierarchyAdvanceTime(h, c.amount));
        if (c.op == Rewind) EXPECT_TRUE(RpHAnimHierarchyRewindTime(h, c.amount));
        if (c.op == Set) EXPECT_TRUE(RpHAnimHierarchySetTime(h, c.amount));
        EXPECT_EQ(gTimeCalls, c.timeCalls) << c.start << " by " << c.amount << " op " << c.op;
        EXPECT_EQ(gWrapCalls, c.wrapCalls) << c.start << " by " << c.amount << " op " << c.op;
    }
    // A callback that answers NULL is called once and then uninstalled.
    RpHAnimHierarchySetTimeCallBack(h, CountOnce, 1.0f, nullptr);
    gTimeCalls = 0;
    // The last case left h at 1.5, so these steps meet 1.0 on the second, fifth and eighth: 1.0
    // itself, 0.5 to 1.25 and 0.75 to 1.5. A callback that stayed installed would count three.
    for (int i = 0; i < 8; ++i) RpHAnimHierarchyAdvanceTime(h, 0.75f);
    EXPECT_EQ(gTimeCalls, 1);
    EXPECT_EQ(h->timeCallBack, nullptr);
}

TEST_F(HAnimPlayback, WhatCannotBePlayedIsRefused)
{
    // Has no animation, so there is nothing to move through. It is used again below as the
    // hierarchy whose slots are too small.
    RpHAnimHierarchy *none = RpHAnimHierarchyCreate(2, nullptr, nullptr, 0, 36);
    EXPECT_FALSE(RpHAnimHierarchyAdvanceTime(none, 0.5f));
    EXPECT_FALSE(RpHAnimHierarchyRewindTime(none, 0.5f));
    EXPECT_FALSE(RpHAnimHierarchySetTime(none, 0.5f));
    // Four nodes need eight keyframes; this animation has six.
    RpHAnimHierarchy *four = RpHAnimHierarchyCreate(4, nullptr, nullptr, 0, 36);
    RpHAnimAnimation *six = AnimBuildHAnim({tracks[2], tracks[2], tracks[2]}, kDuration);
    EXPECT_FALSE(RpHAnimHierarchySetAnimation(four, six));
    // A refused animation must not be left half set.
    EXPECT_EQ(four->currentAnim, nullptr);
    // Keyframes larger than the hierarchy's slots.
    RpHAnimKeyFrameScheme big = *RpHAnimKeyFrameSchemeFind(1);
    // The copy keeps scheme 1's functions and changes only the id and the size, so the size alone
    // decides the result.
    big.id = 7;
    big.keyFrameSize = 48;
    ASSERT_TRUE(RpHAnimKeyFrameSchemeRegister(&big));
    // Four keyframes are enough for two nodes, so the refusal below can't come from their number.
    RpHAnimAnimation *wide = RpHAnimAnimationCreate(7, 4, 0, 1.0f);
    EXPECT_FALSE(RpHAnimHierarchySetAnimation(none, wide));
    RpHAnimHierarchy *roomy = RpHAnimHierarchyCreate(2, nullptr, nullptr, 0, 48);
    EXPECT_TRUE(RpHAnimHierarchySetAnimation(roomy, wide));
    EXPECT_FALSE(RpHAnimHierarchyAdvanceTimeQT(roomy, 0.5f)); // not scheme-1 keyframes
    // Times without end are ignored; an animation without length stays at 0.
    const RwReal was = h->currentTime;
    RpHAnimHierarchyAdvanceTime(h, INFINITY);
    RpHAnimHierarchyAdvanceTime(h, NAN);
    RpHAnimHierarchyRewindTime(h, NAN);
    RpHAnimHierarchySetTime(h, NAN);
    // One infinite or NaN time let through would spoil every later time worked out from it.
    EXPECT_EQ(h->currentTime, was);
    // Both keys lie at 0 and the duration is 0, so a remainder by the duration would be NaN; the
    // time has to stay at 0 in both directions.
    RpHAnimAnimation *still = AnimBuildHAnim({{Key(0, 0, {}), Key(0, 10, {})}}, 0.0f);
    RpHAnimHierarchy *one = RpHAnimHierarchyCreate(1, nullptr, nullptr, 0, 36);
    RpHAnimHierarchySetAnimation(one, still);
    RpHAnimHierarchyAdvanceTime(one, 1e6f);
    EXPECT_EQ(one->currentTime, 0.0f);
    RpHAnimHierarchyRewindTime(one, 3.0f);
    EXPECT_EQ(one->currentTime, 0.0f);
    // Hierarchies first, since roomy and one still point at animations destroyed on the next line.
    for (RpHAnimHierarchy *x : {none, four, roomy, one}) RpHAnimHierarchyDestroy(x);
    for (RpHAnimAnimation *x : {six, wide, still}) RpHAnimAnimationDestroy(x);
}

// The scheme function applied to copies of the slots, for what a combination should give.
RpHAnimQTKeyFrame Expected(std::function<void(void *, void *, void *)> f, RpHAnimQTKeyFrame a, RpHAnimQTKeyFrame b)
{
    // Starts zeroed, so fields that the scheme function doesn't write still have a defined value
    // in the returned copy.
    RpHAnimQTKeyFrame out{};
    f(&out, &a, &b);
    return out;
}

// Compares the bits of rotation and translation only. The remaining slot fields are left out, as a
// combined pose need not agree on them.
void ExpectSame(const RpHAnimQTKeyFrame &got, const RpHAnimQTKeyFrame &want, const char *what, int i)
{
    EXPECT_EQ(std::memcmp(&got.q, &want.q, sizeof got.q), 0) << what << " " << i;
    EXPECT_EQ(std::memcmp(&got.t, &want.t, sizeof got.t), 0) << what << " " << i;
}

TEST_F(HAnimPlayback, PosesCombineNodeByNode)
{
    const RwUInt32 flags[] = {0, 0, rpHANIMPOPPARENTMATRIX};
    RpHAnimHierarchy *other = RpHAnimHierarchyCreate(3, flags, nullptr, 0, 36);
    RpHAnimHierarchy *out = RpHAnimHierarchyCreate(3, flags, nullptr, 0, 36);
    RpHAnimHierarchySetAnimation(other, animation);
    RpHAnimHierarchySetTime(h, 0.7f);
    RpHAnimHierarchySetTime(other, 1.45f);
    EXPECT_FALSE(RpHAnimHierarchyBlend(out, h, other, 0.3f)); // no scheme yet
    // Gives out the functions to combine with, although it has no animation of its own; without
    // this the blend above was refused.
    RpHAnimHierarchyUseKeyFrameScheme(out, 1);
    // Fixes the weight at 0.3, so that blending takes the same three pointers as composing and
    // fits Expected.
    const auto blend = [](void *o, void *a, void *b) { RpHAnimQTKeyFrameBlend(o, a, b, 0.3f); };
    std::vector<RpHAnimQTKeyFrame> want;
    for (int i = 0; i < 3; ++i) want.push_back(Expected(blend, Slots(h)[i], Slots(other)[i]));
    EXPECT_TRUE(RpHAnimHierarchyBlend(out, h, other, 0.3f));
    for (int i = 0; i < 3; ++i) ExpectSame(Slots(out)[i], want[(size_t)i], "blend", i);
    EXPECT_TRUE(RpHAnimHierarchyCompose(out, h, other));
    for (int i = 0; i < 3; ++i) ExpectSame(Slots(out)[i], Expected(RpHAnimQTKeyFrameCompose, Slots(h)[i], Slots(other)[i]), "compose", i);
    EXPECT_TRUE(RpHAnimHierarchyCopyPose(out, other));
    EXPECT_EQ(std::memcmp(Slots(out), Slots(other), 3 * sizeof(RpHAnimQTKeyFrame)), 0);

    // The subtree of nodes 1 and 2, with a pose of its own.
    RpHAnimHierarchy *part = RpHAnimHierarchyCreateForSubtree(h, 1, 0, -1);
    // Node 1 of the chain has node 2 below it, so slot 0 of part stands for node 1 and slot 1 for
    // node 2.
    ASSERT_EQ(part->numNodes, 2);
    RpHAnimHierarchyUseKeyFrameScheme(part, 1);
    // Rotations and translations far from those in the tracks, so a node taken from the wrong
    // hierarchy or the wrong index shows up.
    Slots(part)[0] = RpHAnimQTKeyFrame{nullptr, 0, Rotation({0, 0, 1}, 90), {7, 7, 7}};
    Slots(part)[1] = RpHAnimQTKeyFrame{nullptr, 0, Rotation({0, 1, 0}, -90), {-7, 0, 7}};
    // Returns a copy of the slot, so values read before a call stay as they were when the call
    // writes to the output.
    const auto x = [](RpHAnimHierarchy *y, int i) { return Slots(y)[i]; };
    // The subtree first: outside it the other's nodes; inside, blended.
    const RpHAnimQTKeyFrame o0 = x(other, 0), b1 = Expected(blend, x(part, 0), x(other, 1)),
                            b2 = Expected(blend, x(part, 1), x(other, 2));
    EXPECT_TRUE(RpHAnimHierarchyBlendPart(out, part, other, 0.3f));
    ExpectSame(Slots(out)[0], o0, "part first", 0);
    ExpectSame(Slots(out)[1], b1, "part first", 1);
    ExpectSame(Slots(out)[2], b2, "part first", 2);
    // The subtree second.
    const RpHAnimQTKeyFrame h0 = x(h, 0), c1 = Expected(blend, x(h, 1), x(part, 0)),
                            c2 = Expected(blend, x(h, 2), x(part, 1));
    EXPECT_TRUE(RpHAnimHierarchyBlendPart(out, h, part, 0.3f));
    ExpectSame(Slots(out)[0], h0, "part second", 0);
    ExpectSame(Slots(out)[1], c1, "part second", 1);
    ExpectSame(Slots(out)[2], c2, "part second", 2);
    // Composed: only the subtree's nodes of the output change.
    const RpHAnimQTKeyFrame before0 = x(out, 0), k1 = Expected(RpHAnimQTKeyFrameCompose, x(h, 1), x(part, 0)),
                            k2 = Expected(RpHAnimQTKeyFrameCompose, x(h, 2), x(part, 1));
    // Node 0 still holds what the blend before it left there, which is why before0 is read first.
    EXPECT_TRUE(RpHAnimHierarchyComposePart(out, h, part));
    ExpectSame(Slots(out)[0], before0, "compose part", 0);
    ExpectSame(Slots(out)[1], k1, "compose part", 1);
    ExpectSame(Slots(out)[2], k2, "compose part", 2);
    // The output a subtree: its own slots from the wholes' matching nodes.
    RpHAnimHierarchy *outPart = RpHAnimHierarchyCreateForSubtree(out, 1, 0, -1);
    RpHAnimHierarchyUseKeyFrameScheme(outPart, 1);
    // The output's slot 0 takes node 1 of both wholes and its slot 1 takes node 2.
    const RpHAnimQTKeyFrame d0 = Expected(blend, x(h, 1), x(other, 1)), d1 = Expected(blend, x(h, 2), x(other, 2));
    EXPECT_TRUE(RpHAnimHierarchyBlendPart(outPart, h, other, 0.3f));
    ExpectSame(Slots(outPart)[0], d0, "subtree output", 0);
    ExpectSame(Slots(outPart)[1], d1, "subtree output", 1);
    const RpHAnimQTKeyFrame e0 = Expected(RpHAnimQTKeyFrameCompose, x(h, 1), x(part, 0));
    EXPECT_TRUE(RpHAnimHierarchyComposePart(outPart, h, part));
    ExpectSame(Slots(outPart)[0], e0, "subtree output composed", 0);
    // Each subtree is destroyed before the hierarchy it was made from: outPart before out, and
    // part before h, which TearDown destroys.
    for (RpHAnimHierarchy *y : {outPart, part, out, other}) RpHAnimHierarchyDestroy(y);
}

TEST_F(HAnimPlayback, RelativeAnimationsComposeBackToTheOriginal)
{
    RpHAnimHierarchySetTime(h, 0.6f);
    // Copied before the conversion, which rewrites the keyframes that this pose comes from.
    std::vector<RpHAnimQTKeyFrame> base(Slots(h), Slots(h) + 3);
    ExpectPoseAt(0.6, "base");
    EXPECT_FALSE(RpHAnimAnimationMakeRelative(nullptr, 3, 0.6f));
    // The refused call has to leave the keys alone, because the next line converts the same
    // animation.
    EXPECT_FALSE(RpHAnimAnimationMakeRelative(animation, 0, 0.6f));
    ASSERT_TRUE(RpHAnimAnimationMakeRelative(animation, 3, 0.6f));
    // The slots still hold keys from before the conversion, so the animation is set again to load
    // the new ones.
    RpHAnimHierarchySetAnimation(h, animation);
    for (double t = 0.1; t < kDuration; t += 0.27) {
        RpHAnimHierarchySetTime(h, (RwReal)t);
        for (int i = 0; i < 3; ++i) {
            RpHAnimQTKeyFrame out{};
            // The base pose comes first and the relative one second; composing is not the same in
            // the other order.
            RpHAnimQTKeyFrameCompose(&out, &base[(size_t)i], &Slots(h)[i]);
            ExpectPose(out.q, out.t, PoseAt(tracks[(size_t)i], t, kLinearFrom), 1e-4, "composed");
        }
    }
    // A chain that never reaches the duration ends with the block.
    std::vector<AnimTrack> short_ = {{Key(0, 0, {1, 1, 1}), Key(0.5f, 10, {2, 2, 2}), Key(1.0f, 20, {3, 3, 3})}};
    RpHAnimAnimation *open = AnimBuildHAnim(short_, 5.0f);
    ASSERT_TRUE(RpHAnimAnimationMakeRelative(open, 1, 0.0f));
    // The keys' x values 1, 2 and 3, taken relative to the first key, become 0, 1 and 2. The first
    // key has no rotation, so this is plain subtraction.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(((RpHAnimQTKeyFrame *)open->keyFrames)[k].t.x, k, 1e-6) << k;
    RpHAnimAnimationDestroy(open);
}

}  // namespace
