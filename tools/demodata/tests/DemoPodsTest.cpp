// The pods' files read back with the game's readers: the clumps with their
// named parts and hull textures, the physics files and the collision files.
#include "DemoFixture.h"
#include "demodata/Pods.h"
#include "game/engine/BoundingHelpers.h"
#include "game/engine/NamePlugins.h"
#include "physics/objects/CollisionFile.h"
#include "physics/objects/TPhyParams.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pilot/TIaPilotParams.h"

namespace {

using namespace demotest;

// An empty subclass gives these tests a suite name of their own while they keep the set-up of
// DemoFiles.
class DemoPods : public DemoFiles {};

// Linear search, so the first entry wins if a key is listed twice. A missing key records a failure
// but does not stop the caller: it goes on with 0, and the test fails even if the compared value
// happens to be 0 too.
float ValueOf(const demo::IniEntries& entries, const std::string& key)
{
    for (const auto& [k, v] : entries)
        if (k == key) return v;
    ADD_FAILURE() << key;
    return 0;
}

TEST_F(DemoPods, EachClumpHasTheNamedPartsAndItsHullTexture)
{
    for (const demo::PodSpec& pod : demo::kPods) {
        const std::string folder = std::string("PODS\\") + pod.name + "\\";
        // The entity loader's texture path for a pod.
        RwImageSetPath((folder + "TEXTURES\\").c_str());
        // The image path must be set before this read, because textures are looked up by name
        // while the clump streams in. The path is global to RenderWare, so each pod replaces the
        // one before.
        RpClump* clump = ReadChunk(folder + pod.name + ".dff", rwID_CLUMP, RpClumpReadFromStream);
        ASSERT_NE(clump, nullptr) << pod.name;
        const std::vector<RpAtomic*> atomics = Atomics(clump);
        // Fatal on purpose: the loop below picks names by index, and one atomic too many would
        // index past the end of kPodMarkers.
        ASSERT_EQ(atomics.size(), demo::kPodParts.size() + demo::kPodMarkers.size());
        for (size_t i = 0; i < atomics.size(); ++i) {
            ASSERT_NE(RpAtomicGetName(atomics[i]), nullptr);
            // The parts come first, then the markers. With 5 parts, atomic 4 is the last part and
            // atomic 5 is marker 0.
            const char* name = i < demo::kPodParts.size() ? demo::kPodParts[i]
                                                          : demo::kPodMarkers[i - demo::kPodParts.size()].name;
            EXPECT_STREQ(RpAtomicGetName(atomics[i]), name) << pod.name;
        }
        RpMaterial* hull = RpMaterialListGetMaterial(&atomics[0]->geometry->matList, 0);
        EXPECT_STREQ(RpMaterialGetName(hull), "hull");
        ASSERT_NE(hull->texture, nullptr) << pod.name;
        EXPECT_EQ(std::string(hull->texture->name), std::string(pod.name) + "_hull");
        EXPECT_NE(hull->texture->raster, nullptr);
        // The model keeps to its collision box give or take the engines.
        RwBBox box;
        ASSERT_NE(ComputeClumpBBox(clump, &box), nullptr);
        // kPodHalfSize holds half extents about the origin, so a half width of 1 lets the model
        // reach x = 1.3.
        EXPECT_LE(box.sup.x, demo::kPodHalfSize[0] + 0.3f);
        EXPECT_GE(box.inf.y, -demo::kPodHalfSize[1] - 0.1f);  // the nose along -y
        EXPECT_LE(box.sup.y, demo::kPodHalfSize[1] + 0.1f);
        EXPECT_LE(box.sup.z, demo::kPodHalfSize[2] + 0.3f);  // the fin
        RpClumpDestroy(clump);
    }
}

TEST_F(DemoPods, ThePhysicsFilesReadAsWritten)
{
    struct File {
        std::string path;
        demo::IniEntries entries;
    };
    std::vector<File> files;
    for (const demo::PodSpec& pod : demo::kPods) {
        const std::string base = std::string("PODS\\") + pod.name + "\\" + pod.name;
        files.push_back({base + ".INI", demo::PodPhysics(pod)});
        // The file for each track type suffix holds the same entries as the pod's plain file, so a
        // change to PodPhysics shows in them all.
        for (const char* suffix : kPodTrackTypeSuffixes) files.push_back({base + suffix + ".INI", demo::PodPhysics(pod)});
    }
    files.push_back({"PODS\\Pod_IA.INI", demo::ComputerPodPhysics()});
    for (const char* suffix : kPodTrackTypeSuffixes)
        files.push_back({std::string("PODS\\Pod_IA") + suffix + ".INI", demo::ComputerPodPhysics()});
    files.push_back({"PODS\\TPhyPodParams.ini", demo::DefaultPodPhysics()});
    for (const File& f : files) {
        ExpectIni(f.path, f.entries);
        // Zeroed for each file, so a value the reader does not set cannot be left over from the
        // file before.
        TPhyPodParams p{};
        ASSERT_EQ(ReadPodParams(f.path.c_str(), &p), 1u) << f.path;
        // Exact comparison: a value has to come back from the file as the very same float. The
        // keys are samples from the nested groups and from the struct itself.
        EXPECT_EQ(p.object.Masse, ValueOf(f.entries, "Masse")) << f.path;
        EXPECT_EQ(p.drive.VitesseMax, ValueOf(f.entries, "VitesseMax")) << f.path;
        EXPECT_EQ(p.coefs.coefAccel, ValueOf(f.entries, "coefAccel")) << f.path;
        EXPECT_EQ(p.CoeffDeGrip, ValueOf(f.entries, "CoeffDeGrip")) << f.path;
        EXPECT_EQ(p.flotation.HauteurFlottaison, ValueOf(f.entries, "HauteurFlottaison")) << f.path;
        // This and the jump time are checked against constants, not the entries, so they must be
        // the same for every pod, computer pods included.
        EXPECT_EQ(p.flotation.FlagDirOS, 1) << f.path;
        EXPECT_EQ(p.JumpTimeMax, kPodJumpTimeMax) << f.path;
    }
    // Each pod has its own character.
    EXPECT_NE(demo::kPods[0].topSpeed, demo::kPods[1].topSpeed);
    EXPECT_NE(demo::kPods[1].mass, demo::kPods[2].mass);
}

TEST_F(DemoPods, TheCollisionFilesHoldOnePodPartEach)
{
    std::vector<std::pair<std::string, std::string>> files;  // path, part name
    for (const demo::PodSpec& pod : demo::kPods)
        files.emplace_back(std::string("PODS\\") + pod.name + "\\" + pod.name + ".COL", pod.name);
    files.emplace_back("PODS\\Pod_IA.col", "Pod_IA");
    for (const auto& [path, name] : files) {
        TPhyColFile file;
        std::string error;
        ASSERT_EQ(ReadCollisionFile(path.c_str(), &file, &error), kColRead) << error;
        // Must hold before parts[0] is touched below.
        ASSERT_EQ(file.parts.size(), 1u);
        const TPhyColPartHeader& h = file.parts[0].header;
        EXPECT_EQ(std::string(h.name), name);
        EXPECT_EQ(h.kind, 6u);
        EXPECT_EQ(h.code, 1u);
        for (int c = 0; c < 3; ++c) {
            // The box is centred on the origin and is the same for every pod, the computer's
            // included.
            EXPECT_FLOAT_EQ(h.boxMin[c], -demo::kPodHalfSize[c]) << path;
            EXPECT_FLOAT_EQ(h.boxMax[c], demo::kPodHalfSize[c]) << path;
        }
    }
}

TEST_F(DemoPods, ThePilotsReadTheirMovementSettings)
{
    const TIaPilotParams saved = gIaPilotParams;
    // One table drives the reset, the count and the comparison, so a new setting needs only a row
    // here.
    const std::pair<const char*, float TIaPilotParams::*> fields[] = {
        {"ConeVisionTir", &TIaPilotParams::ConeVisionTir},
        {"AngleMax", &TIaPilotParams::AngleMax},
        {"CoeffRotation", &TIaPilotParams::CoeffRotation},
        {"AttenuationRotation", &TIaPilotParams::AttenuationRotation},
        {"Tolerance", &TIaPilotParams::Tolerance},
        {"DistanceDetectCol", &TIaPilotParams::DistanceDetectCol},
        {"CoeffAngle", &TIaPilotParams::CoeffAngle},
        {"FacteurDeCouple", &TIaPilotParams::FacteurDeCouple},
        {"FacteurDeForce", &TIaPilotParams::FacteurDeForce},
        {"CoupleMax", &TIaPilotParams::CoupleMax},
        {"ForceTranslationMax", &TIaPilotParams::ForceTranslationMax},
    };
    // A marker value: a field the load does not fill keeps -1 and fails the comparison below.
    for (const auto& [key, field] : fields) gIaPilotParams.*field = -1;
    ASSERT_EQ(TIaPilot::LoadParameters(), 1u);
    const demo::IniEntries entries = demo::PilotMovement();
    // Together with ValueOf this ties the table to the written settings both ways: a twelfth entry
    // without a row fails here, a row without an entry fails there.
    EXPECT_EQ(entries.size(), std::size(fields));
    for (const auto& [key, field] : fields) EXPECT_EQ(gIaPilotParams.*field, ValueOf(entries, key)) << key;
    gIaPilotParams = saved;
}

}  // namespace
