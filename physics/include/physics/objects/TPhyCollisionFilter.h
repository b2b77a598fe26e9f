#pragma once
// The collision filter of network games: only pods' bodies (part kind 6)
// collide, with anything.
#include <cstdint>

#include "physkit/Environment.h"

class TPhyCollisionFilter : public physkit::CollisionFilter {
public:
    // 0 for a body with itself or a body without a part record; 1 when either is a pod's.
    uint32_t CheckPair(physkit::Body* a, physkit::Body* b) override;
};
