#pragma once
// What the object, track and pod suites share: a scratch folder the game's file
// functions read from, an engine started on the null device with the world,
// collision and material-name plugins, a physics manager with an environment,
// and builders of collision and parameter files written for each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RpCollision.h"
#include "RpRandom.h"
#include "NullEngine.h"
#include "PodIni.h"
#include "RpSpline.h"
#include "ScratchFolder.h"
#include "Seams.h"
#include "WorldBuild.h"
#include "colwriter/ColWriter.h"
#include "game/core/NameKey.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "game/pack/PackFileFunctions.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObject.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/track/TPhyTrack.h"
#include "rpworld.h"

namespace phytest {

using physkit::Quat;
using physkit::Vec3;

inline void WriteIni(const std::string& path, const IniEntries& entries)
{
    if (std::filesystem::path(path).has_parent_path())
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(SaveIni(path, entries));
}

inline col::Part Part(const char* name, uint32_t code, uint32_t kind, std::vector<col::Ledge> ledges,
                      Vec3 position = {})
{
    col::Part p;
    p.name = name;
    p.code = code;
    p.kind = kind;
    p.position = position;
    p.ledges = std::move(ledges);
    return p;
}

inline void WriteCol(const std::string& path, std::vector<col::Part> parts)
{
    if (std::filesystem::path(path).has_parent_path())
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    col::ColWriter w;
    for (col::Part& p : parts) w.Add(std::move(p));
    ASSERT_TRUE(w.WriteFile(path));
}

inline TPhyObjectParams ObjectParams(const char* name, float mass, float friction = 0.5f, float elasticity = 0)
{
    TPhyObjectParams p{};
    p.Masse = mass;
    p.Friction = friction;
    p.Elasticite = elasticity;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    return p;
}

// The flat road kind, stored as the 32-bit pattern of -1.
constexpr uint32_t kFlatRoad = 0xFFFFFFFFu;

// A level pose facing +z in the world (y up): the pod's own -y axis along +z.
inline void LevelPose(RwMatrix* m, Vec3 at)
{
    *m = RwMatrix{};
    m->right = {1, 0, 0};
    m->up = {0, 0, -1};
    m->at = {0, 1, 0};
    m->pos = {at.x, at.y, at.z};
    m->flags = rwMATRIXTYPEORTHOGONAL;
}

class PhysicsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        seams::Reset();
        scratch_.emplace("kv_phy_");
        ASSERT_TRUE(scratch_->Made());
        ASSERT_TRUE(StartNullEngine([] {
            return RpWorldPluginAttach() && RpCollisionPluginAttach() && RpMaterialNamePluginAttach() &&
                   RpWorldRayQueryPluginAttach() && RpSplinePluginAttach() && RpRandomPluginAttach();
        }));
        BuildCosineTable();

        gTPhyManager = new TPhyManager;
        ASSERT_EQ(gTPhyManager->CreateEnvironment(gravity_.x, gravity_.y, gravity_.z), 1u);
        env_ = gTPhyManager->environment;
    }

    void TearDown() override
    {
        objects_.clear();
        seams::track = nullptr;
        track_.reset();
        delete gTPhyManager;
        gTPhyManager = nullptr;
        if (world_) RpWorldDestroy(world_);
        for (RpMaterial* m : materials_) RpMaterialDestroy(m);
        StopNullEngine();
        scratch_.reset();
        seams::Reset();
    }

    // The track object from the parts, collision on as the loader leaves it.
    TPhyTrack* MakeTrack(std::vector<col::Part> parts, TPhyObjectParams params = ObjectParams("track", 0))
    {
        WriteCol("track.col", std::move(parts));
        params.FlagDImmobilite = 1;
        track_ = std::make_unique<TPhyTrack>(params, "track.col", gTPhyManager, nullptr);
        track_->EnableCollision(1);
        seams::track = track_.get();
        return track_.get();
    }

    // A road slab whose top lies at height y: `half` along x and z.
    TPhyTrack* MakeRoad(float halfX = 50, float halfZ = 200, float y = 0, uint32_t kind = kFlatRoad)
    {
        return MakeTrack({Part("road", 1, kind, {col::Box({0, y - 1, 0}, {halfX, 1, halfZ})})});
    }

    // A one-part object from a file the test writes, at `at`.
    TPhyObject* MakeObject(const TPhyObjectParams& params, std::vector<col::Ledge> ledges, Vec3 at = {},
                           TEntity* entity = nullptr)
    {
        const std::string path = std::string(params.name) + ".col";
        WriteCol(path, {Part(params.name, 1, 0, std::move(ledges), at)});
        objects_.push_back(std::make_unique<TPhyObject>(params, path.c_str(), gTPhyManager, 0, entity));
        return objects_.back().get();
    }
    TPhyObject* MakeObject(const char* name, std::vector<col::Ledge> ledges, float mass, Vec3 at = {},
                           TEntity* entity = nullptr)
    {
        return MakeObject(ObjectParams(name, mass), std::move(ledges), at, entity);
    }

    // Runs the physics in frames of `frame` seconds for `seconds`, calling
    // `each` before every frame's step.
    template <class F>
    void Run(float seconds, F each, float frame = 1.0f / 60)
    {
        for (int n = int(std::lround(seconds / frame)); n > 0; --n) {
            seams::frameTime = frame;
            each();
            gTPhyManager->AdvanceTime(frame);
            gTPhyManager->Step();
        }
    }
    void Run(float seconds)
    {
        Run(seconds, [] {});
    }

    // A material named for the track probe.
    RpMaterial* NamedMaterial(const char* name)
    {
        RpMaterial* m = RpMaterialCreate();
        char*& slot = *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(m) + gMaterialNameOffset);
        slot = static_cast<char*>(std::malloc(std::strlen(name) + 1));
        std::strcpy(slot, name);
        materials_.push_back(m);
        return m;
    }

    // A world of quads in the plane y = h, each {x, z, size, material}, with its
    // collision trees; it becomes the track's collision world.
    struct Quad {
        float x, z, size;
        RpMaterial* material;
        float h = 0;
    };
    RpWorld* MakeWorld(const std::vector<Quad>& quads)
    {
        WorldBuildInput input;
        input.flags = 0;
        for (const Quad& q : quads) {
            const auto first = RwUInt16(input.positions.size());
            // One by one: GCC 12 warns falsely on the range insert at -O2.
            const RwVector3 corners[4] = {
                {q.x, q.h, q.z}, {q.x + q.size, q.h, q.z}, {q.x + q.size, q.h, q.z + q.size}, {q.x, q.h, q.z + q.size}};
            for (const RwVector3& c : corners) input.positions.push_back(c);
            auto m = RwInt32(std::find(input.materials.begin(), input.materials.end(), q.material) -
                             input.materials.begin());
            if (m == RwInt32(input.materials.size())) input.materials.push_back(q.material);
            input.triangles.push_back({{first, RwUInt16(first + 2), RwUInt16(first + 1)}, m});
            input.triangles.push_back({{first, RwUInt16(first + 3), RwUInt16(first + 2)}, m});
        }
        world_ = WorldBuildCreate(input);
        EXPECT_NE(world_, nullptr);
        EXPECT_NE(RpCollisionWorldBuildData(world_, nullptr), nullptr);
        seams::trackWorld = world_;
        return world_;
    }

    Vec3 gravity_{0, -9.81f, 0};
    physkit::Environment* env_ = nullptr;
    std::unique_ptr<TPhyTrack> track_;
    std::vector<std::unique_ptr<TPhyObject>> objects_;
    RpWorld* world_ = nullptr;
    std::vector<RpMaterial*> materials_;

private:
    std::optional<ScratchFolder> scratch_;
};

inline Vec3 Position(TPhyObject* o)
{
    float p[3];
    o->GetPosition(p);
    return {p[0], p[1], p[2]};
}

}  // namespace phytest
