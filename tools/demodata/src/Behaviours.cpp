// A neutral pilot: it keeps to the speed module while nobody is close ahead,
// takes the attack module to a pod close ahead and the shield when its life
// runs low; it fires a module when the moment suits it, lays the mines it
// holds with a pod close behind, and turns off the road for a life or energy
// bonus only when it needs one.
#include "demodata/Behaviours.h"

#include "behaviourwriter/BehaviourWriter.h"

namespace demo {

namespace {

// The perception's value properties, by the pilot's ids.
constexpr int kLifeBonus = 3, kEnergyBonus = 5, kAttackBonus = 6, kBoostBonus = 7, kSpareBonus = 8;
constexpr int kLowLife = 9, kFairLife = 10, kLowLife2 = 12;
constexpr int kLowEnergy = 13, kFairEnergy = 15, kFairEnergy2 = 17;
constexpr int kPodAhead = 18, kUnused19 = 19, kPodBehind = 20;
constexpr int kMinesBonus = 51, kRepulsionBonus = 52, kSmokeBonus = 53;
constexpr int kPodAhead2 = 54, kDeviation = 55, kPodBehind2 = 56, kUnused57 = 57, kCancelBonus = 59;
// The switches the behaviour keeps: the module running.
constexpr int kSpeedMode = 21, kAttackMode = 22, kDefenceMode = 23;
// The switch that says the pod holds a mines bonus.
constexpr int kHoldsMines = 31;

// The module network's action ids: the module codes.
constexpr int kSpeedModule = 24, kAttackModule = 25, kDefenceModule = 26;
// The tactical network's action ids: the pilot's action bits.
constexpr int kSeekLife = 0x1, kSeekEnergy = 0x2, kShield = 0x800, kBoost = 0x2000, kFire = 0x4000;
constexpr int kLayMines = 0x10000;

std::string Id(int id) { return std::to_string(id); }
std::string Not(int id) { return "!" + std::to_string(id); }

}  // namespace

std::string BehaviourPropertyText()
{
    const std::vector<bhv::Shape> shapes = {
        {"bas", "trapeze", {0, 0, 25, 45}},      // life or energy running low, in per cent
        {"correct", "simple", {40, 100}},        // enough of it
        {"proche", "simple", {1, 60}},           // a pod within six path nodes
        {"interessant", "simple", {60, 100}},    // a bonus worth the detour
        {"droit", "simple", {0, 10}},            // the pod keeps to its path
    };
    std::vector<bhv::Property> properties;
    for (int id : {kLifeBonus, kEnergyBonus, kAttackBonus, kBoostBonus, kSpareBonus, kMinesBonus, kRepulsionBonus,
                   kSmokeBonus, kCancelBonus})
        properties.push_back({id, "interessant"});
    for (int id : {kLowLife, kLowLife2, kLowEnergy}) properties.push_back({id, "bas"});
    for (int id : {kFairLife, kFairEnergy, kFairEnergy2}) properties.push_back({id, "correct"});
    for (int id : {kPodAhead, kPodBehind, kPodAhead2, kPodBehind2}) properties.push_back({id, "proche"});
    properties.push_back({kDeviation, "droit"});
    // Read by nobody, declared for the behaviour to bind.
    properties.push_back({kUnused19, ""});
    properties.push_back({kUnused57, ""});
    return bhv::PropertyText(shapes, properties);
}

std::string TacticalNetworkText()
{
    return bhv::NetworkText(
        {
            {"vie", kSeekLife, {Id(kLifeBonus), Id(kLowLife)}, {}, 0.5f, 0.2f},
            {"energie", kSeekEnergy, {Id(kEnergyBonus), Id(kLowEnergy)}, {}, 0.5f, 0.2f},
            {"bouclier", kShield, {Id(kDefenceMode), Id(kPodBehind)}, {}, 0.5f, 0.2f},
            {"turbo", kBoost, {Id(kSpeedMode), Id(kFairEnergy), Id(kDeviation)}, {}, 0.5f, 0.2f},
            {"tir", kFire, {Id(kAttackMode), Id(kPodAhead), Id(kFairEnergy)}, {}, 0.5f, 0.2f},
            {"mines", kLayMines, {Id(kHoldsMines), Id(kPodBehind)}, {}, 0.5f, 0.2f},
        },
        // From 85 % of the race on, a pod in good shape spends its life and
        // energy as if they were running out; no zone override.
        {"85", "100", "0", "0", "0.6", "100"});
}

std::string ModuleNetworkText()
{
    return bhv::NetworkText({
        {"bouclier", kDefenceModule, {Id(kLowLife)}, {}, 0.4f, 0.2f},
        {"attaque", kAttackModule, {Id(kPodAhead), Id(kFairLife)}, {}, 0.4f, 0.2f},
        {"vitesse", kSpeedModule, {Not(kPodAhead), Id(kFairLife)}, {}, 0.4f, 0.2f},
    });
}

void AddBehaviours(DataSet& data)
{
    data.AddText("IA\\script.txt", bhv::WithCrLf(BehaviourPropertyText()));
    data.AddText(std::string("IA\\") + kBehaviourTactical + ".txt", bhv::WithCrLf(TacticalNetworkText()));
    data.AddText(std::string("IA\\") + kBehaviourModule + ".txt", bhv::WithCrLf(ModuleNetworkText()));
}

}  // namespace demo
