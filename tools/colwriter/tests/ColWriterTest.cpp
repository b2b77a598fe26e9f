// The .COL writer: the file layout and the compact surfaces it builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "colwriter/ColWriter.h"
#include "physkit/CompactSurface.h"

namespace {

using namespace physkit::surface;

// A surface copied into a 16-byte aligned buffer, as the game reads it.
struct Aligned {
    explicit Aligned(const std::vector<uint8_t>& bytes) : size(bytes.size())
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes reserve 32.
        // The size member keeps the unrounded count, which the checks on the surface's length rely
        // on.
        data = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) & ~size_t{15}));
        std::memcpy(data, bytes.data(), size);
    }
    ~Aligned() { std::free(data); }
    uint8_t* data;
    size_t size;
};

// The copy through memcpy allows offsets that are not aligned for T, such as the 18 where the
// first of several parts starts. The caller must make sure that offset + sizeof(T) lies within the
// bytes.
template <class T>
T At(const std::vector<uint8_t>& b, size_t offset)
{
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

}  // namespace

TEST(ColWriterTest, SurfacesOfEveryShapeAreWholeAndWalkTheirLedgesInOrder)
{
    // The last case is not sorted along x: the triangle at 5 to 6 comes before the box at 2.5 to
    // 3.5, so the walk has to follow the list and not the position.
    const std::vector<std::vector<col::Ledge>> cases = {
        {col::Box({}, {1, 1, 1})},
        {col::Tetrahedron({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1})},
        {col::FlatQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0})},
        {col::Box({-3, 0, 0}, {1, 1, 1}), col::Tetrahedron({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}),
         col::FlatTriangle({5, 0, 0}, {6, 0, 0}, {5, 1, 0}), col::Box({3, 0, 0}, {0.5f, 2, 1}),
         col::Box({6, 0, 0}, {1, 1, 1})},
    };
    for (const auto& ledges : cases) {
        Aligned s(col::BuildSurface(ledges));
        std::string fault;
        ASSERT_TRUE(CheckSurface(s.data, s.size, &fault)) << fault;
        EXPECT_EQ(s.size % 16, 0u);
        std::vector<uint32_t> walk = CollectLedges(s.data);
        // The loop indexes the ledges by walk position, so a differing count has to stop the test
        // here.
        ASSERT_EQ(walk.size(), ledges.size());
        for (size_t i = 0; i < walk.size(); ++i) {
            EXPECT_EQ(walk[i] % 16, 0u);
            EXPECT_EQ(ReadLedge(s.data + walk[i]).triangleCount, int16_t(ledges[i].triangles.size()));
        }
    }
    // No ledges give no bytes at all, not a surface with an empty tree.
    EXPECT_TRUE(col::BuildSurface({}).empty());
}

TEST(ColWriterTest, EveryEdgeFindsItsOppositeAndEveryTriangleItsPierce)
{
    // Flat ledges list each face once per side: the diagonal of a two-sided
    // quad is shared by four triangles, and each side's pair links up.
    const std::vector<col::Ledge> shapes = {
        col::Box({}, {1, 2, 3}),
        col::Tetrahedron({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}),
        col::FlatTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
        col::FlatQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}),
    };
    for (const col::Ledge& shape : shapes) {
        SCOPED_TRACE(shape.triangles.size());
        Aligned s(col::BuildSurface({shape}));
        const uint32_t first = CollectLedges(s.data)[0] + kLedgeHeaderSize;
        for (uint32_t t = 0; t < shape.triangles.size(); ++t)
            for (uint32_t e = 1; e <= 3; ++e) {
                // Word 0 of a triangle is its own, holding the pierce index read further down, so
                // its edges are words 1 to 3.
                const uint32_t edge = first + t * kTriangleSize + 4 * e;
                const uint32_t word = Load<uint32_t>(s.data + edge);
                // A link of 0 would make the edge its own opposite.
                ASSERT_NE(EdgeOpposite(word), 0) << "triangle " << t << " edge " << e;
                // The link is a signed distance in 4-byte words, so the sum is done signed: an
                // edge at 100 with link -5 has its opposite at 80.
                const uint32_t opposite = uint32_t(int32_t(edge) + 4 * EdgeOpposite(word));
                // The opposite edge runs the other way: it starts where this
                // one ends, and it links back.
                const uint32_t next = edge + (e == 3 ? -8u : 4u);
                // From edge 3, adding -8u wraps round and lands two words back on edge 1, closing
                // the triangle.
                EXPECT_EQ(EdgeStartPoint(Load<uint32_t>(s.data + opposite)),
                          EdgeStartPoint(Load<uint32_t>(s.data + next)));
                EXPECT_EQ(uint32_t(int32_t(opposite) + 4 * EdgeOpposite(Load<uint32_t>(s.data + opposite))), edge)
                    << "triangle " << t << " edge " << e;
            }
    }
    // A box's pierce triangle lies on the opposite face.
    Aligned box(col::BuildSurface({shapes[0]}));
    const uint32_t word = Load<uint32_t>(box.data + CollectLedges(box.data)[0] + kLedgeHeaderSize);
    // Triangle 0 is on face 0. With two triangles to a face, halving the index gives the face: 2
    // and 3 both give 1.
    EXPECT_EQ(TrianglePierce(word) / 2, 1u);
}

TEST(ColWriterTest, MassCentreInertiaAndRadiusAreThoseOfTheSolid)
{
    // The centre is off the origin so that values taken about the origin would show: the inertia
    // about x would gain 4 + 9.
    Aligned box(col::BuildSurface({col::Box({1, 2, 3}, {1, 2, 3})}));
    Header h = ReadHeader(box.data);
    EXPECT_NEAR(h.massCentre[0], 1, 1e-5);
    EXPECT_NEAR(h.massCentre[1], 2, 1e-5);
    EXPECT_NEAR(h.massCentre[2], 3, 1e-5);
    // A box of half extents a, b, c: (b² + c²) / 3 per kilogram about x.
    EXPECT_NEAR(h.rotationInertia[0], (4 + 9) / 3.0f, 1e-4);
    EXPECT_NEAR(h.rotationInertia[1], (1 + 9) / 3.0f, 1e-4);
    EXPECT_NEAR(h.rotationInertia[2], (1 + 4) / 3.0f, 1e-4);
    // Half the box's diagonal, from the mass centre to a corner: 1 + 4 + 9 = 14.
    EXPECT_NEAR(h.radius, std::sqrt(14.0f), 1e-5);

    // Two equal boxes side by side: the centre between them.
    Aligned pair(col::BuildSurface({col::Box({-2, 0, 0}, {1, 1, 1}), col::Box({2, 0, 0}, {1, 1, 1})}));
    h = ReadHeader(pair.data);
    EXPECT_NEAR(h.massCentre[0], 0, 1e-5);
    // Each box has (1 + 1) / 3 of its own about y, and its distance of 2 from the common centre
    // adds 2² = 4.
    EXPECT_NEAR(h.rotationInertia[1], 2 / 3.0f + 4, 1e-4);
}

TEST(ColWriterTest, FilesHoldTheIdentifierOnlyWithSeveralParts)
{
    col::Part part;
    part.code = 7;
    part.kind = 3;
    part.name = "road_up";
    part.position = {1, 2, 3};
    part.ledges = {col::Box({0, 0, 0}, {1, 2, 3})};
    col::ColWriter one;
    one.Add(part);
    std::vector<uint8_t> bytes = one.Build();
    EXPECT_EQ(At<uint32_t>(bytes, 0), 1u);
    // With one part its header follows the count directly, so the offsets below are 4 plus the
    // place in the header.
    EXPECT_EQ(At<uint32_t>(bytes, 4), 7u);
    EXPECT_EQ(At<uint32_t>(bytes, 8), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 12), "road_up");
    EXPECT_EQ(At<float>(bytes, 4 + 264), 1.0f);
    EXPECT_EQ(At<float>(bytes, 4 + 276), 1.0f);  // right row
    // The box minimum starts at 312, after nine floats of rotation from 276, so 316 is its y; the
    // maximum starts at 324.
    EXPECT_EQ(At<float>(bytes, 4 + 316), -2.0f);  // box minimum y
    EXPECT_EQ(At<float>(bytes, 4 + 332), 3.0f);   // box maximum z
    const uint32_t size = At<uint32_t>(bytes, 4 + 336);
    EXPECT_EQ(bytes.size(), 4 + col::kPartHeaderSize + size);

    col::ColWriter two;
    two.Add(part);
    two.Add(part);
    bytes = two.Build();
    EXPECT_EQ(At<uint32_t>(bytes, 0), 2u);
    // Fourteen bytes are the 13 characters and the closing zero.
    EXPECT_EQ(std::memcmp(bytes.data() + 4, "IdExport v2.0", 14), 0);
    EXPECT_EQ(bytes.size(), 4 + 14 + 2 * (col::kPartHeaderSize + size));
}

#ifdef COLWRITE_PROGRAM
TEST(ColWriterTest, TheProgramWritesPartsFromItsArguments)
{
    const std::string path = testing::TempDir() + "colwrite_test.col";
    // The first "road" is the part's name, taken by "part"; the second is the ledge word, giving 4
    // x 2 = 8 quads.
    const std::string command = std::string(COLWRITE_PROGRAM) + " " + path +
                                " part pod code 5 kind 6 box 0 0 0 1 2 0.5 part road at 0 0 -1 road 4 2 10";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed before the assertions, so a failing one leaves no file behind.
    std::remove(path.c_str());
    ASSERT_GT(bytes.size(), 18 + col::kPartHeaderSize);
    EXPECT_EQ(At<uint32_t>(bytes, 0), 2u);
    // The first part starts after the count and the identifier, 4 + 14 = 18.
    EXPECT_EQ(At<uint32_t>(bytes, 18), 5u);
    EXPECT_EQ(At<uint32_t>(bytes, 22), 6u);
    // A ledge before any part is refused ahead of the writing, so the program exits with 2 and the
    // removed file does not come back.
    EXPECT_NE(std::system((std::string(COLWRITE_PROGRAM) + " " + path + " box 1 2 3 > /dev/null 2>&1").c_str()), 0);
}
#endif
