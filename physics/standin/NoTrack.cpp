// Until the track exists, a track object's hooks have nothing to do.
#include "physics/track/TPhyTrack.h"

void TPhyTrack::PreStep() {}
void TPhyTrack::PostStep() {}
