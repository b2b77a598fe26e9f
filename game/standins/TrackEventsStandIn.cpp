// The track events before the physics have them: no event holds an entity, so
// none is asked for its name.
#include "game/calls/Physics.h"

const char* EventObjectGetName(const TEventObject*) { return nullptr; }
