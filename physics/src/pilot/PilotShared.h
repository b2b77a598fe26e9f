#pragma once
// What the pilot's update, driving and recorder share: the pod's physics and
// pose, path frames and signed lateral positions.
#include "game/calls/Pilot.h"
#include "rwcore.h"

class TEntity;
class TPhyPod;

namespace iapilot {

// The pod's physical object when it is a pod, else null.
TPhyPod* PodPhysics(TEntity* entity);
// The world matrix of the entity's frame, or null without a frame.
RwMatrix* EntityMatrix(TEntity* entity);
// A path frame: at p0, its at axis towards p1 and its up axis towards p0 + u0.
void BuildPathFrame(RwMatrix* frame, const float p0[3], const float u0[3], const float p1[3]);
// The same frame, taken from the pod's last built frames when built from the
// very same points, else built into them.
const RwMatrix& PathFrame(TIaPathFrames& frames, const float p0[3], const float u0[3], const float p1[3]);
// The point in the frame's coordinates (x lateral, y height, z along).
RwVector3 InFrame(const RwMatrix* frame, const RwVector3& point);
// The pod's nose frame: its world matrix with the up axis replaced by the at
// axis and the at axis by the negated up axis (pods face their -y axis).
void NoseFrame(RwMatrix* nose, const RwMatrix* pod);
// The entity's distance from the path, negated on side 1.
float SignedLateral(const TEntity* entity);
// Whether a point past the node lies on the road there: inside the track
// segment of the node or of its first successor, the volumes the track lays
// over its road, walls and a margin beyond them. Without segments the whole
// track counts as road.
bool OnTheRoad(const TIaPathNode* node, const float p[3]);
// The node of a look-ahead list entry.
inline TIaPathNode* Node(const TPtrListNode* l) { return static_cast<TIaPathNode*>(l->value); }

}  // namespace iapilot

// The decision step of a pod with a behaviour, its turn come.
void IaPilotDecide(TEntity* pod);
