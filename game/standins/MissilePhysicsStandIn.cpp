// The physical missile before the physics have it: a missile entity gets no
// physical object.
#include "game/calls/Physics.h"

TPhyObject* PhyMissileCreate(const char*, const TPhyMissileParams*, const RwMatrix*, TPhyManager*, TEntity*)
{
    return nullptr;
}
