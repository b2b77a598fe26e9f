// The computer pilot and its path graph as the game core's tick, race start
// and track call them.
#include <new>

#include "game/calls/Physics.h"
#include "game/calls/Pilot.h"
#include "physics/behaviour/TComportement.h"
#include "physics/pilot/TIaPilot.h"

// Forwards plain functions to the pilot's namespace, so that callers need neither its types nor
// its headers. The first group passes its arguments straight on, narrowing some results to int,
// while the path graph functions at the end read or change nodes directly and hold no state of
// their own.
void IaPilotUpdate(TEntity* pod) { TIaPilot::Update(pod); }
void IaPilotRecordPath() { TIaPilot::RecordPath(); }
int IaPilotRelease() { return int(TIaPilot::Release()); }
int IaPilotGetPathRecording() { return TIaPilot::gPathRecording; }
void IaPilotSetPathRecording(int on) { TIaPilot::gPathRecording = on; }

// A behaviour the pod scripts attach: its two networks and their properties.
TComportement* BehaviourCreate(const char* propertyFile, const char* networkA, const char* networkB)
{
    // Gives null when memory runs out instead of throwing, so the result needs a check before use.
    return new (std::nothrow) TComportement(nullptr, propertyFile, networkA, networkB);
}
void BehaviourDestroy(TComportement* behaviour) { delete behaviour; }
int IaPilotGoToEntity(TEntity* pod, TEntity* target) { return int(TIaPilot::GoToEntity(pod, target)); }

static_assert(TIaPilot::kPathsDamaged == kIaPathsDamaged);
unsigned IaPilotLoadPaths(const char* stem) { return TIaPilot::LoadPaths(stem); }
unsigned IaPilotLoadParameters() { return TIaPilot::LoadParameters(); }
TIaPathNode* IaPilotFindNearestPathNode(const float position[3]) { return TIaPilot::FindNearestPathNode(position); }
TIaPathNode* IaPilotFindReachablePathNode(const float position[3], TIaPathNode* start, unsigned short depth,
                                          short direction)
{
    return TIaPilot::FindReachablePathNode(position, start, depth, direction);
}

uint32_t PathGraphNodeCount(const TIaPathGraph* graph) { return graph ? graph->index.count : 0; }

void PathGraphForEachNode(TIaPathGraph* graph, void (*visit)(TIaPathNode* node, void* data), void* data)
{
    // The next entry is read after visit returns, so visit must not remove the entry it is called
    // for.
    for (TIaPathIndexEntry* e = graph ? graph->index.head : nullptr; e; e = e->next)
        if (e->node) visit(e->node, data);
}

int32_t PathNodeGetLabel(const TIaPathNode* node) { return node->point.label; }
void PathNodeSetLabel(TIaPathNode* node, int32_t label) { node->point.label = label; }
// The list belongs to the node and is not copied: the pointer lasts only as long as the node.
const TPtrList* PathNodeGetNext(const TIaPathNode* node) { return &node->next; }
TSegmentNode* PathNodeGetSegment(const TIaPathNode* node) { return node->point.segment; }
