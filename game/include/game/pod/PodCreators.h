#pragma once
// The race's pods as the race start and the pod-creating script functions
// make and equip them: a pod of a local player, of a computer pilot or of
// another station, its modules and its start position.
#include <cstdint>

class TEntityPod;

// The name that designates the first local player's pod: "Player1", or in a
// network game the local pod's "Player<station>".
constexpr int kPlayer1NameBytes = 32;
extern char gPlayer1Name[kPlayer1NameBytes];

namespace PodCreators {

// Replaces any entity of that name with a pod of the first local player (the
// second for the name "PlayerLocal2"), which the race interface then follows
// unless it is the second player's; then its three modules and its start.
TEntityPod* CreatePodPlayer(const char* name, const char* model, const char* script, int32_t start,
                            const char* attack, const char* defence, const char* speed);
// The same for a pod of the computer pilot, with its behaviour networks and
// its movement percentage.
TEntityPod* CreatePodIa(const char* name, const char* model, const char* script, int32_t start, const char* attack,
                        const char* defence, const char* speed, const char* behaviourA, const char* behaviourB,
                        int32_t movement);
// The pod of another station of a network game from the design that player
// sent; null outside a network game.
TEntityPod* CreatePodNetwork(int32_t player, const char* name);
// Ranks the pod at its start position and moves it onto that start's matrix
// (its own frame's when the track has none): 1, 0 when there is no such pod.
int PlacePodGrille(const char* name, int32_t start);
int PlacePod(TEntityPod* pod, int32_t start);
// A new module of that name in the pod's slot (0 attack, 1 defence, 2
// speed), replacing the one it held: 1, 0 when there is no such pod.
int AttacheModule(const char* name, int32_t slot, const char* module);
int SetIaDeplacement(const char* name, int32_t movement);

}  // namespace PodCreators
