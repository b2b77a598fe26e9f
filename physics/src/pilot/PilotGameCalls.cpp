// The computer pilot as the game core's tick calls it.
#include "game/calls/Physics.h"
#include "physics/pilot/TIaPilot.h"

void IaPilotUpdate(TEntity* pod) { TIaPilot::Update(pod); }
void IaPilotRecordPath() { TIaPilot::RecordPath(); }
int IaPilotRelease() { return int(TIaPilot::Release()); }
int IaPilotGetPathRecording() { return TIaPilot::gPathRecording; }
void IaPilotSetPathRecording(int on) { TIaPilot::gPathRecording = on; }

unsigned IaPilotLoadPaths(const char* stem) { return TIaPilot::LoadPaths(stem); }
unsigned IaPilotLoadParameters() { return TIaPilot::LoadParameters(); }
TIaPathNode* IaPilotFindNearestPathNode(const float position[3]) { return TIaPilot::FindNearestPathNode(position); }
TIaPathNode* IaPilotFindReachablePathNode(const float position[3], TIaPathNode* start, unsigned short depth,
                                          short direction)
{
    return TIaPilot::FindReachablePathNode(position, start, depth, direction);
}
