// The pilot's per-frame update of one pod: its place on the path graph, its
// look-ahead, laps and checkpoints, the behaviours' turns, destination paths,
// its path frame, and then the driving.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "RpRandom.h"
#include "PilotShared.h"
#include "physics/calls/GameCore.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pod/TPhyPod.h"

namespace iapilot {

TPhyPod* PodPhysics(TEntity* entity)
{
    TPhyObject* object = entity ? EntityGetPhysics(entity) : nullptr;
    return object && object->IsPod() ? static_cast<TPhyPod*>(object) : nullptr;
}

RwMatrix* EntityMatrix(TEntity* entity) { return entity ? GetFrameLTM(EntityGetFrame(entity)) : nullptr; }

void BuildPathFrame(RwMatrix* frame, const float p0[3], const float u0[3], const float p1[3])
{
    RwMatrixSetIdentity(frame);
    frame->pos = {p0[0], p0[1], p0[2]};
    const RwVector3 aim{p1[0], p1[1], p1[2]};
    const RwVector3 up{p0[0] + u0[0], p0[1] + u0[1], p0[2] + u0[2]};
    MatrixAimAt(frame, &aim);
    MatrixAimUpAt(frame, &up);
    MatrixAimAt(frame, &aim);
}

const RwMatrix& PathFrame(TIaPathFrames& frames, const float p0[3], const float u0[3], const float p1[3])
{
    float points[9];
    std::memcpy(points, p0, sizeof(float[3]));
    std::memcpy(points + 3, u0, sizeof(float[3]));
    std::memcpy(points + 6, p1, sizeof(float[3]));
    // Compared bit for bit: the frame is a function of the points' bits alone.
    for (uint8_t i = 0; i < frames.used; ++i)
        if (std::memcmp(frames.entries[i].points, points, sizeof points) == 0) return frames.entries[i].frame;
    TIaPathFrames::Entry& entry = frames.entries[frames.next];
    frames.next = uint8_t((frames.next + 1) % std::size(frames.entries));
    if (frames.used < std::size(frames.entries)) ++frames.used;
    std::memcpy(entry.points, points, sizeof points);
    BuildPathFrame(&entry.frame, p0, u0, p1);
    return entry.frame;
}

RwVector3 InFrame(const RwMatrix* frame, const RwVector3& point)
{
    RwVector3 local;
    TransformPointBetweenMatrices(&local, &point, nullptr, frame);
    return local;
}

void NoseFrame(RwMatrix* nose, const RwMatrix* pod)
{
    *nose = *pod;
    nose->up = pod->at;
    nose->at = {-pod->up.x, -pod->up.y, -pod->up.z};
    RwMatrixMarkModified(nose);
}

float SignedLateral(const TEntity* entity)
{
    const float d = EntityGetPathDistance(entity);
    return EntityGetPathSide(entity) == 1 ? -d : d;
}

}  // namespace iapilot

using namespace iapilot;

namespace {

// The nodes a pod's look-ahead holds: its current node and those ahead.
constexpr uint32_t kLookahead = 12;

// The round robin of the behaviours' turns: C counts the pods updated, T picks
// the pod whose turn it is; neither is ever reset.
uint16_t gTurnCount = 0;
uint16_t gTurnPod = 1;

const float* Position(const TIaPathNode* node) { return node->point.position; }
RwVector3 Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

// Nodes along the path, in order.
using Way = std::span<const TIaPathNode* const>;

TIaPathNode* FirstNext(const TIaPathNode* node) { return node && node->next.head ? Node(node->next.head) : nullptr; }

// The start line: the track's start node and the two first successors after it.
bool IsStartLineNode(const TIaPathNode* node)
{
    const TIaPathNode* start = TrackGetStartNode();
    const TIaPathNode* second = FirstNext(start);
    return node && start && (node == start || node == second || node == FirstNext(second));
}

float DistanceSquared(const float a[3], const float b[3])
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// A pod that moved far since its last frame may be nearer a node further
// along its way than any node three links around its current one, which can
// lie on the wrong side of a bend: the nearest node of the way is taken then.
TIaPathNode* NearerOnTheWay(const TIaLookahead& way, TIaPathNode* found, const float p[3])
{
    float best = found ? DistanceSquared(p, Position(found)) : 0;
    for (const TPtrListNode* l = way.head; l; l = l->next)
        if (const float d = DistanceSquared(p, Position(Node(l))); !found || d < best) {
            found = Node(l);
            best = d;
        }
    return found;
}

// The search put the pod on `found`: when that lies ahead on the way the pod
// was going, it went past every node of the way before it, the start line's
// among them, whatever the search skipped.
bool PassedLineOnTheWay(Way way, const TIaPathNode* found, const float p[3])
{
    bool line = false;
    for (const TIaPathNode* node : way) {
        if (node == found) return line;
        line = line || (IsStartLineNode(node) && TIaPilot::IsPastNode(node, p));
    }
    return false;
}

// Sets the pod's side from the lateral coordinate: 2 on the positive side.
void UpdateSide(TEntity* pod, float x, float d)
{
    if (d < 6 || EntityGetPathSide(pod) == 0) EntitySetPathSide(pod, x > 0 ? 2 : 1);
}

// The pod's distance, heading angle, side and along distance in the frame.
void Place(TEntity* pod, TIaPodState* s, const RwMatrix* frame, const RwMatrix* podMatrix)
{
    const RwVector3 local = InFrame(frame, podMatrix->pos);
    RwMatrix nose;
    NoseFrame(&nose, podMatrix);
    s->alongDistance = local.z;
    EntitySetPathAngle(pod, GetMatrixAngleTo(&nose, frame));
    const float d = std::sqrt(local.x * local.x + local.y * local.y);
    EntitySetPathDistance(pod, d);
    UpdateSide(pod, local.x, d);
}

// How much longer than its straight step a pod's way along the path may be:
// round a hairpin's half circle the path is pi / 2 times its chord. A longer
// way forward to where the pod is now would be a lap round the other way (a
// copy put back behind itself), not the way it went.
constexpr float kWayPerStep = 1.6f;
constexpr float kWaySlack = 30.0f;

// The way the pod went, from its node at the frame's start (`ahead`, its
// look-ahead then) to `now`: the look-ahead up to `now` when `now` lies on it;
// otherwise, when a frame carried the pod past the look-ahead's end, the
// shortest chain of nodes forward from its first node to `now`, whatever
// branches it takes, no longer along the path than the pod's step allows.
// Empty when `now` is on neither (the pod went back, or elsewhere). A chain
// the search found is kept in `found`.
Way WayTo(Way ahead, const TIaPathNode* now, const float p[3], std::vector<const TIaPathNode*>& found)
{
    if (ahead.empty() || !now) return {};
    if (const auto at = std::find(ahead.begin(), ahead.end(), now); at != ahead.end())
        return ahead.first(size_t(at - ahead.begin()) + 1);
    const float reach = kWayPerStep * std::sqrt(DistanceSquared(p, Position(ahead.front()))) + kWaySlack;
    // Breadth first along the next links; a node is reached once, and no
    // further than the reach, so the walk ends within the path's length.
    struct Step {
        const TIaPathNode* node;
        size_t from;
        float length;
    };
    std::vector<Step> steps{{ahead.front(), 0, 0.0f}};
    std::unordered_set<const TIaPathNode*> reached{ahead.front()};
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].node == now) {
            found.clear();
            for (size_t k = i; k != 0; k = steps[k].from) found.push_back(steps[k].node);
            found.push_back(ahead.front());
            std::reverse(found.begin(), found.end());
            return found;
        }
        for (const TPtrListNode* l = steps[i].node->next.head; l; l = l->next) {
            const float length =
                steps[i].length + std::sqrt(DistanceSquared(Position(steps[i].node), Position(Node(l))));
            if (length <= reach && reached.insert(Node(l)).second) steps.push_back({Node(l), i, length});
        }
    }
    return {};
}

// Whether a long frame carried the pod beyond the last node of its look-ahead
// (`ahead`): past that node, and nearer it than any other of the look-ahead.
// Past its plane alone is no test: where the path turns more than a right
// angle within the look-ahead, a pod still at its first nodes lies past the
// last one's plane.
bool BeyondLookahead(Way ahead, const float p[3])
{
    if (ahead.empty() || !TIaPilot::IsPastNode(ahead.back(), p)) return false;
    const float last = DistanceSquared(p, Position(ahead.back()));
    return std::none_of(ahead.begin(), ahead.end() - 1,
                        [&](const TIaPathNode* node) { return DistanceSquared(p, Position(node)) < last; });
}

// The positions of the nodes of a way after its first, in order; null for a
// way of less than two nodes. Held in place for a way no longer than the
// look-ahead: the pilot runs every pod every frame.
class WentBy {
public:
    explicit WentBy(Way way)
    {
        if (way.size() < 2) return;
        const size_t count = way.size() - 1;
        if (count <= kLookahead) {
            points_ = inPlace_;
        } else {
            more_ = std::make_unique<float[][3]>(count);
            points_ = more_.get();
        }
        for (size_t n = 1; n < way.size(); ++n)
            for (int i = 0; i < 3; ++i) points_[n - 1][i] = Position(way[n])[i];
    }
    WentBy(const WentBy&) = delete;
    WentBy& operator=(const WentBy&) = delete;

    const float (*Points() const)[3] { return points_; }

private:
    float inPlace_[kLookahead][3];
    std::unique_ptr<float[][3]> more_;
    float (*points_)[3] = nullptr;
};

// The look-ahead's nodes in order, in `inPlace` when they fit, else in `more`.
Way Nodes(const TIaLookahead& list, const TIaPathNode* (&inPlace)[kLookahead], std::vector<const TIaPathNode*>& more)
{
    size_t n = 0;
    for (const TPtrListNode* l = list.head; l; l = l->next, ++n) {
        if (n < kLookahead) {
            inPlace[n] = Node(l);
            continue;
        }
        if (more.empty()) more.assign(inPlace, inPlace + n);
        more.push_back(Node(l));
    }
    return more.empty() ? Way(inPlace, n) : Way(more);
}

// A checkpoint is a thin box across the road: a pod that went through it in
// its last step has passed it, and may have passed the next ones as well. A
// long step round a bend went along the path nodes it passed, not straight.
// False once the pod is gone: each notification may run scripts that delete it.
bool PassCheckpoints(TEntity* pod, TIaPodState* s, const float (*via)[3], uint32_t viaCount)
{
    for (uint32_t n = TrackGetCheckpointCount(); n > 0; --n) {
        TEntity* next = TrackGetCheckpointTrigger(s->checkpointCounter);
        if (!next || !TriggerHasEntityPassed(next, pod, via, viaCount)) break;
        EntityNotifyValue(pod, 1, s->checkpointCounter, 0);
        if (EntityIsGone(pod)) return false;
        ++s->checkpointCounter;
    }
    return true;
}

// Back on the graph from a destination path, on the side it was left.
void EndDestination(TEntity* pod, TIaPodState* s)
{
    EntitySetPathSide(pod, s->savedSide);
    s->destinationPath.Clear();
    s->destinationEntry = nullptr;
    s->destinationMode = nullptr;
    s->targetEntity = nullptr;
    float offset = std::fmin(EntityGetPathDistance(pod), 10.0f);
    if (EntityGetPathSide(pod) == 1) offset = -offset;
    s->wanderOffset = s->lateralTargetOffset = offset;
    s->timeSinceEvent = 10;
}

}  // namespace

namespace TIaPilot {

void Update(TEntity* pod)
{
    if (gPathRecording) return;
    TIaPodState* s = PodGetPilotState(pod);
    const RwMatrix* m = EntityMatrix(pod);
    if (!s || !m) return;
    const float p[3] = {m->pos.x, m->pos.y, m->pos.z};

    // The way the pod was going: the nodes it goes past this frame lie on it,
    // or beyond it after a long frame.
    const TIaPathNode* aheadInPlace[kLookahead];
    std::vector<const TIaPathNode*> aheadMore, found;
    const Way ahead = Nodes(s->lookahead, aheadInPlace, aheadMore);

    TIaPathNode* current = EntityGetPathNode(pod);
    const bool computer = EntityGetFlags(pod) & kEntityFlagComputer;
    const float distance = std::fabs(EntityGetPathDistance(pod));
    // A pod that moves far in one frame (a long frame, or a network pod
    // catching up with its owner) can pass the start line's nodes without
    // stopping on one: the lap test hears of it.
    bool passedLine = false;
    // Past the look-ahead's last node a long frame carried the pod further
    // than its way was followed: it is sought everywhere.
    const bool beyond = current && BeyondLookahead(ahead, p);
    if (!current || !computer || std::fabs(EntityGetPathAngle(pod)) > 90 || distance > 50 || beyond) {
        if (!current || distance > 50 || beyond)
            current = FindNearestPathNode(p);
        else
            current = NearerOnTheWay(s->lookahead, FindReachablePathNode(p, current, 3, 0), p);
        if (!current) return;
        if (!IsPastNode(current, p) && current->previous.head) current = Node(current->previous.head);
        passedLine = PassedLineOnTheWay(WayTo(ahead, current, p, found), current, p);
        EntitySetPathNode(pod, current);
        RefillLookahead(pod);
    }

    // The last look-ahead node the pod has passed becomes the current one.
    for (TPtrListNode *l = s->lookahead.head, *before = nullptr; l; before = l, l = l->next) {
        if (IsPastNode(Node(l), p)) {
            passedLine = passedLine || IsStartLineNode(Node(l));
            continue;
        }
        if (before) EntitySetPathNode(pod, Node(before));
        break;
    }
    RefillLookahead(pod);
    const Way went = WayTo(ahead, EntityGetPathNode(pod), p, found);
    const WentBy via(went);
    UpdateLaps(pod, passedLine, via.Points(), went.empty() ? 0 : uint32_t(went.size() - 1));
    // The laps' notifications run scripts that may delete the pod (its walk
    // holds it): the pilot lets go of a pod that is gone.
    if (EntityIsGone(pod)) return;

    // One pod a frame takes its decision step, in turn.
    const uint16_t pods = TrackGetPodCount();
    if (++gTurnCount > pods) {
        gTurnCount = 1;
        if (++gTurnPod > pods) gTurnPod = 1;
    }
    if (gTurnPod == gTurnCount && PodGetBehaviour(pod)) IaPilotDecide(pod);
    if (EntityIsGone(pod)) return;

    if (s->destinationMode)
        FollowDestination(pod);
    else
        s->targetEntity = nullptr;
    UpdatePathFrame(pod);
    Drive(pod);
}

void RefillLookahead(TEntity* pod)
{
    TIaPodState* s = PodGetPilotState(pod);
    if (!s) return;
    TIaPathNode* current = EntityGetPathNode(pod);
    TIaLookahead& list = s->lookahead;
    while (list.head && Node(list.head) != current) list.Remove(list.head);
    if (!current) return;
    if (!list.head) list.Append(current);
    while (list.count < kLookahead) {
        const TIaPathNode* tail = Node(list.tail);
        const auto branches = int8_t(tail->next.count);
        if (branches == 0) break;
        int pick = 0;
        if (branches != 1) pick = int(RpRandomNext() & 255) % branches;
        TPtrListNode* l = tail->next.head;
        while (pick-- > 0) l = l->next;
        list.Append(l->value);
    }
}

void UpdateLaps(TEntity* pod, bool passedLine, const float (*via)[3], uint32_t viaCount)
{
    TIaPodState* s = PodGetPilotState(pod);
    TIaPathNode* start = TrackGetStartNode();
    TIaPathNode* current = EntityGetPathNode(pod);
    if (!s || !start || !current) return;

    // The checkpoints the pod's last step went through, then the start line,
    // then those after the line: a long step (a long frame, or a network pod
    // catching up with its owner) can cross several checkpoints, or the last
    // one and the line, and each counts in driving order.
    if (!PassCheckpoints(pod, s, via, viaCount)) return;
    // The start line: the start node and the two first successors after it.
    // A start node without a successor has no line to cross.
    if (FirstNext(start) && (passedLine || IsStartLineNode(current))) {
        const uint32_t checkpoints = TrackGetCheckpointCount();
        if (checkpoints && s->checkpointCounter == int64_t(checkpoints) + 1) {
            EntityNotifyValue(pod, 2, 0, 0);
            if (EntityIsGone(pod)) return;
            if (int(PodGetLaps(pod)) == int(TrackGetLapCount())) PodSetRaceStopped(pod, 1);
        }
        s->checkpointCounter = 1;
    }
    if (!PassCheckpoints(pod, s, via, viaCount)) return;

    const uint32_t flags = EntityGetFlags(pod);
    if (flags & (kEntityFlagPlayer1 | kEntityFlagPlayer2 | kEntityFlagNetwork) && s->checkpointCounter != 2)
        if (TEntity* first = TrackGetCheckpointTrigger(1); first && TriggerIsEntityInside(first, pod, 0))
            s->checkpointCounter = 1;

    // A pod finishes once: one that has, and stays in the trigger, would
    // otherwise report its finish to the track scripts every frame.
    if (gPathRecording || PodGetRaceStopped(pod)) return;
    const TPtrList* ends = TrackGetEndTriggers();
    for (const TPtrListNode* l = ends ? ends->head : nullptr; l; l = l->next) {
        if (!TriggerIsEntityInside(static_cast<TEntity*>(l->value), pod, 0)) continue;
        EntitySetFlags(pod, flags | kEntityFlagComputer);
        PodSetRaceStopped(pod, 1);
        const TTrackEndRecord record{EntityGetName(pod), PodGetLastLapTimeMs(pod) / 1000};
        if (PodGetLaps(pod) == 0) EntityNotifyValue(pod, 2, 0, 0);
        if (EntityIsGone(pod)) return;
        TrackNotifyScript(0, &record);
        break;
    }
}

void UpdatePathFrame(TEntity* pod)
{
    TIaPodState* s = PodGetPilotState(pod);
    const RwMatrix* m = EntityMatrix(pod);
    TIaPathNode* current = EntityGetPathNode(pod);
    if (!s || !m) return;
    const TIaLookahead& ahead = s->lookahead;

    if (s->destinationMode) {
        const TIaPathPointEntry* entry = s->destinationEntry;
        if (!entry || !entry->next) return;
        Place(pod, s, &PathFrame(s->pathFrames, entry->point.position, entry->point.up, entry->next->point.position),
              m);
        // The distance and the saved side with respect to the graph.
        if (!current || ahead.count < 2) return;
        const RwMatrix& frame =
            PathFrame(s->pathFrames, Position(current), current->point.up, Position(Node(ahead.head->next)));
        const RwVector3 local = InFrame(&frame, m->pos);
        const float d = std::sqrt(local.x * local.x + local.y * local.y);
        EntitySetPathDistance(pod, d);
        if (d < 6) s->savedSide = local.x > 0 ? 2 : 1;
        return;
    }

    if (!current) return;
    if (ahead.count < 2) {
        TraceInfo(ahead.count ? "Pas de nextchemin GetNext() pour %s" : "Pas de nextchemin pour %s",
                  EntityGetName(pod));
        return;
    }
    const TIaPathNode* aim = ahead.count >= 3 ? Node(ahead.head->next->next) : Node(ahead.head);
    Place(pod, s, &PathFrame(s->pathFrames, Position(current), current->point.up, Position(aim)), m);
}

float GetTurnAhead(TEntity* pod, uint16_t n)
{
    TIaPodState* s = pod ? PodGetPilotState(pod) : nullptr;
    if (!s || !EntityGetPathNode(pod) || s->lookahead.count < uint32_t(n) + 2) return 0;
    const TPtrListNode* head = s->lookahead.head;
    const TPtrListNode* entry = head;
    for (uint32_t k = 0; k <= n; ++k) entry = entry->next;
    const RwMatrix& frame =
        PathFrame(s->pathFrames, Position(Node(head)), Node(head)->point.up, Position(Node(head->next)));
    return InFrame(&frame, Vec(Position(Node(entry)))).x;
}

void FollowDestination(TEntity* pod)
{
    TIaPodState* s = PodGetPilotState(pod);
    const RwMatrix* m = EntityMatrix(pod);
    if (!s || !m) return;
    const float p[3] = {m->pos.x, m->pos.y, m->pos.z};
    if (s->targetEntity && !EntityIsVisible(s->targetEntity)) s->destinationEntry = nullptr;
    while (TIaPathPointEntry* entry = s->destinationEntry) {
        TIaPathPointEntry* a = entry->next;
        const TIaPathPointEntry* b = a ? a->next : nullptr;
        if (!b) {
            s->destinationEntry = nullptr;
            break;
        }
        if (!HasPassedPoint(p, a->point.position, b->point.position)) break;
        s->destinationEntry = a;
    }
    if (s->destinationEntry) return;
    EndDestination(pod, s);
}

void ForgetEntity(TEntity* pod, const TEntity* entity)
{
    TIaPodState* s = pod ? PodGetPilotState(pod) : nullptr;
    if (!s || !entity) return;
    for (TEntity** held : {&s->overtakeTarget, &s->hinderTarget, &s->mineAhead, &s->podAhead, &s->podBehind})
        if (*held == entity) *held = nullptr;
    for (TEntity*& wanted : s->wantedBonus)
        if (wanted == entity) wanted = nullptr;
    if (s->targetEntity != entity) return;
    s->targetEntity = nullptr;
    if (s->destinationMode) EndDestination(pod, s);
}

}  // namespace TIaPilot
