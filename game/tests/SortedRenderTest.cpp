// The sorted rendering's bookkeeping: installing the render call-back, the
// modes in races and menus, distance keys and their ties, the drain's order,
// blending and turning; and the images shrunk for Voodoo-class cards.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "RtPNG.h"
#include "TestDir.h"
#include "game/engine/NamePlugins.h"

namespace {

using namespace gt;

// What a drawing call-back saw: the atomic and the blend states of the moment.
struct Drawn {
    RpAtomic* atomic;
    uint32_t zWrite, source, destination;
    // Copied by value at the moment of drawing: the drain puts a frame's scale back once its
    // call-back returns, so a pointer to the matrix would show the restored one.
    RwMatrix world;
};
std::vector<Drawn> gDrawn;

// Stands in for an atomic's own render call-back. It reads the engine's cached render states at
// indices 8, 10 and 11 and takes a snapshot instead of drawing, so the tests can compare order,
// blending and pose after the drain has moved on. It returns the atomic, as a RenderWare render
// call-back does on success.
RpAtomic* Record(RpAtomic* atomic)
{
    const uint32_t* s = gTEngine->renderStates;
    gDrawn.push_back({atomic, s[8], s[10], s[11], *RwFrameGetWorldMatrix(RpAtomicGetFrame(atomic))});
    return atomic;
}

class SortedRender : public EngineTest {
protected:
    void SetUp() override
    {
        // The engine has to run before the camera and its frame can be created.
        // RwCameraBeginUpdate then makes this camera the current one, which the distance keys and
        // the turning are measured against; it sits at the origin looking along z, so an atomic's
        // z is its distance.
        StartEngine(Device::Null);
        gDrawn.clear();
        camera_ = RwCameraCreate();
        cameraFrame_ = RwFrameCreate();
        camera_->frameBuffer = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA);
        RwObjectSetFrame(&camera_->object, cameraFrame_);
        ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
        // Ties make this global step grow during a test, so it starts from 0.01 each time;
        // otherwise the keys expected for equal distances would depend on the tests run before.
        gSortedTieStep = 0.01f;
        gSortedRenderCounts[0] = gSortedRenderCounts[1] = 0;
    }
    void TearDown() override
    {
        // The update is closed before its raster and camera go, and these go before the base class
        // takes the engine down.
        RwCameraEndUpdate(camera_);
        RwRasterDestroy(camera_->frameBuffer);
        RwCameraDestroy(camera_);
        RwFrameDestroy(cameraFrame_);
        EngineTest::TearDown();
    }

    // An atomic at (0, 0, z) from the camera, drawn by Record, installed in `mode`.
    RpAtomic* At(float z, int32_t mode, RwRGBA colour = {255, 255, 255, 255})
    {
        RpAtomic* atomic = MakeSquare(1, colour, RwVector3{0, 0, z});
        // Set before installing, because the installer saves whatever call-back it finds here and
        // the sorted renderer later draws through that saved one.
        atomic->renderCallBack = Record;
        InstallAtomicRenderCallback(atomic, mode);
        return atomic;
    }

    RwCamera* camera_ = nullptr;
    RwFrame* cameraFrame_ = nullptr;
};

TEST_F(SortedRender, InstallingKeepsTheFirstCallBackAndOnlyChangesTheModeLater)
{
    RpAtomic* atomic = MakeSquare(1, RwRGBA{255, 255, 255, 255}, RwVector3{0, 0, 5});
    atomic->renderCallBack = Record;
    RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
    InstallAtomicRenderCallback(atomic, kRenderTransparent);
    EXPECT_EQ(atomic->renderCallBack, SortedAtomicRender);
    EXPECT_EQ(ext->savedRender, Record);
    EXPECT_EQ(ext->renderMode, kRenderTransparent);
    EXPECT_TRUE(ext->flags & kExtTransparent);
    // A second installation finds SortedAtomicRender in the atomic. Saving that as the atomic's
    // own call-back would make the sorted renderer call itself, so savedRender has to stay Record
    // while the mode changes.
    InstallAtomicRenderCallback(atomic, kRenderPlain);
    EXPECT_EQ(ext->savedRender, Record);
    EXPECT_EQ(ext->renderMode, kRenderPlain);

    // Without a call-back of its own, the atomic keeps the engine's default.
    RpAtomic* bare = MakeSquare(1, RwRGBA{255, 255, 255, 255}, RwVector3{0, 0, 5});
    bare->renderCallBack = nullptr;
    InstallAtomicRenderCallback(bare, kRenderPlain);
    EXPECT_EQ(RpAtomicGetExtInfos(bare)->savedRender, RpAtomicRenderDefault);
}

// A clump's installation checks the requested mode against each atomic's material and gGameState.
// Alpha 128 turns a plain atomic into a transparent one. An opaque atomic asked to be menu-sorted
// becomes plain in state 1 but keeps its mode in state 2, and facing is kept even with alpha 128.
// The transparent flag follows the alpha alone, whatever mode comes out.
TEST_F(SortedRender, CheckedModesFollowTheMaterialsAndTheGameState)
{
    struct Case {
        int32_t mode;
        RwUInt8 alpha;
        uint8_t state;
        int32_t want;
    } cases[] = {
        {kRenderPlain, 255, 2, kRenderPlain},          {kRenderPlain, 128, 2, kRenderTransparent},
        {kRenderMenuSorted, 255, 1, kRenderPlain},     {kRenderMenuSorted, 255, 2, kRenderMenuSorted},
        {kRenderMenuSorted, 128, 1, kRenderMenuSorted}, {kRenderFacing, 128, 1, kRenderFacing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " alpha " << int(c.alpha) << " state " << int(c.state));
        gGameState = c.state;
        RpAtomic* atomic = MakeSquare(1, RwRGBA{255, 255, 255, c.alpha}, RwVector3{0, 0, 5});
        RpClump* clump = RpClumpCreate();
        RpClumpAddAtomic(clump, atomic);
        InstallClumpRenderCallback(clump, c.mode);
        const RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
        EXPECT_EQ(ext->renderMode, c.want);
        EXPECT_EQ((ext->flags & kExtTransparent) != 0, c.alpha < 255);
        EXPECT_EQ(atomic->renderCallBack, SortedAtomicRender);
        // The atomic stays the fixture's to free.
        RwLLLinkRemove(&atomic->inClumpLink);
        // RpClumpDestroy destroys the atomics still linked to the clump. With the link taken out
        // and the back pointer cleared, the clump goes alone and the atomic can be freed once,
        // later.
        atomic->clump = nullptr;
        RpClumpDestroy(clump);
    }
}

TEST_F(SortedRender, EachModeIsDrawnAtOnceSortedOrNotAtAll)
{
    gGameState = 2;
    RpAtomic* plain = At(5, kRenderPlain);
    RpAtomic* effect = At(5, kRenderEffect);
    RpAtomic* hiddenEffect = At(5, kRenderEffect);
    RpAtomic* sortedEffect = At(6, kRenderEffectSorted);
    RpAtomic* facing = At(7, kRenderFacing);
    RpAtomic* transparent = At(8, kRenderTransparent);
    // Mode 3 belongs to neither group: the atomic is counted but is neither drawn nor put among
    // the sorted ones.
    RpAtomic* other = At(9, 3);
    // Atomics start with the draw flag set.
    RpAtomicGetExtInfos(hiddenEffect)->flags &= ~kExtShown;
    for (RpAtomic* a : {plain, effect, hiddenEffect, sortedEffect, facing, transparent, other}) SortedAtomicRender(a);
    // Of the seven calls two draw at once, the plain atomic and the shown effect, and three are
    // kept for the drain. The effect without kExtShown and the mode 3 atomic do neither, yet both
    // counters reach 7, because they count calls and not draws.
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].atomic, plain);
    EXPECT_EQ(gDrawn[1].atomic, effect);
    EXPECT_EQ(gSortedRenderCounts[0], 7);
    EXPECT_EQ(gSortedRenderCounts[1], 7);
    ASSERT_EQ(gSortedAtomics.size(), 3u);
    EXPECT_EQ(gSortedAtomics.at(6.0f), sortedEffect);
    EXPECT_EQ(gSortedAtomics.at(7.5f), facing);  // camera-facing atomics half a unit farther
    EXPECT_EQ(gSortedAtomics.at(8.0f), transparent);
    // Turned to the camera at once: right along its right, at along its up.
    const RwMatrix* m = RwFrameGetWorldMatrix(RpAtomicGetFrame(facing));
    EXPECT_FLOAT_EQ(m->right.x, 1);
    EXPECT_FLOAT_EQ(m->at.y, 1);
    EXPECT_FLOAT_EQ(m->at.z, 0);
}

TEST_F(SortedRender, InTheMenusPlainAtomicsAreSortedForGoodExceptTheBackground)
{
    gGameState = 1;
    RpAtomic* plain = At(5, kRenderPlain);
    RpAtomic* background = At(6, kRenderPlain);
    // The atomic's name slot holds a bare pointer to this local array. It is set back to null
    // further down, since the atomic outlives the array and is freed in the tear-down.
    char name[] = "Fond";
    *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(background) + gAtomicNameOffset) = name;
    SortedAtomicRender(plain);
    SortedAtomicRender(background);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0].atomic, background);
    // The switch is written into the atomic's own mode, so it lasts beyond this frame. The atomic
    // named Fond is the exception: it is drawn at once and stays plain.
    EXPECT_EQ(RpAtomicGetExtInfos(plain)->renderMode, kRenderMenuSorted);
    EXPECT_EQ(RpAtomicGetExtInfos(background)->renderMode, kRenderPlain);
    EXPECT_EQ(gSortedAtomics.size(), 1u);
    *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(background) + gAtomicNameOffset) = nullptr;
    // Back in a race the switch stays.
    gGameState = 2;
    gDrawn.clear();
    // The mode is now kRenderMenuSorted, so even in state 2 the atomic goes to the sorted list and
    // its call-back is not reached.
    SortedAtomicRender(plain);
    EXPECT_TRUE(gDrawn.empty());
}

TEST_F(SortedRender, EqualDistancesArePartedByAGrowingStepAndNoneIsLost)
{
    gGameState = 2;
    std::vector<RpAtomic*> same;
    for (int i = 0; i < 3; ++i) same.push_back(At(10, kRenderTransparent));
    for (RpAtomic* a : same) SortedAtomicRender(a);
    ASSERT_EQ(gSortedAtomics.size(), 3u);
    // The first atomic takes key 10. The second finds it taken, uses 10 + 0.01 and raises the step
    // to 0.02; the third uses 10 + 0.02 and raises it to 0.03. The lookups are by exact float, so
    // the keys here are written as the same sums.
    EXPECT_EQ(gSortedAtomics.at(10.0f), same[0]);
    EXPECT_EQ(gSortedAtomics.at(10.0f + 0.01f), same[1]);
    EXPECT_EQ(gSortedAtomics.at(10.0f + 0.02f), same[2]);
    EXPECT_FLOAT_EQ(gSortedTieStep, 0.03f);

    // Both the distance and the parted distance taken: drawn after the sorted ones.
    EmptySortedAtomics();
    gSortedTieStep = 0.01f;
    RpAtomic* nearest = At(2, kRenderTransparent);
    SortedAtomicRender(nearest);
    // Keys 10 and 10.01 are filled by hand and the step is back at 0.01, so the third atomic finds
    // both places it may try taken and lands in gSortedOverflow.
    gSortedAtomics[10.0f] = same[0];
    gSortedAtomics[10.0f + 0.01f] = same[1];
    SortedAtomicRender(same[2]);
    EXPECT_EQ(gSortedOverflow, std::vector<RpAtomic*>{same[2]});
    DrawSortedAtomics(0);
    // The drain goes from the largest key down: 10.01, 10, 2. The overflow atomic comes after them
    // all, although its distance of 10 would put it before the one at 2.
    ASSERT_EQ(gDrawn.size(), 4u);
    EXPECT_EQ(gDrawn[0].atomic, same[1]);
    EXPECT_EQ(gDrawn[1].atomic, same[0]);
    EXPECT_EQ(gDrawn[2].atomic, nearest);
    EXPECT_EQ(gDrawn[3].atomic, same[2]);
}

// The blend states come from blendKind, and depth writing from the kind together with the
// transparent flag. Depth is written just for kind 0 without the flag; the same kind with the flag
// blends alike but leaves depth alone. Kinds 1 and 4 share one blend pair and kind 2 blends as
// kind 0 does.
TEST_F(SortedRender, TheDrainBlendsByKindFromTheFarthestAndCanSkipMenuAtomics)
{
    gGameState = 2;
    struct Case {
        float z;
        int32_t blend;
        bool transparent;
        uint32_t zWrite, source, destination;
    } cases[] = {
        {5, 0, false, 1, 5, 6}, {6, 0, true, 0, 5, 6}, {7, 1, false, 0, 2, 2},
        {8, 4, false, 0, 2, 2}, {9, 3, false, 0, 1, 3}, {10, 2, false, 0, 5, 6},
    };
    std::vector<RpAtomic*> atomics;
    for (const Case& c : cases) {
        RpAtomic* a = At(c.z, kRenderTransparent);
        RpAtomicExtInfos* ext = RpAtomicGetExtInfos(a);
        ext->blendKind = c.blend;
        if (!c.transparent) ext->flags &= ~kExtTransparent;
        SortedAtomicRender(a);
        atomics.push_back(a);
    }
    RpAtomic* menu = At(11, kRenderMenuSorted);
    SortedAtomicRender(menu);
    // An argument of 1 leaves out the menu-sorted atomic, which at distance 11 would otherwise be
    // the first one drawn.
    DrawSortedAtomics(1);
    ASSERT_EQ(gDrawn.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The cases are listed from near to far while the drain runs from far to near, so draw 0
        // is checked against the last case, z 10, and draw 5 against the first, z 5.
        const Case& c = cases[std::size(cases) - 1 - i];
        SCOPED_TRACE(c.z);
        EXPECT_EQ(gDrawn[i].atomic, atomics[std::size(cases) - 1 - i]);
        EXPECT_EQ(gDrawn[i].zWrite, c.zWrite);
        EXPECT_EQ(gDrawn[i].source, c.source);
        EXPECT_EQ(gDrawn[i].destination, c.destination);
    }
    gDrawn.clear();
    // Draining does not empty the list; that takes EmptySortedAtomics. So the same atomics can be
    // drained again, this time with the menu atomic in front.
    DrawSortedAtomics(0);
    EXPECT_EQ(gDrawn.front().atomic, menu);
}

TEST_F(SortedRender, ScaledAndFacingAtomicsAreTurnedAndScaledOnlyWhileDrawn)
{
    gGameState = 2;
    RpAtomic* scaled = At(5, kRenderTransparent);
    RpAtomicExtInfos* ext = RpAtomicGetExtInfos(scaled);
    ext->flags |= kExtScaled;
    ext->facing = 1;
    ext->scale = RwVector3{2, 3, 4};
    RpAtomic* axis = At(6, kRenderTransparent);
    RpAtomicGetExtInfos(axis)->flags |= kExtAxisFacing;
    RpAtomicGetExtInfos(axis)->facing = 1;
    SortedAtomicRender(scaled);
    SortedAtomicRender(axis);

    DrawSortedAtomics(0);
    ASSERT_EQ(gDrawn.size(), 2u);
    // Axis facing, v the reverse of the camera's at: right = v x old right,
    // up = v, at = right x v.
    const RwMatrix& a = gDrawn[0].world;
    // The camera looks along (0, 0, 1), so v is (0, 0, -1). With the old right at (1, 0, 0), v x
    // right gives (0, -1, 0), and (0, -1, 0) x (0, 0, -1) gives at = (1, 0, 0). This atomic is
    // draw 0 because its distance of 6 is the larger.
    EXPECT_FLOAT_EQ(a.up.z, -1);
    EXPECT_FLOAT_EQ(a.right.y, -1);
    EXPECT_FLOAT_EQ(a.at.x, 1);
    // Full facing with scaling: the turned rows times the scale, component by component.
    const RwMatrix& s = gDrawn[1].world;
    // The scale goes by the world component and not by the row: at is turned to (0, 1, 0), so its
    // y is multiplied by the scale's y, giving 3, and not by the scale's z, 4.
    EXPECT_FLOAT_EQ(s.right.x, 2);
    EXPECT_FLOAT_EQ(s.up.y, 3);
    EXPECT_FLOAT_EQ(s.at.y, 3);
    // The frame's own scale is undone after the draw.
    const RwMatrix* after = RwFrameGetMatrix(RpAtomicGetFrame(scaled));
    // Read from the frame itself after the drain. A scale left in it would be multiplied in again
    // at the next draw. The tolerance leaves room for rounding.
    EXPECT_NEAR(after->right.x, 1, 1e-5);
    EXPECT_NEAR(after->up.y, 1, 1e-5);

    // The menu frame's drain only turns.
    gDrawn.clear();
    DrawSortedAtomics(0, TFacing::TurnOnly);
    // With TurnOnly the scale of 2 is not applied, and the axis-facing atomic gets the full-facing
    // rows: its at points along y here, where the full drain pointed it along x.
    EXPECT_FLOAT_EQ(gDrawn[1].world.right.x, 1);
    EXPECT_FLOAT_EQ(gDrawn[0].world.at.y, 1);
}

TEST_F(SortedRender, ImagesAreResampledByTheirDepthWithTheirPalette)
{
    for (RwInt32 depth : {32, 8, 4}) {
        SCOPED_TRACE(depth);
        RwImage* image = RwImageCreate(4, 2, depth);
        ASSERT_NE(RwImageAllocatePixels(image), nullptr);
        // Depths 8 and 4 both come to one byte a pixel and 32 to four, so the same loops fill all
        // three formats.
        const RwInt32 bytes = (depth + 7) / 8;
        for (RwInt32 y = 0; y < 2; ++y)
            for (RwInt32 x = 0; x < 4; ++x)
                for (RwInt32 b = 0; b < bytes; ++b) image->cpPixels[y * image->stride + x * bytes + b] = RwUInt8(10 * y + x);
        if (image->palette) image->palette[3] = RwRGBA{1, 2, 3, 4};
        RwImage* small = ResampleImage(image, 2, 1);
        ASSERT_EQ(small->width, 2);
        ASSERT_EQ(small->height, 1);
        EXPECT_EQ(small->depth, depth);
        // Row 0 holds 0, 1, 2, 3 and row 1 holds 10 to 13. Halving both ways keeps columns 0 and 2
        // of row 0, so the result is 0 and 2. Pixels are picked and not averaged: a mean would be
        // meaningless for the palette indices of depths 8 and 4.
        EXPECT_EQ(small->cpPixels[0], 0);
        EXPECT_EQ(small->cpPixels[bytes], 2);
        // The last byte of the second pixel: at depth 32 this shows that all four bytes of a pixel
        // were taken from the same column.
        EXPECT_EQ(small->cpPixels[2 * bytes - 1], 2);
        if (depth < 32) {
            EXPECT_EQ(small->palette[3].blue, 3);
        }
        RwImageDestroy(small);
    }
}

// The width decides. An image 512 wide becomes 256 by 256, so its height of 128 is stretched, not
// kept in proportion. One 256 wide keeps its height of 512, and a small one is read unchanged.
TEST_F(SortedRender, VoodooCardsReadWideImagesAsSquaresOfTheLimit)
{
    TestDir dir;
    struct Case {
        RwInt32 width, height, wantWidth, wantHeight;
    } cases[] = {{512, 128, 256, 256}, {256, 512, 256, 512}, {64, 32, 64, 32}};
    for (const Case& c : cases) {
        RwImage* image = RwImageCreate(c.width, c.height, 32);
        ASSERT_NE(RwImageAllocatePixels(image), nullptr);
        ASSERT_NE(RtPNGImageWrite(image, "wide.png"), nullptr);
        RwImageDestroy(image);
        RwImage* read = ReadPngForVoodoo("wide.png");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->width, c.wantWidth);
        EXPECT_EQ(read->height, c.wantHeight);
        RwImageDestroy(read);
    }
}

}  // namespace
