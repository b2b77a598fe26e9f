#pragma once
// What the game core calls of the pod dynamics and the computer pilots: the
// physics manager, the parameter records, the physical objects, the physical
// missile, the track events and the computer pilot with its path graph. The
// physics library defines them all.
#include <cstdint>

#include "rwcore.h"

class TPhyManager;
class TEntity;

// The physics manager; created by the game initialisation and by the race
// start, freed by the race teardown and the shutdown. Defined by the physics.
extern TPhyManager* gTPhyManager;

// new TPhyManager; null when memory runs out.
TPhyManager* PhyManagerCreate();
// DestroyEnvironment, then delete.
void PhyManagerDestroy(TPhyManager* manager);
// Adds dt seconds to the physics time; the new time.
float PhyManagerAdvanceTime(TPhyManager* manager, float dt);
// Simulates up to the physics time.
void PhyManagerStep(TPhyManager* manager);

// TPhyPod::Update of the pod's physical object.
void PhyPodUpdate(TEntity* pod);

// TIaPilot::Update: the per-frame computer-pilot update of one pod.
void IaPilotUpdate(TEntity* pod);
// TIaPilot::RecordPath: records the path while a player drives.
void IaPilotRecordPath();
// The entity manager is about to delete the entity: the computer pilots and
// the missiles let go of it.
void PhysicsForgetEntity(TEntity* entity);
// TIaPilot::Release: 1.
int IaPilotRelease();
// The computer pilot's path-recording flag.
int IaPilotGetPathRecording();
void IaPilotSetPathRecording(int on);

// The physical objects of the entities and of the track. The physics library
// builds them from their parameter records and collision files; the game core
// holds them only as pointers.
class TPhyObject;
class TPhyTrack;
class TEventObject;
struct TPhyPodParams;
struct TPhyMissileParams;
struct TPhyObjectParams;
// The track's record is the common one.
using TPhyTrackParams = TPhyObjectParams;
struct TPtrList;
struct TIaPathGraph;
struct TIaPathNode;
class TSegmentNode;

// A pod's seven parameter sets: the default one, then one per track type.
constexpr int kPodParamSets = 7;

// Parameter records with the physics' defaults; null when memory runs out.
TPhyPodParams* PhyPodParamsCreate();
void PhyPodParamsDestroy(TPhyPodParams* params);
void PhyPodParamsCopy(TPhyPodParams* to, const TPhyPodParams* from);
void PhyPodParamsSetName(TPhyPodParams* params, const char* name);
void PhyPodParamsSetStrafeTourneCoef(TPhyPodParams* params, float value);
// 1, or 0 when the file cannot be loaded (the record is then unchanged).
uint32_t ReadPodParams(const char* file, TPhyPodParams* params);
// The keys a pod's own file may override, over an existing record: 1 or 0.
uint32_t ReadPodTrackTypeParams(const char* file, TPhyPodParams* params);

TPhyMissileParams* PhyMissileParamsCreate();
void PhyMissileParamsDestroy(TPhyMissileParams* params);
void PhyMissileParamsSetName(TPhyMissileParams* params, const char* name);
uint32_t ReadMissileParams(const char* file, TPhyMissileParams* params);

TPhyObjectParams* PhyObjectParamsCreate();
void PhyObjectParamsDestroy(TPhyObjectParams* params);
void PhyObjectParamsSetName(TPhyObjectParams* params, const char* name);
uint32_t ReadObjectParams(const char* file, TPhyObjectParams* params);

TPhyTrackParams* PhyTrackParamsCreate();
void PhyTrackParamsDestroy(TPhyTrackParams* params);
void PhyTrackParamsSetName(TPhyTrackParams* params, const char* name);
// 1 when the file was read, with the three gravity components; else 0.
uint32_t ReadTrackParams(const char* file, TPhyTrackParams* params, float gravity[3]);

// TPhyPod from its collision file, the seven sets, the start pose, the manager
// and its entity.
TPhyObject* PhyPodCreate(const char* collisionPath, TPhyPodParams* const sets[kPodParamSets], const RwMatrix* pose,
                         TPhyManager* manager, TEntity* entity);
// The grip controller's triple: its grip speed, grip coefficient and sliding
// coefficient.
void PhyPodSetGrip(TPhyObject* pod, float base, float factor1, float factor2);
// TPhyMissile from its collision file and record, at the pose.
TPhyObject* PhyMissileCreate(const char* collisionPath, const TPhyMissileParams* params, const RwMatrix* pose,
                             TPhyManager* manager, TEntity* entity);
// The physical object of a track object.
TPhyObject* PhyObjectCreate(const TPhyObjectParams* params, const char* collisionPath, TPhyManager* manager,
                            TEntity* entity);
// Deletes any physical object (pods and missiles included).
void PhyObjectDestroy(TPhyObject* object);
// The object of an entity deleted while it is still held gives up the names
// it holds in the kit, for an entity created under the same name meanwhile.
void PhyObjectReleaseNames(TPhyObject* object);
// The main body's world orientation and position; false for a null matrix.
bool PhyObjectGetMatrix(TPhyObject* object, RwMatrix* matrix);
void PhyObjectSetMatrix(TPhyObject* object, const RwMatrix* matrix);
// The body origin's offset from the model origin, in the body's axes.
void PhyObjectGetModelOffset(TPhyObject* object, RwVector3* offset);
void PhyObjectEnableCollision(TPhyObject* object, int on);
void PhyObjectSetSimulationActive(TPhyObject* object, int on);
// The box of the collision surface: x minimum, x maximum, y minimum, y
// maximum, z minimum, z maximum.
void PhyObjectGetExtent(const TPhyObject* object, float extent[6]);

// The track's physical object from its record and collision file.
TPhyTrack* PhyTrackCreate(const TPhyTrackParams* params, const char* collisionPath, TPhyManager* manager,
                          TEntity* entity);
void PhyTrackDestroy(TPhyTrack* track);
TPhyObject* PhyTrackGetObject(TPhyTrack* track);

// The environment with that gravity, when none exists: 0 when one exists already.
uint32_t PhyManagerCreateEnvironment(TPhyManager* manager, float gx, float gy, float gz);
void PhyManagerSetTime(TPhyManager* manager, float time);

// The name of a track event (the events are the physics' own).
const char* EventObjectGetName(const TEventObject* event);

// ======== the computer pilot's path graph and settings, as the race start,
// the track, the respawn and the missiles use them (defined by the pilot). The
// track holds the graph (TIaPathGraph, game/calls/Pilot.h); labels are path
// distances from the start node, -1 until labelled.
uint32_t PathGraphNodeCount(const TIaPathGraph* graph);
// Calls `visit` for every node in creation order.
void PathGraphForEachNode(TIaPathGraph* graph, void (*visit)(TIaPathNode* node, void* data), void* data);
int32_t PathNodeGetLabel(const TIaPathNode* node);
void PathNodeSetLabel(TIaPathNode* node, int32_t label);
// The successors (TPtrList of TIaPathNode).
const TPtrList* PathNodeGetNext(const TIaPathNode* node);
// The segment-graph node whose segment holds the node, or null.
TSegmentNode* PathNodeGetSegment(const TIaPathNode* node);
// TIaPilot::LoadPaths: reads CIRCUITS\<stem>.che into the track's graph; 1,
// or 0 when the file cannot be opened, or kIaPathsDamaged when it is damaged
// (the graph is then empty).
constexpr unsigned kIaPathsDamaged = 2;
unsigned IaPilotLoadPaths(const char* stem);
// TIaPilot::LoadParameters: IA\Deplacement.ini; 0 when it cannot be read.
unsigned IaPilotLoadParameters();
// TIaPilot::FindNearestPathNode; null only for a track without nodes.
TIaPathNode* IaPilotFindNearestPathNode(const float position[3]);
// TIaPilot::FindReachablePathNode: direction 1 forwards, -1 backwards, 0 both.
TIaPathNode* IaPilotFindReachablePathNode(const float position[3], TIaPathNode* start, unsigned short depth,
                                          short direction);
// The nodes within `depth` links of `node`, forwards when `forward` is nonzero,
// in depth-first pre-order with repeats.
void CollectPathNodes(TIaPathNode* node, int forward, unsigned short depth, TPtrList* out);
