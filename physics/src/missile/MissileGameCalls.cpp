// The physical missile as the missile entity drives it.
#include "game/calls/PodPhysics.h"
#include "physics/missile/TPhyMissile.h"

// Gives the game flat functions over the physical missile, each taking a plain TPhyObject and
// resolving it to a TPhyMissile first. An object that is null or no missile is tolerated: setters
// do nothing and getters return an idle, zero or null value. State and flags cross this border as
// bare integers, so the assertion stops the build if the game's constants drift from the class's.
static_assert(kMissileFlying == TPhyMissile::kFlying && kMissileIsFloat == TPhyMissile::kIsFloat &&
              kMissileIsLock == TPhyMissile::kIsLock && kMissileIsMine == TPhyMissile::kIsMine);

namespace {
TPhyMissile* Missile(TPhyObject* object) { return object ? object->MissileObject() : nullptr; }
}  // namespace

void PhyMissileUpdate(TPhyObject* missile)
{
    if (TPhyMissile* m = Missile(missile)) m->Update();
}
uint32_t PhyMissileGetState(TPhyObject* missile)
{
    TPhyMissile* m = Missile(missile);
    return m ? m->state : TPhyMissile::kIdle;
}
uint16_t PhyMissileGetFlags(TPhyObject* missile)
{
    TPhyMissile* m = Missile(missile);
    return m ? m->flags : 0;
}
TEntity* PhyMissileGetTarget(TPhyObject* missile)
{
    TPhyMissile* m = Missile(missile);
    return m ? m->target : nullptr;
}
void PhyMissileSetTarget(TPhyObject* missile, TEntity* target)
{
    if (TPhyMissile* m = Missile(missile)) m->target = target;
}
void PhyMissileSetLauncher(TPhyObject* missile, TEntity* launcher)
{
    if (TPhyMissile* m = Missile(missile)) m->shooter = launcher;
}
TEntity* PhyMissileGetLauncher(TPhyObject* missile)
{
    TPhyMissile* m = Missile(missile);
    return m ? m->shooter : nullptr;
}
// This is the configured height, not the measured one, and a launch at another height leaves it
// unchanged.
float PhyMissileGetFloatHeight(TPhyObject* missile)
{
    TPhyMissile* m = Missile(missile);
    return m ? m->missileParams.flotation.HauteurFlottaison : 0;
}
// Returns 0 when the object is no missile, otherwise what Launch returns. The direction is read
// without a check, so it must not be null.
uint32_t PhyMissileLaunch(TPhyObject* missile, const RwMatrix* pose, const RwVector3* direction, float speedKmh,
                          float height)
{
    TPhyMissile* m = Missile(missile);
    if (!m) return 0;
    // The shot is a copy, so its direction, speed and heights apply to this launch only and
    // missileParams keeps its loaded values.
    TPhyMissileParams shot = m->missileParams;
    shot.launchDirection[0] = direction->x;
    shot.launchDirection[1] = direction->y;
    shot.launchDirection[2] = direction->z;
    shot.launchSpeed = speedKmh;
    shot.flotation.HauteurFlottaison = height;
    shot.flotation.HauteurAuDepart = height;
    return m->Launch(shot, pose);
}
