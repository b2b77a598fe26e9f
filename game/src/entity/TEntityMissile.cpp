/*
 * Launches a missile from its shooter and finds it a pod to follow. Launch derives matrix,
 * heading, speed and height from the shooter, and StartPhysics starts the flight and resets target
 * and guidance. After that, Update lets physics move the missile and, for a lock missile with no
 * target, runs the search. DecideGuidance settles once per launch whether it flies with or against
 * the path, and the search then follows the path nodes that way, or takes the nearest pod when
 * there is no node. Physics holds the target, and the search rests while one is set.
 */
#include "game/entity/TEntityMissile.h"

#include <cmath>

#include "../engine/VectorMath.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/entity/TEntityManager.h"
#include "game/pod/TEntityPod.h"
#include "../pod/PathPoints.h"

// Keys of missiles launched here by shooters that are not remote. Launch adds a key and
// LaunchedMissileRemove takes it out.
TKeyPairList gLaunchedMissiles;

void LaunchedMissileRemove(uint64_t key) { gLaunchedMissiles.Remove(key); }

namespace {

// A shooter without a physical object launches from this height.
constexpr float kPlainLaunchHeight = 2.0f;
// Path-graph search depths.
constexpr unsigned short kReachDepth = 6;
constexpr unsigned short kCandidateDepth = 9;
// A pod nearer than this is aimed at when the graph gives nothing.
constexpr float kDirectReach = 100.0f;

float Distance(const RwVector3& a, const RwVector3& b)
{
    const RwVector3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The world matrix of an atomic's frame.
bool AtomicMatrix(RpAtomic* atomic, RwMatrix* out)
{
    // A missing atomic or frame gives false and leaves out untouched, so Launch can fall back to
    // another matrix.
    RwFrame* frame = atomic ? RpAtomicGetFrame(atomic) : nullptr;
    if (!frame) return false;
    *out = *GetFrameLTM(frame);
    return true;
}

}  // namespace

TEntityMissile::TEntityMissile(uint8_t entityType, const char* entityName, const char* entityModel,
                               const char* entityScript, uint16_t entityFlags)
    : TEntity(entityType, entityName, entityModel, entityScript, entityFlags)
{
}

int32_t TEntityMissile::Launch(TEntity* shooter, const char* atomicName)
{
    // Returns 0 when nothing was launched. The missile needs its own physical object, but the
    // shooter may lack one.
    if (!shooter || !phys) return 0;
    RpAtomic* atomic = shooter->clump && atomicName ? GetAtomicByName(shooter->clump, atomicName) : nullptr;
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    RwVector3 direction = {0, -1, 0};
    float speed = 0;
    float height = kPlainLaunchHeight;
    if (shooter->phys && PhyObjectIsPod(shooter->phys)) {
        // The named atomic sets the launch place if the shooter's model has it; otherwise the
        // hull's matrix does.
        if (!AtomicMatrix(atomic, &m)) PhyPodGetHullMatrix(shooter->phys, &m);
        height = PhyPodGetFloatingHeight(shooter->phys);
        speed = PhyObjectGetSpeedKmh(shooter->phys);
    } else if (shooter->phys) {
        if (!AtomicMatrix(atomic, &m)) PhyObjectGetMatrix(shooter->phys, &m);
        // Only a missile's record has a hover height; other objects launch
        // as a track point does.
        if (shooter->type == kEntityMissile) height = PhyMissileGetFloatHeight(shooter->phys);
        speed = PhyObjectGetSpeedKmh(shooter->phys);
    } else {
        // With no physical object there is no other matrix to use, so the atomic is required. Such
        // a launcher fires along +y, the opposite of the others, and at speed 0.
        if (!AtomicMatrix(atomic, &m)) return 0;
        direction = {0, 1, 0};
    }
    // Turns the heading by the matrix without adding its position, as a direction must be.
    RwVector3TransformVectors(&direction, &direction, 1, &m);
    PhyMissileSetLauncher(phys, shooter);
    if (shooter->remote) {
        // A remote shooter's missile is handed to network control unless it is flagged as ours.
        // The start time goes from milliseconds to seconds: 2500 becomes 2.5.
        if (!(PhyMissileGetFlags(phys) & kMissileIsMine))
            PhyObjectStartNetworkControl(phys, static_cast<float>(static_cast<double>(NetworkClusterTimeMs()) * 0.001));
    } else {
        const uint64_t key = NameKey(0, name);
        // The key is stored with its low and high 32-bit halves beside it, low half first.
        gLaunchedMissiles.Add(key, static_cast<int32_t>(key), static_cast<int32_t>(key >> 32));
    }
    return static_cast<int32_t>(StartPhysics(&m, &direction, speed, height));
}

uint32_t TEntityMissile::StartPhysics(const RwMatrix* matrix, const RwVector3* direction, float speed, float height)
{
    if (!phys) return 0;
    const uint32_t result = PhyMissileLaunch(phys, matrix, direction, speed, height);
    // The node nearest the launch point is the starting point for the later path searches.
    pathNode = IaPilotFindNearestPathNode(&matrix->pos.x);
    // Target, hit entity and guidance are cleared so that nothing from an earlier flight carries
    // over.
    PhyMissileSetTarget(phys, nullptr);
    hitEntity = nullptr;
    guidance = kGuidanceLaunched;
    SyncFromPhysics();
    return result;
}

RwVector3 TEntityMissile::Position() const
{
    // The frame's position is preferred, then that of physics. With neither, the result is the
    // origin, which callers cannot tell from a real place.
    if (RwFrame* frame = GetFrame()) return GetFrameLTM(frame)->pos;
    RwMatrix m;
    if (phys && PhyObjectGetMatrix(phys, &m)) return m.pos;
    return {0, 0, 0};
}

bool TEntityMissile::IsCandidate(const TEntity* pod) const
{
    const TEntityPod* p = AsPod(pod);
    // The launcher is ruled out so that a missile does not turn on its own shooter. phys must be
    // set, which Update checks before the search.
    return p && p != PhyMissileGetLauncher(phys) && !p->dead && !p->targetExcluded;
}

void TEntityMissile::Update()
{
    if (!phys) return;
    // Its hits and explosion run scripts that may delete it (its walk holds it).
    PhyMissileUpdate(phys);
    if (retired) return;
    if (PhyMissileGetState(phys) != kMissileFlying || PhyMissileGetTarget(phys) ||
        !(PhyMissileGetFlags(phys) & kMissileIsLock))
        return;
    // The first step after launch only moves the state on, so the direction is decided in the
    // second, once the missile has flown a little.
    if (guidance == kGuidanceLaunched) {
        guidance = kGuidanceUndecided;
        return;
    }
    if (guidance == kGuidanceUndecided) DecideGuidance();
    const RwVector3 position = Position();
    const float at[3] = {position.x, position.y, position.z};
    // Searches on from the last node in the direction of flight, so the missile keeps to its
    // branch of the path.
    pathNode = IaPilotFindReachablePathNode(at, pathNode, kReachDepth, guidance != kGuidanceBackward ? 1 : -1);
    if (!pathNode)
        TargetNearestPod(position);
    else
        TargetAlongPath();
}

void TEntityMissile::DecideGuidance()
{
    // Forward stands when the node has no successor or a frame cannot be made. Either way the
    // undecided state ends, so this runs once per launch.
    guidance = kGuidanceForward;
    const TPtrList* next = pathNode ? PathNodeGetNext(pathNode) : nullptr;
    if (!next || !next->head) return;
    RwFrame* path = RwFrameCreate();
    RwFrame* missile = RwFrameCreate();
    if (path && missile) {
        const RwVector3 node = NodePosition(pathNode);
        RwVector3 ahead = NodePosition(static_cast<TIaPathNode*>(next->head->value));
        // The up vector is added to the node's position because FrameAimUpAt takes a point to aim
        // at, not a direction.
        RwVector3 up = vecmath::Add(NodeUp(pathNode), node);
        RwFrameTranslate(path, &node, rwCOMBINEREPLACE);
        FrameAimAt(path, &ahead);
        FrameAimUpAt(path, &up);
        // Aimed again after the up axis was set, so that the heading is the last thing fixed.
        FrameAimAt(path, &ahead);
        // The missile flies along its own -y: its heading is that axis.
        RwMatrix m;
        if (RwFrame* own = GetFrame())
            m = *GetFrameLTM(own);
        else if (!PhyObjectGetMatrix(phys, &m))
            RwMatrixSetIdentity(&m);
        const RwVector3 oldUp = m.up;
        // Turns the axes so that at points along the old -y. From identity, up becomes (0, 0, 1)
        // and at becomes (0, -1, 0), which can be compared with the path frame's at.
        m.up = m.at;
        m.at = {-oldUp.x, -oldUp.y, -oldUp.z};
        RwMatrixMarkModified(&m);
        SetFrameWorldMatrix(missile, &m);
        angle = GetFrameAngleTo(missile, path);
        // More than a quarter turn from the path means flying against it: 120 degrees is backward,
        // while 60 and exactly 90 are forward.
        if (std::fabs(angle) > 90.0f) guidance = kGuidanceBackward;
    }
    if (path) RwFrameDestroy(path);
    if (missile) RwFrameDestroy(missile);
}

void TEntityMissile::TargetNearestPod(const RwVector3& position)
{
    if (!gTEntityManager) return;
    TEntity* nearest = nullptr;
    float best = 100000.0f;
    for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        if (!IsCandidate(pod)) continue;
        const float d = Distance(pod->position[0], position);
        if (d < best) {
            best = d;
            nearest = pod;
        }
    }
    // The nearest pod counts only within reach: with pods at 80 and 120 the first is taken, and
    // with only the one at 120 there is no target.
    if (nearest && best < kDirectReach) PhyMissileSetTarget(phys, nearest);
}

void TEntityMissile::TargetAlongPath()
{
    if (!gTEntityManager) return;
    TPtrList candidates;
    const bool forward = guidance != kGuidanceBackward;
    const TPtrList* links = forward ? &pathNode->next : &pathNode->previous;
    for (const TPtrListNode* link = links ? links->head : nullptr; link; link = link->next) {
        auto* linked = static_cast<TIaPathNode*>(link->value);
        candidates.Append(linked);
        CollectPathNodes(linked, forward ? 1 : 0, kCandidateDepth, &candidates);
    }
    // The missile's own node goes last. The order of the list is the order of preference, so a pod
    // at this node is chosen only if none is found ahead.
    candidates.Append(pathNode);
    TEntity* target = nullptr;
    int best = 10000;
    for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        if (!IsCandidate(pod) || !pod->pathNode) continue;
        int i = 0;
        // Stopping at best means that a later pod wins only with a lower index: with one pod at 4
        // and the next at 2, the second is taken. On a tie the earlier pod stays.
        for (const TPtrListNode* c = candidates.head; c && i < best; c = c->next, ++i) {
            if (c->value != pod->pathNode) continue;
            best = i;
            target = pod;
            break;
        }
    }
    if (target) PhyMissileSetTarget(phys, target);
}

void TEntityMissile::RunScriptFnc1()
{
    // Makes the missile the current entity for its script, and pins it in case the script deletes
    // it.
    TEntityManager::CurrentScope scope(gTEntityManager, this);
    if (script) ScriptObjectFnc1(script);
}
