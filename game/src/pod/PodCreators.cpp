/*
 * Creates the pods of a race for the local players, the computer and the other stations, and
 * equips and places them. Each creator follows one path: NewPod replaces whatever entity has the
 * name, Equip attaches three modules, and PlacePodGrille sets the pod on its start position. These
 * later steps look the pod up by name again, so they must come after NewPod, and they do nothing
 * when no pod has that name.
 */
#include "game/pod/PodCreators.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/entity/TEntityManager.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"

char gPlayer1Name[kPlayer1NameBytes] = "Player1";

namespace {

constexpr const char* kSecondPlayerName = "PlayerLocal2";

TEntityPod* FindPod(const char* name) { return gTEntityManager ? AsPod(gTEntityManager->GetPod(name)) : nullptr; }

// Steps shared by the creators: the entity of that name gives way to a new
// pod, and the player references are looked up again.
TEntityPod* NewPod(const char* name, const char* model, const char* script, uint16_t flags)
{
    if (!gTEntityManager || !name) return nullptr;
    // The name must be free before CreateEntity, as the manager finds entities by it.
    if (gTEntityManager->GetEntity(name)) gTEntityManager->DeleteEntity(name);
    TEntityPod* pod = AsPod(gTEntityManager->CreateEntity(kEntityPod, name, model, script, flags));
    // The entity just deleted may have been a local player, and the manager would then keep a
    // pointer to freed memory. Both are looked up whatever name was created.
    gTEntityManager->player1 = gTEntityManager->GetEntity(gPlayer1Name);
    gTEntityManager->localPlayer2 = gTEntityManager->GetEntity(kSecondPlayerName);
    return pod;
}

// A name another station sent becomes part of a path: only a plain file name
// (no folder, drive or parent, no format) is taken, else the default.
const char* PlainName(const char* name, const char* fallback)
{
    // An empty name takes the default as well. A single dot is allowed, as "vul.dff" needs it,
    // while "a..b" is refused.
    if (!name[0] || std::strstr(name, "..")) return fallback;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':' || *c == '%') return fallback;
    return name;
}

void Equip(const char* name, const char* attack, const char* defence, const char* speed)
{
    PodCreators::AttacheModule(name, kModuleAttack, attack);
    PodCreators::AttacheModule(name, kModuleDefence, defence);
    PodCreators::AttacheModule(name, kModuleSpeed, speed);
}

}  // namespace

namespace PodCreators {

TEntityPod* CreatePodPlayer(const char* name, const char* model, const char* script, int32_t start,
                            const char* attack, const char* defence, const char* speed)
{
    const bool second = name && std::strcmp(name, kSecondPlayerName) == 0;
    // Any name but the second player's makes a first player, and only that one is handed to the
    // game interface to follow.
    TEntityPod* pod = NewPod(name, model, script, second ? kEntityPlayer2 : kEntityPlayer1);
    if (pod && !second && gTInterfaceGame) InterfaceGameFollowPod(gTInterfaceGame, pod);
    Equip(name, attack, defence, speed);
    PlacePodGrille(name, start);
    return pod;
}

TEntityPod* CreatePodIa(const char* name, const char* model, const char* script, int32_t start, const char* attack,
                        const char* defence, const char* speed, const char* behaviourA, const char* behaviourB,
                        int32_t movement)
{
    TEntityPod* pod = NewPod(name, model, script, kEntityComputer);
    Equip(name, attack, defence, speed);
    if (behaviourA && behaviourA[0]) ScriptFnc::AttacheComportement(name, behaviourA, behaviourB);
    PlacePodGrille(name, start);
    SetIaDeplacement(name, movement);
    return pod;
}

TEntityPod* CreatePodNetwork(int32_t player, const char* name)
{
    TNetPodDesign design{};
    if (!NetworkIsInitialized() || !NetworkGetPlayerDesign(player, &design)) return nullptr;
    // The fields come from another station and may lack a terminator, so each is cut at its last
    // byte before it is read as a string.
    design.model[sizeof design.model - 1] = 0;
    design.script[sizeof design.script - 1] = 0;
    for (auto& module : design.modules) module[sizeof module - 1] = 0;
    TEntityPod* pod = NewPod(name, PlainName(design.model, "vul.dff"), PlainName(design.script, "vul"), kEntityRemote);
    if (pod && gTSoundManager) SoundManagerPlay3DSound(gTSoundManager, "PodEngine", name, pod, 1);
    Equip(name, PlainName(design.modules[0], "Module01"), PlainName(design.modules[1], "Module02"),
          PlainName(design.modules[2], "Module03"));
    PlacePodGrille(name, design.startPosition);
    return pod;
}

int PlacePodGrille(const char* name, int32_t start)
{
    TEntityPod* pod = FindPod(name);
    return pod ? PlacePod(pod, start) : 0;
}

// Sets the rank to the start number and moves the pod there. A start the track does not have is
// reported, yet the result is still 1. Callers must pass a pod that is not null.
int PlacePod(TEntityPod* pod, int32_t start)
{
    pod->rank = static_cast<uint8_t>(start);
    // The number is widened with its sign, so -1 is looked up as 2^64 - 1 and not as 4294967295.
    TKeyListNode* node = gTrack ? gTrack->startPositions.Find(static_cast<uint64_t>(static_cast<int64_t>(start))) : nullptr;
    RwMatrix place;
    if (node) {
        place = *static_cast<RwMatrix*>(node->value);
    } else {
        char text[160];
        std::snprintf(text, sizeof text, "Impossible de placer %s sur start numéro %d!!! ", pod->name,
                      static_cast<int>(start));
        TraceAlert("Pb dans fichier MGR", text);
        // With no start to use, the pod's own world matrix is set again, which leaves it where it
        // is; a pod without a frame goes to the origin.
        RwFrame* frame = pod->GetFrame();
        if (frame)
            place = *GetFrameLTM(frame);
        else
            RwMatrixSetIdentity(&place);
    }
    if (pod->phys) PhyObjectSetMatrix(pod->phys, &place);
    pod->SyncFromPhysics();
    return 1;
}

int AttacheModule(const char* name, int32_t slot, const char* module)
{
    TEntityPod* pod = FindPod(name);
    if (!pod || slot < kModuleAttack || slot > kModuleSpeed) return 0;
    // A reference to the slot itself, so that the assignment below changes the pod and not a local
    // copy.
    TPodModule*& held = pod->modules[slot];
    // Cleared before the delete, or scripts would go on using a freed module as the current one.
    if (gCurrentModule == held) gCurrentModule = nullptr;
    delete held;
    // If memory runs out the slot is left null, so whoever reads a module must be ready for that.
    held = new (std::nothrow) TPodModule(module, pod);
    return 1;
}

int SetIaDeplacement(const char* name, int32_t movement)
{
    TEntityPod* pod = FindPod(name);
    if (!pod) return 0;
    pod->movementPercentage = static_cast<float>(movement);
    return 1;
}

}  // namespace PodCreators
