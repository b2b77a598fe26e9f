// The tracks' files read back with the game's readers: the two worlds, what
// the ray query meets in the collision world, the collision parts, the
// segment graph's clump and user data, the background and the settings; and
// DEMO2's ramp, tube and painted zone.
#include <cmath>
#include <set>

#include "DemoFixture.h"
#include "RpCollision.h"
#include "RpUserData.h"
#include "demodata/Pods.h"
#include "demodata/SecondTrack.h"
#include "demodata/Track.h"
#include "game/engine/BoundingHelpers.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "physics/objects/CollisionFile.h"
#include "physics/objects/TPhyParams.h"

namespace {

using namespace demotest;

const std::string kFolder = "CIRCUITS\\DEMO1\\";

class DemoTrack : public DemoFiles {
protected:
    void TearDown() override
    {
        if (world_) RpWorldDestroy(world_);
        if (clump_) RpClumpDestroy(clump_);
        DemoFiles::TearDown();
    }
    RpWorld* ReadWorld(const std::string& file, const std::string& folder = kFolder)
    {
        RwImageSetPath("CIRCUITS\\TEXTURES\\");
        return world_ = ReadChunk(folder + file, rwID_WORLD, RpWorldReadFromStream);
    }
    RpClump* ReadClump(const std::string& file)
    {
        return clump_ = ReadChunk(kFolder + file, rwID_CLUMP, RpClumpReadFromStream);
    }
    // The name of the material the game's segment query meets first, or "".
    std::string MaterialMet(RwVector3 from, RwVector3 to)
    {
        gRayWorld = world_;
        gRayHitTriangle = nullptr;
        IntersectSegmentTriangles(from.x, from.y, from.z, to.x, to.y, to.z, nullptr, 0);
        if (!gRayHit || gRayHitKind != RAYHIT_WORLD) return "";
        const RpWorldSector* sector = gRayHitSector;
        const RwInt32 index = RwInt32(sector->matListWindowBase) + sector->polygons[gRayHitTriangle->index].matIndex;
        gRayHitTriangle = nullptr;
        const char* name = RpMaterialGetName(RpWorldGetMaterial(world_, index));
        return name ? name : "";
    }

    RpWorld* world_ = nullptr;
    RpClump* clump_ = nullptr;
};

RwVector3 At(const demo::Station& s, float lateral, float height)
{
    return {s.centre.x + s.out.x * lateral, s.centre.y + height, s.centre.z + s.out.z * lateral};
}

TEST_F(DemoTrack, TheEngineWorldCarriesItsNamedMaterialsWithTheirTextures)
{
    RpWorld* world = ReadWorld("DEMO1bsp.bsp");
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(RpWorldGetFlags(world) & rpWORLDTEXTURED);
    EXPECT_TRUE(RpWorldGetFlags(world) & rpWORLDPRELIT);
    std::set<std::string> names;
    for (RwInt32 i = 0; i < RpWorldGetNumMaterials(world); ++i) {
        RpMaterial* m = RpWorldGetMaterial(world, i);
        const std::string name = RpMaterialGetName(m);
        names.insert(name);
        // Each material's texture bears its name and was found in CIRCUITS\TEXTURES.
        ASSERT_NE(m->texture, nullptr) << name;
        EXPECT_EQ(std::string(m->texture->name), name);
        ASSERT_NE(m->texture->raster, nullptr) << name;
        EXPECT_EQ(m->texture->raster->width, 64);
    }
    EXPECT_EQ(names, (std::set<std::string>{"road", "start", "kerb", "wall", "grass"}));
    // The whole field lies in it, the road at height 0.
    EXPECT_LE(world->boundingBox.inf.y, -demo::kTrackShape.groundDepth);
    EXPECT_GE(world->boundingBox.sup.y, demo::kTrackShape.wallHeight);
    for (const demo::Station& s : demo::TrackStations()) {
        EXPECT_GE(s.centre.x, world->boundingBox.inf.x);
        EXPECT_LE(s.centre.x, world->boundingBox.sup.x);
    }
}

TEST_F(DemoTrack, TheCollisionWorldGivesTheProbeRoadUnderTheLineWallsBesideItAndGrassOutside)
{
    ASSERT_NE(ReadWorld("DEMO1col.bsp"), nullptr);
    EXPECT_TRUE(RpCollisionWorldQueryData(world_));
    const float wall = demo::kTrackShape.roadHalfWidth + demo::kTrackShape.kerbWidth;
    const std::vector<demo::Station> stations = demo::TrackStations();
    for (size_t i = 0; i < stations.size(); i += 5) {
        const demo::Station& s = stations[i];
        for (float lateral : {-wall + 0.2f, 0.0f, wall - 0.2f})
            EXPECT_EQ(MaterialMet(At(s, lateral, 3), At(s, lateral, -3)), "road") << i << " at " << lateral;
        for (float side : {1.0f, -1.0f})
            EXPECT_EQ(MaterialMet(At(s, 0, 1), At(s, side * (wall + 2), 1)), "wall") << i << " side " << side;
    }
    EXPECT_EQ(MaterialMet({0, 3, 0}, {0, -3, 0}), "grass");  // the middle of the loop
    EXPECT_EQ(MaterialMet(At(stations[0], -30, 3), At(stations[0], -30, -3)), "grass");

    // The probe turns each material into a part of the collision file, whose
    // body the track object names "<part>_Object".
    TPhyColFile parts;
    std::string error;
    const Bytes& col = FileOf("CIRCUITS\\DEMO1\\DEMO1col.col");
    ASSERT_EQ(ParseCollisionFile(col.data(), col.size(), "DEMO1col.col", &parts, &error), kColRead) << error;
    std::set<std::string> partNames;
    for (const TPhyColPart& p : parts.parts) partNames.insert(p.header.name);
    for (RwInt32 i = 0; i < RpWorldGetNumMaterials(world_); ++i)
        EXPECT_EQ(partNames.count(RpMaterialGetName(RpWorldGetMaterial(world_, i))), 1u);
}

// DEMO2: the road climbs the ramp between walls standing on the grass; in
// the tube the road and the vault over it are the tube's part, of the
// tube-inside kind; the engine world shows the tube and the painted zone.
TEST_F(DemoTrack, TheSecondTracksProbeMeetsTheRampBetweenItsWallsAndTheTubeUnderItsVault)
{
    const std::string folder = "CIRCUITS\\DEMO2\\";
    RpWorld* world = ReadWorld("DEMO2bsp.bsp", folder);
    ASSERT_NE(world, nullptr);
    std::set<std::string> names;
    for (RwInt32 i = 0; i < RpWorldGetNumMaterials(world); ++i) {
        RpMaterial* m = RpWorldGetMaterial(world, i);
        names.insert(RpMaterialGetName(m));
        ASSERT_NE(m->texture, nullptr);
        EXPECT_NE(m->texture->raster, nullptr) << RpMaterialGetName(m);
    }
    EXPECT_EQ(names, (std::set<std::string>{"road", "start", "kerb", "wall", "grass", "tube", "boost"}));
    RpWorldDestroy(world_);
    world_ = nullptr;

    ASSERT_NE(ReadWorld("DEMO2col.bsp", folder), nullptr);
    const demo::TrackPlan plan = demo::Demo2Plan();
    const float wall = demo::kTrackShape.roadHalfWidth + demo::kTrackShape.kerbWidth;
    int ramp = 0, tube = 0;
    // Half way along each interval, clear of the seams between the parts.
    for (size_t i = 0; i < plan.stations.size(); ++i) {
        demo::Station s = plan.stations[i];
        const demo::Station& next = plan.stations[(i + 1) % plan.stations.size()];
        s.centre = {(s.centre.x + next.centre.x) / 2, (s.centre.y + next.centre.y) / 2,
                    (s.centre.z + next.centre.z) / 2};
        const bool inTube = int(i) >= plan.tubeFirst && int(i) < plan.tubeLast;
        ramp += s.centre.y > 0, tube += inTube;
        EXPECT_EQ(MaterialMet(At(s, 0, 3), At(s, 0, -3)), inTube ? "tube" : "road") << i;
        EXPECT_EQ(MaterialMet(At(s, 0, 1), At(s, 0, 12)), inTube ? "tube" : "") << i;
        for (float side : {1.0f, -1.0f})
            EXPECT_EQ(MaterialMet(At(s, 0, 1), At(s, side * (wall + 2), 1)), "wall") << i << " side " << side;
        // Beside the ramp the walls reach down to the grass.
        if (s.centre.y > 0) {
            EXPECT_EQ(MaterialMet(At(s, wall + 2, 0.5f - s.centre.y), At(s, 0, 0.5f - s.centre.y)), "wall") << i;
        }
    }
    EXPECT_GT(ramp, 4);
    EXPECT_GT(tube, 8);

    TPhyColFile parts;
    std::string error;
    const Bytes& col = FileOf("CIRCUITS\\DEMO2\\DEMO2col.col");
    ASSERT_EQ(ParseCollisionFile(col.data(), col.size(), "DEMO2col.col", &parts, &error), kColRead) << error;
    std::set<std::string> partNames;
    for (const TPhyColPart& p : parts.parts) {
        partNames.insert(p.header.name);
        if (std::string(p.header.name) == "tube") {
            EXPECT_EQ(p.header.kind, demo::kTubeInsideKind);
        }
    }
    for (RwInt32 i = 0; i < RpWorldGetNumMaterials(world_); ++i)
        EXPECT_EQ(partNames.count(RpMaterialGetName(RpWorldGetMaterial(world_, i))), 1u);
    EXPECT_EQ(partNames.count("tube"), 1u);
}

TEST_F(DemoTrack, TheCollisionPartsReadBackAsBuilt)
{
    TPhyColFile file;
    std::string error;
    const Bytes& bytes = FileOf("CIRCUITS\\DEMO1\\DEMO1col.col");
    ASSERT_EQ(ParseCollisionFile(bytes.data(), bytes.size(), "DEMO1col.col", &file, &error), kColRead) << error;
    EXPECT_EQ(file.identifierMatches, 1u);
    const std::vector<col::Part> built = demo::TrackCollisionParts();
    ASSERT_EQ(file.parts.size(), built.size());
    for (size_t i = 0; i < built.size(); ++i) {
        const TPhyColPartHeader& h = file.parts[i].header;
        EXPECT_EQ(std::string(h.name), built[i].name);
        EXPECT_EQ(h.code, built[i].code) << h.name;
        EXPECT_EQ(h.kind, built[i].kind) << h.name;
        const float pose[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const float* read[4] = {h.position, h.right, h.up, h.at};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(read[r][c], pose[r][c]) << h.name;
        // The box holds every point of every ledge.
        for (const col::Ledge& ledge : built[i].ledges)
            for (const physkit::Vec3& p : ledge.points) {
                const float q[3] = {p.x, p.y, p.z};
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(q[c], h.boxMin[c]) << h.name;
                    EXPECT_LE(q[c], h.boxMax[c]) << h.name;
                }
            }
        EXPECT_GT(h.surfaceSize, 0u);
    }
    EXPECT_EQ(file.parts[0].header.kind, demo::kFlatRoadKind);  // the road: flat, carrying pods
    EXPECT_EQ(file.parts[1].header.code, 0u);                  // the walls: no hover, no crash
}

TEST_F(DemoTrack, TheSegmentsLinkIntoOneLoopAndEachHoldsItsStretchOfRoad)
{
    RpClump* clump = ReadClump("DEMO1seg.dff");
    ASSERT_NE(clump, nullptr);
    const std::vector<demo::SegmentSpec> specs = demo::TrackSegments();
    const std::vector<RpAtomic*> atomics = Atomics(clump);
    ASSERT_EQ(atomics.size(), specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        ASSERT_NE(RpAtomicGetName(atomics[i]), nullptr);
        EXPECT_EQ(std::string(RpAtomicGetName(atomics[i])), specs[i].name);
        // The frame's texts: the following segments, then the tolerance.
        RwFrame* frame = RpAtomicGetFrame(atomics[i]);
        ASSERT_EQ(RpUserDataFrameGetArrayCount(frame), 1);
        const RpUserDataArray* array = RpUserDataFrameGetArray(frame, 0);
        ASSERT_EQ(RpUserDataArrayGetFormat(array), rpSTRINGUSERDATA);
        std::vector<std::string> texts;
        for (RwInt32 k = 0; k < RpUserDataArrayGetCount(array); ++k)
            texts.emplace_back(static_cast<const char*>(RpUserDataArrayGetElement(array, k)));
        std::vector<std::string> expected = specs[i].next;
        expected.push_back(demo::ToleranceText(specs[i].tolerance));
        EXPECT_EQ(texts, expected);
    }
    EXPECT_EQ(demo::ToleranceText(12), "Tolerance 12");
    // Following the links visits every segment once and comes back.
    std::set<std::string> visited;
    std::string at = specs[0].name;
    for (size_t step = 0; step < specs.size(); ++step) {
        visited.insert(at);
        at = std::find_if(specs.begin(), specs.end(), [&](const auto& s) { return s.name == at; })->next[0];
    }
    EXPECT_EQ(at, specs[0].name);
    EXPECT_EQ(visited.size(), specs.size());

    // Every point over the road between two stations lies in its own segment
    // and, tested in the clump's order as the pilots test them, in no earlier one.
    const std::vector<demo::Station> stations = demo::TrackStations();
    for (size_t i = 0; i < specs.size(); ++i) {
        for (int n = specs[i].firstStation; n < specs[i].lastStation; n += 3) {
            const demo::Station &a = stations[size_t(n)], &b = stations[size_t(n + 1) % stations.size()];
            const demo::Station middle{{(a.centre.x + b.centre.x) / 2, 0, (a.centre.z + b.centre.z) / 2}, a.forward,
                                       {(a.out.x + b.out.x) / 2, 0, (a.out.z + b.out.z) / 2}, 0};
            for (float lateral : {-6.0f, 0.0f, 6.0f}) {
                const RwVector3 p = At(middle, lateral, 1.5f);
                size_t first = specs.size();
                for (size_t k = 0; k < atomics.size() && first == specs.size(); ++k)
                    if (IsPointInsideAtomic(atomics[k], &p)) first = k;
                EXPECT_EQ(first, i) << "station " << n << " lateral " << lateral;
            }
        }
    }
    // Far above the road and out in the field no segment holds a point.
    const RwVector3 high = At(stations[3], 0, 40), field{0, 1, 0};
    for (RpAtomic* atomic : atomics) {
        EXPECT_FALSE(IsPointInsideAtomic(atomic, &high));
        EXPECT_FALSE(IsPointInsideAtomic(atomic, &field));
    }
}

// The pilots wander up to a segment's tolerance off the centre line (and
// are held to it): a pod that far out must still clear the wall, on both
// tracks, or its aim point lies in the wall and the pod drives into it.
TEST(DemoTrackPlans, AWanderingPodStaysClearOfTheWalls)
{
    const demo::TrackShape& t = demo::kTrackShape;
    for (const demo::TrackPlan& plan : {demo::Demo1Plan(), demo::Demo2Plan()})
        for (const demo::SegmentSpec& segment : plan.segments)
            EXPECT_LT(float(segment.tolerance) + demo::kPodHalfSize[0], t.roadHalfWidth + t.kerbWidth)
                << plan.name << " " << segment.name;
}

TEST_F(DemoTrack, TheBackgroundIsASkyAroundTheField)
{
    RpClump* sky = ReadClump("DEMO1war.dff");
    ASSERT_NE(sky, nullptr);
    const std::vector<RpAtomic*> atomics = Atomics(sky);
    ASSERT_EQ(atomics.size(), 1u);
    EXPECT_STREQ(RpAtomicGetName(atomics[0]), "sky");
    RwBBox box;
    ASSERT_NE(ComputeClumpBBox(sky, &box), nullptr);
    EXPECT_GT(box.sup.x, 1000);
    EXPECT_LT(box.inf.z, -1000);
    EXPECT_GT(box.sup.y, 1000);
}

TEST_F(DemoTrack, TheSettingsAndPhysicsFilesReadAsWritten)
{
    ExpectIni(kFolder + "Track.ini", demo::TrackSettings());
    ExpectIni("CIRCUITS\\TrackDefault.ini", demo::TrackSettings());
    const demo::IniEntries physics = demo::TrackPhysics();
    auto value = [&](const char* key) {
        for (const auto& [k, v] : physics)
            if (k == key) return v;
        ADD_FAILURE() << key;
        return 0.0f;
    };
    for (const std::string& path : {kFolder + "DEMO1.INI", std::string("CIRCUITS\\TPhyTrackParams.ini")}) {
        ExpectIni(path, physics);
        TPhyTrackParams params{};
        float gravity[3] = {};
        ASSERT_EQ(ReadTrackParams(path.c_str(), &params, gravity), 1u) << path;
        EXPECT_EQ(params.Masse, value("Masse"));
        EXPECT_EQ(params.Friction, value("Friction"));
        EXPECT_EQ(params.Elasticite, value("Elasticite"));
        EXPECT_EQ(params.FlagDImmobilite, 1);
        EXPECT_EQ(params.CoefChocConstant, value("CoefChocConstant"));
        EXPECT_EQ(params.CoefChocAngle, value("CoefChocAngle"));
        EXPECT_EQ(gravity[0], 0);
        EXPECT_EQ(gravity[1], value("GraviteY"));
        EXPECT_EQ(gravity[2], 0);
    }
}

}  // namespace
