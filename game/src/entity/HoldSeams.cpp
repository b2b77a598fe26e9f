// Entities held across call-outs to scripts, as the physics and the script
// functions hold them: the entity manager's pins.
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "physics/calls/GameCore.h"
#include "script/calls/GameCore.h"

void EntityHold(TEntity* entity) { TEntityManager::Pin(entity); }
void EntityRelease(TEntity* entity) { TEntityManager::Unpin(entity); }
uint32_t EntityIsGone(const TEntity* entity) { return entity->retired ? 1 : 0; }
