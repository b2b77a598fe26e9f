#pragma once
// The listener every physical object attaches to its bodies. It turns the kit's
// collision reports into game events: the colliding entities' notifications, a
// pod's shock, impact damage and crash, the camera's reaction to a hit on the
// watched pod, the jump and falling-objects events' reactions, a missile's hit
// flag, and the passing of the flag between pods in the network flag games.
#include <cstdint>

#include "physkit/Listeners.h"

class TPhyCollisionListener : public physkit::CollisionListener {
public:
    // Only the pod of body A (or, without one, of body B) reacts to the contact.
    void PostCollision(const physkit::CollisionReport& report) override;

    uint32_t interfaceWord = 1;
    uint64_t watchedKey = 0;  // NameKey of the first local player's pod
    uint64_t secondKey = 0;   // NameKey of the second local player's pod
};
