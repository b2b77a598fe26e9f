#pragma once
// An invisible box or sphere with a frame of its own, and inverse world
// matrices for the current and the previous frame so that the containment
// tests follow a moving trigger.
#include "game/entity/TEntity.h"

enum TTriggerKind : uint8_t { kTriggerBox = 1, kTriggerSphere = 2 };

class TEntityTrigger : public TEntity {
public:
    TEntityTrigger(uint8_t type, const char* name, const char* modelFile, const char* scriptName, uint16_t flags);
    ~TEntityTrigger() override;
    TEntityTrigger* TriggerObject() override { return this; }

    // Places the volume at the world matrix: for a box `size` holds the full
    // extents along x, y and z, for a sphere its first value is the radius. 1 or 0.
    int InitTrigger(uint8_t triggerKind, const float* size, const RwMatrix* ltm);
    // Whether the entity ends its step k inside (a box with the box test).
    bool IsEntityInside(TEntity* entity, int k);
    // Whether the entity ends its last step inside or went through the volume
    // during it. A step that went by the `via` points, in order, is tested
    // along them rather than straight.
    bool HasEntityPassed(TEntity* entity, const RwVector3* via = nullptr, int viaCount = 0);
    bool HasEntityEntered(TEntity* entity);
    bool HasEntityLeft(TEntity* entity);
    bool IsVertexIn(const RwVector3* point);
    int UpdateInvLtm();

    uint8_t kind = 0;
    RwFrame* frame = nullptr;
    RwMatrix* inverseMatrix = nullptr;
    RwMatrix* oldInverseMatrix = nullptr;

private:
    // Whether the straight move meets the volume grown by h.
    bool IsLegThrough(const RwVector3& from, const RwVector3& to, float h);
};

// The trigger of an entity, or null for any other entity.
TEntityTrigger* AsTrigger(TEntity* entity);
const TEntityTrigger* AsTrigger(const TEntity* entity);
