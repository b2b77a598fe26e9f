/*
 * Turns the names scripts pass in into entity pointers, and holds the selection list that some of
 * those lookups read. Names are hashed with NameKey and compared as 64-bit keys, and a few special
 * words are answered before a list is searched. GetEntityByName tries the popup, then the race, or
 * the menu page when there is no race manager. The lookups of one kind share RaceLookup, which
 * also checks the type of a special entity. The selection keeps plain pointers, so
 * ForgetSelectedEntity must run before a selected entity goes away.
 */
#include "script/functions/EntityLookup.h"

#include <cstring>
#include <string>
#include <string_view>

#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "script/calls/EngineWorld.h"
#include "script/calls/GameCore.h"
#include "script/calls/Presentation.h"

// Hashed with the same first argument, 0, that the lookups use, so equal names give equal keys.
const uint64_t gKeyCURRENT = NameKey(0, "CURRENT");
const uint64_t gKeySELECTED = NameKey(0, "SELECTED");
const uint64_t gKeyPlayer1 = NameKey(0, "Player1");
const uint64_t gKeyPlayerLocal2 = NameKey(0, "PlayerLocal2");

TKeyList gSelection;

namespace {

// Several entities can be selected; "SELECTED" means the one at the head of the list.
TEntity* FirstSelected() { return gSelection.head ? static_cast<TEntity*>(gSelection.head->value) : nullptr; }

// A null manager, a null list and an unknown key all end in null, so callers pass their manager on
// unchecked.
TEntity* FindInList(TEntityManager* manager, TEntityList list, uint64_t key)
{
    TKeyList* entities = manager ? EntityManagerGetList(manager, list) : nullptr;
    TKeyListNode* node = entities ? entities->Find(key) : nullptr;
    return node ? static_cast<TEntity*>(node->value) : nullptr;
}

using KindTest = bool (*)(const TEntity*);

// Accepts null, so the result of a lookup can be tested directly.
template <uint8_t Kind>
bool OfKind(const TEntity* entity)
{
    return entity && EntityGetType(entity) == Kind;
}

// Two entity types count as an objet, which the single-type OfKind can't express.
bool IsObjet(const TEntity* entity)
{
    return entity && (EntityGetType(entity) == kEntityTrackObject || EntityGetType(entity) == kEntityInterfaceObject);
}

// The race's lookup of one kind: "CURRENT" and "SELECTED" when they are of the
// kind, any other name in the race's list of that kind.
TEntity* RaceLookup(const char* name, TEntityList list, KindTest ofKind)
{
    if (!name || !gTEntityManager) return nullptr;
    uint64_t key = NameKey(0, name);
    TEntity* special;
    if (key == gKeyCURRENT)
        special = EntityManagerGetCurrent(gTEntityManager);
    else if (key == gKeySELECTED)
        special = FirstSelected();
    else
        return FindInList(gTEntityManager, list, key);
    // The current or selected entity can be of another kind, hence the test; a name found in the
    // list is returned without one.
    return ofKind(special) ? special : nullptr;
}

}  // namespace

TEntity* GetEntityByName(const char* name)
{
    if (!name) return nullptr;
    uint64_t key = NameKey(0, name);

    // A miss in the popup falls through to the race or the page instead of ending the search.
    if (gTInterfaceMenu && !InterfaceMenuGetPopupUpdateFlag(gTInterfaceMenu)) {
        if (TEntityManager* popup = InterfaceMenuGetPopupManager(gTInterfaceMenu)) {
            TEntity* entity =
                key == gKeyCURRENT ? EntityManagerGetCurrent(popup) : FindInList(popup, TEntityList::All, key);
            if (entity) return entity;
        }
    }

    // Without a race only "CURRENT" is special; "SELECTED" and the player names are searched like
    // ordinary names.
    if (!gTEntityManager) {
        TEntityManager* page = gTInterfaceMenu ? InterfaceMenuGetPageManager(gTInterfaceMenu) : nullptr;
        if (!page) return nullptr;
        return key == gKeyCURRENT ? EntityManagerGetCurrent(page) : FindInList(page, TEntityList::All, key);
    }

    if (key == gKeyCURRENT) return EntityManagerGetCurrent(gTEntityManager);
    if (key == gKeySELECTED) return FirstSelected();
    if (key == gKeyPlayer1) return EntityManagerGetPlayer1(gTEntityManager);
    if (key == gKeyPlayerLocal2) return EntityManagerGetPlayerLocal2(gTEntityManager);
    return FindInList(gTEntityManager, TEntityList::All, key);
}

// Handles the two player words itself, because RaceLookup would treat them as plain list names.
TEntity* GetPodByName(const char* name)
{
    if (!name || !gTEntityManager) return nullptr;
    uint64_t key = NameKey(0, name);
    TEntity* entity;
    if (key == gKeyPlayer1)
        entity = EntityManagerGetPlayer1(gTEntityManager);
    else if (key == gKeyPlayerLocal2)
        entity = EntityManagerGetPlayerLocal2(gTEntityManager);
    else
        return RaceLookup(name, TEntityList::Pods, OfKind<kEntityPod>);
    return OfKind<kEntityPod>(entity) ? entity : nullptr;
}

TEntity* GetTriggerByName(const char* name) { return RaceLookup(name, TEntityList::Triggers, OfKind<kEntityTrigger>); }

TEntity* GetMissileByName(const char* name) { return RaceLookup(name, TEntityList::Missiles, OfKind<kEntityMissile>); }

TEntity* GetBonusByName(const char* name) { return RaceLookup(name, TEntityList::Bonuses, OfKind<kEntityBonus>); }

// Unlike the other lookups of one kind, this one falls back to the menu page when there is no
// race.
TEntity* GetObjetByName(const char* name)
{
    if (!name) return nullptr;
    if (gTEntityManager) return RaceLookup(name, TEntityList::Objets, IsObjet);
    TEntityManager* page = gTInterfaceMenu ? InterfaceMenuGetPageManager(gTInterfaceMenu) : nullptr;
    if (!page) return nullptr;
    uint64_t key = NameKey(0, name);
    if (key != gKeyCURRENT) return FindInList(page, TEntityList::Objets, key);
    TEntity* current = EntityManagerGetCurrent(page);
    return IsObjet(current) ? current : nullptr;
}

RwFrame* GetEntityFrame(TEntity* entity, const char* atomicName)
{
    if (!entity) return nullptr;
    // Triggers take their own path before the clump is asked for.
    if (EntityGetType(entity) == kEntityTrigger) return TriggerGetFrame(entity);
    RpClump* clump = EntityGetClump(entity);
    if (!clump) return nullptr;
    return atomicName ? GetFrameOfAtomicByName(clump, atomicName) : RpClumpGetFrame(clump);
}

int SelectEntity(TEntity* entity)
{
    if (!entity) return 0;
    // Stored under the name's key, so UnselectEntity finds the entry by name and not by pointer.
    return gSelection.Add(NameKey(0, EntityGetName(entity)), entity) ? 1 : 0;
}

int UnselectEntity(TEntity* entity)
{
    if (!entity) return 0;
    return gSelection.Remove(NameKey(0, EntityGetName(entity))) ? 1 : 0;
}

void ClearSelection() { gSelection.Clear(); }

// Compares pointers and doesn't read the entity, so it works whatever key the entry has.
void ForgetSelectedEntity(TEntity* entity)
{
    for (TKeyListNode* node = gSelection.head; node;) {
        // Read before Remove, which may release the node.
        TKeyListNode* next = node->next;
        if (node->value == entity) gSelection.Remove(node->key);
        node = next;
    }
}

// Each part between '&' signs must match: "a&b" tests "a", then "b", and the first mismatch
// returns false. Without name parts, a non-empty group is required.
bool IsOkToken(TEntity* entity, const char* group, const char* nameParts)
{
    if (!entity) {
        TraceError("Error in IsOkToken: pentity is NULL !\n");
        return false;
    }
    bool noGroup = !group || !*group;
    if (!nameParts || !*nameParts) return !noGroup && EntityMatchesToken(entity, group, nullptr);
    std::string_view rest(nameParts);
    for (;;) {
        size_t end = rest.find('&');
        std::string part(rest.substr(0, end));
        if (!EntityMatchesToken(entity, group, part.c_str())) return false;
        if (end == std::string_view::npos) return true;
        rest.remove_prefix(end + 1);
    }
}
