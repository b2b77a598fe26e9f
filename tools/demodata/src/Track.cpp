// The demo tracks: the centre line of DEMO1, and for every track's plan the
// visual world, the collision world and collision parts built from the same
// cross-sections, the segment clump, the background sky and the settings;
// and the textures the tracks share.
#include "demodata/Track.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "Mesh.h"
#include "Paint.h"
#include "RpCollision.h"
#include "RpUserData.h"
#include "demodata/DemoEngine.h"
#include "demodata/SecondTrack.h"
#include "demodata/TrackLayout.h"
#include "demodata/Weapons.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr RwRGBA kWhite = {255, 255, 255, 255};
constexpr RwVector3 kUp = {0, 1, 0};

// Visual materials, in the world's material list; a track without a tube or
// a painted zone lists only the first five.
enum VisualMaterial { kRoad, kStart, kKerb, kWall, kGrass, kTube, kBoost, kVisualMaterials };
constexpr const char* kVisualNames[kVisualMaterials] = {"road", "start", "kerb", "wall", "grass", "tube", "boost"};
// Collision materials: the probe turns each name into the part "<name>_Object".
enum CollisionMaterial { kColRoad, kColWall, kColGrass, kColTube, kCollisionMaterials };
constexpr const char* kCollisionNames[kCollisionMaterials] = {"road", "wall", "grass", "tube"};

// The grass field: a rectangle round the loop, in cells.
constexpr float kFieldHalfX = 180, kFieldHalfZ = 120, kFieldCell = 30;
// The segments' volume: beyond the walls, from under the road to well above it.
constexpr float kSegmentMargin = 2, kSegmentBottom = -2, kSegmentTop = 10;
// How far the computer pilots' wander may take a pod off the centre line: a
// pod's centre within it keeps the pod's sides clear of the walls, and its
// wander never aims it at a wall.
constexpr int kTolerance = 5;

RwVector3 At(const Station& s, float lateral, float height)
{
    return s.centre + s.out * lateral + RwVector3{0, height, 0};
}
// A point beside the station at a height over the ground, whatever the road's.
RwVector3 OverGround(const Station& s, float lateral, float height)
{
    return At(s, lateral, height - s.centre.y);
}

// The stations of one interval (the last one closes the loop) and the
// distance of the second one along the loop.
struct Interval {
    const Station& a;
    const Station& b;
    float distanceB;
};
Interval IntervalAt(const std::vector<Station>& stations, size_t i, float length)
{
    const size_t j = (i + 1) % stations.size();
    return {stations[i], stations[j], j == 0 ? length : stations[j].distance};
}

// The ring of a lateral band between two stations: a at lateral l0, then l1, and b at l1, then l0.
std::array<RwVector3, 4> Band(const Interval& iv, float l0, float l1, float height)
{
    return {At(iv.a, l0, height), At(iv.a, l1, height), At(iv.b, l1, height), At(iv.b, l0, height)};
}
// The same at a height over the ground.
std::array<RwVector3, 4> GroundBand(const Interval& iv, float l0, float l1, float height)
{
    return {OverGround(iv.a, l0, height), OverGround(iv.a, l1, height), OverGround(iv.b, l1, height),
            OverGround(iv.b, l0, height)};
}
// The band between two points of a cross-section, each (lateral, height over the road).
std::array<RwVector3, 4> Facet(const Interval& iv, std::array<float, 2> p0, std::array<float, 2> p1)
{
    return {At(iv.a, p0[0], p0[1]), At(iv.a, p1[0], p1[1]), At(iv.b, p1[0], p1[1]), At(iv.b, p0[0], p0[1])};
}

// The tube's vault over the walls: a half ellipse from one wall's top to the
// other's, its inside `inset` metres in from the walls' inner faces.
constexpr int kVaultFacets = 12;
constexpr float kVaultRise = 5.0f, kVaultThickness = 0.6f;
std::array<float, 2> VaultPoint(int k, float inset)
{
    const TrackShape& t = kTrackShape;
    const double a = kPi * k / kVaultFacets;
    const float w = t.roadHalfWidth + t.kerbWidth + inset;
    return {float(w * std::cos(a)), float(t.wallHeight + (kVaultRise + inset) * std::sin(a))};
}
bool InTube(const TrackPlan& plan, size_t i) { return int(i) >= plan.tubeFirst && int(i) < plan.tubeLast; }
bool Painted(const TrackPlan& plan, size_t i)
{
    for (const ZoneSpec& z : plan.zones)
        if (z.painted && int(i) >= z.first && int(i) < z.last) return true;
    return false;
}

// Appends a station, its distance measured from the one before it.
void AddStation(std::vector<Station>& stations, RwVector3 centre, RwVector3 forward, RwVector3 out, uint16_t speed)
{
    float distance = 0;
    if (!stations.empty()) {
        const RwVector3 step = centre - stations.back().centre;
        distance = stations.back().distance + std::sqrt(Dot(step, step));
    }
    stations.push_back({centre, forward, out, distance, speed});
}

// Pre-lit brightness of a face: light from above and a little from the side.
RwRGBA Shade(RwVector3 normal)
{
    const RwVector3 light = Normalized(RwVector3{0.3f, 1, 0.2f});
    const float d = std::max(0.0f, Dot(Normalized(normal), light));
    const auto c = RwUInt8(std::lround(255 * (0.6f + 0.4f * d)));
    return {c, c, c, 255};
}

// The walls stand on the grass, however high the road runs between them.
void AddWalls(Mesh& mesh, const Interval& iv, int material)
{
    const TrackShape& t = kTrackShape;
    const float inner = t.roadHalfWidth + t.kerbWidth, outer = inner + t.wallThickness;
    for (float side : {1.0f, -1.0f}) {
        const auto bottom = GroundBand(iv, side * inner, side * outer, -t.groundDepth);
        const auto top = Band(iv, side * inner, side * outer, t.wallHeight);
        // The face toward the road, the top and the face away from it, with the
        // texture's v running up the wall.
        const float u = (iv.distanceB - iv.a.distance) / 4;
        const float v = 1;
        const RwVector3 toRoad = iv.a.out * -side;
        mesh.Quad({bottom[0], bottom[3], top[3], top[0]}, {RwTexCoords{0, v}, {u, v}, {u, 0}, {0, 0}}, toRoad,
                  Shade(toRoad), material);
        mesh.Quad({top[0], top[1], top[2], top[3]}, {RwTexCoords{0, 0}, {0, 0.1f}, {u, 0.1f}, {u, 0}}, kUp, Shade(kUp),
                  material);
        mesh.Quad({bottom[1], bottom[2], top[2], top[1]}, {RwTexCoords{0, v}, {u, v}, {u, 0}, {0, 0}}, toRoad * -1,
                  Shade(toRoad * -1), material);
    }
}

// The vault's inside and outside faces, lit as the sky lights them.
void AddVault(Mesh& mesh, const Interval& iv, int material)
{
    const float u = (iv.distanceB - iv.a.distance) / 4;
    for (int k = 0; k < kVaultFacets; ++k) {
        const auto inside = Facet(iv, VaultPoint(k, 0), VaultPoint(k + 1, 0));
        const auto outside = Facet(iv, VaultPoint(k, kVaultThickness), VaultPoint(k + 1, kVaultThickness));
        const RwVector3 axis = At(iv.a, 0, kTrackShape.wallHeight);
        const RwVector3 in = axis - (inside[0] + inside[1]) * 0.5f;
        const float v0 = float(k) / 4, v1 = float(k + 1) / 4;
        const std::array<RwTexCoords, 4> uvs{RwTexCoords{0, v0}, {0, v1}, {u, v1}, {u, v0}};
        // Inside, the vault is lit only by what comes in at the ends.
        RwRGBA dim = Shade(in);
        dim.red = RwUInt8(dim.red * 3 / 4), dim.green = RwUInt8(dim.green * 3 / 4), dim.blue = RwUInt8(dim.blue * 3 / 4);
        mesh.Quad(inside, uvs, in, dim, material);
        mesh.Quad(outside, uvs, in * -1, Shade(in * -1), material);
    }
}

void AddField(Mesh& mesh, int material, bool textured)
{
    const float y = -kTrackShape.groundDepth;
    for (float x = -kFieldHalfX; x < kFieldHalfX; x += kFieldCell) {
        for (float z = -kFieldHalfZ; z < kFieldHalfZ; z += kFieldCell) {
            const float x1 = x + kFieldCell, z1 = z + kFieldCell;
            const float s = textured ? 0.1f : 0;
            mesh.Quad({RwVector3{x, y, z}, {x1, y, z}, {x1, y, z1}, {x, y, z1}},
                      {RwTexCoords{x * s, z * s}, {x1 * s, z * s}, {x1 * s, z1 * s}, {x * s, z1 * s}}, kUp, kWhite,
                      material);
        }
    }
}

// The world every pod sees: road, start line, kerbs, walls, the tube's
// vault and grass.
Mesh VisualMesh(const TrackPlan& plan)
{
    const TrackShape& t = kTrackShape;
    const std::vector<Station>& stations = plan.stations;
    const float length = LoopLength(stations);
    Mesh mesh;
    for (size_t i = 0; i < stations.size(); ++i) {
        const Interval iv = IntervalAt(stations, i, length);
        const float v0 = iv.a.distance / 10, v1 = iv.distanceB / 10;
        const int road = int(i) == plan.startStation ? kStart : Painted(plan, i) ? kBoost : kRoad;
        mesh.Quad(Band(iv, -t.roadHalfWidth, t.roadHalfWidth, 0),
                  {RwTexCoords{0, v0}, {1, v0}, {1, v1}, {0, v1}}, kUp, kWhite, road);
        for (float side : {1.0f, -1.0f}) {
            const float k0 = iv.a.distance / 4, k1 = iv.distanceB / 4;
            mesh.Quad(Band(iv, side * t.roadHalfWidth, side * (t.roadHalfWidth + t.kerbWidth), 0),
                      {RwTexCoords{0, k0}, {1, k0}, {1, k1}, {0, k1}}, kUp, kWhite, kKerb);
        }
        AddWalls(mesh, iv, kWall);
        if (InTube(plan, i)) AddVault(mesh, iv, kTube);
    }
    AddField(mesh, kGrass, true);
    return mesh;
}

// What the probe and the flotation rays meet: the road and its kerbs, the
// walls, the tube (its road and vault) and the grass.
Mesh CollisionMesh(const TrackPlan& plan)
{
    const TrackShape& t = kTrackShape;
    const std::vector<Station>& stations = plan.stations;
    const float length = LoopLength(stations), edge = t.roadHalfWidth + t.kerbWidth;
    Mesh mesh;
    for (size_t i = 0; i < stations.size(); ++i) {
        const Interval iv = IntervalAt(stations, i, length);
        const bool tube = InTube(plan, i);
        mesh.Quad(Band(iv, -edge, edge, 0), {}, kUp, kWhite, tube ? kColTube : kColRoad);
        AddWalls(mesh, iv, kColWall);
        if (tube) {
            for (int k = 0; k < kVaultFacets; ++k) {
                const auto inside = Facet(iv, VaultPoint(k, 0), VaultPoint(k + 1, 0));
                mesh.Quad(inside, {}, At(iv.a, 0, t.wallHeight) - inside[0], kWhite, kColTube);
            }
        }
    }
    AddField(mesh, kColGrass, false);
    return mesh;
}

std::vector<RpMaterial*> Materials(const char* const* names, int count, bool textured)
{
    std::vector<RpMaterial*> materials;
    for (int i = 0; i < count; ++i) {
        RpMaterial* m = RpMaterialCreate();
        NameMaterial(m, names[i]);
        if (textured) {
            RwTexture* texture = NamedTexture(names[i]);
            RpMaterialSetTexture(m, texture);
            RwTextureDestroy(texture);
        }
        materials.push_back(m);
    }
    return materials;
}

void Release(std::vector<RpMaterial*>& materials)
{
    for (RpMaterial* m : materials) RpMaterialDestroy(m);
    materials.clear();
}

std::vector<uint8_t> WorldFile(const Mesh& mesh, std::vector<RpMaterial*> materials, RwUInt32 flags)
{
    WorldBuildInput input = MeshWorld(mesh, materials, flags);
    RpWorld* world = WorldBuildCreate(input);
    Release(materials);
    if (!world) return {};
    std::vector<uint8_t> bytes;
    if (RpCollisionWorldBuildData(world, nullptr))
        bytes = DemoEngine::Written([&](RwStream* s) { RpWorldStreamWrite(world, s); });
    RpWorldDestroy(world);
    return bytes;
}

// Closed volumes over each segment's stretch of road, their faces turned
// inwards: a point lies in the segment whose nearest face it sees from behind.
Mesh SegmentMesh(const std::vector<Station>& stations, const SegmentSpec& segment)
{
    const TrackShape& t = kTrackShape;
    const float half = t.roadHalfWidth + t.kerbWidth + t.wallThickness + kSegmentMargin;
    const float length = LoopLength(stations);
    Mesh mesh;
    const RwRGBA colour{80, 220, 120, 255};
    auto inward = [](const std::array<RwVector3, 4>& q, RwVector3 centre) {
        RwVector3 c{0, 0, 0};
        for (const RwVector3& p : q) c = c + p;
        return centre - c * 0.25f;
    };
    for (int i = segment.firstStation; i < segment.lastStation; ++i) {
        const Interval iv = IntervalAt(stations, size_t(i) % stations.size(), length);
        const RwVector3 centre = (iv.a.centre + iv.b.centre) * 0.5f + RwVector3{0, (kSegmentBottom + kSegmentTop) / 2, 0};
        const auto floor = Band(iv, -half, half, kSegmentBottom), roof = Band(iv, -half, half, kSegmentTop);
        const std::array<std::array<RwVector3, 4>, 4> faces{
            floor, roof, std::array<RwVector3, 4>{floor[0], floor[3], roof[3], roof[0]},
            std::array<RwVector3, 4>{floor[1], floor[2], roof[2], roof[1]}};
        for (const auto& q : faces) mesh.Quad(q, {}, inward(q, centre), colour, 0);
    }
    // The two ends close the volume.
    const Station& first = stations[size_t(segment.firstStation) % stations.size()];
    const Station& last = stations[size_t(segment.lastStation) % stations.size()];
    for (auto [s, into] : {std::pair{&first, first.forward}, std::pair{&last, last.forward * -1}}) {
        mesh.Quad({At(*s, -half, kSegmentBottom), At(*s, half, kSegmentBottom), At(*s, half, kSegmentTop),
                   At(*s, -half, kSegmentTop)},
                  {}, into, colour, 0);
    }
    return mesh;
}

std::vector<uint8_t> SegmentClumpFile(const TrackPlan& plan)
{
    const std::vector<Station>& stations = plan.stations;
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    RpMaterial* material = RpMaterialCreate();
    material->color = RwRGBA{80, 220, 120, 96};
    NameMaterial(material, "segment");
    for (const SegmentSpec& spec : plan.segments) {
        RpGeometry* geometry =
            MeshGeometry(SegmentMesh(stations, spec), {material}, rpGEOMETRYPOSITIONS | rpGEOMETRYPRELIT |
                                                                      rpGEOMETRYMODULATEMATERIALCOLOR);
        RwFrame* frame = AddClumpPart(clump, root, geometry, spec.name.c_str());
        // The following segments, then the tolerance, as one array of texts.
        const RwInt32 index =
            RpUserDataFrameAddArray(frame, "next", rpSTRINGUSERDATA, RwInt32(spec.next.size() + 1));
        RpUserDataArray* array = RpUserDataFrameGetArray(frame, index);
        for (size_t k = 0; k < spec.next.size(); ++k) RpUserDataArraySetString(array, RwInt32(k), spec.next[k].c_str());
        RpUserDataArraySetString(array, RwInt32(spec.next.size()), ToleranceText(spec.tolerance).c_str());
    }
    RpMaterialDestroy(material);
    std::vector<uint8_t> bytes = DemoEngine::Written([&](RwStream* s) { RpClumpStreamWrite(clump, s); });
    RpClumpDestroy(clump);
    return bytes;
}

// A dome of sky colours round the whole field, seen from inside.
std::vector<uint8_t> SkyClumpFile()
{
    constexpr int kSlices = 24, kRings = 6;
    constexpr float kRadius = 1500;
    Mesh mesh;
    auto point = [](int slice, int ring) {
        const double a = 2 * kPi * slice / kSlices, e = -0.15 + (kPi / 2 + 0.15) * ring / kRings;
        return RwVector3{float(kRadius * std::cos(e) * std::cos(a)), float(kRadius * std::sin(e)),
                     float(kRadius * std::cos(e) * std::sin(a))};
    };
    auto colour = [](int ring) {
        const float f = float(ring) / kRings;  // the horizon is paler than the top
        auto mix = [f](int horizon, int top) { return RwUInt8(std::lround(horizon + (top - horizon) * f)); };
        return RwRGBA{mix(200, 70), mix(215, 110), mix(235, kSkyColour.blue), 255};
    };
    for (int ring = 0; ring < kRings; ++ring) {
        for (int slice = 0; slice < kSlices; ++slice) {
            const std::array<RwVector3, 4> q{point(slice, ring), point(slice + 1, ring), point(slice + 1, ring + 1),
                                         point(slice, ring + 1)};
            const RwVector3 middle = (q[0] + q[2]) * 0.5f;
            const auto first = RwUInt16(mesh.vertices.size());
            mesh.Quad(q, {}, middle * -1, colour(ring), 0);
            // Each corner takes its own ring's colour.
            for (int k = 0; k < 4; ++k) {
                MeshVertex& v = mesh.vertices[first + k];
                v.colour = colour(std::abs(v.position.y - q[0].y) < 1e-3f ? ring : ring + 1);
            }
        }
    }
    RpMaterial* material = RpMaterialCreate();
    NameMaterial(material, "sky");
    RpGeometry* geometry = MeshGeometry(mesh, {material}, rpGEOMETRYPOSITIONS | rpGEOMETRYPRELIT);
    RpMaterialDestroy(material);
    RpClump* clump = RpClumpCreate();
    RwFrame* frame = RwFrameCreate();
    RpClumpSetFrame(clump, frame);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, geometry, 0);
    RpGeometryDestroy(geometry);
    NameAtomic(atomic, "sky");
    RpClumpAddAtomic(clump, atomic);
    std::vector<uint8_t> bytes = DemoEngine::Written([&](RwStream* s) { RpClumpStreamWrite(clump, s); });
    RpClumpDestroy(clump);
    return bytes;
}

void AddTextures(DataSet& data, DemoEngine& engine)
{
    const std::pair<const char*, Painter> textures[] = {
        {"road", RoadTexture(false)}, {"start", RoadTexture(true)}, {"kerb", KerbTexture()},
        {"wall", WallTexture()},      {"grass", GrassTexture()},    {"tube", TubeTexture()},
        {"boost", BoostTexture()},
    };
    for (const auto& [name, paint] : textures)
        data.Add(std::string("CIRCUITS\\TEXTURES\\") + name + ".png", PaintPng(engine, kTextureSize, paint));
}

}  // namespace

std::vector<Station> TrackStations()
{
    const TrackShape& t = kTrackShape;
    return LoopStations(t.straight, t.radius, t.intervalsPerStraight, t.intervalsPerCurve);
}

std::vector<Station> LoopStations(float length, float radius, int perStraight, int perCurve,
                                  const std::function<float(int)>& farHeight)
{
    const float hs = length / 2, r = radius;
    std::vector<Station> stations;
    auto straight = [&](float x0, float z, float dx, RwVector3 out, bool far) {
        for (int k = 0; k < perStraight; ++k) {
            const float y = far && farHeight ? farHeight(k) : 0;
            AddStation(stations, {x0 + dx * length * float(k) / float(perStraight), y, z}, {dx, 0, 0}, out,
                       kStraightSpeed);
        }
    };
    auto curve = [&](float cx, double from) {
        for (int k = 0; k < perCurve; ++k) {
            const double a = from + kPi * k / perCurve;
            const float c = float(std::cos(a)), s = float(std::sin(a));
            AddStation(stations, {cx + r * c, 0, r * s}, {-s, 0, c}, {c, 0, s}, kCurveSpeed);
        }
    };
    straight(-hs, -r, 1, {0, 0, -1}, false);
    curve(hs, -kPi / 2);
    straight(hs, r, -1, {0, 0, 1}, true);
    curve(-hs, kPi / 2);
    return stations;
}

std::vector<SegmentSpec> TrackSegments()
{
    const TrackShape& t = kTrackShape;
    const int stations = 2 * (t.intervalsPerStraight + t.intervalsPerCurve);
    return LoopSegments(stations / t.intervalsPerSegment, t.intervalsPerSegment);
}

std::vector<SegmentSpec> LoopSegments(int count, int perSegment)
{
    auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "seg%02d", i + 1);
        return std::string(text);
    };
    std::vector<SegmentSpec> segments;
    for (int i = 0; i < count; ++i)
        segments.push_back({name(i), {name((i + 1) % count)}, kTolerance, i * perSegment, (i + 1) * perSegment});
    return segments;
}

float LoopLength(const std::vector<Station>& stations)
{
    const Station& last = stations.back();
    const RwVector3 step = stations.front().centre - last.centre;
    return last.distance + std::sqrt(Dot(step, step));
}

TrackPlan Demo1Plan()
{
    const TrackShape& t = kTrackShape;
    TrackPlan plan;
    plan.name = kTrackName;
    plan.stations = TrackStations();
    plan.segments = TrackSegments();
    plan.startStation = t.startStation;
    // The checkpoints split the loop into equal parts from the line; a row of
    // each bonus lies between them, the first on the far straight, the next
    // in the curve after it.
    const size_t count = plan.stations.size();
    for (int k = 1; k <= kCheckpoints; ++k)
        plan.checkpoints.push_back(int((size_t(t.startStation) + count * size_t(k) / (kCheckpoints + 1)) % count));
    for (size_t b = 0; b < kBonuses.size(); ++b)
        plan.bonusRows.push_back(int((size_t(t.startStation) + count * (3 + 2 * b) / (2 * (kCheckpoints + 1))) % count));
    return plan;
}

std::string ToleranceText(int tolerance) { return "Tolerance " + std::to_string(tolerance); }

std::vector<col::Part> TrackCollisionParts() { return TrackCollisionParts(Demo1Plan()); }

std::vector<col::Part> TrackCollisionParts(const TrackPlan& plan)
{
    const TrackShape& t = kTrackShape;
    const std::vector<Station>& stations = plan.stations;
    const float length = LoopLength(stations), edge = t.roadHalfWidth + t.kerbWidth, wall = edge + t.wallThickness;
    col::Part road, walls, grass, tube;
    // The track object names each part's body "<part>_Object", the name the
    // probe makes of the collision world's material.
    road.name = kCollisionNames[kColRoad], road.code = 1, road.kind = kFlatRoadKind;
    walls.name = kCollisionNames[kColWall], walls.code = 0, walls.kind = kWallKind;
    grass.name = kCollisionNames[kColGrass], grass.code = 1, grass.kind = kFlatRoadKind;
    tube.name = kCollisionNames[kColTube], tube.code = 1, tube.kind = kTubeInsideKind;
    for (size_t i = 0; i < stations.size(); ++i) {
        const Interval iv = IntervalAt(stations, i, length);
        const bool inTube = InTube(plan, i);
        (inTube ? tube : road).ledges.push_back(PrismLedge(Band(iv, -edge, edge, -1), Band(iv, -edge, edge, 0)));
        for (float side : {1.0f, -1.0f})
            walls.ledges.push_back(PrismLedge(GroundBand(iv, side * edge, side * wall, -t.groundDepth),
                                              Band(iv, side * edge, side * wall, t.wallHeight)));
        if (!inTube) continue;
        for (int k = 0; k < kVaultFacets; ++k)
            tube.ledges.push_back(PrismLedge(Facet(iv, VaultPoint(k, 0), VaultPoint(k + 1, 0)),
                                             Facet(iv, VaultPoint(k, kVaultThickness), VaultPoint(k + 1, kVaultThickness))));
    }
    grass.ledges.push_back(col::Box({0, -t.groundDepth - 1, 0}, {kFieldHalfX, 1, kFieldHalfZ}));
    if (tube.ledges.empty()) return {road, walls, grass};
    return {road, walls, grass, tube};
}

IniEntries TrackSettings()
{
    return {
        {"Clipping", 800},       {"Fog", 75},           {"Fog_R", kSkyColour.red},
        {"Fog_G", kSkyColour.green}, {"Fog_B", kSkyColour.blue}, {"HauteurBonus", 1.5f},
        {"HauteurStart", 2},     {"HauteurReStart", 3}, {"LockCamOnPhantom", 0},
    };
}

IniEntries TrackPhysics()
{
    return {
        {"Masse", 0},
        {"Friction", 0.3f},
        {"Elasticite", 0.2f},
        {"FlagDImmobilite", 1},
        {"AmortissementTranslation", 0},
        {"AmortissementRotationX", 0},
        {"AmortissementRotationY", 0},
        {"AmortissementRotationZ", 0},
        {"CoefChocConstant", 0.1f},
        {"CoefChocAngle", 0.2f},
        {"GraviteX", 0},
        {"GraviteY", -9.81f},
        {"GraviteZ", 0},
    };
}

void AddTrack(DataSet& data, const TrackPlan& plan)
{
    const std::string& t = plan.name;
    const std::string folder = "CIRCUITS\\" + t + "\\";
    // A track lists the tube's and the boost's materials only when it has them.
    const bool extras = plan.tubeLast > plan.tubeFirst || !plan.zones.empty();
    data.Add(folder + t + "bsp.bsp",
             WorldFile(VisualMesh(plan), Materials(kVisualNames, extras ? kVisualMaterials : kTube, true),
                       rpWORLDTEXTURED | rpWORLDPRELIT | rpWORLDNORMALS));
    data.Add(folder + t + "col.bsp", WorldFile(CollisionMesh(plan),
                                               Materials(kCollisionNames, extras ? kCollisionMaterials : kColTube, false),
                                               0));
    col::ColWriter parts;
    for (col::Part& part : TrackCollisionParts(plan)) parts.Add(std::move(part));
    data.Add(folder + t + "col.col", parts.Build());
    data.Add(folder + t + "seg.dff", SegmentClumpFile(plan));
    data.Add(folder + t + "war.dff", SkyClumpFile());
    data.AddText(folder + "Track.ini", IniText(TrackSettings(), t + ": clipping, fog and heights"));
    data.AddText(folder + t + ".INI", IniText(TrackPhysics(), t + ": physics of the track"));
    AddTrackLayout(data, plan);
}

void AddTrack(DataSet& data, DemoEngine& engine)
{
    AddTrack(data, Demo1Plan());
    AddTrack(data, Demo2Plan());
    data.AddText("CIRCUITS\\TrackDefault.ini", IniText(TrackSettings(), "settings of a track without its own"));
    data.AddText("CIRCUITS\\TPhyTrackParams.ini", IniText(TrackPhysics(), "physics of a track without its own"));
    AddTextures(data, engine);
}

}  // namespace demo
