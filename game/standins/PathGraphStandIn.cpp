// The computer pilot's path graph before the pilot has it: a track has no
// path nodes.
#include "game/calls/Physics.h"

void PathGraphDestroy(TIaPathGraph*) {}
uint32_t PathGraphNodeCount(const TIaPathGraph*) { return 0; }
void PathGraphForEachNode(TIaPathGraph*, void (*)(TIaPathNode*, void*), void*) {}
int32_t PathNodeGetLabel(const TIaPathNode*) { return 0; }
void PathNodeSetLabel(TIaPathNode*, int32_t) {}
const TPtrList* PathNodeGetNext(const TIaPathNode*) { return nullptr; }
TSegmentNode* PathNodeGetSegment(const TIaPathNode*) { return nullptr; }
TIaPathNode* IaPilotFindNearestPathNode(const RwVector3*) { return nullptr; }
