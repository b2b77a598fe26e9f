// The missile types the scripts declare for the next race.
#include "game/track/TrackLists.h"

std::vector<TUsedMissileType> gUsedMissileTypes;
