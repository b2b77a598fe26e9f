// The computer pilot as the game core's tick calls it.
#include "game/calls/Physics.h"
#include "physics/pilot/TIaPilot.h"

void IaPilotUpdate(TEntity* pod) { TIaPilot::Update(pod); }
void IaPilotRecordPath() { TIaPilot::RecordPath(); }
int IaPilotRelease() { return int(TIaPilot::Release()); }
int IaPilotGetPathRecording() { return TIaPilot::gPathRecording; }
void IaPilotSetPathRecording(int on) { TIaPilot::gPathRecording = on; }
