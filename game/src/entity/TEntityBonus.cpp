/*
 * Runs a pickup through its cycle of being shown, taken, hidden and shown again. InitBonus has to
 * come first: it stores the respawn mode and its four parameters, places the model and prepares
 * the volumes and inverse matrices. TakeOff then hides the bonus and notes the time and the
 * leading lap, and UpdateRespawn compares these with the parameters to bring it back. Visibility
 * is the state the two share: only a visible bonus can be taken, and only a hidden one is checked
 * for its return.
 */
#include "game/entity/TEntityBonus.h"

#include <cctype>
#include <new>
#include <string>

#include "EntityText.h"
#include "RpRandom.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/TEngine.h"
#include "game/track/TTrack.h"

namespace {

// The race interface's malus slot of a bonus kind, or -1.
int MalusSlot(uint8_t kind)
{
    // These numbers must match the bonus kinds passed to InitBonus. A kind not listed has no slot,
    // and its icon is not handed to the race interface.
    switch (kind) {
    case 4: return kMalusNoTurn;
    case 8: return kMalusSteal;
    case 11: return kMalusTopSpeed;
    case 13: return kMalusInverseCommand;
    case 14: return kMalusBlockModule;
    case 15: return kMalusBlind;
    default: return -1;
    }
}

}  // namespace

TEntityBonus::TEntityBonus(uint8_t entityType, const char* entityName, const char* entityModel,
                           const char* entityScript, uint16_t entityFlags)
    : TEntity(entityType, entityName, entityModel, entityScript, entityFlags)
{
    clock.Start();
    isStatic = 1;
    // Either allocation can fail, which a constructor without exceptions cannot report; InitBonus
    // and UpdateInvLtm therefore test the matrices.
    inverseMatrix = RwMatrixCreate();
    oldInverseMatrix = RwMatrixCreate();
}

TEntityBonus::~TEntityBonus()
{
    if (inverseMatrix) RwMatrixDestroy(inverseMatrix);
    if (oldInverseMatrix) RwMatrixDestroy(oldInverseMatrix);
}

void TEntityBonus::DrawRandomDelay()
{
    const uint32_t minimum = respawnParams[0];
    const uint32_t maximum = respawnParams[1];
    // A maximum below the minimum waits the minimum: no modulo of 0 and no
    // range wrapped round the 32 bits.
    if (maximum <= minimum) {
        randomDelay = minimum;
        return;
    }
    // Both ends are included: 1000 and 3000 give a range of 2001 and a delay from 1000 to 3000. In
    // 64 bits the full span of 0 to 4294967295 does not wrap to 0.
    const uint64_t range = static_cast<uint64_t>(maximum) - minimum + 1;
    randomDelay = minimum + static_cast<uint32_t>(RpRandomNext() % range);
}

int TEntityBonus::InitBonus(uint8_t bonusKind, uint32_t mode, const uint32_t* parameters, uint32_t, const RwMatrix* ltm,
                            int32_t useEventFlag)
{
    if (!ltm) {
        TraceError("ERROR in TEntityBonus::InitBonus(...): ltm is NULL for %s !\n", name);
        return 0;
    }
    if (!parameters) {
        TraceError("ERROR in TEntityBonus::InitBonus(...): time is NULL for %s !\n", name);
        return 0;
    }
    useEvent = useEventFlag;
    kind = bonusKind;
    respawnMode = mode;
    // Four values are read whatever the mode, so the caller's array must hold four. The random
    // draw below needs them in place.
    for (int i = 0; i < 4; ++i) respawnParams[i] = parameters[i];
    randomDelay = 0;
    if (mode == kRespawnRandom) DrawRandomDelay();
    lapAtTake = 0;

    if (clump) RwFrameTransform(RpClumpGetFrame(clump), ltm, rwCOMBINEREPLACE);
    position[0] = position[1] = position[2] = ltm->pos;

    if (!boundingBox) boundingBox = new (std::nothrow) RwBBox;
    if (!boundingBox || !ComputeBBox(boundingBox)) {
        TraceError("ERROR in TEntityBonus::InitBonus(...): Bounding-box not created for %s !\n", name);
        return 0;
    }
    if (!boundingSphere) boundingSphere = new (std::nothrow) RwSphere;
    if (!boundingSphere) {
        TraceError("In TEntityTrigger::InitBonus(...): Bounding-sphere not created for %s !\n", name);
        return 0;
    }
    boundingSphere->center = position[0];
    // The distance from the box's local origin to its low corner: (-3, -4, 0) gives 5.
    boundingSphere->radius = RwVector3Length(&boundingBox->inf);

    if (!inverseMatrix) {
        TraceError("ERROR in TEntityBonus::InitBonus(...): inverseMatrix was not allocated for %s !\n", name);
        return 0;
    }
    // The inverse takes a world point into the bonus's own space, so the model must already have
    // been placed by `ltm`.
    if (!RwMatrixInvert(inverseMatrix, GetFrameLTM(RpClumpGetFrame(clump)))) {
        TraceError("ERROR in TEntityBonus::InitBonus(...): inverseMatrix is NULL for %s !\n", name);
        return 0;
    }
    if (!oldInverseMatrix) {
        TraceError("ERROR in TEntityBonus::InitBonus(...): oldInvLTM was not allocated for %s !\n", name);
        return 0;
    }
    *oldInverseMatrix = *inverseMatrix;

    std::string iconName = "bonus_" + entitytext::WithoutLast(modelFile, 4);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // accented letters can have.
    for (char& c : iconName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    icon = LoadTexture("INTERFACES\\GAME\\TEXTURES\\", iconName.c_str(), gTEngine ? gTEngine->textureDictionary : nullptr);
    // A missing icon is only traced, and so is a missing interface below: the bonus works without
    // either.
    if (!icon) TraceError("ERROR in TEntityBonus::InitBonus(...): Texture %s not found.", iconName.c_str());

    if (!gTInterfaceGame) {
        TraceError("WARNING in TEntityBonus::InitBonus(): Cannot set texture name for negative bonus !");
        return 1;
    }
    const int slot = MalusSlot(kind);
    if (slot >= 0) InterfaceGameSetMalusIcon(gTInterfaceGame, static_cast<TMalusIconSlot>(slot), icon);
    return 1;
}

int32_t TEntityBonus::TakeOff()
{
    // A second take before the respawn gets 0, so one showing counts once. A real take returns the
    // new count, from 1 up.
    if (!visible) return 0;
    SetVisible(0);
    lapAtTake = gTrack ? gTrack->leadingLap : 0;
    clock.Start();
    return ++takeCount;
}

void TEntityBonus::UpdateRespawn()
{
    if (visible) return;
    const uint32_t elapsed = clock.Elapsed();
    bool back = false;
    switch (respawnMode) {
    case kRespawnDelay: back = elapsed > respawnParams[0]; break;
    case kRespawnRandom:
        back = elapsed > randomDelay;
        // The next delay is drawn now, so each disappearance has its own.
        if (back) DrawRandomDelay();
        break;
    case kRespawnByTakes: {
        // A bonus a script hid without any take waits the first delay.
        const int32_t index = takeCount < 1 ? 0 : takeCount < 5 ? takeCount - 1 : 3;
        // Takes 1 to 4 use parameters 0 to 3, and later ones stay on the last.
        back = elapsed > respawnParams[index];
        break;
    }
    case kRespawnLaps: {
        // Signed 64-bit arithmetic keeps a leading lap below the noted one negative, so the bonus
        // stays hidden. Taken at lap 3 with a parameter of 2, it returns at lap 5.
        const int64_t laps = static_cast<int64_t>(gTrack ? gTrack->leadingLap : 0) - lapAtTake;
        back = laps >= static_cast<int64_t>(respawnParams[0]);
        break;
    }
    default: break;
    }
    if (!back) return;
    SetVisible(1);
    if (script) ScriptObjectReInit(script);
}

int TEntityBonus::UpdateInvLtm()
{
    if (!inverseMatrix) {
        TraceError("ERROR in TEntityBonus::UpdateInvLtm(): inverseMatrix was not allocated for %s !\n", name);
        return 0;
    }
    // Saved before the new inverse is computed, so the pair describes the last two updates.
    if (oldInverseMatrix) *oldInverseMatrix = *inverseMatrix;
    const RwMatrix* ltm = clump ? GetFrameLTM(RpClumpGetFrame(clump)) : nullptr;
    if (!ltm || !RwMatrixInvert(inverseMatrix, ltm)) {
        TraceError("ERROR in TEntityBonus::UpdateInvLtm(): inverseMatrix can't be compute for %s !\n", name);
        return 0;
    }
    return 1;
}
