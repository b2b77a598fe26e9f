// The pods' values for the race interface before the pods exist: none.
#include "presentation/calls/Race.h"

bool PodGetRaceView(const TEntity*, TPodRaceView*) { return false; }
