// The walks over the computer pilot's paths that the pods and the race start
// make, before the pilot has them: no reachable node, no nodes around one, and
// a node at the origin facing nowhere.
#include "game/calls/PodPhysics.h"

TIaPathNode* IaPilotFindReachablePathNode(const float*, TIaPathNode*, unsigned short, short) { return nullptr; }
void CollectPathNodes(TIaPathNode*, int, unsigned short, TPtrList*) {}
void PathNodeGetPosition(const TIaPathNode*, RwVector3* out) { *out = {0, 0, 0}; }
void PathNodeGetDirection(const TIaPathNode*, RwVector3* out) { *out = {0, 0, 0}; }
void PathNodeGetUp(const TIaPathNode*, RwVector3* out) { *out = {0, 0, 1}; }
const TPtrList* PathNodeGetPrevious(const TIaPathNode*) { return nullptr; }
