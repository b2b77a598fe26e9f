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
