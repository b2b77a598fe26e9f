#pragma once
// An entity held in memory while a sequence of notifications runs: each may
// run scripts that delete or re-create it (a script re-creates a pod by
// creating one under its name). The sequence asks Gone after each call-out
// and stops once the entity was deleted.
#include "physics/calls/GameCore.h"

class HeldEntity {
public:
    explicit HeldEntity(TEntity* entity) : entity_(entity)
    {
        if (entity_) EntityHold(entity_);
    }
    ~HeldEntity()
    {
        if (entity_) EntityRelease(entity_);
    }
    HeldEntity(HeldEntity&& from) noexcept : entity_(from.entity_) { from.entity_ = nullptr; }
    HeldEntity(const HeldEntity&) = delete;
    HeldEntity& operator=(const HeldEntity&) = delete;

    bool Gone() const { return entity_ && EntityIsGone(entity_); }

private:
    TEntity* entity_;
};
