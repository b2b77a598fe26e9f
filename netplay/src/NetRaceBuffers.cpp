/*
 * Holds a race's events and states between the moment they arrive and the frame that applies them.
 * Received events and states each have two arrays: arrivals fill one under the lock, and a Take
 * call swaps them and hands out the closed one, to be read without the lock. Events queued by this
 * station wait in a separate array that takes no lock.
 */
#include "netplay/NetRaceBuffers.h"

#include <cstring>

namespace netplay {

int TNetRaceBuffers::Queue(const NetGameEvent& event)
{
    if (localCount >= kCapacity) return 0;
    local[localCount++] = event;
    return 1;
}

bool TNetRaceBuffers::Receive(const NetGameEvent& event)
{
    std::lock_guard<std::mutex> hold(lock);
    int& count = receivedCount[filling];
    // A full array refuses the new event and keeps the earlier ones.
    if (count >= kCapacity) return false;
    received[filling][count++] = event;
    return true;
}

bool TNetRaceBuffers::ReceiveState(const NetStateSource& source, const uint32_t words[kNetStateWords], uint64_t now)
{
    std::lock_guard<std::mutex> hold(lock);
    // try_emplace leaves an existing entry alone, so last->second is still the previous arrival. A
    // source's first state gets interval 0; arrivals at 5000 and 5040 give 0.04.
    auto [last, first] = lastUpdate.try_emplace(source, now);
    const float interval = first ? 0.0f : float(double(int64_t(now - last->second)) * 0.001);
    // Done before the capacity test, so even a dropped state counts as the source's last arrival.
    last->second = now;
    int& count = pendingCount[pendingFilling];
    if (count >= kCapacity) return false;
    NetPendingState& entry = pending[pendingFilling][count++];
    entry.source = source;
    std::memcpy(entry.words, words, sizeof entry.words);
    entry.interval = interval;
    entry.received = now;
    return true;
}

const NetGameEvent* TNetRaceBuffers::TakeReceived(int* count)
{
    std::lock_guard<std::mutex> hold(lock);
    const int closed = filling;
    // The other array is emptied for new arrivals. The pointer returned therefore holds good only
    // until the next call, which opens that array again.
    filling ^= 1;
    receivedCount[filling] = 0;
    *count = receivedCount[closed];
    return received[closed];
}

NetPendingState* TNetRaceBuffers::TakePending(int* count)
{
    std::lock_guard<std::mutex> hold(lock);
    const int closed = pendingFilling;
    pendingFilling ^= 1;
    pendingCount[pendingFilling] = 0;
    *count = pendingCount[closed];
    return pending[closed];
}

// Compacts the array in place: A1, B1, A2 becomes A2, B1 and returns 2. This is sound because n
// never passes i, so no unread state is overwritten.
int TNetRaceBuffers::KeepLatest(NetPendingState* states, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int k = 0;
        while (k < n && !(states[k].source == states[i].source)) ++k;
        // The newest state of each source: after a hold-up on the way the
        // states come in a burst, and the first of it, the one with the
        // greatest interval, is the stalest.
        if (k == n)
            states[n++] = states[i];
        else
            states[k] = states[i];
    }
    return n;
}

void TNetRaceBuffers::ClearPending()
{
    std::lock_guard<std::mutex> hold(lock);
    pendingCount[0] = pendingCount[1] = 0;
}

uint64_t TNetRaceBuffers::LastPodUpdate(uint8_t player)
{
    std::lock_guard<std::mutex> hold(lock);
    // Missile key 0 stands for the pod itself.
    auto it = lastUpdate.find(NetStateSource{player, 0});
    return it == lastUpdate.end() ? 0 : it->second;
}

void TNetRaceBuffers::Reset()
{
    localCount = 0;
    std::lock_guard<std::mutex> hold(lock);
    // Which array is filling need not be reset: with both counts at zero either will do.
    receivedCount[0] = receivedCount[1] = 0;
    pendingCount[0] = pendingCount[1] = 0;
    lastUpdate.clear();
}

}  // namespace netplay
