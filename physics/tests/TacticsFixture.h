#pragma once
// Pods and bonuses placed on the oval's path graph for the pilot's tactics:
// computer pods on chosen nodes with their look-ahead, bonus entities beside
// the line, and behaviours written by the behaviour writer.
#include <memory>
#include <string>
#include <vector>

#include "BehaviourFixture.h"
#include "OvalTrack.h"
#include "PilotFixture.h"
#include "RaceFixture.h"
#include "physics/behaviour/TComportement.h"

namespace phytest {

class TacticsFixture : public PilotFixture {
protected:
    void SetUp() override
    {
        PilotFixture::SetUp();
        oval_.BuildGraph(&Graph());
        WritePodFiles();
        std::filesystem::create_directories("IA");
        seams::podCount = 8;
    }
    // The entities go first: their frames belong to the engine.
    void TearDown() override
    {
        entities_.clear();
        held_.clear();
        missiles_.clear();
        behaviours_.clear();
        PilotFixture::TearDown();
    }

    TIaPathNode* N(uint32_t id) { return Graph().FindNode(id); }
    float NodeS(uint32_t id) const
    {
        const int count = int(std::lround(oval_.Length() / oval_.nodeSpacing));
        return oval_.Length() / float(count) * float(id - 1);
    }

    // A computer pod on the node, `lateral` to the left of the line, facing
    // along the lap, with its look-ahead; a pod of physics of its own whose
    // speed the test sets.
    TEntity& PodOn(uint32_t id, float speed = 0, float lateral = 0)
    {
        entities_.push_back(std::make_unique<TEntity>());
        TEntity& e = *entities_.back();
        e.name = "IA" + std::to_string(entities_.size());
        e.flags = kEntityFlagComputer;
        const RwMatrix m = oval_.PodPose(NodeS(id), lateral, oval_.nodeHeight);
        MakePod(e, &m)->speedKmh = speed;
        Place(e, m);
        e.pathNode = N(id);
        TIaPilot::RefillLookahead(&e);
        return e;
    }
    // A bonus of the kind on the node, `lateral` to its left.
    TEntity& BonusOn(uint32_t id, uint8_t kind, float lateral = 0)
    {
        entities_.push_back(std::make_unique<TEntity>());
        TEntity& e = *entities_.back();
        e.name = "bonus" + std::to_string(entities_.size());
        e.type = kEntityBonus;
        e.bonusKind = kind;
        // Level, its at axis up, as pods stand.
        Place(e, oval_.PodPose(NodeS(id), lateral, oval_.nodeHeight));
        e.pathNode = N(id);
        e.pathDistance = std::fabs(lateral);
        return e;
    }
    // A mine lying on the node.
    TEntity& MineOn(uint32_t id)
    {
        if (missiles_.empty()) {
            WriteIni("MISSILES/mine.ini", MissileIni());
            WriteCol("MISSILES/mine.col", {Part("mine", 1, 0, {col::Box({}, {0.5f, 0.5f, 0.5f})})});
        }
        entities_.push_back(std::make_unique<TEntity>());
        TEntity& e = *entities_.back();
        e.name = "mine" + std::to_string(entities_.size());
        e.type = kEntityMissile;
        missiles_.emplace_back(LoadMissile("mine.dff", gTPhyManager, &e));
        missiles_.back()->flags |= TPhyMissile::kIsMine;
        e.physics = missiles_.back().get();
        Place(e, oval_.PodPose(NodeS(id), 0, 0.5f));
        e.pathNode = N(id);
        return e;
    }
    // A bonus entity held in a store, in no list.
    TEntity* Held(uint8_t kind)
    {
        held_.push_back(std::make_unique<TEntity>());
        held_.back()->type = kEntityBonus;
        held_.back()->bonusKind = kind;
        return held_.back().get();
    }

    // A behaviour whose tactical network selects `bits` at its first step (the
    // malus switch off), and whose module network is `module`.
    TComportement* Behave(TEntity& pod, int32_t bits, const std::vector<bhv::Action>& module = {})
    {
        std::vector<bhv::Action> tactical;
        if (bits) tactical.push_back({"act", bits, {"!37"}, {}, {}, {}});
        const std::string n = std::to_string(behaviours_.size());
        behaviours_.push_back(std::make_unique<TComportement>(
            nullptr, WriteBehaviour("script.txt", FullPropertyText()).c_str(),
            WriteBehaviour("t" + n + ".txt", bhv::NetworkText(tactical)).c_str(),
            WriteBehaviour("m" + n + ".txt", bhv::NetworkText(module)).c_str()));
        pod.behaviour = behaviours_.back().get();
        return pod.behaviour;
    }
    // One decision step: perceive, step, act.
    static void Decide(TEntity& pod)
    {
        TIaPilot::Perceive(&pod);
        pod.behaviour->Step();
        TIaPilot::Act(&pod);
    }
    static int32_t Input(const TEntity& pod, int id) { return pod.behaviour->FindProperty(id)->value; }

    OvalTrack oval_;
    std::vector<std::unique_ptr<TEntity>> entities_;
    std::vector<std::unique_ptr<TEntity>> held_;
    std::vector<std::unique_ptr<TPhyMissile>> missiles_;
    std::vector<std::unique_ptr<TComportement>> behaviours_;
};

}  // namespace phytest
