#pragma once
// The race the interface tests drive: pod values by entity, interface objects
// by name, both filled by the test.
#include <map>
#include <string>

#include "presentation/calls/GameCore.h"
#include "presentation/calls/Race.h"

namespace racedouble {
extern std::map<const TEntity*, TPodRaceView> pods;
// What the pod effects read of each pod.
extern std::map<const TEntity*, TPodEffectView> effectViews;
extern std::map<std::string, TEntity*> objects;
// The network game, its players' names and teams, and the race camera.
extern TNetRaceView net;
extern std::map<int32_t, std::pair<std::string, int32_t>> players;
extern TCamera* raceCamera;
void Clear();
}  // namespace racedouble
