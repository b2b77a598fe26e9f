// The pods' physical objects before the pod entity drives them: nothing moves.
#include "game/calls/Physics.h"

void PhyPodUpdate(TEntity*) {}
