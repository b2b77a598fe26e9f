#pragma once
// Two events that change the dynamics of the entities a script puts inside a
// trigger, while they are inside it. A force field pushes every entity whose
// type its mask accepts with a field controller named after the event; a jump
// gives pods the jump's gravity and crashes those that leave it airborne.
#include <cstdint>

#include "game/core/TPtrList.h"
#include "physics/events/TEventObject.h"

class TEntity;

class TEventForceField : public TEventObject {
public:
    // Mask bits: the entity types the field accepts.
    static constexpr uint32_t kMaskPods = 1, kMaskMissiles = 2, kMaskTrackObjects = 4;

    TEventForceField(const char* name, TEntity* owner, float forceValue, float establishSpeed,
                     uint32_t flagDirectionCentral, float x, float y, float z, uint32_t mask);
    // Removes every controller the field gave.
    ~TEventForceField() override;

    void Start() override;
    void Stop() override;
    void ReInit() override;
    void ForgetEntity(TEntity* entity) override;

    // The mask test; when it passes, an entity with a physical object gets the
    // field's controller (switched on) and is listed.
    uint32_t InsertEntity(TEntity* entity);
    // 0 when the entity is not listed.
    uint32_t RemoveEntity(TEntity* entity);
    uint32_t ControlEntityWithMask(const TEntity* entity) const;
    // Removes every listed entity the new mask refuses.
    void SetForceFieldMask(uint32_t newMask);
    void SetForceValue(float value);
    void SetEstablishSpeed(float value);
    void SetFlagDirectionCentral(uint32_t flag);
    void SetForceFieldDirection(float x, float y, float z);

    TEntity* owner;
    TPtrList entities;  // TEntity, an entity inserted twice listed twice
    uint32_t mask;
    float forceValue;
    float establishSpeed;  // km/h
    uint32_t flagDirectionCentral;
    float direction[3];

protected:
    void Release() override;
};

class TEventJump : public TEventObject {
public:
    TEventJump(const char* name, TEntity* owner, uint32_t noGravityChange, uint32_t jumpGravityOn,
               float gravityValue, float x, float y, float z, uint8_t cameraFlag);
    // Clears the event field of every pod inside; they keep their jump state.
    ~TEventJump() override;

    // The event keeps its own started flag; the active flag stays 0.
    void Start() override { started = 1; }
    void Stop() override { started = 0; }
    void ReInit() override;
    void ForgetEntity(TEntity* entity) override;

    // 1 when the entity is a pod and went in.
    uint32_t InsertEntity(TEntity* entity);
    // 0 when the pod is not inside. A pod leaving airborne is crashed, to the
    // restart trigger raised by the track's restart height when there is one;
    // the pod is out of the list before it is told.
    uint32_t RemoveEntity(TEntity* entity);

    TEntity* owner;
    TEntity* restartTrigger = nullptr;
    TEntity* restartTriggerIA = nullptr;  // for computer-driven pods
    TPtrList entities;                    // TEntity
    uint32_t noGravityChange;
    uint32_t jumpGravityOn;
    float gravityValue;
    float gravityDirection[3];
    uint32_t started = 0;
    uint32_t cameraFlag;

protected:
    void Release() override;
};
