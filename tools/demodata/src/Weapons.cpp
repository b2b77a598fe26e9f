// The missile, the meshes of the fight and shadow effects, and the pods'
// shadow models.
#include "demodata/Weapons.h"

#include <algorithm>
#include <cmath>

#include "Mesh.h"
#include "Paint.h"
#include "demodata/DemoEngine.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The clump of named parts, each one geometry of its mesh with one material
// of the material colour; pre-lit, without textures.
std::vector<uint8_t> PlainClumpFile(const std::vector<std::pair<const char*, Mesh>>& parts, RwUInt32 extra = 0)
{
    RpMaterial* material = RpMaterialCreate();
    NameMaterial(material, "plain");
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    for (const auto& [name, mesh] : parts)
        AddClumpPart(clump, root, MeshGeometry(mesh, {material}, rpGEOMETRYPOSITIONS | rpGEOMETRYPRELIT | extra), name);
    RpMaterialDestroy(material);
    std::vector<uint8_t> bytes = DemoEngine::Written([&](RwStream* s) { RpClumpStreamWrite(clump, s); });
    RpClumpDestroy(clump);
    return bytes;
}

// A ball of `slices` x `rings` quads, brighter toward its top.
Mesh Ball(float radius, RwRGBA colour, int slices = 10, int rings = 6)
{
    Mesh mesh;
    auto point = [&](int slice, int ring) {
        const double a = 2 * kPi * slice / slices, e = -kPi / 2 + kPi * ring / rings;
        return RwVector3{float(radius * std::cos(e) * std::cos(a)), float(radius * std::cos(e) * std::sin(a)),
                         float(radius * std::sin(e))};
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int slice = 0; slice < slices; ++slice) {
            const std::array<RwVector3, 4> q{point(slice, ring), point(slice + 1, ring), point(slice + 1, ring + 1),
                                             point(slice, ring + 1)};
            const RwVector3 middle = (q[0] + q[2]) * 0.5f;
            mesh.Quad(q, {}, middle, Shifted(colour, 40.0f * float(ring) / float(rings)), 0);
        }
    return mesh;
}

// The missile, nose along -y like the pods: a pale body, a red nose and a
// cross of fins at the tail.
std::vector<uint8_t> MissileClumpFile()
{
    auto ring = [](float y, float half) {
        return std::array<RwVector3, 4>{RwVector3{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}};
    };
    Mesh body, nose, fins;
    body.Block(ring(-0.45f, 0.13f), ring(0.6f, 0.13f), 1, {225, 225, 232, 255}, 0);
    nose.Block(ring(-0.75f, 0.05f), ring(-0.45f, 0.13f), 1, {220, 40, 30, 255}, 0);
    fins.Block({RwVector3{-0.4f, 0.35f, -0.02f}, {0.4f, 0.35f, -0.02f}, {0.4f, 0.6f, -0.02f}, {-0.4f, 0.6f, -0.02f}},
               {RwVector3{-0.4f, 0.35f, 0.02f}, {0.4f, 0.35f, 0.02f}, {0.4f, 0.6f, 0.02f}, {-0.4f, 0.6f, 0.02f}}, 1,
               {200, 40, 30, 255}, 0);
    fins.Block({RwVector3{-0.02f, 0.35f, -0.4f}, {0.02f, 0.35f, -0.4f}, {0.02f, 0.6f, -0.4f}, {-0.02f, 0.6f, -0.4f}},
               {RwVector3{-0.02f, 0.35f, 0.4f}, {0.02f, 0.35f, 0.4f}, {0.02f, 0.6f, 0.4f}, {-0.02f, 0.6f, 0.4f}}, 1,
               {200, 40, 30, 255}, 0);
    return PlainClumpFile({{"body", std::move(body)}, {"nose", std::move(nose)}, {"fins", std::move(fins)}});
}

std::vector<uint8_t> MissileCollisionFile()
{
    col::Part part;
    part.name = kMissileType;
    part.code = 1;
    part.kind = 0;
    part.ledges.push_back(col::Box({}, {0.2f, 0.75f, 0.2f}));
    col::ColWriter writer;
    writer.Add(std::move(part));
    return writer.Build();
}

// The pod's silhouette seen from above, in pod axes at the height of its
// hull: a tapering body between the engines. Its faces are two-sided: the
// shadow's camera sees the model through a mirrored frame.
std::vector<uint8_t> ShadowModelFile()
{
    const RwRGBA dark = {70, 70, 76, 255};
    Mesh mesh;
    for (const RwVector3 facing : {RwVector3{0, 0, 1}, RwVector3{0, 0, -1}}) {
        mesh.Quad({RwVector3{-0.45f, -1.1f, 0}, {0.45f, -1.1f, 0}, {0.75f, 1.1f, 0}, {-0.75f, 1.1f, 0}}, {}, facing,
                  dark, 0);
        for (float side : {1.0f, -1.0f})
            mesh.Quad({RwVector3{side * 0.62f, -0.2f, 0}, {side * 0.86f, -0.2f, 0}, {side * 0.86f, 1.2f, 0},
                       {side * 0.62f, 1.2f, 0}},
                      {}, facing, dark, 0);
    }
    return PlainClumpFile({{"shadow", std::move(mesh)}});
}

// The grid the shadow texture is laid on, flat under the pod and facing up;
// it covers what the shadow's camera sees, 1.8 above the pod with a view
// window of 0.5 x 0.7, and its texture coordinates follow that picture. The
// shadow multiplies the ground with that picture; its vertices are white.
std::vector<uint8_t> ShadowMeshFile()
{
    constexpr float kHalfX = 0.5f * 1.8f, kHalfY = 0.7f * 1.8f, kBelow = -1.0f;
    constexpr RwRGBA kWhite = {255, 255, 255, 255};
    Mesh mesh;
    for (int j = 0; j < kShadowGrid; ++j)
        for (int i = 0; i < kShadowGrid; ++i) {
            const float u = float(i) / (kShadowGrid - 1), v = float(j) / (kShadowGrid - 1);
            mesh.vertices.push_back({{-kHalfX + 2 * kHalfX * u, kHalfY - 2 * kHalfY * v, kBelow}, {0, 0, 1}, {u, v}, kWhite});
        }
    for (int j = 0; j + 1 < kShadowGrid; ++j)
        for (int i = 0; i + 1 < kShadowGrid; ++i) {
            const auto a = RwUInt16(j * kShadowGrid + i), b = RwUInt16(a + 1), c = RwUInt16(a + kShadowGrid),
                       d = RwUInt16(c + 1);
            // Anticlockwise seen from above (+z).
            mesh.triangles.push_back({{a, c, b}, 0});
            mesh.triangles.push_back({{b, c, d}, 0});
        }
    return PlainClumpFile({{"shadow", std::move(mesh)}}, rpGEOMETRYTEXTURED);
}

// A particle description: the file's keys, some of them texts.
std::string ParticleText(const std::string& comment, const std::vector<std::pair<const char*, std::string>>& keys)
{
    std::string text = "# " + comment + "\r\n";
    for (const auto& [key, value] : keys) text += std::string(key) + " " + value + "\r\n";
    return text;
}

// A round sprite, white at its middle and fading out to its edge.
Painter Puff(float hardness)
{
    return [hardness](int x, int y, int size) {
        const float half = 0.5f * float(size - 1);
        const float r = std::sqrt((float(x) - half) * (float(x) - half) + (float(y) - half) * (float(y) - half)) / half;
        const float a = std::clamp(1.0f - std::pow(std::min(r, 1.0f), hardness), 0.0f, 1.0f);
        const auto v = RwUInt8(std::lround(255 * a));
        return RwRGBA{v, v, v, v};
    };
}

// A bonus: a gem of two pyramids, base to base, standing on its point.
Mesh Gem(RwRGBA colour)
{
    Mesh mesh;
    const RwVector3 top = {0, 0.6f, 0}, bottom = {0, -0.6f, 0};
    for (int k = 0; k < 4; ++k) {
        const double a0 = kPi / 2 * k, a1 = kPi / 2 * (k + 1);
        const RwVector3 p0 = {float(0.5 * std::cos(a0)), 0, float(0.5 * std::sin(a0))};
        const RwVector3 p1 = {float(0.5 * std::cos(a1)), 0, float(0.5 * std::sin(a1))};
        for (const RwVector3& tip : {top, bottom}) {
            const RwVector3 middle = (p0 + p1 + tip) * (1.0f / 3);
            // A triangle as a quad with two equal corners.
            mesh.Quad({p0, p1, tip, tip}, {}, middle, Shifted(colour, tip.y > 0 ? 30.0f : -30.0f), 0);
        }
    }
    return mesh;
}

// A round icon of the colour with a pale rim, on a clear ground.
Painter Icon(RwRGBA colour)
{
    return [colour](int x, int y, int size) {
        const float half = 0.5f * float(size - 1);
        const float r = std::sqrt((float(x) - half) * (float(x) - half) + (float(y) - half) * (float(y) - half)) / half;
        if (r > 1) return RwRGBA{0, 0, 0, 0};
        if (r > 0.8f) return RwRGBA{235, 235, 240, 255};
        return Shifted(colour, 50 * (0.5f - r));
    };
}

}  // namespace

const std::array<BonusSpec, 2> kBonuses = {{
    {"mines", 7, {230, 60, 200, 255}},
    {"energy", 2, {60, 200, 240, 255}},
}};

IniEntries MinePhysics()
{
    // The missile's values, but a mine waits where it is laid, homes in on
    // nothing and blasts harder; the laying sets its lifetime again.
    const IniEntries own = {{"IsMine", 1}, {"IsLock", 0}, {"HitRange", 3}, {"DeflagIntensite", -10},
                            {"DeflagRepulsionIntensite", 12}, {"TempsDeVieMaximum", 15000}};
    IniEntries mine = own;
    for (const IniEntry& entry : MissilePhysics()) {
        bool replaced = false;
        for (const IniEntry& o : own) replaced = replaced || o.first == entry.first;
        if (!replaced) mine.push_back(entry);
    }
    return mine;
}

IniEntries MissilePhysics()
{
    return {
        {"Masse", 10},
        {"Friction", 0.5f},
        {"CoefChocConstant", 0.5f},
        {"LongueurRayons", 5},
        {"RayDirectionZ", -1},
        {"FlagDirOS", 1},
        {"FlagPosOS", 1},
        {"HauteurFlottaison", 1.2f},
        {"FacteurRaideur", 0.5f},
        {"FacteurAmortissement", 0.5f},
        {"MaxForceAdhesive", 2000},
        {"MaxForceRepulsive", 2000},
        {"EcartementRayons", 0.5f},
        {"VitesseMax", 260},             // km/h, well above the pods'
        {"VitesseMaxVerticale", 2},
        {"TempsDAttenteLock", 250},      // ms before it homes in
        {"TempsDeVieMaximum", 3000},     // ms; the module's launch sets it again
        {"DeflagIntensite", -6},         // life the blast takes at its centre
        {"DeflagRayonDAction", 8},       // m
        {"DeflagRepulsionIntensite", 6},
        {"DeflagDuree", 300},            // ms
        {"HitRange", 2.5f},              // m
        {"IsLock", 1},
    };
}

std::string PodShadowPath(const PodSpec& pod)
{
    return std::string("PODS\\") + pod.name + "\\" + pod.name + "_Shadow.dff";
}

void AddWeapons(DataSet& data, DemoEngine& engine)
{
    const std::string base = std::string("MISSILES\\") + kMissileType;
    data.Add(base + ".dff", MissileClumpFile());
    data.AddText(base + ".INI", IniText(MissilePhysics(), "the attack module's missile"));
    data.Add(base + ".COL", MissileCollisionFile());
    const std::string mine = std::string("MISSILES\\") + kMineType;
    data.Add(mine + ".dff", PlainClumpFile({{"body", Ball(0.45f, {200, 40, 170, 255}, 8, 4)}}));
    data.AddText(mine + ".INI", IniText(MinePhysics(), "a mine the mines bonus lays"));
    data.Add(mine + ".COL", MissileCollisionFile());
    for (const BonusSpec& bonus : kBonuses) {
        data.Add(std::string("BONUS\\") + bonus.name + ".dff", PlainClumpFile({{bonus.name, Gem(bonus.colour)}}));
        data.Add(std::string("INTERFACES\\GAME\\TEXTURES\\bonus_") + bonus.name + ".png",
                 PaintPng(engine, kTextureSize, Icon(bonus.colour)));
    }
    // Added to the picture under it; the effect dims its material to fade it.
    data.Add("SFX\\blast.dff",
             PlainClumpFile({{"blast", Ball(1, {220, 120, 40, 255})}}, rpGEOMETRYMODULATEMATERIALCOLOR));
    data.Add("SFX\\glow.dff", PlainClumpFile({{"glow", Ball(0.35f, {255, 140, 40, 255}, 8, 4)}}));
    data.Add(std::string("SFX\\") + kShadowMesh, ShadowMeshFile());
    for (const PodSpec& pod : kPods) data.Add(PodShadowPath(pod), ShadowModelFile());
    // The particles of the exhausts and the sparks.
    data.Add("SFX\\TEXTURES\\puff00.png", PaintPng(engine, kTextureSize, Puff(1.5f)));
    data.Add("SFX\\TEXTURES\\spark00.png", PaintPng(engine, kTextureSize, Puff(0.6f)));
    data.AddText("SFX\\exhaust.ini",
                 ParticleText("an engine's exhaust, a short flame blown back from its nozzle for as long as it runs",
                              {{"kind", "1"}, {"emitter_width", "0.1"}, {"emitter_length", "0.1"},
                               {"emitter_angle", "5"}, {"growth", "2"}, {"velocityK1", "7"}, {"clipdist", "150"},
                               {"render_mode", "additive"}, {"linked", "1"}, {"loop", "-1"},
                               {"max_particles", "30"}, {"max_particles_step", "0"}, {"min_particles_step", "0"},
                               {"duration", "12"}, {"gravity", "0"}, {"dampening", "0.7"}, {"begin_size", "0.35"},
                               {"end_size", "0.7"}, {"begin_color", "255,170,70,200"},
                               {"end_color", "90,70,200,0"}, {"sprite", "puff"}, {"nb_sprites", "1"}}));
    data.AddText("SFX\\spark.ini",
                 ParticleText("sparks thrown from a pod's side while it scrapes along something",
                              {{"kind", "1"}, {"emitter_width", "0.1"}, {"emitter_length", "1.5"},
                               {"emitter_angle", "55"}, {"growth", "0.3"}, {"velocityK1", "7"}, {"clipdist", "120"},
                               {"render_mode", "additive"}, {"linked", "1"}, {"loop", "0"},
                               {"max_particles", "60"}, {"max_particles_step", "0"}, {"min_particles_step", "0"},
                               {"duration", "25"}, {"gravity", "0"}, {"dampening", "0.5"}, {"begin_size", "0.3"},
                               {"end_size", "0.08"}, {"begin_color", "255,240,160,255"},
                               {"end_color", "255,120,20,0"}, {"sprite", "spark"}, {"nb_sprites", "1"}}));
}

}  // namespace demo
