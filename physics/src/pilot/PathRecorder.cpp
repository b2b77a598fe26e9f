// The path recorder: while the recording switch is on, player 1's drive becomes
// path nodes, one every 10 units, opening a branch where the pod leaves the
// recorded lines and joining it back where it meets them again.
#include <cmath>
#include <cstdlib>

#include "PilotShared.h"
#include "game/core/Trace.h"
#include "game/engine/BoundingHelpers.h"
#include "physics/calls/GameCore.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pod/TPhyPod.h"

using namespace iapilot;

namespace {

constexpr uint32_t kRecentSamples = 10;
constexpr float kSampleSpacing = 10;
constexpr float kJoinDistance = 10;
// Samples taken after the finish of a point-to-point track before the pod goes back to its start.
constexpr int32_t kSamplesAfterFinish = 25;

// The recorder's state lives for the whole run, across races.
TIaPathPointList gRecentSamples;
float gLastSample[3] = {};
int32_t gFinishCounter = 0;
uint32_t gBranchOpen = 1;
int32_t gStepsSinceJunction = 0;
int32_t gNextId = 0;
TSegmentNode* gLastSegment = nullptr;
bool gReleaseRegistered = false;

float Distance(const float a[3], const float b[3])
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

void FindPlayer1(TEntity* entity, void* data)
{
    auto* found = static_cast<TEntity**>(data);
    if (!*found && EntityGetFlags(entity) & kEntityFlagPlayer1) *found = entity;
}

bool InsideAnyEndTrigger(TEntity* pod)
{
    const TPtrList* ends = TrackGetEndTriggers();
    for (const TPtrListNode* l = ends ? ends->head : nullptr; l; l = l->next)
        if (TriggerIsEntityInside(static_cast<TEntity*>(l->value), pod, 0)) return true;
    return false;
}

// Player 1 back at the pose its physical object started from, off the graph.
void SendPlayer1Back()
{
    TEntity* player = FindEntity("Player1");
    if (!player) return;
    if (TPhyObject* object = EntityGetPhysics(player); object && object->matrix) object->SetMatrix(object->matrix);
    EntitySetPathNode(player, nullptr);
    EntitySetPathSide(player, 0);
    if (TIaPodState* s = PodGetPilotState(player)) s->lookahead.Clear();
}

TSegmentNode* SampleSegment(const float p[3])
{
    const RwVector3 v{p[0], p[1], p[2]};
    if (gLastSegment && IsPointInsideAtomic(SegmentNodeGetAtomic(gLastSegment), &v)) {
        TraceInfo("on est dans %s", SegmentNodeGetName(gLastSegment));
        return gLastSegment;
    }
    if (TSegmentNode* found = TIaPilot::FindSegmentAt(p)) {
        TraceInfo("on est dans %s", SegmentNodeGetName(found));
        gLastSegment = found;
    }
    return gLastSegment;
}

// A node for the sample after the node of `after`, with the next id.
void AddAfter(TIaPathGraph* graph, const TIaPathPoint& sample, uint32_t after)
{
    graph->AddNodeAfter(uint32_t(++gNextId), sample, after);
}

// The branch meets a recorded node: join it when it is long enough, else
// delete it back to its fork.
void Join(TIaPathGraph* graph, TIaPathNode* met)
{
    TIaPathNode* last = graph->lastAdded;
    if (gStepsSinceJunction > 9) {
        TraceInfo("On raccorde");
        TIaPathNode* target = met->next.head ? Node(met->next.head) : met;
        if (last && target != last) {
            bool linked = false;
            for (TPtrListNode* l = last->next.head; l && !linked; l = l->next) linked = l->value == target;
            if (!linked) last->next.Append(target);
            linked = false;
            for (TPtrListNode* l = target->previous.head; l && !linked; l = l->next) linked = l->value == last;
            if (!linked) target->previous.Append(last);
        }
    } else {
        TraceInfo("On vire ce raccord car trop court");
        for (TIaPathNode* n = last; n && n->previous.head;) {
            TIaPathNode* before = Node(n->previous.head);
            const bool fork = before->next.count > 1;
            graph->RemoveNode(n);
            if (fork) break;
            n = before;
        }
    }
    TIaPilot::BuildPathTable();
    gBranchOpen = 0;
    gStepsSinceJunction = 0;
}

// A new branch from the recorded node nearest to one of the recent samples.
void OpenBranch(TIaPathGraph* graph)
{
    TraceInfo("Nouvel embranchement");
    const TIaPathPointEntry* bestSample = nullptr;
    TIaPathNode* bestNode = nullptr;
    float best = 1e9f;
    for (const TIaPathPointEntry* s = gRecentSamples.head; s; s = s->next)
        for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) {
            if (e->node->point.segment != s->point.segment) continue;
            const float d = Distance(s->point.position, e->node->point.position);
            if (d < best) {
                best = d;
                bestSample = s;
                bestNode = e->node;
            }
        }
    if (bestSample) {
        const float* p = bestSample->point.position;
        uint32_t after = bestNode->id;
        if (!(TIaPilot::IsPastNode(bestNode, p) && best > 5) && bestNode->previous.head)
            after = Node(bestNode->previous.head)->id;
        AddAfter(graph, bestSample->point, after);
        for (const TIaPathPointEntry* s = bestSample->next; s; s = s->next)
            if (graph->lastAdded) AddAfter(graph, s->point, graph->lastAdded->id);
        TIaPilot::BuildPathTable();
    }
    gBranchOpen = 1;
}

}  // namespace

void ReleaseRecordSamples() { gRecentSamples.Clear(); }

namespace TIaPilot {

int gPathRecording = 0;

void RecordPath()
{
    if (!gReleaseRegistered) {
        gReleaseRegistered = true;
        std::atexit(ReleaseRecordSamples);
    }
    TIaPathGraph* graph = TrackGetPathGraph();
    TEntity* pod = nullptr;
    ForEachEntity(FindPlayer1, &pod);
    const RwMatrix* m = EntityMatrix(pod);
    TPhyPod* phy = PodPhysics(pod);
    if (!graph || !m || !phy) return;
    const float p[3] = {m->pos.x, m->pos.y, m->pos.z};

    const TPtrList* ends = TrackGetEndTriggers();
    if (ends && ends->count && gFinishCounter == 0 && InsideAnyEndTrigger(pod)) gFinishCounter = 1;
    if (Distance(p, gLastSample) <= kSampleSpacing) return;
    if (gFinishCounter > 0 && ++gFinishCounter > kSamplesAfterFinish) {
        gFinishCounter = 0;
        gBranchOpen = 0;
        SendPlayer1Back();
    }

    for (int k = 0; k < 3; ++k) gLastSample[k] = p[k];
    TIaPathPoint sample{};
    for (int k = 0; k < 3; ++k) sample.position[k] = p[k];
    phy->GetHullZAxis(sample.up);
    sample.speed = uint16_t(phy->GetSpeedKmh());
    sample.segment = SampleSegment(p);
    sample.label = -1;
    if (gRecentSamples.count >= kRecentSamples) gRecentSamples.Remove(gRecentSamples.head);
    gRecentSamples.Append(sample);

    if (gBranchOpen && graph->index.count) {
        for (TIaPathIndexEntry* e = graph->index.head; e && e != graph->index.tail; e = e->next)
            if (e->node->point.segment == sample.segment && Distance(e->node->point.position, p) < kJoinDistance) {
                Join(graph, e->node);
                break;
            }
    }

    uint32_t inSegment = 0;
    for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) inSegment += e->node->point.segment == sample.segment;
    if (gBranchOpen) {
        ++gStepsSinceJunction;
        if (!graph->index.count)
            graph->AddFirstNode(uint32_t(++gNextId), sample);
        else if (graph->lastAdded)
            AddAfter(graph, sample, graph->lastAdded->id);
        BuildPathTable();
        return;
    }
    if (inSegment > 10) return;
    OpenBranch(graph);
}

}  // namespace TIaPilot
