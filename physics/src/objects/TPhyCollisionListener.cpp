#include "physics/objects/TPhyCollisionListener.h"

void TPhyCollisionListener::PostCollision(const physkit::CollisionReport&) {}
