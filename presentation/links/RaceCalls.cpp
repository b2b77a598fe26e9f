// What the race interface asks of the race's entities and of the interface
// objects, answered by the game core's entity manager, entities and helpers.
#include "game/engine/BoundingHelpers.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "presentation/calls/Race.h"

// These four lookups answer null while no entity manager exists, so a caller must test the result
// before passing it to the Entity functions below, which use the entity unchecked.
TKeyList* RacePodList() { return gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::Pods) : nullptr; }
TEntity* RacePlayer1() { return gTEntityManager ? EntityManagerGetPlayer1(gTEntityManager) : nullptr; }
TEntity* RaceGetObjet(const char* name) { return gTEntityManager ? gTEntityManager->GetObjet(name) : nullptr; }
TEntity* RaceGetPod(const char* name) { return gTEntityManager ? gTEntityManager->GetPod(name) : nullptr; }

void EntitySetVisible(TEntity* entity, int32_t flag) { entity->SetVisible(flag); }
void EntitySetTexture(TEntity* entity, RwTexture* texture)
{
    if (entity->clump) SetClumpTexture(entity->clump, texture);
}
void EntityScrollUV(TEntity* entity, float du, float dv)
{
    if (entity->clump) ScrollClumpUV(entity->clump, du, dv);
}

bool EntityGetWorldPosition(TEntity* entity, RwVector3* position)
{
    RwFrame* frame = entity->GetFrame();
    // Without a frame the caller's position stays as it was, so the result must be tested first.
    if (!frame) return false;
    *position = GetFrameLTM(frame)->pos;
    return true;
}

void EntityTranslate(TEntity* entity, const RwVector3* offset)
{
    // Pre-concatenation applies the offset before the frame's own matrix, so it runs along the
    // entity's axes and turns with it.
    if (RwFrame* frame = entity->GetFrame()) RwFrameTranslate(frame, offset, rwCOMBINEPRECONCAT);
}

float EntityGetDepthExtent(TEntity* entity)
{
    RwBBox box;
    if (!entity->clump || !ComputeClumpBBox(entity->clump, &box)) return 0;
    // The order of the corners does not matter: sup.z -2 with inf.z 3 gives 5, as 3 with -2 does.
    return box.sup.z > box.inf.z ? box.sup.z - box.inf.z : box.inf.z - box.sup.z;
}

RwTexture* InterfaceLoadTexture(const char* folder, const char* name)
{
    return gTEngine ? LoadTexture(folder, name, gTEngine->textureDictionary) : nullptr;
}

// The point lies half the at axis away from the position: (10, 2, 4) with at (0, 1, 0) gives (10,
// 2.5, 4).
bool EntityGetNamePoint(TEntity* entity, RwVector3* point)
{
    RwFrame* frame = entity->GetFrame();
    if (!frame) return false;
    const RwMatrix* m = RwFrameGetWorldMatrix(frame);
    *point = RwVector3{m->pos.x + 0.5f * m->at.x, m->pos.y + 0.5f * m->at.y, m->pos.z + 0.5f * m->at.z};
    return true;
}
