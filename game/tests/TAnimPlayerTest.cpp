// The animation player on a skinned bar of two bones (its hierarchy below
// the clump's root frame) with animations stored by the engine's writer in an
// archive: loading, plays with both finish modes, endless play, pausing,
// timed plays, and the morph segments it drives through a recording seam.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "AnimBuild.h"
#include "GameEngineFixture.h"
#include "SkinnedBar.h"
#include "game/anim/TAnimPlayer.h"
#include "game/engine/MorphSegments.h"

namespace {

// A unit quaternion holds the sine and cosine of half the angle, hence 360 and not 180 in the
// conversion: 90 degrees gives h = pi/4 and w of about 0.707. The axis must have length one.
RtQuaternion Turn(RwVector3 axis, double degrees)
{
    const double h = degrees * M_PI / 360.0;
    return {(RwReal)(axis.x * std::sin(h)), (RwReal)(axis.y * std::sin(h)), (RwReal)(axis.z * std::sin(h)),
            (RwReal)std::cos(h)};
}

// Bone 0 turns about y and rises; bone 1 turns about z past 90 degrees and
// back to 60 while it slides.
std::vector<AnimTrack> Tracks(RwReal duration)
{
    // Bone 1 has a key in the middle, so a pose read from the wrong pair of keys shows up. The
    // keys scale with the duration, which lets one shape serve both the one-second and the
    // three-second animation.
    const RwVector3 y{0, 1, 0}, z{0, 0, 1};
    return {{{0, Turn(y, 0), {0, 0, 0}}, {duration, Turn(y, 40), {0, 1, 0}}},
            {{0, Turn(z, 0), {1, 0, 0}},
             {duration / 2, Turn(z, 90), {1, 0, 0}},
             {duration, Turn(z, 60), {1, 0.5f, 0}}}};
}

// A track's matrix at time t: the bracketing keys mixed spherically.
RwMatrix PoseAt(const AnimTrack &track, double t)
{
    // Finds the first key at or after t, stopping at the last one, so b - 1 and b bracket t; the
    // track needs two keys or more. For bone 1 of the one-second tracks, t = 0.6 gives the keys at
    // 0.5 and 1 and u = 0.2, a turn of 84 degrees on the way from 90 to 60.
    size_t b = 1;
    while (b + 1 < track.size() && track[b].time < t) ++b;
    const AnimKey &A = track[b - 1], &B = track[b];
    const double u = (t - A.time) / (B.time - A.time);
    const double a[4] = {A.rotation.x, A.rotation.y, A.rotation.z, A.rotation.w};
    double q2[4] = {B.rotation.x, B.rotation.y, B.rotation.z, B.rotation.w};
    double c = a[0] * q2[0] + a[1] * q2[1] + a[2] * q2[2] + a[3] * q2[3];
    // A quaternion and its negative are the same rotation. Flipping one of them when the dot
    // product is negative makes the mix take the shorter way round.
    if (c < 0) {
        c = -c;
        for (double &v : q2) v = -v;
    }
    // Rounding can push the dot product of two equal rotations just above 1, where acos gives no
    // number, so it is capped.
    const double theta = std::acos(std::fmin(c, 1.0));
    // Nearly equal rotations would divide by a sine close to zero; for these the weights fall back
    // to the plain linear ones.
    const double wa = theta > 1e-6 ? std::sin((1 - u) * theta) / std::sin(theta) : 1 - u;
    const double wb = theta > 1e-6 ? std::sin(u * theta) / std::sin(theta) : u;
    double q[4];
    for (int i = 0; i < 4; ++i) q[i] = wa * a[i] + wb * q2[i];
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    // The rows are the images of the x, y and z axes, as RenderWare stores them. For 90 degrees
    // about z, z and w are both 0.707, so right comes out as (0, 1, 0).
    m.right = {(RwReal)(1 - 2 * (y * y + z * z)), (RwReal)(2 * (x * y + z * w)), (RwReal)(2 * (x * z - y * w))};
    m.up = {(RwReal)(2 * (x * y - z * w)), (RwReal)(1 - 2 * (x * x + z * z)), (RwReal)(2 * (y * z + x * w))};
    m.at = {(RwReal)(2 * (x * z + y * w)), (RwReal)(2 * (y * z - x * w)), (RwReal)(1 - 2 * (x * x + y * y))};
    // Translations are mixed linearly by the same u, apart from the rotation.
    m.pos = {(RwReal)(A.translation.x + (B.translation.x - A.translation.x) * u),
             (RwReal)(A.translation.y + (B.translation.y - A.translation.y) * u),
             (RwReal)(A.translation.z + (B.translation.z - A.translation.z) * u)};
    return m;
}

// What the player asked of the morph plugin, in order.
std::vector<std::string> gMorphCalls;
RwInt32 gSegmentIndex = 0; // what every atomic answers

// The arguments are doubles because %g reads doubles; integer indices are converted on the way in.
// A format may use fewer than four of them, since printf ignores the surplus.
std::string Call(const char *format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Takes the place of the engine's morph calls while gMorphSegments points here. The entries are
// matched to the members by position, so their order must follow TMorphSegmentCalls. The query for
// the current segment is answered from gSegmentIndex and leaves no trace in gMorphCalls.
const TMorphSegmentCalls kRecordingMorph = {
    [](RpGeometry *, RwInt32 n) { gMorphCalls.push_back(Call("create %g", n)); },
    [](RpGeometry *, RwInt32 i, RwInt32 from, RwInt32 to, RwReal s) {
        gMorphCalls.push_back(Call("set %g %g>%g %g", i, from, to, s));
    },
    [](RpAtomic *, RwInt32 i) { gMorphCalls.push_back(Call("select %g", i)); },
    [](RpAtomic *) { return gSegmentIndex; },
    [](RpAtomic *, RwReal s) { gMorphCalls.push_back(Call("advance %.4g", s)); },
};

class AnimPlayer : public GameEngine {
protected:
    void SetUp() override
    {
        GameEngine::SetUp();
        material = RpMaterialCreate();
        bar = AnimBuildSkinnedBar(4, 0.4f, material);
        ASSERT_NE(bar.clump, nullptr);
        tracks = Tracks(1.0f);
        bfz::BfzWriter w;
        w.Add("ANIMS\\bend.anm", AnimFile(tracks, 1.0f));
        w.Add("ANIMS\\slow.anm", AnimFile(Tracks(3.0f), 3.0f));
        // Just a chunk header announcing zero bytes: the file exists and opens, but there is no
        // animation in it.
        w.Add("ANIMS\\empty.anm", std::string(Text(Written([](RwStream *s) {
                  RwStreamWriteChunkHeader(s, rwID_STRUCT, 0, rwLIBRARYVERSION);
              }))));
        // A valid animation file without its last 20 bytes, so that reading starts well and runs
        // out of data before the end.
        const std::string whole = AnimFile(tracks, 1.0f);
        w.Add("ANIMS\\cut.anm", whole.substr(0, whole.size() - 20));
        Mount(w, "ANIMS.BFZ");
        // The player is made along with the fixture, before there is a clump, so it gets the bar
        // here. Load looks for the hierarchy through this pointer.
        player->clump = bar.clump;
        gMorphCalls.clear();
        gSegmentIndex = 0;
    }
    void TearDown() override
    {
        // Tests that switch to the recording calls do not switch back themselves; the pointer is a
        // global and would carry over into the next test.
        gMorphSegments = &gEngineMorphSegments;
        player.reset(); // its animations go before the engine
        RpClumpDestroy(bar.clump); // the hierarchy with it
        RpMaterialDestroy(material);
        GameEngine::TearDown();
    }
    static std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }
    static std::string AnimFile(const std::vector<AnimTrack> &t, RwReal duration)
    {
        RpHAnimAnimation *a = AnimBuildHAnim(t, duration);
        EXPECT_NE(a, nullptr);
        // The bytes are copied out of the stream into a string, so the animation can be destroyed
        // before they are packed.
        const std::string bytes = Text(Written([&](RwStream *s) { RpHAnimAnimationWriteToStream(a, s); }));
        RpHAnimAnimationDestroy(a);
        return bytes;
    }
    // Both bones posed as the keys give at time t.
    void ExpectPose(double t, const char *what)
    {
        for (int bone = 0; bone < 2; ++bone) {
            const RwMatrix want = PoseAt(tracks[bone], t), &got = bar.bones[bone]->modelling;
            const RwVector3 *g[4] = {&got.right, &got.up, &got.at, &got.pos}, *e[4] = {&want.right, &want.up,
                                                                                        &want.at, &want.pos};
            for (int row = 0; row < 4; ++row) {
                EXPECT_NEAR(g[row]->x, e[row]->x, 2e-3) << what << " t=" << t << " bone " << bone << " row " << row;
                EXPECT_NEAR(g[row]->y, e[row]->y, 2e-3) << what << " t=" << t << " bone " << bone << " row " << row;
                EXPECT_NEAR(g[row]->z, e[row]->z, 2e-3) << what << " t=" << t << " bone " << bone << " row " << row;
            }
        }
    }
    // A geometry of four morph targets on an atomic of the bar's clump.
    RpAtomic *AddMorphingAtomic()
    {
        RpGeometry *g = RpGeometryCreate(3, 1, 0);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 1, 2);
        // A new geometry already has one morph target, so adding three makes the four that the
        // expected calls speak of.
        RpGeometryAddMorphTargets(g, 3);
        RpGeometryUnlock(g);
        RpAtomic *a = RpAtomicCreate();
        RpAtomicSetGeometry(a, g, 0);
        // The atomic holds its own reference to the geometry, so this gives up just the one from
        // creation. The atomic in turn goes with the clump.
        RpGeometryDestroy(g);
        RpAtomicSetFrame(a, RpClumpGetFrame(bar.clump));
        RpClumpAddAtomic(bar.clump, a);
        return a;
    }

    RpMaterial *material = nullptr;
    SkinnedBar bar;
    std::vector<AnimTrack> tracks;
    std::unique_ptr<TAnimPlayer> player = std::make_unique<TAnimPlayer>();
};

TEST_F(AnimPlayer, LoadingFindsTheHierarchyBindsTheSkinAndReadsANameOnce)
{
    RpSkin *skin = RpSkinAtomicGetSkin(bar.atomic);
    // The skin's link and the hierarchy's update flag are taken away first, so that the checks
    // below can pass only if Load puts both back.
    RpSkinSetHierarchy(skin, nullptr);
    bar.hierarchy->flags &= ~(RwUInt32)rpHANIMHIERARCHYUPDATEMODELLINGMATRICES;
    ASSERT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    EXPECT_EQ(player->hierarchy, bar.hierarchy); // on bone 0, below the root frame
    EXPECT_EQ(RpSkinGetHierarchy(skin), bar.hierarchy);
    EXPECT_TRUE(bar.hierarchy->flags & 0x1000);
    EXPECT_EQ(player->hasMorph, 0);

    // The same name again reads nothing: the archive can go.
    for (TPackArchive *&a : gTPackFileSystem->baseArchives) delete a, a = nullptr;
    // Loading is keyed by name: bend is found among the player's animations before a file is
    // opened. The name other has to go to the archive for the same path, finds it gone and fails
    // without adding an entry.
    EXPECT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    EXPECT_EQ(player->animations.count, 1u);
    EXPECT_EQ(player->Load("other", "ANIMS\\bend", 0), 0);
    EXPECT_EQ(player->animations.count, 1u);
}

TEST_F(AnimPlayer, ASecondNameOfTheSameFileIsASecondCopy)
{
    ASSERT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    ASSERT_EQ(player->Load("bend again", "ANIMS\\bend", 0), 1);
    ASSERT_EQ(player->animations.count, 2u);
    // The two entries hold different animation objects, so the player does not share one between
    // names that come from the same path.
    EXPECT_NE(player->animations.head->value, player->animations.tail->value);
}

TEST_F(AnimPlayer, WhatCannotBeLoadedAddsNothing)
{
    // Each path doubles as the name: a file that is not there, one without an animation and one
    // cut short. All must fail without leaving a half-made entry behind.
    for (const char *base : {"ANIMS\\none", "ANIMS\\empty", "ANIMS\\cut"})
        EXPECT_EQ(player->Load(base, base, 0), 0) << base;
    EXPECT_EQ(player->Load(nullptr, "ANIMS\\bend", 0), 0);
    EXPECT_EQ(player->Load("bend", nullptr, 0), 0);
    EXPECT_EQ(player->animations.count, 0u);

    // A clump without a hierarchy.
    RpClump *plain = RpClumpCreate();
    RpClumpSetFrame(plain, RwFrameCreate());
    TAnimPlayer other(plain);
    EXPECT_EQ(other.Load("bend", "ANIMS\\bend", 0), 0);
    EXPECT_EQ(other.animations.count, 0u);
    // Here there is not even a clump to search, which has to fail in the same way as a clump
    // without a hierarchy.
    TAnimPlayer none;
    EXPECT_EQ(none.Load("bend", "ANIMS\\bend", 0), 0);
    RpClumpDestroy(plain);
}

TEST_F(AnimPlayer, TwoPlaysEndOnTheFourthUpdateWithTheChosenPose)
{
    ASSERT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    for (RwInt32 mode : {0, 1}) {
        player->SetFinishMode(mode);
        player->Play("bend", 1.0f, 2);
        // Steps of 0.6 over a one-second animation: 0.6, then 1.2 wraps to 0.2 and uses up the
        // first play, then 0.8. The fourth step reaches 1.4 with no play left, so Update returns 1
        // and clears current.
        const double times[] = {0.6, 0.2, 0.8}; // the second update wraps
        for (double t : times) {
            EXPECT_EQ(player->Update(0.6f), 0);
            EXPECT_NEAR(player->time, t, 1e-5);
            ExpectPose(t, "playing");
        }
        EXPECT_EQ(player->Update(0.6f), 1);
        EXPECT_EQ(player->current, nullptr);
        // The time past the end is dropped: finish mode 0 holds the pose at 1.0 and mode 1 goes
        // back to the pose at 0.
        ExpectPose(mode == 0 ? 1.0 : 0.0, mode == 0 ? "end pose" : "start pose");
        // The end is reported by a single update; after it an idle player returns 0 and can be
        // told apart from one that has just finished.
        EXPECT_EQ(player->Update(0.6f), 0); // idle
    }
}

TEST_F(AnimPlayer, EndlessPlayWrapsAndPauseHoldsTheTime)
{
    ASSERT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    player->Play("bend", 1.0f, -1);
    // Ten steps of 0.35 make 3.5 seconds, three whole rounds and a half. A play count of -1 is not
    // counted down, so it is still -1 afterwards.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(player->Update(0.35f), 0);
    EXPECT_EQ(player->playCount, -1);
    EXPECT_NEAR(player->time, 0.5, 1e-4);
    ExpectPose(0.5, "after 3.5 s");

    player->Pause();
    EXPECT_EQ(player->Update(0.3f), 0);
    EXPECT_NEAR(player->time, 0.5, 1e-4);
    ExpectPose(0.5, "paused");
    player->Resume();
    player->Update(0.25f);
    ExpectPose(0.75, "resumed");

    player->Stop(); // the pose stays
    EXPECT_EQ(player->Update(0.1f), 0);
    ExpectPose(0.75, "stopped");
    // An unknown name leaves the player without a current animation, and the updates after it do
    // nothing.
    player->Play("never loaded", 1.0f, 1);
    EXPECT_EQ(player->current, nullptr);
    EXPECT_EQ(player->Update(0.1f), 0);
}

TEST_F(AnimPlayer, ATimedPlayLastsTheWantedTime)
{
    ASSERT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    player->Play("bend", 1.0f, 1);
    player->Update(0.5f);
    // The bar stands half-way when the timed play begins. One second of animation over two wanted
    // seconds gives speed 0.5, and the start pose is set by PlayTimed itself, without waiting for
    // an update.
    player->PlayTimed("bend", 2.0f, 1);
    EXPECT_FLOAT_EQ(player->speed, 0.5f);
    ExpectPose(0, "posed at once");
    EXPECT_EQ(player->Update(1.0f), 0);
    ExpectPose(0.5, "half way");
    // This update brings the time to exactly 1.0 and still returns 0: the play ends when the
    // duration is passed, not when it is reached. The next 0.1 passes it.
    EXPECT_EQ(player->Update(1.0f), 0);
    EXPECT_EQ(player->Update(0.1f), 1);

    // No time at all: the next update ends the play, endless or not.
    for (RwReal wanted : {0.0f, -1.0f}) {
        for (RwInt32 plays : {1, 3, -1}) {
            player->PlayTimed("bend", wanted, plays);
            // Even a step of zero ends such a play, and a count of 3 or -1 does not prolong it.
            // The bar is left in the end pose.
            EXPECT_EQ(player->Update(0.0f), 1) << wanted << " " << plays;
            ExpectPose(1.0, "ended at once");
        }
    }
}

TEST_F(AnimPlayer, APlayCountOfZeroPlaysOnce)
{
    ASSERT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    // Zero behaves like one: 0.6 is within the play and 1.2 ends it, with no wrap in between.
    player->Play("bend", 1.0f, 0);
    EXPECT_EQ(player->Update(0.6f), 0);
    EXPECT_EQ(player->Update(0.6f), 1);
    EXPECT_EQ(player->current, nullptr);
}

TEST_F(AnimPlayer, MorphTargetsAreLaidOverTheAnimationOrKept)
{
    // The atomic has to be in the clump before Load, which is where hasMorph is set and the
    // segments are laid out.
    AddMorphingAtomic();
    gMorphSegments = &kRecordingMorph;
    ASSERT_EQ(player->Load("slow", "ANIMS\\slow", 0), 1);
    EXPECT_EQ(player->hasMorph, 1);
    // Four targets over three seconds leave three steps between them, one second each. The fourth
    // segment leads from target 3 back to 0 in 0.0001, so the closing jump takes next to no time.
    const std::vector<std::string> laid = {"create 4",  "set 0 0>1 1", "set 1 1>2 1", "set 2 2>3 1",
                                           "set 3 3>0 0.0001", "select 0"};
    EXPECT_EQ(gMorphCalls, laid);

    gMorphCalls.clear();
    TAnimPlayer keeping(bar.clump);
    // With 1 as the last argument the geometry keeps the segments it has: nothing is created or
    // set, and the atomics are just put back on segment 0.
    ASSERT_EQ(keeping.Load("slow", "ANIMS\\slow", 1), 1);
    EXPECT_EQ(gMorphCalls, std::vector<std::string>{"select 0"});
}

TEST_F(AnimPlayer, MorphsFollowThePlay)
{
    AddMorphingAtomic();
    gMorphSegments = &kRecordingMorph;
    ASSERT_EQ(player->Load("bend", "ANIMS\\bend", 0), 1);
    player->Play("bend", 1.0f, 2);
    gMorphCalls.clear();
    // While the atomics have a segment, they are advanced by the step of this update.
    player->Update(0.5f);
    EXPECT_EQ(gMorphCalls, std::vector<std::string>{"advance 0.5"});

    // An atomic without a segment: all start again at the animation's time.
    gMorphCalls.clear();
    gSegmentIndex = -1;
    // The time is now 0.5 + 0.25. An atomic restarted on segment 0 has missed the first half
    // second, so it is advanced by the whole 0.75 and not by the step of 0.25.
    player->Update(0.25f);
    EXPECT_EQ(gMorphCalls, (std::vector<std::string>{"select 0", "advance 0.75"}));

    // The first play ends: the walk stops at the atomic without a segment.
    gMorphCalls.clear();
    // 0.75 + 0.5 passes the end of the first of the two plays. With gSegmentIndex still -1 nothing
    // is asked of the morph calls.
    player->Update(0.5f);
    EXPECT_TRUE(gMorphCalls.empty());

    // The last play ends on the last segment, or on the first in finish mode 1.
    gSegmentIndex = 0;
    for (RwInt32 mode : {0, 1}) {
        player->SetFinishMode(mode);
        player->Play("bend", 1.0f, 1);
        gMorphCalls.clear();
        // Two seconds overrun the single play. Segment 3 is the last of the four, matching the end
        // pose of mode 0, and segment 0 matches the start pose of mode 1.
        EXPECT_EQ(player->Update(2.0f), 1);
        EXPECT_EQ(gMorphCalls, std::vector<std::string>{mode == 0 ? "select 3" : "select 0"});
    }
}

}  // namespace
