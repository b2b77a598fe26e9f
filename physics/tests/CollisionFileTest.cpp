// Collision files made by the .COL writer: what loads, what the loaded surfaces
// answer to rays, and the damaged files the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "ScratchFolder.h"
#include "colwriter/ColWriter.h"
#include "game/pack/PackFileFunctions.h"
#include "physics/objects/CollisionFile.h"
#include "physkit/CompactSurface.h"
#include "physkit/Environment.h"
#include "physkit/Listeners.h"

namespace {

using physkit::Vec3;
namespace surface = physkit::surface;

col::Part MakePart(const char* name, std::vector<col::Ledge> ledges, Vec3 position = {})
{
    col::Part p;
    p.name = name;
    p.position = position;
    p.ledges = std::move(ledges);
    return p;
}

// Parts go into the file in the order given. Without an identifier argument the writer's own
// choice stands, which the tests use to see when one is written at all.
std::vector<uint8_t> FileOf(std::vector<col::Part> parts, const char* identifier = nullptr)
{
    col::ColWriter w;
    for (col::Part& p : parts) w.Add(std::move(p));
    if (identifier) w.SetIdentifier(identifier);
    return w.Build();
}

// Three faces lie in the axis planes and the fourth is slanted, so the ray checks also cover a
// normal that is not along an axis.
const col::Ledge kTetra = col::Tetrahedron({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2});

// Keeps the closest of the hits reported for one ray, whatever order they come in. The starting
// distance is far beyond the rays cast here, so the first hit is always taken.
struct Nearest : physkit::RayHitListener {
    float distance = 1e20f;
    Vec3 normal;
    void OnHit(const physkit::RayHit& h) override
    {
        if (h.distance < distance) distance = h.distance, normal = h.normal;
    }
};

// Casts a ray at every face of every ledge of a loaded part, from `away` metres
// out along the face's normal towards its centre, and expects the hit there.
void ExpectFacesHit(const TPhyColPart& part, const std::vector<col::Ledge>& ledges)
{
    physkit::Environment* env = physkit::CreateEnvironment({});
    physkit::SurfaceManager* manager = physkit::SurfaceManager::Create(part.surface, part.header.surfaceSize);
    ASSERT_NE(manager, nullptr);
    physkit::Material material(0.5f, 0);
    physkit::RigidTemplate t;
    t.immobile = true;
    t.material = &material;
    // The ledge points are local to the part, so its position from the header is added to each
    // ray. No rotation is applied, which suits parts from MakePart because it sets none.
    const Vec3 at{part.header.position[0], part.header.position[1], part.header.position[2]};
    physkit::Body* body = env->CreatePolygonBody(manager, t, {}, at);
    ASSERT_NE(body, nullptr);
    const float away = 0.5f;  // nearer than the gaps between the ledges
    int faces = 0;
    for (const col::Ledge& l : ledges)
        for (const auto& tri : l.triangles) {
            Vec3 a = l.points[tri[0]], b = l.points[tri[1]], c = l.points[tri[2]];
            // The direction follows the order of the triangle's points, so the writer's ledges
            // must wind their faces to give outward normals. With the opposite winding the ray
            // would start inside the ledge.
            Vec3 n = physkit::Normalized(physkit::Cross(b - a, c - a));
            Vec3 centre = (a + b + c) * (1.0f / 3);
            Nearest hit;
            // The ray starts 0.5 outside the face and runs 1.0 inwards, so a correct surface is
            // hit halfway along. A face that had moved would change the distance, and a neighbour
            // in the way would shorten it.
            ASSERT_TRUE(env->CastRay(at + centre + n * away, -n, 2 * away, &hit));
            EXPECT_NEAR(hit.distance, away, 1e-4) << part.header.name << " face " << faces;
            EXPECT_NEAR(physkit::Dot(hit.normal, n), 1, 1e-4);
            ++faces;
        }
    // Without this an empty ledge list would pass with nothing checked.
    EXPECT_GT(faces, 0);
    // The environment goes first because its body was built on the manager's surface.
    delete env;
    delete manager;
}

}  // namespace

TEST(CollisionFileTest, AOnePartFileHasNoIdentifierAndItsFacesAreHitWhereTheyLie)
{
    col::Part p = MakePart("Pod", {col::Box({0, 0, 0.5f}, {1, 2, 0.5f})}, {10, -3, 2});
    p.code = 42;
    p.kind = 6;
    std::vector<uint8_t> bytes = FileOf({p});
    // Code 42 is 0x2A, stored low byte first. Finding it at offset 4, right behind the four-byte
    // count, shows that a file of one part has no identifier in between.
    ASSERT_EQ(std::memcmp(bytes.data() + 4, "\x2A\0\0\0", 4), 0) << "the header follows the count";

    TPhyColFile file;
    std::string error;
    ASSERT_EQ(ParseCollisionFile(bytes.data(), bytes.size(), "PODS\\pod.col", &file, &error), kColRead) << error;
    ASSERT_EQ(file.parts.size(), 1u);
    const TPhyColPartHeader& h = file.parts[0].header;
    EXPECT_EQ(h.code, 42u);
    EXPECT_EQ(h.kind, 6u);
    EXPECT_STREQ(h.name, "Pod");
    EXPECT_EQ(h.position[0], 10);
    EXPECT_EQ(h.right[0], 1);
    // The box follows from centre and half size: 0 - 2 = -2 in y here, and 0.5 + 0.5 = 1 in z
    // below.
    EXPECT_EQ(h.boxMin[1], -2);
    EXPECT_EQ(h.boxMax[2], 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(file.parts[0].surface) % 16, 0u);
    ExpectFacesHit(file.parts[0], p.ledges);

    // Taking a surface out leaves it to the caller.
    void* s = file.ReleaseSurface(0);
    // The slot must be empty after the release, so that the surface has one owner and is freed
    // once, by the call below.
    EXPECT_EQ(file.parts[0].surface, nullptr);
    FreeColSurface(s);
}

TEST(CollisionFileTest, SeveralPartsOfLedgeTreesLoadWithAnyIdentifier)
{
    // Five ledges in one part make the surface a tree rather than a single leaf. They lie at least
    // 2 apart, so a ray starting 0.5 outside one face cannot begin inside a neighbour.
    std::vector<col::Ledge> cubes = {col::Box({-4, 0, 0}, {1, 1, 1}), col::Box({0, 0, 0}, {1, 1, 1}),
                                     col::Box({4, 0, 0}, {1, 1, 1}), col::Box({0, 5, 0}, {2, 1, 0.5f}),
                                     col::Tetrahedron({8, 0, 0}, {10, 0, 0}, {8, 2, 0}, {8, 0, 2})};
    for (const char* identifier : {"IdExport v2.0", "IdExport v1.0"}) {
        SCOPED_TRACE(identifier);
        std::vector<uint8_t> bytes = FileOf({MakePart("road", cubes, {0, 0, -10}), MakePart("wall_up", {kTetra}, {20, 0, 0})},
                                            identifier);
        TPhyColFile file;
        std::string error;
        ASSERT_EQ(ParseCollisionFile(bytes.data(), bytes.size(), "track.col", &file, &error), kColRead) << error;
        // An identifier that differs is recorded but does not stop the file from loading; only
        // "IdExport v2.0" sets the flag.
        EXPECT_EQ(file.identifierMatches, std::strcmp(identifier, "IdExport v2.0") == 0 ? 1u : 0u);
        ASSERT_EQ(file.parts.size(), 2u);
        EXPECT_STREQ(file.parts[1].header.name, "wall_up");
        EXPECT_EQ(surface::CollectLedges(file.parts[0].surface).size(), cubes.size());
        ExpectFacesHit(file.parts[0], cubes);
        ExpectFacesHit(file.parts[1], {kTetra});
    }
}

TEST(CollisionFileTest, FilesAreReadThroughTheGameFileFunctions)
{
    const phytest::ScratchFolder scratch("kv_col_");
    ASSERT_TRUE(scratch.Made());
    std::filesystem::create_directories("PODS");
    col::ColWriter w;
    w.Add(MakePart("Pod", {col::Box({}, {1, 1, 1})}));
    ASSERT_TRUE(w.WriteFile("PODS/pod_ia.col"));
    TPhyColFile file;
    std::string error;
    // The file was written as PODS/pod_ia.col, so this succeeds only if the game's file functions
    // accept the backslash and the different letter case.
    EXPECT_EQ(ReadCollisionFile("PODS\\Pod_IA.col", &file, &error), kColRead) << error;
    EXPECT_EQ(file.parts.size(), 1u);
    // Reuses the filled file object on purpose: a failed read must also empty the parts left by
    // the successful one, as checked below.
    EXPECT_EQ(ReadCollisionFile("PODS\\none.col", &file, &error), kColMissing);
    EXPECT_EQ(error, "PODS\\none.col: cannot be opened");
    EXPECT_TRUE(file.parts.empty());
}

TEST(CollisionFileTest, DamagedFilesAreRefusedWithTheirFault)
{
    // Two ledges give the surface a root with child nodes, which the node and leaf cases need. The
    // tetrahedron comes last in the file, so cutting the final byte damages part 2 and leaves part
    // 1 whole.
    const std::vector<col::Ledge> pair = {col::Box({-2, 0, 0}, {1, 1, 1}), col::Box({2, 0, 0}, {1, 1, 1})};
    const std::vector<uint8_t> good = FileOf({MakePart("a", pair), MakePart("b", {kTetra})});
    // Offsets in the first part's surface, found on a copy built the same way.
    const size_t s0 = 4 + 14 + kColPartHeaderSize;
    // Building the same ledges again gives the same layout, so offsets found here hold inside the
    // file once s0 is added.
    std::vector<uint8_t> copy = col::BuildSurface(pair);
    const uint32_t root = surface::ReadHeader(copy.data()).rootOffset;
    const uint32_t ledge = surface::CollectLedges(copy.data())[0];
    const uint32_t leaf = root + surface::kNodeSize;  // the left child of the root
    // The 4 skips the word that opens each triangle, where its index is stored; the case for a
    // misplaced triangle flips a bit there, at firstEdge - 4.
    const uint32_t firstEdge = ledge + surface::kLedgeHeaderSize + 4;
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Each case edits a good file and names a piece of the expected message. The file starts with
    // a 4-byte count and a 14-byte identifier, then the part header, whose last word at s0 - 4 is
    // the surface size. Position sits at header offset 264, behind 8 bytes and a 256-byte name.
    // Node offsets count from the node itself, so -kNodeSize in the left child leads back to the
    // root and makes a loop. The triangle count is 16 bits at ledge + 12: 0x80 in its high byte
    // makes it negative, 0x70 makes it at least 28672.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* fault;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "shorter than its part count"},
        {"count only", [](auto& b) { b.resize(4); }, "cut short in its export identifier"},
        {"half an identifier", [](auto& b) { b.resize(10); }, "cut short in its export identifier"},
        {"half a header", [](auto& b) { b.resize(4 + 14 + 100); }, "part 1 of 2: header cut short"},
        {"half a surface", [&](auto& b) { b.resize(s0 + 40); }, "runs past the end of the file"},
        {"last byte gone", [](auto& b) { b.pop_back(); }, "part 2 of 2: surface of"},
        {"no part", [&](auto& b) { put32(b, 0, 0); }, "part count 0"},
        {"65536 parts", [&](auto& b) { put32(b, 0, 65536); }, "part count 65536 above 65535"},
        {"a part too many", [&](auto& b) { put32(b, 0, 3); }, "part 3 of 3: header cut short"},
        {"huge surface", [&](auto& b) { put32(b, s0 - 4, 0xFFFFFFF0u); }, "surface of 4294967280 bytes runs past"},
        {"surface smaller than its header", [&](auto& b) { put32(b, s0 - 4, 20); }, "surface shorter than its header"},
        {"position not a number", [&](auto& b) { std::memcpy(b.data() + 4 + 14 + 264, &nan, 4); }, "not finite"},
        {"root outside", [&](auto& b) { put32(b, s0 + 32, uint32_t(copy.size())); }, "tree node outside the surface"},
        {"negative root", [&](auto& b) { put32(b, s0 + 32, uint32_t(-28)); }, "tree node outside the surface"},
        {"leaf without a ledge", [&](auto& b) { put32(b, s0 + leaf + 4, 0); }, "tree leaf without a ledge"},
        {"ledge not aligned", [&](auto& b) { put32(b, s0 + leaf + 4, uint32_t(int32_t(ledge - leaf) + 4)); }, "ledge outside"},
        {"ledge outside", [&](auto& b) { put32(b, s0 + leaf + 4, 1u << 20); }, "ledge outside the surface"},
        {"tree loop", [&](auto& b) { put32(b, s0 + leaf, uint32_t(-int32_t(surface::kNodeSize))); }, "more nodes than"},
        {"no triangles", [&](auto& b) { std::memset(b.data() + s0 + ledge + 12, 0, 2); }, "ledge without triangles"},
        {"negative triangles", [&](auto& b) { b[s0 + ledge + 13] = 0x80; }, "ledge without triangles"},
        {"too many triangles", [&](auto& b) { b[s0 + ledge + 13] = 0x70; }, "triangles run past the surface"},
        {"points outside", [&](auto& b) { put32(b, s0 + ledge, 1u << 24); }, "point array outside the surface"},
        {"point index outside", [&](auto& b) { b[s0 + firstEdge] = 0xFF, b[s0 + firstEdge + 1] = 0xFF; }, "point index outside"},
        {"opposite edge outside", [&](auto& b) { b[s0 + firstEdge + 3] = 0x3F; }, "opposite edge outside the ledge"},
        {"triangle out of place", [&](auto& b) { b[s0 + firstEdge - 4] ^= 1; }, "triangle index does not match"},
        {"point not a number", [&](auto& b) {
             // The point offset counts from the ledge, and is read from the undamaged copy.
             uint32_t points = ledge + surface::ReadLedge(copy.data() + ledge).pointOffset;
             std::memcpy(b.data() + s0 + points, &nan, 4);
         }, "point that is not finite"},
        {"point far beyond any track", [&](auto& b) {
             uint32_t points = ledge + surface::ReadLedge(copy.data() + ledge).pointOffset;
             // Still a finite float, as the largest is about 3.4e38, so it gets past the finite
             // check and must be caught by the distance limit.
             const float far = 3e38f;
             std::memcpy(b.data() + s0 + points, &far, 4);
         }, "point beyond the farthest a surface reaches"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one damage from hiding or causing the fault of the
        // next.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        TPhyColFile file;
        std::string error;
        EXPECT_EQ(ParseCollisionFile(bytes.data(), bytes.size(), "CIRCUITS\\t\\t.col", &file, &error), kColDamaged)
            << c.name;
        // A result of 0 means the message begins with the path exactly as it was passed in.
        EXPECT_EQ(error.rfind("CIRCUITS\\t\\t.col: ", 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.name << ": " << error;
        // Holds even where only part 2 is damaged: a part already read must not be left behind.
        EXPECT_TRUE(file.parts.empty()) << c.name;
    }
}

TEST(CollisionFileTest, ANameWithoutItsZeroIsCutToTheHeader)
{
    std::vector<uint8_t> bytes = FileOf({MakePart("x", {kTetra})});
    // Skips the count and the header's first 8 bytes, then fills all 256 bytes of the name,
    // leaving no ending zero. The reader has to give up the last character for one, hence the
    // length of 255 below.
    std::memset(bytes.data() + 4 + 8, 'n', 256);
    TPhyColFile file;
    ASSERT_EQ(ParseCollisionFile(bytes.data(), bytes.size(), "x.col", &file, nullptr), kColRead);
    EXPECT_EQ(std::strlen(file.parts[0].header.name), 255u);
}
