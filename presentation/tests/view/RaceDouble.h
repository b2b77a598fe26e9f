#pragma once
// The race the interface tests drive: pod values by entity, interface objects
// by name, both filled by the test.
#include <map>
#include <string>

#include "presentation/calls/Race.h"

namespace racedouble {
extern std::map<const TEntity*, TPodRaceView> pods;
extern std::map<std::string, TEntity*> objects;
void Clear();
}  // namespace racedouble
