#pragma once
// A computer pod's behaviour: a tactical network (id 30) and a module network
// (id 31) with the properties that feed them. The pilot hands it 28 perception
// values, steps it and reads its selection: a module code (24 speed, 25
// attack, 26 defence) and a set of tactical action bits.
#include <array>
#include <cstdint>
#include <vector>

#include "physics/behaviour/TBehaviourNetwork.h"

class TComportement {
public:
    // The owner is not used. Reads the property file, loads the tactical
    // network, binds the value properties, then loads the module network.
    TComportement(void* owner, const char* propertyFile, const char* tacticalFile, const char* moduleFile);
    TComportement(const TComportement&) = delete;
    TComportement& operator=(const TComportement&) = delete;
    virtual ~TComportement();
    // One evaluation of both networks.
    virtual void Step();

    // The shapes and value properties of the property file, then the fixed
    // switches (also when the file cannot be read); false when it cannot.
    bool ReadProperties(const char* file);
    // The shapes and value properties of property-file groups already read.
    void ReadPropertyGroups(const std::vector<TBehaviourTokens>& groups);
    // The first value property with the id, or null.
    TBehaviourValueProperty* FindProperty(int32_t id) const;
    void Perceive(int32_t lifePercent, int32_t energyPercent, int32_t bonusDistance2, int32_t bonusDistance1,
                  int32_t gapAhead, int32_t gapBehind, float raceProgress, int32_t rank, int32_t podCount,
                  float deviation, int32_t inZoneA, int32_t inZoneB, int32_t bonusDistance5or6,
                  int32_t bonusDistanceOther, int32_t bonusDistanceSpare, int32_t heldBonus5or6,
                  int32_t heldBonusOther, int32_t heldSpare, int32_t bonusDistance7, int32_t bonusDistance12,
                  int32_t bonusDistance10, int32_t bonusDistance9, int32_t heldBonus7, int32_t heldBonus12,
                  int32_t heldBonus10, int32_t heldBonus9, int32_t moduleCode, uint8_t hasMalus);
    void GetSelection(int32_t* moduleCode, int32_t* actionBits) const;
    // Each mirrored module switch follows its tactical value property.
    void MirrorProperties();
    // Only the action of the id stays enabled while the held count is not 0.
    void RestrictActions(int32_t actionId, int32_t held);

    // The tactical or module network's switch with the id, or null.
    TBehaviourProperty* FindSwitch(int32_t id) const;

    std::vector<TBehaviourShape*> shapes;
    std::vector<TBehaviourValueProperty*> properties;
    TBehaviourNetwork tactical{nullptr, 30, 0, nullptr};
    TBehaviourNetwork moduleNetwork{nullptr, 31, 0, nullptr};
    int32_t moduleCode = 0;
    std::array<TBehaviourProperty*, 22> switches{};
    int32_t lastTacticalSelection = 0;
    int32_t perceivedModuleCode = 0;  // input 27, kept for nobody

private:
    void CreateSwitches();
    void BindProperties();
    template <int32_t id>
    void SetBound(int32_t value);
    template <int32_t id>
    void Switch(bool on);
    void SwitchAt(size_t slot, bool on);

    // The value properties the behaviour feeds, in the order of their ids' list (null: none read).
    std::array<TBehaviourValueProperty*, 22> bound_{};
};
