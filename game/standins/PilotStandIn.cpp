// The computer pilot before it exists: no pilot drives, nothing is recorded.
#include "game/calls/Physics.h"

void IaPilotUpdate(TEntity*) {}
void IaPilotRecordPath() {}
int IaPilotRelease() { return 1; }

namespace {
int gPathRecording = 0;
}

int IaPilotGetPathRecording() { return gPathRecording; }
void IaPilotSetPathRecording(int on) { gPathRecording = on; }
