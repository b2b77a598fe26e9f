#pragma once
// A small race for the missile, listener and event suites: entities the test
// owns (objects with bodies from files it writes, triggers, pods), an entity
// manager that builds a physical object for every entity it creates from the
// model's collision file, and missiles loaded as the missile entity loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PodFixture.h"
#include "game/core/Timer.h"
#include "physics/events/TEventObject.h"
#include "physics/missile/TPhyMissile.h"

namespace phytest {

// A missile 0.4 m wide, 2 m long and 0.4 m high, of 10 kg, that flies straight
// without hover rays, grip or jump push unless the test says otherwise.
inline IniEntries MissileIni()
{
    return {{"Masse", 10},           {"Friction", 0.5f},       {"LongueurRayons", 5},
            {"RayDirectionZ", -1},   {"FlagDirOS", 1},         {"FlagPosOS", 1},
            {"HauteurFlottaison", 1}, {"FacteurRaideur", 0.5f}, {"FacteurAmortissement", 0.5f},
            {"MaxForceAdhesive", 2000}, {"MaxForceRepulsive", 2000}, {"EcartementRayons", 1},
            {"VitesseMax", 50},      {"VitesseMaxVerticale", 2}, {"HitRange", 2},
            {"CoefChocConstant", 0.5f}};
}

class RaceFixture : public PodFixture {
protected:
    void SetUp() override
    {
        PodFixture::SetUp();
        InitTimer();
        // Every entity the manager creates gets the object of its model's
        // collision file, named after the entity: 10 kg, or immobile for the
        // models the test lists.
        seams::onCreate = [this](TEntity& e) {
            const std::string path = e.model + ".col";
            if (e.model.empty() || !std::filesystem::exists(path)) return;
            const bool still = immobileModels_.count(e.model) != 0;
            TPhyObjectParams p = ObjectParams(e.name.c_str(), still ? 0 : 10);
            p.FlagDImmobilite = still;
            e.ownPhysics = std::make_unique<TPhyObject>(p, path.c_str(), gTPhyManager, 0, &e);
        };
    }

    void TearDown() override
    {
        // Events first, then whatever has bodies, then the environment.
        events_.clear();
        missiles_.clear();
        seams::created.clear();
        seams::entities.clear();
        entities_.clear();  // their trigger frames go with the engine
        PodFixture::TearDown();
    }

    TEntity& NewEntity(const char* name, uint8_t type)
    {
        entities_.push_back(std::make_unique<TEntity>());
        TEntity& e = *entities_.back();
        e.name = name;
        e.type = type;
        seams::entities.push_back(&e);
        return e;
    }

    // An object entity of type `type` whose one box part is centred at `at`;
    // its model is its name, whose collision file copies are made from.
    TEntity& BoxEntity(const char* name, Vec3 half, Vec3 at, float mass = 10, uint8_t type = kEntityTrackObject)
    {
        TEntity& e = NewEntity(name, type);
        e.model = name;
        if (mass == 0) immobileModels_.insert(name);
        TPhyObjectParams p = ObjectParams(name, mass);
        p.FlagDImmobilite = mass == 0;
        e.physics = MakeObject(p, {col::Box({}, half)}, at, &e);
        return e;
    }

    // A box trigger of the given extents at a pose.
    TEntity& BoxTrigger(const char* name, Vec3 min, Vec3 max, const RwMatrix& pose)
    {
        TEntity& e = NewEntity(name, kEntityTrigger);
        const float sizes[3] = {max.x - min.x, max.y - min.y, max.z - min.z};
        TriggerInit(&e, 1, sizes, &pose);
        e.boxMin[0] = min.x, e.boxMin[1] = min.y, e.boxMin[2] = min.z;
        e.boxMax[0] = max.x, e.boxMax[1] = max.y, e.boxMax[2] = max.z;
        return e;
    }

    // MakePod lists the pod with the race's entities.
    TEntity& PodEntity(const char* name, Vec3 at, uint16_t flags = 0)
    {
        entities_.push_back(std::make_unique<TEntity>());
        TEntity& e = *entities_.back();
        e.name = name;
        e.flags = flags;
        PodAt(e, at);
        return e;
    }

    // The missile files "MISSILES\<model>.INI" and ".COL".
    void WriteMissileFiles(const char* model, const IniEntries& extra = {})
    {
        IniEntries ini = extra;
        IniEntries base = MissileIni();
        ini.insert(ini.end(), base.begin(), base.end());  // the first of two keys wins
        WriteIni(std::string("MISSILES/") + model + ".ini", ini);
        WriteCol(std::string("MISSILES/") + model + ".col", {Part(model, 1, 0, {col::Box({}, {0.2f, 1, 0.2f})})});
    }

    // A missile entity of the model (written with WriteMissileFiles) and its missile.
    TPhyMissile* MissileEntity(TEntity*& entity, const char* name, const char* model, TEntity* shooter = nullptr)
    {
        entity = &NewEntity(name, kEntityMissile);
        entity->model = std::string(model) + ".dff";
        missiles_.emplace_back(LoadMissile(entity->model.c_str(), gTPhyManager, entity));
        TPhyMissile* m = missiles_.back().get();
        m->shooter = shooter;
        entity->physics = m;
        return m;
    }

    // A launch along world +z from `at` at `kmh`.
    void LaunchForward(TPhyMissile* m, Vec3 at, float kmh)
    {
        TPhyMissileParams shot = m->missileParams;
        shot.launchDirection[0] = 0, shot.launchDirection[1] = 0, shot.launchDirection[2] = 1;
        shot.launchSpeed = kmh;
        RwMatrix pose;
        LevelPose(&pose, at);
        m->Launch(shot, &pose);
    }

    template <class T>
    T* Own(T* event)
    {
        events_.emplace_back(event);
        return event;
    }

    std::vector<std::unique_ptr<TEntity>> entities_;
    std::vector<std::unique_ptr<TPhyMissile>> missiles_;
    std::vector<std::unique_ptr<TEventObject>> events_;
    std::set<std::string> immobileModels_;
};

}  // namespace phytest
