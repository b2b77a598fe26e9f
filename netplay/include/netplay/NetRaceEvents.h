#pragma once
// The receiving side of a network race's events and states: the game objects'
// remote methods hand them over on the kit's dispatch thread, and the main
// thread applies them in processEvents.
#include <cstdint>

#include "netplay/NetGameEvent.h"

namespace netplay {

class NetPodDO;

// Appends a game event of the player's station (dropped when 256 wait).
void ReceiveGameEvent(uint8_t player, uint8_t type, uint64_t words12, uint64_t words34);
// Appends the state of the object's player's pod, or of the missile its last
// setMissile named, timed by the cluster clock.
void ReceivePodState(NetPodDO& object, const uint32_t words[kNetStateWords]);
// Applies one event of another station (main thread); an event that needs a
// pod, bonus or missile this station lacks is skipped.
void ApplyGameEvent(const NetGameEvent& event);

}  // namespace netplay
