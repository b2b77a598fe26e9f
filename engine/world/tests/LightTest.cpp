// Lights: defaults, colour and cone, and the light chunk.
#include <cmath>

#include "WorldFixture.h"

namespace {

using namespace wt;

using Lights = WorldEngine;

// Checks how a light is created, coloured, given a cone and streamed. One test writes a light and
// reads the bytes back, while LightChunk builds chunks by hand, so that versions and struct
// lengths can be tried that the first test does not write. Every test needs the engine its fixture
// starts, and destroys the lights it makes.
TEST_F(Lights, ANewLightIsWhiteGreyWithAHalfTurnCone)
{
    RpLight *l = RpLightCreate(rpLIGHTPOINT);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->color.red, 1.0f);
    EXPECT_EQ(l->color.alpha, 1.0f);
    EXPECT_EQ(l->object.object.privateFlags & rpLIGHTPRIVATENOCHROMA, rpLIGHTPRIVATENOCHROMA);
    EXPECT_EQ(l->object.object.flags, rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD);
    EXPECT_EQ(l->radius, 0.0f);
    EXPECT_FLOAT_EQ(RpLightGetConeAngle(l), 3.14159265f);
    RpLightSetRadius(l, 4.0f); // no frame: only stored
    EXPECT_EQ(l->radius, 4.0f);
    RpLightDestroy(l);
}

TEST_F(Lights, TheGreyFlagFollowsTheColourChannelsOnly)
{
    RpLight *l = RpLightCreate(rpLIGHTDIRECTIONAL);
    // The grey has alpha 0, unlike its other channels, so a flag that looked at alpha would fail
    // here.
    const RwRGBAReal tinted{1.0f, 0.5f, 0.5f, 1.0f}, grey{0.5f, 0.5f, 0.5f, 0.0f};
    RpLightSetColor(l, &tinted);
    EXPECT_EQ(l->object.object.privateFlags, 0);
    RpLightSetColor(l, &grey);
    EXPECT_EQ(l->object.object.privateFlags, rpLIGHTPRIVATENOCHROMA);
    RpLightDestroy(l);
}

TEST_F(Lights, ConeAngleIsTheArcCosineOfTheNegatedConeValue)
{
    RpLight *l = RpLightCreate(rpLIGHTSPOT);
    // Values below -1 count as -1, which gives angle 0, and a tiny 1e-20 gives the same quarter
    // turn as 0.
    const struct {
        RwReal cone, angle;
    } cases[] = {{-std::cos(0.5235988f), 0.5235988f}, {-1.0f, 0.0f}, {-2.0f, 0.0f}, {1.0f, 3.14159265f},
                 {0.0f, 1.57079633f}, {1e-20f, 1.57079633f}};
    for (const auto &c : cases) {
        l->minusCosAngle = c.cone;
        EXPECT_NEAR(RpLightGetConeAngle(l), c.angle, 1e-5f) << c.cone;
    }
    RpLightDestroy(l);
}

TEST_F(Lights, ChunkRewritesByteForByte)
{
    RpLight *l = RpLightCreate(rpLIGHTSPOTSOFT);
    const RwRGBAReal colour{0.25f, 0.5f, 0.75f, 1.0f};
    RpLightSetColor(l, &colour);
    RpLightSetRadius(l, 12.5f);
    l->minusCosAngle = -0.5f;
    // One flag fewer than a new light has, so the word checked below cannot come from the
    // defaults.
    l->object.object.flags = rpLIGHTLIGHTWORLD;
    const Bytes bytes = Written([&](RwStream *s) { RpLightStreamWrite(l, s); });
    EXPECT_EQ(bytes.size(), 12 + RpLightStreamGetSize(l));
    // Two 12-byte headers, then radius, three colour channels and cone (5 * 4 = 20 bytes) put this
    // word at offset 44.
    EXPECT_EQ(Get32(bytes, 24 + 20), 0x820002u);
    RpLightDestroy(l);
    Reader r(bytes, rwID_LIGHT);
    RpLight *read = RpLightStreamRead(*r);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RpLightGetType(read), rpLIGHTSPOTSOFT);
    EXPECT_EQ(read->object.object.privateFlags, 0);
    EXPECT_EQ(Written([&](RwStream *s) { RpLightStreamWrite(read, s); }), bytes);
    RpLightDestroy(read);
}

// A light chunk by hand: struct of `length` bytes at `version`.
Bytes LightChunk(RwUInt32 version, RwUInt32 length, RwReal cone)
{
    Bytes b;
    // Covers the struct header, its payload and the empty extension's header: 12 + 24 + 12 = 48
    // for the shortest struct, whose length must be at least 24.
    PutHeader(b, rwID_LIGHT, 12 + length + 12);
    PutHeader(b, rwID_STRUCT, length, version);
    for (RwReal v : {3.0f, 1.0f, 1.0f, 1.0f, cone}) PutReal(b, v);
    Put32(b, 0x810003);
    while (b.size() < 24 + length) b.push_back(0x55);
    PutHeader(b, rwID_EXTENSION, 0);
    return b;
}

TEST_F(Lights, OldChunksStoreATangentAndLongStructsSkipTheirExcess)
{
    Reader old(LightChunk(0x302, 24, 1.0f), rwID_LIGHT);
    RpLight *l = RpLightStreamRead(*old);
    ASSERT_NE(l, nullptr);
    // A tangent of 1 is 45 degrees, whose cosine is sqrt(0.5).
    EXPECT_NEAR(l->minusCosAngle, -std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(l->color.alpha, 1.0f);
    RpLightDestroy(l);

    // Eight filler bytes follow the known 24, and from this version the cone is taken as stored.
    Reader longer(LightChunk(0x310, 32, -0.25f), rwID_LIGHT);
    l = RpLightStreamRead(*longer);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->minusCosAngle, -0.25f);
    EXPECT_EQ(l->radius, 3.0f);
    RpLightDestroy(l);

    Reader newer(LightChunk(0x311, 24, 0), rwID_LIGHT);
    EXPECT_EQ(RpLightStreamRead(*newer), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADVERSION);
}

}  // namespace
