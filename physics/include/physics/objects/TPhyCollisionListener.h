#pragma once
// The listener every physical object attaches to its bodies. It turns the kit's
// collision reports into entity notifications, camera events and track-event
// reactions; until the entities exist it receives the reports and does nothing.
#include <cstdint>

#include "physkit/Listeners.h"

class TPhyCollisionListener : public physkit::CollisionListener {
public:
    void PostCollision(const physkit::CollisionReport& report) override;

    uint32_t interfaceWord = 1;
    uint64_t watchedKey = 0;  // NameKey of the first local player's pod
    uint64_t secondKey = 0;   // NameKey of the second local player's pod
};
