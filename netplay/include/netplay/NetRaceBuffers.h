#pragma once
// The game events and physics states of a network race on their way between
// the kit's message-dispatch thread, which receives them, and the main thread,
// which applies them once per frame; and the local events waiting to be sent.
// One lock covers the receiving side: the dispatch thread appends under it and
// the main thread takes a whole buffer under it, so nothing that arrives while
// a frame swaps is lost.
#include <cstdint>
#include <map>
#include <mutex>

#include "netplay/NetGameEvent.h"

namespace netplay {

// Whose physics a received state is: a player's pod, or a missile by the key
// its station knows it under.
struct NetStateSource {
    uint8_t player = 0;       // 1..8
    uint64_t missileKey = 0;  // 0 for the pod
    bool operator<(const NetStateSource& o) const
    {
        return player != o.player ? player < o.player : missileKey < o.missileKey;
    }
    bool operator==(const NetStateSource& o) const { return player == o.player && missileKey == o.missileKey; }
};

struct NetPendingState {
    NetStateSource source;
    uint32_t words[kNetStateWords] = {};
    float interval = 0;     // seconds since the previous state of the same source
    uint64_t received = 0;  // cluster time (ms) at which it reached this station
};

class TNetRaceBuffers {
public:
    static constexpr int kCapacity = 256;

    // Main thread: the local queue. Queue answers 0 when 256 events wait.
    int Queue(const NetGameEvent& event);
    int LocalCount() const { return localCount; }
    const NetGameEvent* LocalEvents() const { return local; }
    void ClearLocal() { localCount = 0; }

    // Dispatch thread: a received event; false (dropped) when 256 wait.
    bool Receive(const NetGameEvent& event);
    // Dispatch thread: a received state at cluster time `now` (ms). Its
    // interval runs from the source's previous state, 0 for the first one.
    // False (dropped) when 256 states wait; the time is recorded either way.
    bool ReceiveState(const NetStateSource& source, const uint32_t words[kNetStateWords], uint64_t now);

    // Main thread: the events received since the last call, in arrival order.
    // The pointer stays valid until the next call.
    const NetGameEvent* TakeReceived(int* count);
    // Main thread: the states received since the last call, in arrival order;
    // the caller may rewrite them until the next call.
    NetPendingState* TakePending(int* count);
    // Keeps in place, for each source, the entry that arrived last, in the
    // order of the sources' first arrival; returns how many are kept.
    static int KeepLatest(NetPendingState* states, int count);

    // Main thread: drops the states not yet applied.
    void ClearPending();
    // The cluster time of the last state of a player's pod; 0 before any.
    uint64_t LastPodUpdate(uint8_t player);
    // Empties everything (the end of a race).
    void Reset();

private:
    NetGameEvent local[kCapacity];
    int localCount = 0;

    std::mutex lock;
    NetGameEvent received[2][kCapacity];
    int receivedCount[2] = {};
    int filling = 0;
    NetPendingState pending[2][kCapacity];
    int pendingCount[2] = {};
    int pendingFilling = 0;
    std::map<NetStateSource, uint64_t> lastUpdate;
};

}  // namespace netplay
