#pragma once
// What the game core calls of the pod dynamics and the computer pilots. The
// physics library defines the physics manager's calls; the pilot and pod calls
// come with the computer pilot and the pods (the stand-in library has them
// until then: no pilot, nothing recorded).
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
// TIaPilot::Release: 1.
int IaPilotRelease();
// The computer pilot's path-recording flag.
int IaPilotGetPathRecording();
void IaPilotSetPathRecording(int on);

// ======== the computer pilot's path graph and settings, as the race start,
// the track, the respawn and the missiles use them (defined by the pilot).
struct TIaPathNode;
struct TPtrList;
// TIaPilot::LoadPaths: reads CIRCUITS\<stem>.che into the track's graph; 0
// when the file cannot be opened.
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
