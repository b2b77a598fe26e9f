// The path recorder: while the recording switch is on, player 1's drive becomes
// path nodes, one every 10 units, opening a branch where the pod leaves the
// recorded lines and joining it back where it meets them again.
#include <cmath>
#include <cstdlib>

#include "EntityWalk.h"
#include "PilotShared.h"
#include "game/core/TKeyList.h"
#include "game/core/Trace.h"
#include "game/engine/BoundingHelpers.h"
#include "physics/calls/GameCore.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pod/TPhyPod.h"

using namespace iapilot;

namespace {

// Turns player 1's position into path graph nodes, with RecordPath as the entry point for each
// step. A call that passes the spacing test builds one sample and keeps it in a short list of
// recent ones. It then joins or extends the open branch, or decides whether a new one is needed.
// branchOpen, stepsSinceJunction, lastSegment and the recent samples persist between calls in
// gState, so the order of steps in RecordPath matters. Join and OpenBranch rebuild the path table
// after changing the graph.
constexpr uint32_t kRecentSamples = 10;
constexpr float kSampleSpacing = 10;
// Tested with < while a sample needs more than 10 units of travel, so the node of the previous
// sample is too far off to count as a line being met. A larger value would let a branch meet its
// own last node.
constexpr float kJoinDistance = 10;
// Samples taken after the finish of a point-to-point track before the pod goes back to its start.
constexpr int32_t kSamplesAfterFinish = 25;

bool gReleaseRegistered = false;
TIaRecorderState& gState = gIaRecorder;

// The last segment outlives its track; once the track is gone it is forgotten.
void ForgetStaleSegment()
{
    TKeyList* segments = TrackGetSegmentGraph();
    // Only addresses are compared: lastSegment may point into a track already gone, so it must not
    // be read before it is found in this list.
    for (const TKeyListNode* n = segments ? segments->head : nullptr; n; n = n->next)
        if (n->value == gState.lastSegment) return;
    gState.lastSegment = nullptr;
}

float Distance(const float a[3], const float b[3])
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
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
    ForgetStaleSegment();
    const RwVector3 v{p[0], p[1], p[2]};
    if (gState.lastSegment && IsPointInsideAtomic(SegmentNodeGetAtomic(gState.lastSegment), &v)) {
        TraceInfo("on est dans %s", SegmentNodeGetName(gState.lastSegment));
        return gState.lastSegment;
    }
    if (TSegmentNode* found = TIaPilot::FindSegmentAt(p)) {
        TraceInfo("on est dans %s", SegmentNodeGetName(found));
        gState.lastSegment = found;
    }
    // Outside every segment the last one still stands, so the result is null only while no segment
    // has been found on this track.
    return gState.lastSegment;
}

// A node for the sample after the node of `after`, with the next id.
void AddAfter(TIaPathGraph* graph, const TIaPathPoint& sample, uint32_t after)
{
    graph->AddNodeAfter(uint32_t(++gState.nextId), sample, after);
}

// The branch meets a recorded node: join it when it is long enough, else
// delete it back to its fork.
void Join(TIaPathGraph* graph, TIaPathNode* met)
{
    TIaPathNode* last = graph->lastAdded;
    if (gState.stepsSinceJunction > 9) {
        TraceInfo("On raccorde");
        // The branch is linked to the successor of the node it met, or to that node itself at the
        // end of a line.
        TIaPathNode* target = met->next.head ? Node(met->next.head) : met;
        if (last && target != last) {
            bool linked = false;
            for (TPtrListNode* l = last->next.head; l && !linked; l = l->next) linked = l->value == target;
            if (!linked) last->next.Append(target);
            linked = false;
            // Links are kept in both directions and each side is checked on its own, so no link is
            // entered twice.
            for (TPtrListNode* l = target->previous.head; l && !linked; l = l->next) linked = l->value == last;
            if (!linked) target->previous.Append(last);
        }
    } else {
        TraceInfo("On vire ce raccord car trop court");
        for (TIaPathNode* n = last; n && n->previous.head;) {
            TIaPathNode* before = Node(n->previous.head);
            // The fork is recognised by its second successor, which has to be read before n is
            // removed. The fork itself stays, and so does a first node without a predecessor.
            const bool fork = before->next.count > 1;
            graph->RemoveNode(n);
            if (fork) break;
            n = before;
        }
    }
    TIaPilot::BuildPathTable();
    gState.branchOpen = 0;
    gState.stepsSinceJunction = 0;
}

// A new branch from the recorded node nearest to one of the recent samples.
void OpenBranch(TIaPathGraph* graph)
{
    TraceInfo("Nouvel embranchement");
    const TIaPathPointEntry* bestSample = nullptr;
    TIaPathNode* bestNode = nullptr;
    float best = 1e9f;
    for (const TIaPathPointEntry* s = gState.recentSamples.head; s; s = s->next)
        for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) {
            // Nodes of another segment are skipped, however near, so a branch does not fork from a
            // road passing close by.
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
        // The fork is the nearest node only when the sample lies past it and more than 5 units
        // away, say 8. At 3 units, or before the node, the branch starts from its predecessor if
        // there is one.
        if (!(TIaPilot::IsPastNode(bestNode, p) && best > 5) && bestNode->previous.head)
            after = Node(bestNode->previous.head)->id;
        AddAfter(graph, bestSample->point, after);
        for (const TIaPathPointEntry* s = bestSample->next; s; s = s->next)
            if (graph->lastAdded) AddAfter(graph, s->point, graph->lastAdded->id);
        TIaPilot::BuildPathTable();
    }
    // Set even when no node matched. On an empty graph this call adds nothing, and the next sample
    // becomes the first node.
    gState.branchOpen = 1;
}

}  // namespace

TIaRecorderState gIaRecorder;

void ReleaseRecordSamples() { gState.recentSamples.Clear(); }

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
    ForEachEntity(TEntityList::All, [&pod](TEntity* e) {
        if (!pod && EntityGetFlags(e) & kEntityFlagPlayer1) pod = e;
    });
    const RwMatrix* m = EntityMatrix(pod);
    TPhyPod* phy = PodPhysics(pod);
    if (!graph || !m || !phy) return;
    const float p[3] = {m->pos.x, m->pos.y, m->pos.z};

    const TPtrList* ends = TrackGetEndTriggers();
    // Checked before the spacing test, so an end trigger crossed between two samples still starts
    // the counter.
    if (ends && ends->count && gState.finishCounter == 0 && InsideAnyEndTrigger(pod)) gState.finishCounter = 1;
    if (Distance(p, gState.lastSample) <= kSampleSpacing) return;
    // The counter starts at 1, so the 25th sample counted brings it to 26 and sends the pod back.
    if (gState.finishCounter > 0 && ++gState.finishCounter > kSamplesAfterFinish) {
        gState.finishCounter = 0;
        gState.branchOpen = 0;
        SendPlayer1Back();
    }

    for (int k = 0; k < 3; ++k) gState.lastSample[k] = p[k];
    TIaPathPoint sample{};
    for (int k = 0; k < 3; ++k) sample.position[k] = p[k];
    phy->GetHullZAxis(sample.up);
    sample.speed = uint16_t(phy->GetSpeedKmh());
    sample.segment = SampleSegment(p);
    sample.label = -1;
    // The oldest sample goes first, so the list holds at most ten, the stretch OpenBranch can look
    // back over.
    if (gState.recentSamples.count >= kRecentSamples) gState.recentSamples.Remove(gState.recentSamples.head);
    gState.recentSamples.Append(sample);

    if (gState.branchOpen && graph->index.count) {
        for (TIaPathIndexEntry* e = graph->index.head; e && e != graph->index.tail; e = e->next)
            if (e->node->point.segment == sample.segment && Distance(e->node->point.position, p) < kJoinDistance) {
                Join(graph, e->node);
                break;
            }
    }

    uint32_t inSegment = 0;
    for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) inSegment += e->node->point.segment == sample.segment;
    if (gState.branchOpen) {
        ++gState.stepsSinceJunction;
        if (!graph->index.count)
            graph->AddFirstNode(uint32_t(++gState.nextId), sample);
        else if (graph->lastAdded)
            AddAfter(graph, sample, graph->lastAdded->id);
        BuildPathTable();
        return;
    }
    // With 11 or more nodes the segment counts as recorded, and the sample is only remembered in
    // case a branch opens later.
    if (inSegment > 10) return;
    OpenBranch(graph);
}

}  // namespace TIaPilot
