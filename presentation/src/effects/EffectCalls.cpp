// The effect manager as the game core's frame renderer and start-up reach it.
#include <new>

#include "game/calls/Presentation.h"
#include "presentation/calls/GameCore.h"
#include "presentation/effects/TSFX.h"
#include "presentation/effects/TSFXManager.h"

// Running out of memory gives null here, not an exception, so the caller has to test the result.
TSFXManager* SFXManagerCreate() { return new (std::nothrow) TSFXManager; }
void SFXManagerDestroy(TSFXManager* manager) { delete manager; }
void SFXManagerDeleteAll(TSFXManager* manager) { manager->DeleteAll(); }
void SFXManagerForgetEntity(TSFXManager* manager, TEntity* entity)
{
    // Both the entity and its clump are passed because an effect may be tied to either one.
    manager->ForgetEntity(entity, EntityGetClump(entity));
}
void SFXManagerUpdate(TSFXManager* manager) { manager->Update(); }
void SFXManagerRender(TSFXManager* manager, RwCamera* camera)
{
    if (camera) manager->Render(RwCameraGetFrame(camera));
}
void SFXManagerRenderShadows(TSFXManager* manager, RwCamera* camera)
{
    if (camera) manager->RenderShadows(RwCameraGetFrame(camera));
}

int SFXIsShown(const TSFX* effect)
{
    // Distance counts only while clipping is on, and the limit itself is still shown: with a
    // clipDistance of 50, an effect at 50 is drawn and one at 51 is not.
    return effect->active && effect->visible && (!effect->clipping || effect->cameraDistance <= effect->clipDistance);
}

const RwMatrix* SFXGetBillboardMatrix()
{
    // Stands in until a billboard matrix is set; being static, it outlives the call that returns
    // its address.
    static const RwMatrix identity = {{1, 0, 0}, 0x20003, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 0, 0}, 0};
    return gSFXBillboardMatrix ? gSFXBillboardMatrix : &identity;
}

TSFX* SFXManagerFind(TSFXManager* manager, const char* name) { return manager ? manager->Find(name) : nullptr; }
int SFXIsActive(const TSFX* effect) { return effect && effect->active ? 1 : 0; }
