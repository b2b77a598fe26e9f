// What the race start completes the track with: missile templates, the start
// path node with the path distances and the track length, checkpoints, zones
// and the pod count.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/calls/Physics.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/track/TTrack.h"
#include "../entity/EntityText.h"

namespace {

constexpr int kCatastropheState = 3;
constexpr int32_t kPathStep = 10;
// The table uses 0 to 7 and MissileCata uses 8, so declared types count from 9.
constexpr int kFirstDeclaredType = 9;

// Ties a bonus kind to the missiles it needs. The type number only goes into the entity names.
struct TemplateRow {
    uint8_t bonusKind;
    int typeNumber;
    const char* missile;
    int count;
    const char* effect;  // the malus's effect entity, or null
};

const TemplateRow kTemplateRows[] = {
    {7, 0, "MineMissile", 20, nullptr},
    {8, 1, "StealMissile", 4, nullptr},
    {4, 2, "NoTurnMissile", 4, "noturn_Effect"},
    {10, 3, "SmokeMissile", 8, nullptr},
    {11, 4, "TopSpeedMissile", 4, "topspeed_Effect"},
    {15, 5, "BlindMissile", 4, "blind_Effect"},
    {14, 6, "BlockModuleMissile", 4, "blockmodule_Effect"},
    {13, 7, "InverseCommandMissile", 4, "inversecommand_Effect"},
};

// Matching is case-sensitive, which is why callers pass several spellings. A null name matches
// nothing.
bool NameHasAny(const char* name, std::initializer_list<const char*> parts)
{
    if (!name) return false;
    for (const char* part : parts)
        if (std::strstr(name, part)) return true;
    return false;
}

TEntity* EntityOf(const TKeyListNode* node) { return static_cast<TEntity*>(node->value); }

}  // namespace

int IsBonusKindOnTrack(uint8_t kind)
{
    if (!gTEntityManager) return 0;
    for (TKeyListNode* node = gTEntityManager->bonuses.head; node; node = node->next)
        if (static_cast<TEntityBonus*>(EntityOf(node))->kind == kind) return 1;
    return 0;
}

// Creates count missiles and files them under the missile's name. Type 3 with a count of 8 makes
// MISSILE3_0 to MISSILE3_7. A missile that can't be created is left out, so the list may be
// shorter than count while the result is still 1.
int TTrack::AddMissileTemplates(int typeNumber, int count, const char* missileName)
{
    if (!missileName) return 0;
    const uint64_t key = NameKey(0, missileName);
    // A name that has templates already gets the new ones in the same list.
    TPtrList* list = nullptr;
    if (TKeyListNode* node = missileTemplates.Find(key)) {
        list = static_cast<TPtrList*>(node->value);
    } else {
        list = new (std::nothrow) TPtrList;
        if (!list) return 0;
        if (!missileTemplates.Add(key, list)) {
            // Until Add succeeds nothing else holds the list.
            delete list;
            return 0;
        }
    }
    if (!gTEntityManager) return 1;
    const std::string model = std::string(missileName) + ".dff";
    for (int i = 0; i < count; ++i) {
        char entityName[64];
        std::snprintf(entityName, sizeof entityName, "MISSILE%d_%d", typeNumber, i);
        TEntity* missile =
            gTEntityManager->CreateEntity(kEntityMissile, entityName, model.c_str(), missileName, kEntityPhysical);
        if (missile) list->Append(missile);
    }
    return 1;
}

// Makes templates only for bonus kinds found on the track, so the bonuses must exist by now. The
// declared types follow, numbered 9, 10 and so on.
int TTrack::CreateMissileTemplates()
{
    for (const TemplateRow& row : kTemplateRows) {
        if (!IsBonusKindOnTrack(row.bonusKind)) continue;
        AddMissileTemplates(row.typeNumber, row.count, row.missile);
        if (row.effect && gTEntityManager)
            gTEntityManager->CreateEntity(kEntityBonus, row.effect, nullptr, row.effect, kEntityPlaced);
    }
    if (gGameState == kCatastropheState) AddMissileTemplates(8, 10, "MissileCata");
    int typeNumber = kFirstDeclaredType;
    for (const TUsedMissileType& type : gUsedMissileTypes) AddMissileTemplates(typeNumber++, type.count, type.name);
    // The declarations serve one race; the track's constructor empties them too.
    gUsedMissileTypes.clear();
    return 1;
}

// Labels each node with its greatest distance from the start, 10 per link. If A leads to B and C,
// and B leads to C, then C ends at 20 in either order: a first label of 10 is raised, and a later
// 10 is refused. A label of 0 is not changed, so a lap stops at its start node. In the catastrophe
// state a positive label is final, so there C would keep a 10 it got first.
void SetPathNodeDistance(TIaPathNode* start, int32_t distance)
{
    // A walk, without recursion, that labels the nodes it reaches as the
    // recursive rule does; a node already on the walk ends it, so that a cycle
    // of nodes that avoids the start node cannot go on for ever.
    struct Step {
        TIaPathNode* node;
        const TPtrListNode* next;
    };
    const bool catastrophe = gGameState == kCatastropheState;
    auto enter = [catastrophe](TIaPathNode* node, int32_t d, std::vector<Step>& walk,
                               std::unordered_set<TIaPathNode*>& onWalk) {
        if (!node || onWalk.count(node)) return;
        const int32_t label = PathNodeGetLabel(node);
        // The start passes only with a negative label, since it is entered with distance 0.
        if (label >= d || label == 0 || (catastrophe && label > 0)) return;
        PathNodeSetLabel(node, d);
        const TPtrList* next = PathNodeGetNext(node);
        walk.push_back({node, next ? next->head : nullptr});
        onWalk.insert(node);
    };
    std::vector<Step> walk;
    std::unordered_set<TIaPathNode*> onWalk;
    enter(start, distance, walk, onWalk);
    while (!walk.empty()) {
        Step& step = walk.back();
        if (!step.next) {
            // Off the walk, the node can be entered again by another, longer path.
            onWalk.erase(step.node);
            walk.pop_back();
            continue;
        }
        auto* next = static_cast<TIaPathNode*>(step.next->value);
        // Advanced before enter, whose push_back may move the vector's storage and leave step
        // dangling.
        step.next = step.next->next;
        enter(next, PathNodeGetLabel(step.node) + kPathStep, walk, onWalk);
    }
}

// Finds the start node, measures the path and collects the checkpoints. The path graph and start
// positions must be loaded, and the triggers created, before this runs.
int TTrack::InitCheckpoints()
{
    startPathNode = nullptr;
    const TKeyListNode* first = nullptr;
    for (const TKeyListNode* node = startPositions.head; node; node = node->next) {
        const auto number = static_cast<int64_t>(node->key);
        // Takes the lowest start number below the limit. Keys compare as signed, so one with its
        // top bit set counts as negative.
        if (number < kStartNumberLimit && (!first || number < static_cast<int64_t>(first->key))) first = node;
    }
    if (first) {
        const RwVector3& at = static_cast<const RwMatrix*>(first->value)->pos;
        const float position[3] = {at.x, at.y, at.z};
        startPathNode = IaPilotFindNearestPathNode(position);
    }
    if (startPathNode) SetPathNodeDistance(startPathNode, 0);

    int32_t longest = 0;
    PathGraphForEachNode(
        &pathGraph,
        [](TIaPathNode* node, void* data) {
            int32_t& most = *static_cast<int32_t*>(data);
            const int32_t label = PathNodeGetLabel(node);
            if (label > most) most = label;
        },
        &longest);
    // The extra step closes the lap from the farthest node to the start: a largest label of 240
    // gives 250. With no positive label the length is 10.
    trackLength = longest + kPathStep;

    if (!gTEntityManager) return 1;
    for (TKeyListNode* node = gTEntityManager->triggers.head; node; node = node->next) {
        TEntity* trigger = EntityOf(node);
        if (!NameHasAny(trigger->name, {"check_", "Check_", "CHECK_"})) continue;
        const size_t length = std::strlen(trigger->name);
        // The number starts after the six characters of the prefix: check_12 gives 12. If two
        // triggers share a number, Append refuses the second.
        const int32_t number = length >= 6 ? entitytext::LeadingNumber(trigger->name + 6) : 0;
        checkpoints.Append(static_cast<uint16_t>(number), trigger);
    }
    return 1;
}

// The three tests are independent, so a trigger whose name holds several of the parts goes into
// several lists.
int TTrack::InitZones()
{
    if (!gTEntityManager) return 1;
    for (TKeyListNode* node = gTEntityManager->triggers.head; node; node = node->next) {
        TEntity* trigger = EntityOf(node);
        if (NameHasAny(trigger->name, {"end_track_", "End_Track_", "END_TRACK_", "End_track_"}))
            endOfTrack.Append(trigger);
        if (NameHasAny(trigger->name, {"zone_smoke_", "Zone_Smoke_", "ZONE_SMOKE_", "Zone_smoke_"}))
            smokeZones.Append(trigger);
        if (NameHasAny(trigger->name, {"zone_mine_", "Zone_Mine_", "ZONE_MINE_", "Zone_mine_"}))
            mineZones.Append(trigger);
    }
    return 1;
}

int TTrack::InitPodStats()
{
    if (!gTEntityManager) return 1;
    // The count is taken once, so the pods must all exist by now.
    podCount = static_cast<uint16_t>(gTEntityManager->pods.count);
    for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next) PodResetStats(EntityOf(node));
    return 1;
}
