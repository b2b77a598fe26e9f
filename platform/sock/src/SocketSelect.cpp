/*
 * Carries out select with one poll over the sockets' descriptors, and optionally an event that
 * ends the wait as well. The three sets are merged into a map with one entry per handle; poll
 * entries are made in the map's order, and a second walk in the same order turns the results back
 * into sets. The table's mutex is held before and after the poll but not during it. A connection
 * under way is also settled here, by taking its result from the socket.
 */
#include <algorithm>
#include <climits>
#include <map>

#include "NativeSocket.h"
#include "SocketEvent.h"
#include "platsock/WinSockStartup.h"
#include "platsock/WinSockTcp.h"

namespace platsock {

using detail::Failed;
using detail::SocketObject;
using detail::SocketTable;

void FdZero(fd_set* set) { set->fd_count = 0; }

// A handle already present, or one too many for a full set, is silently left out.
void FdSet(SOCKET s, fd_set* set)
{
    if (FdIsSet(s, set) || set->fd_count >= SOCKET_SET_SIZE) return;
    set->fd_array[set->fd_count++] = s;
}

BOOL FdIsSet(SOCKET s, const fd_set* set)
{
    if (!set) return FALSE;
    // Clamped so that a set with too large an fd_count is still searched within its array.
    const SOCKET* end = set->fd_array + std::min(set->fd_count, SOCKET_SET_SIZE);
    return std::find(set->fd_array, end, s) != end ? TRUE : FALSE;
}

namespace {

struct Watched {
    std::shared_ptr<SocketObject> object;
    bool read = false;
    bool write = false;
    bool except = false;
    bool readable = false;
    bool writable = false;
    bool failed = false;
};

void Clear(fd_set* set)
{
    if (set) FdZero(set);
}

// No timeout gives -1, wait without limit; a negative part gives 0. Microseconds round up so that
// a short wait does not become none: 1 s and 1500 us give 1000 + 2 = 1002 ms, and 1 us gives 1 ms.
int ToMilliseconds(const timeval* timeout)
{
    if (!timeout) return -1;
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return 0;
    const long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

}  // namespace

int SelectWithEvent(fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout, WSAEVENT event)
{
    for (const fd_set* set : {readSet, writeSet, exceptSet})
        if (set && set->fd_count > SOCKET_SET_SIZE) return Failed(WSAEINVAL);
    SocketTable& table = SocketTable::Get();
    std::unique_lock lock(table.GetMutex());
    std::map<SOCKET, Watched> watched;
    auto collect = [&](const fd_set* set, bool Watched::*flag) {
        if (!set) return true;
        for (unsigned i = 0; i < set->fd_count; ++i) {
            // A handle in several sets gets one entry with several flags. An unknown handle fails
            // the whole call while the sets are still untouched.
            Watched& entry = watched[set->fd_array[i]];
            if (!entry.object) entry.object = table.Find(set->fd_array[i]);
            if (!entry.object) return false;
            entry.*flag = true;
        }
        return true;
    };
    if (!collect(readSet, &Watched::read) || !collect(writeSet, &Watched::write) ||
        !collect(exceptSet, &Watched::except))
        return Failed(WSAENOTSOCK);
    if (watched.empty() && !event) return Failed(WSAEINVAL);

    std::vector<native::PollEntry> entries;
    for (auto& [s, entry] : watched) {
        // A connection under way shows its end as writable, success or failure.
        const bool connectWatched = entry.object->connecting && (entry.write || entry.except);
        entries.push_back({entry.object->fd, entry.read, entry.write || connectWatched});
    }
    if (event) {
        if (event->set) {
            Clear(readSet), Clear(writeSet), Clear(exceptSet);
            return 0;
        }
        // Goes last, so the entries before it stay in step with the map.
        entries.push_back({event->fd, true, false});
    }
    lock.unlock();
    const int ready = native::Poll(entries, ToMilliseconds(timeout));
    lock.lock();
    if (ready < 0) return Failed(native::ToWinSockError(-ready));
    Clear(readSet), Clear(writeSet), Clear(exceptSet);
    // A set event takes precedence over ready sockets: the sets come back empty. The event is left
    // set, even an auto-reset one.
    if (event && event->set) return 0;

    int count = 0;
    size_t index = 0;
    for (auto& [s, entry] : watched) {
        const native::PollEntry& result = entries[index++];
        // A socket closed during the wait is not looked at: its descriptor may be another's now.
        if (table.Find(s) != entry.object) continue;
        SocketObject& object = *entry.object;
        // Success goes to the write set and failure to the except set, each only if the handle was
        // in it. Reading the error clears it in the socket, so connecting is cleared along with
        // it.
        if (object.connecting) {
            if (!result.writable && !result.failed) continue;
            object.connecting = false;
            const bool connected = native::TakeSocketError(object.fd) == 0;
            if (connected && entry.write) FdSet(s, writeSet), ++count;
            if (!connected && entry.except) FdSet(s, exceptSet), ++count;
            continue;
        }
        // A failed socket counts as readable, so that a receive can fetch the error. The result
        // counts set entries, not sockets: one that is both readable and writable adds 2.
        if (entry.read && (result.readable || result.failed)) FdSet(s, readSet), ++count;
        if (entry.write && result.writable) FdSet(s, writeSet), ++count;
    }
    return count;
}

int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout)
{
    return SelectWithEvent(readSet, writeSet, exceptSet, timeout, nullptr);
}

}  // namespace platsock
