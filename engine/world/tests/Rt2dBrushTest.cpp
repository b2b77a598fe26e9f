// Brushes: corner colours and texture coordinates, and the batches that
// strokes and fills hand to immediate mode.
#include <cmath>

#include "Rt2dFixture.h"

namespace {

// Draws paths with brushes into a capturing device, then inspects the recorded batches and render
// states instead of pixels. Corner values go in through the brush setters; a stroke spreads them
// along the path's length, a fill over its bounding box. The device's lists grow with each draw,
// so a test clears them before looking at a new one. Colours are written as 0xAARRGGBB.
constexpr RwUInt32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

int Channel(RwUInt32 colour, int shift) { return (int)((colour >> shift) & 0xFF); }

// Each channel of `got` within one step (truncation) of `want`.
#define EXPECT_COLOUR(got, want)                                                          \
    do {                                                                                  \
        for (int shift : {0, 8, 16, 24})                                                  \
            EXPECT_NEAR(Channel(got, shift), Channel(want, shift), 1) << std::hex << got; \
    } while (0)

// Gives each test a new brush and an empty path.
class Rt2dBrushTest : public Rt2dTest {
protected:
    void SetUp() override
    {
        Rt2dTest::SetUp();
        brush = Rt2dBrushCreate();
        path = Rt2dPathCreate();
        ASSERT_TRUE(brush && path);
    }
    void TearDown() override
    {
        Rt2dPathDestroy(path);
        Rt2dBrushDestroy(brush);
        Rt2dTest::TearDown();
    }
    // Splits 0xAARRGGBB values into RwRGBA; kRed becomes red 255, green 0, blue 0, alpha 255. In a
    // fill the corners run from low x and low y to high x, then to high x and high y, and back to
    // low x. In a stroke the first and last belong to the start of the path, the middle two to its
    // end.
    void Colours(RwUInt32 c0, RwUInt32 c1, RwUInt32 c2, RwUInt32 c3)
    {
        auto rgba = [](RwUInt32 c) {
            return RwRGBA{(RwUInt8)(c >> 16), (RwUInt8)(c >> 8), (RwUInt8)c, (RwUInt8)(c >> 24)};
        };
        const RwRGBA a = rgba(c0), b = rgba(c1), c = rgba(c2), d = rgba(c3);
        Rt2dBrushSetCornerColors(brush, &a, &b, &c, &d);
    }
    Rt2dBrush *brush = nullptr;
    Rt2dPath *path = nullptr;
};

TEST_F(Rt2dBrushTest, CornerColoursAndUVsSetTheVaryingFlagsOrPrefillTheCache)
{
    // A new brush has nothing varying, is half a unit wide on either side and is white.
    EXPECT_EQ(brush->flags, 0u);
    EXPECT_EQ(brush->halfwidth, 0.5f);
    EXPECT_EQ(brush->vertices[0].color, kWhite);
    // Only colours that vary along an edge vary; a vertical gradient prefills
    // the cache with the top colour in even and the bottom one in odd vertices.
    Colours(kRed, kBlue, kBlue, kRed);
    EXPECT_EQ(brush->flags, (RwUInt32)rt2dBRUSHVARYINGCOLOR);
    Colours(kBlack, kBlack, kWhite, kWhite);
    EXPECT_EQ(brush->flags, 0u);
    EXPECT_EQ(brush->vertices[6].color, kWhite);
    EXPECT_EQ(brush->vertices[7].color, kBlack);

    const RwVector2 a = {0, 0}, b = {1, 0}, c = {1, 1}, d = {0, 1};
    Rt2dBrushSetCornerUVs(brush, &a, &b, &c, &d);
    EXPECT_EQ(brush->flags, (RwUInt32)rt2dBRUSHVARYINGUV);
    EXPECT_EQ(brush->top.u, 0);
    EXPECT_EQ(brush->top.du, 1);
    // Both ends of each edge are equal here, so nothing varies along the path. The top edge's u =
    // 1 is prefilled in even vertices and the bottom edge's u = 0 in odd ones.
    Rt2dBrushSetCornerUVs(brush, &a, &a, &c, &c);
    EXPECT_EQ(brush->flags, 0u);
    EXPECT_EQ(brush->vertices[2].u, 1);
    EXPECT_EQ(brush->vertices[3].u, 0);
    RwRaster *raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
    RwTexture *texture = RwTextureCreate(raster);
    Rt2dBrushSetTexture(brush, texture);
    // With a texture set the flag comes on although the corners still do not vary, and clearing
    // the texture turns it off again.
    EXPECT_EQ(brush->flags, (RwUInt32)rt2dBRUSHVARYINGUV);
    Rt2dBrushSetTexture(brush, nullptr);
    EXPECT_EQ(brush->flags, 0u);
    // The texture owns its raster, so this releases both.
    RwTextureDestroy(texture);
    EXPECT_FALSE(Rt2dBrushDestroy(nullptr));
}

TEST_F(Rt2dBrushTest, StrokesRunTheirColoursAlongThePathOnBothSides)
{
    Rt2dPathMoveto(path, 0, 0);
    Rt2dPathLineto(path, 0.5f, 0);
    Rt2dPathLineto(path, 1, 0);
    brush->halfwidth = 0.1f;
    Colours(kRed, kBlue, kBlue, kRed);
    Rt2dPathStroke(path, brush);
    ASSERT_EQ(CaptureDevice::batches.size(), 1u);
    const CapturedBatch &b = CaptureDevice::batches[0];
    EXPECT_EQ(b.primType, rwPRIMTYPETRISTRIP);
    EXPECT_EQ(b.flags & rwIM3D_VERTEXUV, 0u);
    // Three path points give two vertices each, one per side.
    ASSERT_EQ(b.vertices.size(), 6u);
    EXPECT_EQ(b.indices, (std::vector<RxVertexIndex>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(b.vertices[0].color, kRed);
    EXPECT_EQ(b.vertices[1].color, kRed);
    // Halfway along, red has fallen from 255 to 127.5 and blue has risen to the same value.
    // Truncation gives 0x7F, and the macro allows one step either way.
    EXPECT_COLOUR(b.vertices[2].color, 0xFF7F007Fu);
    EXPECT_EQ(b.vertices[4].color, kBlue);
    EXPECT_EQ(b.vertices[5].color, kBlue);
    // The top edge runs left of travel (up here), at the layer depth.
    EXPECT_NEAR(b.vertices[0].objVertex.y, 0.1f, 1e-4f);
    EXPECT_NEAR(b.vertices[1].objVertex.y, -0.1f, 1e-4f);
    EXPECT_EQ(b.vertices[0].objVertex.z, 1.0f);

    // One colour strokes both sides with the edges' starts; half width 0 puts
    // both vertices on the path; an inset moves the band inwards.
    CaptureDevice::batches.clear();
    Colours(kBlue, kBlue, kBlue, kBlue);
    brush->halfwidth = 0;
    Rt2dPathStroke(path, brush);
    // Using at() makes a missing batch throw instead of reading past the end of the list.
    for (const auto &v : CaptureDevice::batches.at(0).vertices) {
        EXPECT_EQ(v.color, kBlue);
        EXPECT_NEAR(v.objVertex.y, 0, 1e-6f);
    }
    CaptureDevice::batches.clear();
    brush->halfwidth = 0.1f;
    Rt2dPathSetInset(path, 0.05f);
    Rt2dPathStroke(path, brush);
    // The inset shifts both sides the same way: 0.1 + 0.05 = 0.15 and -0.1 + 0.05 = -0.05, so the
    // band keeps its width of 0.2.
    EXPECT_NEAR(CaptureDevice::batches.at(0).vertices[0].objVertex.y, 0.15f, 1e-4f);
    EXPECT_NEAR(CaptureDevice::batches.at(0).vertices[1].objVertex.y, -0.05f, 1e-4f);

    // A path of no length keeps its colours at the start.
    CaptureDevice::batches.clear();
    Colours(kRed, kBlue, kBlue, kRed);
    Rt2dPathEmpty(path);
    Rt2dPathMoveto(path, 0, 0);
    // The line ends where it starts, so the path's total length is 0 and a position taken as a
    // fraction of it would be 0 / 0.
    Rt2dPathLineto(path, 0, 0);
    Rt2dPathStroke(path, brush);
    for (const auto &v : CaptureDevice::batches.at(0).vertices) EXPECT_EQ(v.color, kRed);
}

TEST_F(Rt2dBrushTest, LongStrokesContinueInTheNextBatchFromTheSamePoint)
{
    Rt2dPathMoveto(path, 0, 0);
    for (int i = 1; i < 200; ++i) Rt2dPathLineto(path, (RwReal)i * 0.005f, 0);
    Rt2dPathStroke(path, brush);
    ASSERT_EQ(CaptureDevice::batches.size(), 2u);
    // A batch takes 127 points, or 254 vertices. The second repeats the 127th point so the band
    // has no gap, which leaves 200 - 127 + 1 = 74 points, or 148 vertices.
    EXPECT_EQ(CaptureDevice::batches[0].vertices.size(), 254u);
    EXPECT_EQ(CaptureDevice::batches[1].vertices.size(), 148u);
    EXPECT_EQ(CaptureDevice::batches[1].indices.size(), 148u);
    // The second starts with the 127th point's pair.
    EXPECT_NEAR(CaptureDevice::batches[1].vertices[0].objVertex.x, 126 * 0.005f, 1e-5f);
    EXPECT_NEAR(CaptureDevice::batches[0].vertices[253].objVertex.x, 126 * 0.005f, 1e-5f);
}

TEST_F(Rt2dBrushTest, FillsSpreadTheCornersOverTheBoundingBox)
{
    Rt2dPathAddRect(path, 0.25f, 0.25f, 0.5f, 0.5f);
    Colours(kRed, kBlue, kBlue, kRed);
    Rt2dPathFill(path, brush);
    ASSERT_EQ(CaptureDevice::batches.size(), 1u);
    const auto &v = CaptureDevice::batches[0].vertices;
    // A zig-zag from both ends: back, front, back, front, back.
    ASSERT_EQ(v.size(), 5u);
    // The rectangle has five points because the closing one repeats the first. Taken from both
    // ends, the indices are 4, 0, 3, 1, 2, so the first two vertices coincide.
    const RwReal order[5][2] = {{0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.25f}, {0.75f, 0.75f}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v[i].objVertex.x, order[i][0]);
        EXPECT_EQ(v[i].objVertex.y, order[i][1]);
        // These vertices all lie on the left or right side of the bounding box, so they take a
        // corner colour exactly, with no blending.
        EXPECT_EQ(v[i].color, v[i].objVertex.x < 0.5f ? kRed : kBlue);
    }

    CaptureDevice::batches.clear();
    Colours(kBlack, kBlack, kWhite, kWhite);
    // Here v runs from 1 at the bottom to 0 at the top, opposite to y, so swapped edges would show
    // up. The coordinates reach the vertices even though no texture is set.
    const RwVector2 uv0 = {0, 1}, uv1 = {1, 1}, uv2 = {1, 0}, uv3 = {0, 0};
    Rt2dBrushSetCornerUVs(brush, &uv0, &uv1, &uv2, &uv3);
    Rt2dPathFill(path, brush);
    for (const auto &vertex : CaptureDevice::batches.at(0).vertices) {
        const bool top = vertex.objVertex.y > 0.5f, right = vertex.objVertex.x > 0.5f;
        EXPECT_EQ(vertex.color, top ? kWhite : kBlack);
        EXPECT_EQ(vertex.u, right ? 1.0f : 0.0f);
        EXPECT_EQ(vertex.v, top ? 0.0f : 1.0f);
    }

    // Open sub-paths are not filled; a chain fills only its closed ones.
    CaptureDevice::batches.clear();
    Rt2dPathEmpty(path);
    Rt2dPathMoveto(path, 0, 0);
    Rt2dPathLineto(path, 1, 0);
    Rt2dPathLineto(path, 1, 1);
    Rt2dPathFill(path, brush);
    EXPECT_TRUE(CaptureDevice::batches.empty());
    // The rectangle joins the open sub-path already there, so the single batch below comes from
    // the rectangle alone.
    Rt2dPathAddRect(path, 0, 0, 1, 1);
    Rt2dPathFill(path, brush);
    EXPECT_EQ(CaptureDevice::batches.size(), 1u);
}

TEST_F(Rt2dBrushTest, LargeFillsContinueTheStripAcrossBatches)
{
    // A closed convex polygon of 300 points (the last on the first).
    Rt2dPathMoveto(path, 1, 0);
    // The move and 298 lines give 299 distinct points, and closing adds the 300th on top of the
    // first.
    for (int i = 1; i < 299; ++i) {
        const double a = 2 * M_PI * i / 299;
        Rt2dPathLineto(path, (RwReal)std::cos(a), (RwReal)std::sin(a));
    }
    Rt2dPathClose(path);
    ASSERT_EQ(path->points->numElements, 300);
    Rt2dPathFill(path, brush);
    const auto &batches = CaptureDevice::batches;
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].vertices.size(), 254u);
    // The second batch repeats the first one's last back and front vertices.
    EXPECT_EQ(batches[1].vertices.size(), 300u - 254u + 2u);
    // A triangle strip needs its last two vertices to form the next triangle. Starting again from
    // 252, an even position, also keeps back and front vertices alternating in the same order.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(batches[1].vertices[i].objVertex.x, batches[0].vertices[252 + i].objVertex.x);
        EXPECT_EQ(batches[1].vertices[i].objVertex.y, batches[0].vertices[252 + i].objVertex.y);
    }
    // Every point is in the strip once: back points fall, front points rise.
    std::vector<RwImm3DVertex> strip(batches[0].vertices);
    // Skips the two repeated vertices, otherwise the joined strip would hold 302.
    strip.insert(strip.end(), batches[1].vertices.begin() + 2, batches[1].vertices.end());
    ASSERT_EQ(strip.size(), 300u);
    const Rt2dPathPoint *pts = (const Rt2dPathPoint *)path->points->data;
    for (size_t i = 0; i < strip.size(); ++i) {
        // Even positions count down from the last point and odd ones count up from the first: 299,
        // 0, 298, 1 and so on, meeting at 150 and 149.
        const int index = i % 2 == 0 ? 299 - (int)i / 2 : (int)i / 2;
        EXPECT_EQ(strip[i].objVertex.x, pts[index].x) << i;
    }
}

TEST_F(Rt2dBrushTest, TexturedBrushesSetTheTextureStatesUntexturedOnlyTheRaster)
{
    Rt2dPathAddRect(path, 0, 0, 1, 1);
    Rt2dPathStroke(path, brush);
    ASSERT_EQ(CaptureDevice::states.size(), 1u);
    EXPECT_EQ(CaptureDevice::states[0], (std::pair<RwInt32, void *>{rwRENDERSTATETEXTURERASTER, nullptr}));

    RwRaster *raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
    RwTexture *texture = RwTextureCreate(raster);
    texture->filterMode = rwFILTERLINEAR;
    texture->addressingU = texture->addressingV = rwTEXTUREADDRESSCLAMP;
    Rt2dBrushSetTexture(brush, texture);
    // One address state serves both directions when they agree. When U clamps and V wraps, the
    // expected value is 0.
    for (bool same : {true, false}) {
        texture->addressingV = same ? rwTEXTUREADDRESSCLAMP : rwTEXTUREADDRESSWRAP;
        // Both lists are cleared so the comparison sees only the states and the batch of this
        // fill.
        CaptureDevice::states.clear();
        CaptureDevice::batches.clear();
        Rt2dPathFill(path, brush);
        const std::vector<std::pair<RwInt32, void *>> want = {
            {rwRENDERSTATETEXTURERASTER, raster},
            {rwRENDERSTATETEXTUREFILTER, (void *)(intptr_t)rwFILTERLINEAR},
            {rwRENDERSTATETEXTUREADDRESS, (void *)(intptr_t)(same ? rwTEXTUREADDRESSCLAMP : 0)}};
        EXPECT_EQ(CaptureDevice::states, want);
        EXPECT_EQ(CaptureDevice::batches.at(0).flags & rwIM3D_VERTEXUV, (RwUInt32)rwIM3D_VERTEXUV);
    }
    // The toolkit's extra flags go with every stroke and fill batch.
    Rt2dSetImmediateFlags(rwIM3D_NOCLIP);
    CaptureDevice::batches.clear();
    Rt2dPathStroke(path, brush);
    EXPECT_EQ(CaptureDevice::batches.at(0).flags & rwIM3D_NOCLIP, (RwUInt32)rwIM3D_NOCLIP);
    RwTextureDestroy(texture);
}

}  // namespace
