#pragma once
// Track objects that switch between solid and passable. Each attached entity
// has a phantom copy at its place that records what passes through it while
// the collisions are off; switching them on again punishes the first entity
// caught, one per call, by the event's mode.
#include <cstdint>

#include "game/core/TPtrList.h"
#include "physics/events/TEventObject.h"

class TEntity;

class TEventAlternateCollision : public TEventObject {
public:
    // What EnableCollisions (1) does to the first waiting entity.
    enum Mode : uint8_t { kKill = 0, kCrash = 1, kDamage = 2 };

    TEventAlternateCollision(const char* name, TEntity* owner, uint8_t mode);
    // Clears the attached entities' event fields and deletes the phantom copies.
    ~TEventAlternateCollision() override;

    void Start() override { active = 1; }
    void Stop() override { active = 0; }
    // Detaches every entity, switches the collisions off, then stops.
    void ReInit() override;
    // A deleted attached entity takes its copy with it; a deleted copy frees
    // its entity.
    void ForgetEntity(TEntity* entity) override;

    // 0 when the entity manager refuses the copy (its name is taken) or the
    // copy has no physical object.
    uint32_t AttachEntity(TEntity* entity);
    uint32_t DetachEntity(TEntity* entity);
    // EnableCollisions with the other value; 0 while inactive.
    uint32_t SwitchCollisions();
    // 0 while inactive or for flag 0; with 1, 1 once it has dealt with the
    // first waiting entity (off the waiting list before it is told), 0 when
    // none waits.
    uint32_t EnableCollisions(uint32_t flag);
    // Adds every entity that overlaps a phantom to the waiting list.
    void Update();

    TEntity* owner;
    TPtrList attached;  // TEntity
    TPtrList phantoms;  // TEntity, element i the copy of attached element i
    TPtrList waiting;   // TEntity, each at most once
    // Solid until told otherwise.
    uint32_t collisionsEnabled = 1;
    uint8_t mode;

protected:
    void Release() override;

private:
    // Unlinks the pair at that attached node and deletes the copy.
    void DropPair(TPtrListNode* attachedNode, TPtrListNode* phantomNode);
};
