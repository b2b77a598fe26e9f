// What the pod and player objects' remote methods bring in on the kit's
// dispatch thread: other stations' pod and missile states and game events,
// queued for the main thread's next frame.
#include "netplay/NetGameObjects.h"
#include "netplay/NetRaceEvents.h"

namespace netplay {

void NetPodDO::update(NetStateWords words) { ReceivePodState(*this, words.data()); }

void NetPlayerDO::update(uint64_t words12, uint8_t type, uint64_t words34)
{
    ReceiveGameEvent(player, type, words12, words34);
}

}  // namespace netplay
