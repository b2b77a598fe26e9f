/*
 * Carries out the script calls that act on entities by name: notifying, showing, killing, linking,
 * moving, animating and measuring them, and creating and equipping pods. Most of the pod set-up
 * calls have two destinations: in the menus' race state they act on live pods, otherwise they
 * write into the menus' player definitions. Outside a race the create calls fill a definition,
 * then hand the rest to the same setters that scripts can call, and those find the definition by
 * name. The selection walk keeps its place between calls, so GetFirstSelectedEntity has to come
 * before GetNextSelectedEntity.
 */
#include "script/functions/TScriptFncEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/calls/NetPlay.h"
#include "game/calls/Presentation.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/track/TrackLists.h"
#include "script/calls/GameCore.h"
#include "script/calls/Pods.h"
#include "script/calls/Presentation.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/PodDesign.h"
#include "script/functions/ScriptGlobals.h"
#include "script/host/TScriptObject.h"

namespace ScriptFnc {

namespace {

// The selection walk: the key of the node the next call returns. A key rather
// than the node, so that a node taken out of the selection ends the walk
// instead of leaving the cursor on freed memory.
bool gWalkActive = false;
// Meaningful only while gWalkActive is true; the separate flag means no key value has to be
// reserved for the end of the walk.
uint64_t gWalkKey = 0;

// Returns the name of the given node and remembers its successor. With A and B selected, the first
// call returns A and stores B's key, the second returns B and clears the flag, the third returns
// null. If B is unselected after the first call, the lookup yields null and the walk ends there.
const char* WalkNext(TKeyListNode* node)
{
    if (!node) {
        gWalkActive = false;
        return nullptr;
    }
    // The successor is noted before the name is handed out, so the script may unselect the entity
    // it has just received and still go on.
    gWalkActive = node->next != nullptr;
    if (node->next) gWalkKey = node->next->key;
    return EntityGetName(static_cast<TEntity*>(node->value));
}

// Stored in controlFlags of a definition that CreatePodIa adds; a definition that already exists
// keeps its flags.
constexpr uint16_t kComputerKind = 2;

// Callers return on a null gTInterfaceMenu before asking, as nothing here checks it.
bool RaceMode() { return InterfaceMenuGetState(gTInterfaceMenu) == kMenuStateRace; }

// The menus' player definitions, keyed by the NameKey of the name each was
// created with.
TPlayerDefList* Definitions() { return gTInterfaceMenu ? InterfaceMenuGetPlayerDefs(gTInterfaceMenu) : nullptr; }

// The pointer leads into the list's own node: it belongs to the list and is not for the caller to
// free.
TPlayerDef* MenuFindPlayerDef(const char* name)
{
    TPlayerDefList* list = Definitions();
    TPlayerDefNode* node = list && name ? list->Find(NameKey(0, name)) : nullptr;
    return node ? &node->def : nullptr;
}

TPlayerDef* MenuFirstPlayerDef()
{
    TPlayerDefList* list = Definitions();
    return list && list->head ? &list->head->def : nullptr;
}

// The pod of GetPodByName; a special name denoting another kind finds nothing.
TEntity* FindPod(const char* name)
{
    TEntity* pod = GetPodByName(name);
    return pod && EntityGetType(pod) == kEntityPod ? pod : nullptr;
}

// Taking the array by reference makes sizeof the full field size. Longer text is cut to
// kPlayerDefTextBytes - 1 characters, the result is always terminated, and null becomes an empty
// string.
void CopyText(char (&field)[kPlayerDefTextBytes], const char* text)
{
    std::snprintf(field, sizeof field, "%s", text ? text : "");
}

// Each module slot in turn becomes the current module and its two scripts get
// the hook; the speed slot's module stays current.
template <class Hook>
void ForEachModule(TEntity* pod, Hook hook)
{
    // A module's script may delete the pod: the modules stop with it.
    for (int slot = 0; slot < 3 && !EntityIsGone(pod); ++slot) {
        TPodModule* module = PodGetModule(pod, slot);
        // Done before the null test, so an empty slot also replaces the current module instead of
        // leaving the previous slot's in place.
        PodModuleSetCurrent(module);
        if (!module) continue;
        if (TScriptObject* script = PodModuleGetScript(module)) hook(script);
        if (EntityIsGone(pod)) return;
        if (TScriptObject* sfx = PodModuleGetSfxScript(module)) hook(sfx);
    }
}

// The world matrix of the reference's frame (its atomic's, "" for its own);
// the same conditions refuse LinkEntities and MoveEntity.
RwFrame* ReferenceFrame(const char* name, const char* atomic)
{
    if (!name || !atomic) return nullptr;
    return GetEntityFrame(GetEntityByName(name), atomic[0] ? atomic : nullptr);
}

}  // namespace

void NotifyToEntity(const char* name, int event, int value)
{
    // Compared by key, so the special name reaches the whole selection instead of a single entity.
    if (name && NameKey(0, name) == gKeySELECTED) {
        // A handler may unselect or delete any selected entity, its own
        // included: each is looked up again before it is told.
        std::vector<uint64_t> keys;
        // The keys are fixed before the first handler runs, so an entity that a handler newly
        // selects is not told about this event.
        for (TKeyListNode* node = gSelection.head; node; node = node->next) keys.push_back(node->key);
        for (uint64_t key : keys)
            if (TKeyListNode* node = gSelection.Find(key)) EntityNotify(static_cast<TEntity*>(node->value), event, value);
        return;
    }
    if (TEntity* entity = GetEntityByName(name)) EntityNotify(entity, event, value);
}

void NotifyToEntiy(const char* name, int event, int value) { NotifyToEntity(name, event, value); }

int HideEntity(const char* name)
{
    TEntity* entity = GetEntityByName(name);
    if (!entity) return 0;
    EntitySetVisible(entity, 0);
    return 1;
}

int ShowEntity(const char* name)
{
    TEntity* entity = GetEntityByName(name);
    if (!entity) return 0;
    EntitySetVisible(entity, 1);
    return 1;
}

// What comes back is the entity's model file, or null when the name finds nothing.
const char* GetNameTypeEntitee(const char* name)
{
    TEntity* entity = GetEntityByName(name);
    return entity ? EntityGetModelFile(entity) : nullptr;
}

const char* GetEntityName()
{
    TEntityManager* manager = nullptr;
    // Managers are tried in order: the popup's, only while its update flag is zero, then the
    // game's, then the menu page's. The first one present decides, even if it has no current
    // entity.
    if (gTInterfaceMenu && !InterfaceMenuGetPopupUpdateFlag(gTInterfaceMenu))
        manager = InterfaceMenuGetPopupManager(gTInterfaceMenu);
    if (!manager) manager = gTEntityManager;
    if (!manager && gTInterfaceMenu) manager = InterfaceMenuGetPageManager(gTInterfaceMenu);
    TEntity* current = manager ? EntityManagerGetCurrent(manager) : nullptr;
    return current ? EntityGetName(current) : nullptr;
}

// With an entity manager the answer is the player's real name or null; without one it is a made-up
// name, "Player1" outside a network game.
const char* GetNamePlayer1()
{
    if (gTEntityManager) {
        TEntity* player = EntityManagerGetPlayer1(gTEntityManager);
        return player ? EntityGetName(player) : nullptr;
    }
    if (!NetworkIsInitialized()) return "Player1";
    // Station 3 gives "Player3". The text sits in a shared buffer, so it holds only until the next
    // write there.
    std::snprintf(gScriptTextResult, sizeof gScriptTextResult, "Player%d", static_cast<int>(NetworkGetLocalStation()));
    return gScriptTextResult;
}

const char* GetNamePlayer2()
{
    TEntity* player = gTEntityManager ? EntityManagerGetPlayerLocal2(gTEntityManager) : nullptr;
    return player ? EntityGetName(player) : nullptr;
}

int IsAPlayer(const char* name)
{
    TEntity* entity = GetEntityByName(name);
    return entity && gTEntityManager && EntityIsPlayerPod(entity) ? 1 : 0;
}

// Restarts the walk at the head; an empty selection gives null and leaves no walk active.
const char* GetFirstSelectedEntity() { return WalkNext(gSelection.head); }

const char* GetNextSelectedEntity()
{
    if (!gWalkActive) return nullptr;
    return WalkNext(gSelection.Find(gWalkKey));
}

void CreatePodPlayer(const char* name, const char* model, const char* script, int startNumber, const char* attackModule,
                     const char* defenceModule, const char* speedModule)
{
    if (!gTInterfaceMenu) return;
    if (RaceMode()) {
        // Declared outside the network branch because model, script and the module names may point
        // into it until RaceCreatePodPlayer has returned.
        TNetPodDesign design{};
        if (NetworkIsInitialized()) {
            // The local station's own design replaces the arguments.
            if (!NetworkGetPlayerDesign(NetworkGetLocalStation(), &design) || !IsPlainPodDesign(design)) {
                TraceError("SCRIPT ERROR in CreatePodPlayer(): no usable design for the local player");
                return;
            }
            model = design.model;
            script = design.script;
            attackModule = design.modules[0];
            defenceModule = design.modules[1];
            speedModule = design.modules[2];
            startNumber = design.startPosition;
        }
        RaceCreatePodPlayer(name, model, script, startNumber, attackModule, defenceModule, speedModule);
        return;
    }
    // The first definition in the list is used whatever its name; with an empty list the call has
    // no effect.
    TPlayerDef* def = MenuFirstPlayerDef();
    if (!def) return;
    CopyText(def->playerName, name);
    CopyText(def->modelFile, model);
    CopyText(def->scriptName, script);
    PlacePodGrille(name, startNumber);
    AttacheModule1(name, attackModule);
    AttacheModule2(name, defenceModule);
    AttacheModule3(name, speedModule);
    // Sends the five design texts as they were passed in, not the possibly shortened copies in the
    // definition. The name and start number are not part of the message.
    if (NetworkIsInitialized()) NetworkSendPodDesign(model, script, attackModule, defenceModule, speedModule);
}

// In a race this goes straight to the race code. In the menus it updates the definition of that
// name or adds one, so repeating the call does not create a duplicate.
void CreatePodIa(const char* name, const char* model, const char* script, int startNumber, const char* attackModule,
                 const char* defenceModule, const char* speedModule, const char* behaviourA, const char* behaviourB,
                 int movementPercentage)
{
    if (!gTInterfaceMenu) return;
    if (RaceMode()) {
        RaceCreatePodIa(name, model, script, startNumber, attackModule, defenceModule, speedModule, behaviourA,
                        behaviourB, movementPercentage);
        return;
    }
    // The name supplies the definition's key, so without one there is nothing to find or add.
    if (!name) return;
    if (TPlayerDef* def = MenuFindPlayerDef(name)) {
        CopyText(def->playerName, name);
        CopyText(def->modelFile, model);
        CopyText(def->scriptName, script);
        // Copied here as well as through AttacheComportement, since that call refuses an empty
        // first behaviour. This direct copy is what clears an old behaviour when the new one is
        // empty.
        CopyText(def->behaviourA, behaviourA);
        CopyText(def->behaviourB, behaviourB);
        CopyText(def->modules[0], attackModule);
        CopyText(def->modules[1], defenceModule);
        CopyText(def->modules[2], speedModule);
    } else {
        // Zero-initialised, so the modules, behaviours, grid place and movement start empty until
        // the setters after this branch fill them.
        TPlayerDef fresh{};
        CopyText(fresh.playerName, name);
        CopyText(fresh.modelFile, model);
        CopyText(fresh.scriptName, script);
        fresh.controlFlags = kComputerKind;
        const uint64_t key = NameKey(0, name);
        // The 64-bit key is passed as its low and high halves: 0x0000000500000007 becomes 7 and 5.
        // It must be the key MenuFindPlayerDef computes, and the definition must be in the list
        // before the setters below look for it.
        AddPlayerDef(Definitions(), static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), fresh);
    }
    PlacePodGrille(name, startNumber);
    AttacheModule1(name, attackModule);
    AttacheModule2(name, defenceModule);
    AttacheModule3(name, speedModule);
    AttacheComportement(name, behaviourA, behaviourB);
    SetIaDeplacement(name, movementPercentage);
}

void CreatePodNetwork(int playerNumber, const char* name)
{
    if (!NetworkIsInitialized() || !gTEntityManager || !name) return;
    // Fetched only to check that the player exists and that the design is acceptable;
    // RaceCreatePodNetwork receives just the number and the name.
    TNetPodDesign design{};
    if (!NetworkGetPlayerDesign(playerNumber, &design)) {
        TraceError("SCRIPT ERROR in CreatePodNetwork(): no player %d in the network game", playerNumber);
        return;
    }
    if (!IsPlainPodDesign(design)) {
        TraceError("SCRIPT ERROR in CreatePodNetwork(): the design of player %d is refused", playerNumber);
        return;
    }
    RaceCreatePodNetwork(playerNumber, name);
}

// In a race the result is whatever PodPlaceOnGrid reports, or 0 without such a pod. In the menus
// it is 1 once the number is stored.
int PlacePodGrille(const char* name, int startNumber)
{
    if (!gTInterfaceMenu) return 0;
    if (RaceMode()) {
        TEntity* pod = FindPod(name);
        return pod ? PodPlaceOnGrid(pod, startNumber) : 0;
    }
    TPlayerDef* def = MenuFindPlayerDef(name);
    if (!def) return 0;
    // The definition keeps the place in one byte, so only 0 to 255 are stored unchanged.
    def->startPosition = static_cast<uint8_t>(startNumber);
    return 1;
}

namespace {

// Slots 0, 1 and 2 hold the attack, defence and speed modules, in the order the create calls pass
// them. The slot is not checked here; the three wrappers below pass only these values.
int AttacheModuleSlot(const char* name, int slot, const char* module)
{
    if (!gTInterfaceMenu) return 0;
    if (RaceMode()) return RaceAttacheModule(name, slot, module);
    TPlayerDef* def = MenuFindPlayerDef(name);
    if (!def) return 0;
    CopyText(def->modules[slot], module);
    return 1;
}

}  // namespace

int AttacheModule1(const char* name, const char* module) { return AttacheModuleSlot(name, 0, module); }
int AttacheModule2(const char* name, const char* module) { return AttacheModuleSlot(name, 1, module); }
int AttacheModule3(const char* name, const char* module) { return AttacheModuleSlot(name, 2, module); }

int AttacheComportement(const char* name, const char* behaviourA, const char* behaviourB)
{
    // An empty first behaviour is refused in both modes, leaving the pod or definition as it was.
    // The second one may be null or empty.
    if (!gTInterfaceMenu || !behaviourA || !behaviourA[0]) return 0;
    if (RaceMode()) {
        TEntity* pod = FindPod(name);
        if (!pod) return 0;
        char pathA[160], pathB[160];
        const char* script = "IA\\script.txt";
        // Behaviours are given as bare names: "x" becomes IA\x.txt. The definitions in the menus
        // keep the bare name, without folder or extension.
        std::snprintf(pathA, sizeof pathA, "IA\\%s.txt", behaviourA);
        std::snprintf(pathB, sizeof pathB, "IA\\%s.txt", behaviourB ? behaviourB : "");
        // A failure here is only traced; the call still returns 1, which tells the script that the
        // pod was found.
        if (!PodSetBehaviour(pod, script, pathA, pathB))
            TraceError("Impossible de cr\xE9""er le comportement %s , %s , %s", script, pathA, pathB);
        return 1;
    }
    TPlayerDef* def = MenuFindPlayerDef(name);
    if (!def) return 0;
    CopyText(def->behaviourA, behaviourA);
    CopyText(def->behaviourB, behaviourB);
    return 1;
}

int SetIaDeplacement(const char* name, int movementPercentage)
{
    if (!gTInterfaceMenu) return 0;
    if (RaceMode()) {
        TEntity* pod = FindPod(name);
        if (!pod) return 0;
        PodSetMovementPercentage(pod, static_cast<float>(movementPercentage));
        return 1;
    }
    TPlayerDef* def = MenuFindPlayerDef(name);
    if (!def) return 0;
    def->movement = static_cast<int16_t>(movementPercentage);
    return 1;
}

// Has no menu counterpart: it needs a live pod and stores nothing in a definition.
int SetPodIaRatrappage(const char* name, float first, float second)
{
    TEntity* pod = FindPod(name);
    if (!pod) return 0;
    PodSetCatchUp(pod, first, second);
    return 1;
}

int EntityGoToEntity(const char* podName, const char* targetName)
{
    TEntity* pod = FindPod(podName);
    TEntity* target = GetEntityByName(targetName);
    return pod && target && PodGoToEntity(pod, target) ? 1 : 0;
}

void LoadEntityAnim(const char* entity, const char* animation)
{
    TEntity* found = GetEntityByName(entity);
    // Loading needs an entity that has a clump; otherwise the request is dropped silently.
    if (found && animation && EntityGetClump(found)) EntityLoadAnim(found, animation);
}

void SetAnimFinishMode(const char* entity, int mode)
{
    if (TEntity* found = GetEntityByName(entity)) EntitySetAnimFinishMode(found, mode);
}

// The third argument is ignored. This variant sets the pace by speed, StartEntityTimedAnim by
// duration.
void StartEntityAnim(const char* entity, const char* animation, int, int playCount, float speed)
{
    TEntity* found = GetEntityByName(entity);
    if (found && animation) EntityPlayAnim(found, animation, playCount, speed);
}

void StartEntityTimedAnim(const char* entity, const char* animation, int, int playCount, float duration)
{
    TEntity* found = GetEntityByName(entity);
    if (found && animation) EntityPlayTimedAnim(found, animation, playCount, duration);
}

// The animation name is ignored: the stop applies to the entity, whichever animation was named.
void StopEntityAnim(const char* entity, const char*)
{
    if (TEntity* found = GetEntityByName(entity)) EntityStopAnim(found);
}

void PauseEntityAnim(const char* entity)
{
    if (TEntity* found = GetEntityByName(entity)) EntityPauseAnim(found, 1);
}

void ResumeEntityAnim(const char* entity)
{
    if (TEntity* found = GetEntityByName(entity)) EntityPauseAnim(found, 0);
}

// The entity is already inactive, hidden and marked dead when its script is called, so the script
// sees the final state. A nonzero keepFlag skips PodStopForDeath; the module scripts get KillSfx
// either way.
void KillEntityRespawn(const char* name, int keepFlag)
{
    TEntity* entity = GetEntityByName(name);
    if (!entity) return;
    EntitySetPhysicsActive(entity, 0, 0);
    EntitySetVisible(entity, 0);
    EntitySetDead(entity, 1);
    // The scope must be handed back at the end, so no path between here and
    // EntityManagerLeaveCurrent may return early.
    TCurrentScope* scope = EntityManagerEnterCurrent(gTEntityManager, entity);
    if (TScriptObject* script = EntityGetScriptObject(entity)) script->Fnc1();
    // Its script may delete it: what is left is for an entity still there.
    if (EntityGetType(entity) == kEntityPod && !EntityIsGone(entity)) {
        if (!keepFlag) PodStopForDeath(entity);
        ForEachModule(entity, [](TScriptObject* script) { script->KillSfx(); });
    }
    EntityManagerLeaveCurrent(scope);
}

void KillEntity(const char* name) { KillEntityRespawn(name, 0); }

// Undoes KillEntityRespawn in the same order: physics, visibility and the dead mark first, then
// the entity's script, then the modules. A nonzero keepFlag leaves the pod's timers as they are.
void ResurectEntity(const char* name, int collisionFlag, int keepFlag)
{
    TEntity* entity = GetEntityByName(name);
    if (!entity) return;
    EntitySetPhysicsActive(entity, collisionFlag, 1);
    EntitySetVisible(entity, 1);
    EntitySetDead(entity, 0);
    TCurrentScope* scope = EntityManagerEnterCurrent(gTEntityManager, entity);
    if (TScriptObject* script = EntityGetScriptObject(entity)) script->ReInit();
    if (EntityGetType(entity) == kEntityPod && !EntityIsGone(entity)) {
        if (!keepFlag) PodRestartTimers(entity);
        ForEachModule(entity, [](TScriptObject* script) { script->ReInit(); });
        PodStartEngineSound(entity);
    }
    EntityManagerLeaveCurrent(scope);
}

int LinkEntities(const char* child, const char* parent, const char* parentAtomic)
{
    if (!child) return 0;
    // Null for a missing parent, a null atomic name or a frame that cannot be found, and each of
    // these makes the link fail with 0.
    RwFrame* parentFrame = ReferenceFrame(parent, parentAtomic);
    TEntity* childEntity = GetEntityByName(child);
    if (!parentFrame || !childEntity) return 0;
    return EntityLinkToFrame(childEntity, GetEntityByName(parent), parentFrame);
}

// Gives the entity the reference's whole world matrix, orientation included, then shifts it along
// the world axes. With the reference at (10,0,5), an offset of (1,2,0) places it at (11,2,5),
// however the reference is turned.
int MoveEntity(const char* entity, const char* reference, const char* referenceAtomic, float dx, float dy, float dz)
{
    if (!entity) return 0;
    RwFrame* frame = ReferenceFrame(reference, referenceAtomic);
    TEntity* moved = GetEntityByName(entity);
    RwMatrix target;
    // The matrix is read last, so target is used only after every other condition has held and the
    // read has succeeded.
    if (!frame || !moved || !GetEntityFrame(moved, nullptr) || !FrameGetWorldMatrix(frame, &target)) return 0;
    target.pos.x += dx;
    target.pos.y += dy;
    target.pos.z += dz;
    EntityMoveTo(moved, &target);
    return 1;
}

float DistanceEntityToEntity(const char* a, const char* b)
{
    // A missing entity or frame has no distance: -1, which no distance is.
    RwVector3 pa, pb;
    // A script comparing the result with a limit has to rule out -1 first, because -1 also passes
    // a "less than 5" test.
    if (!FrameGetWorldPosition(GetEntityFrame(GetEntityByName(a), nullptr), &pa) ||
        !FrameGetWorldPosition(GetEntityFrame(GetEntityByName(b), nullptr), &pb))
        return -1.0f;
    return std::sqrt((pa.x - pb.x) * (pa.x - pb.x) + (pa.y - pb.y) * (pa.y - pb.y) + (pa.z - pb.z) * (pa.z - pb.z));
}

namespace {

// The comparison is strict: a point exactly on the surface is outside, and a radius of 0 contains
// nothing. TouchedDuringMove in the camera functions does count the surface.
bool Within(const RwVector3& a, const RwVector3& b, float radius)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < radius;
}

}  // namespace

// Tests only the entity's position against the atomic's sphere; the entity's own size plays no
// part, so it may stick out and still count as inside.
int IsEntityInAtomic(const char* entity, const char* atomic, const char* owner)
{
    TEntity* inner = GetEntityByName(entity);
    TEntity* holder = GetEntityByName(owner);
    RwVector3 centre;
    float radius = 0;
    if (!inner || !holder || !atomic || !EntityGetAtomicSphere(holder, atomic, &centre, &radius)) return 0;
    return Within(EntityGetPosition(inner), centre, radius) ? 1 : 0;
}

int IsEntityIn(const char* entity, const char* container)
{
    TEntity* inner = GetEntityByName(entity);
    TEntity* outer = GetEntityByName(container);
    RwSphere sphere;
    if (!inner || !outer || !EntityGetBoundingSphere(outer, &sphere)) return 0;
    // Only the radius comes from the bounding sphere; the test is centred on the container's
    // position.
    return Within(EntityGetPosition(inner), EntityGetPosition(outer), sphere.radius) ? 1 : 0;
}

void ChangeTexture(const char* entity, const char* atomic, const char* texture)
{
    TEntity* found = GetEntityByName(entity);
    // All three names are required; a missing one leaves the texture unchanged, without a trace.
    if (!found || !atomic || !texture) return;
    EntityChangeTexture(found, atomic, texture);
}

}  // namespace ScriptFnc
