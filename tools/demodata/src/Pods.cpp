// The demo pods: models, hull textures, collision files and physics files
// tuned to hover 1.5 m over the road and run at their top speed on the
// straights.
#include "demodata/Pods.h"

#include "Mesh.h"
#include "Paint.h"
#include "demodata/DemoEngine.h"
#include "demodata/PodTuning.h"
#include "physics/objects/TPhyParams.h"

namespace demo {

const std::array<PodSpec, 3> kPods = {{
    {"vul", {214, 40, 36, 255}, 100, 140, 0.5f, 0.3f},
    {"kra", {36, 92, 222, 255}, 110, 135, 0.45f, 0.35f},
    {"zil", {240, 196, 30, 255}, 95, 145, 0.5f, 0.28f},
}};

namespace {

IniEntries WithOwn(IniEntries own)
{
    IniEntries all = CommonPodPhysics();
    own.insert(own.end(), all.begin(), all.end());  // the first of two equal keys wins
    return own;
}

// The pod's atomics: quads in pod axes.
struct PartMesh {
    const char* name;
    Mesh mesh;
};

std::array<RwVector3, 4> Ring(float z, float halfXFront, float yFront, float halfXRear, float yRear)
{
    return {RwVector3{-halfXFront, yFront, z}, {halfXFront, yFront, z}, {halfXRear, yRear, z}, {-halfXRear, yRear, z}};
}

RwRGBA Shade(RwVector3 normal)
{
    const RwVector3 light = Normalized(RwVector3{0.3f, -0.4f, 1});
    const float d = std::max(0.0f, Dot(Normalized(normal), light));
    const auto c = RwUInt8(std::lround(255 * (0.45f + 0.25f * d)));
    return {c, c, c, 255};
}

// The share of the pod's light its faces take: that light, from above, is
// the road's pre-lit colour five times over, and tops under it come out
// close to full brightness.
constexpr RwSurfaceProperties kPodSurface = {1.0f, 0.0f, 0.08f};

// A block with its faces pre-lit by a light from above and ahead.
Mesh LitBlock(std::array<RwVector3, 4> bottom, std::array<RwVector3, 4> top, float texels)
{
    Mesh mesh;
    mesh.Block(bottom, top, texels, {255, 255, 255, 255}, 0);
    for (MeshVertex& v : mesh.vertices) v.colour = Shade(v.normal);
    return mesh;
}

std::vector<PartMesh> PodParts()
{
    const float engineX = 1.05f;
    std::vector<PartMesh> parts;
    parts.push_back({kPodParts[0], LitBlock(Ring(-0.35f, 0.55f, -1.9f, 0.95f, 1.9f), Ring(0.15f, 0.4f, -1.6f, 0.8f, 1.8f),
                                            0.25f)});
    parts.push_back({kPodParts[1], LitBlock(Ring(0.15f, 0.35f, -0.6f, 0.35f, 0.4f), Ring(0.5f, 0.25f, -0.3f, 0.25f, 0.3f),
                                            1)});
    for (float side : {1.0f, -1.0f}) {
        Mesh mesh = LitBlock(Ring(-0.25f, 0.2f, 0.5f, 0.2f, 2.0f), Ring(0.15f, 0.16f, 0.6f, 0.2f, 2.0f), 0.5f);
        for (MeshVertex& v : mesh.vertices) v.position.x += side * engineX;
        parts.push_back({side > 0 ? kPodParts[2] : kPodParts[3], std::move(mesh)});
    }
    parts.push_back({kPodParts[4], LitBlock(Ring(0.15f, 0.05f, 1.2f, 0.05f, 1.9f), Ring(0.7f, 0.04f, 1.6f, 0.04f, 1.9f),
                                            1)});
    return parts;
}

std::vector<uint8_t> PodClumpFile(const PodSpec& pod)
{
    RpMaterial* hull = RpMaterialCreate();
    NameMaterial(hull, "hull");
    RwTexture* texture = NamedTexture((std::string(pod.name) + "_hull").c_str());
    RpMaterialSetTexture(hull, texture);
    RwTextureDestroy(texture);
    RpMaterial* metal = RpMaterialCreate();
    NameMaterial(metal, "metal");
    metal->color = RwRGBA{70, 70, 80, 255};
    RpMaterial* glass = RpMaterialCreate();
    NameMaterial(glass, "glass");
    glass->color = RwRGBA{30, 44, 80, 255};

    for (RpMaterial* m : {hull, metal, glass}) m->surfaceProps = kPodSurface;
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    for (const PartMesh& part : PodParts()) {
        const std::string name = part.name;
        RpMaterial* material = name == "hull" || name == "fin" ? hull : name == "cockpit" ? glass : metal;
        RpGeometry* geometry =
            MeshGeometry(part.mesh, {material},
                         rpGEOMETRYPOSITIONS | rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT | rpGEOMETRYNORMALS |
                             rpGEOMETRYLIGHT | rpGEOMETRYMODULATEMATERIALCOLOR);
        AddClumpPart(clump, root, geometry, part.name);
    }
    for (const PodMarker& marker : kPodMarkers) {
        Mesh speck;
        speck.Quad({RwVector3{-0.01f, 0, 0}, {0.01f, 0, 0}, {0.01f, 0.01f, 0}, {-0.01f, 0.01f, 0}}, {}, {0, 0, 1},
                   {255, 255, 255, 255}, 0);
        RwFrame* frame = AddClumpPart(clump, root, MeshGeometry(speck, {metal}, rpGEOMETRYPOSITIONS), marker.name);
        RwFrameTranslate(frame, &marker.at, rwCOMBINEREPLACE);
    }
    for (RpMaterial* m : {hull, metal, glass}) RpMaterialDestroy(m);
    std::vector<uint8_t> bytes = DemoEngine::Written([&](RwStream* s) { RpClumpStreamWrite(clump, s); });
    RpClumpDestroy(clump);
    return bytes;
}

std::vector<uint8_t> CollisionFile(const std::string& name)
{
    col::ColWriter writer;
    writer.Add(PodCollisionPart(name));
    return writer.Build();
}

}  // namespace

IniEntries PodPhysics(const PodSpec& pod)
{
    return WithOwn({{"Masse", pod.mass},
                    {"VitesseMax", pod.topSpeed},
                    {"coefAccel", pod.thrust},
                    {"CoeffDeGrip", pod.grip}});
}

IniEntries ComputerPodPhysics()
{
    return WithOwn({{"Masse", 100}, {"VitesseMax", 135}, {"coefAccel", 0.5f}, {"CoeffDeGrip", 0.3f}});
}

IniEntries DefaultPodPhysics() { return ComputerPodPhysics(); }

IniEntries PilotMovement()
{
    // The pilot's own defaults: its driving is tuned to them. The wall probe
    // reaches across the road.
    return {
        {"ConeVisionTir", 10},  {"AngleMax", 25},        {"CoeffRotation", 1},     {"AttenuationRotation", 12},
        {"Tolerance", 1},       {"DistanceDetectCol", 8}, {"CoeffAngle", 2},        {"FacteurDeCouple", 0.9f},
        {"FacteurDeForce", 0.9f}, {"CoupleMax", 100},    {"ForceTranslationMax", 6},
    };
}

col::Part PodCollisionPart(const std::string& name)
{
    col::Part part;
    part.name = name;
    part.code = 1;
    part.kind = 6;
    part.ledges.push_back(col::Box({}, {kPodHalfSize[0], kPodHalfSize[1], kPodHalfSize[2]}));
    return part;
}

void AddPods(DataSet& data, DemoEngine& engine)
{
    for (const PodSpec& pod : kPods) {
        const std::string folder = std::string("PODS\\") + pod.name + "\\", base = folder + pod.name;
        data.Add(base + ".dff", PodClumpFile(pod));
        data.Add(folder + "TEXTURES\\" + pod.name + "_hull.png", PaintPng(engine, kTextureSize, HullTexture(pod.colour)));
        data.Add(base + ".COL", CollisionFile(pod.name));
        data.AddText(base + ".INI", IniText(PodPhysics(pod), std::string("pod ") + pod.name));
        // The track-type files: the demo track has no tubes or loops, so they
        // hold the flat-road values whole (a player's pod reads them whole).
        for (const char* suffix : kPodTrackTypeSuffixes)
            data.AddText(base + suffix + ".INI", IniText(PodPhysics(pod), std::string("pod ") + pod.name + suffix));
    }
    data.AddText("PODS\\Pod_IA.INI", IniText(ComputerPodPhysics(), "every computer pod, before its own file"));
    for (const char* suffix : kPodTrackTypeSuffixes)
        data.AddText(std::string("PODS\\Pod_IA") + suffix + ".INI",
                     IniText(ComputerPodPhysics(), std::string("every computer pod") + suffix));
    data.Add("PODS\\Pod_IA.col", CollisionFile("Pod_IA"));
    data.AddText("PODS\\TPhyPodParams.ini", IniText(DefaultPodPhysics(), "a pod without its own file"));
    data.AddText("IA\\Deplacement.ini", IniText(PilotMovement(), "how the computer pilots steer"));
    // The pod and module scripts, the pods' property files and the pilots'
    // behaviours come from their own builders.
}

}  // namespace demo
