/*
 * Runs overlapped sends and receives on descriptors that never block. Start tries an operation at
 * once; if it would block, it joins the pending list and the wake counter makes the I/O thread
 * poll again with the new list. That thread polls without the mutex, then takes it to retry the
 * operations whose descriptors are ready and to complete those that finish. ICMP reports read from
 * the sockets' error queues are copied to the report sockets, where a receive picks them up like
 * datagrams.
 */
#include "SocketTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "NativeSocket.h"
#include "platwin/WinSync.h"

namespace platsock::detail {

namespace {
// Reports wait this many at most on a report socket nobody reads.
constexpr size_t kMaxQueuedReports = 64;
}  // namespace

SocketTable& SocketTable::Get()
{
    // Never destroyed: the I/O thread may still wait on it while the process ends.
    static SocketTable* table = new SocketTable;
    return *table;
}

std::shared_ptr<SocketObject> SocketTable::Find(SOCKET s) const
{
    auto it = m_sockets.find(s);
    return it == m_sockets.end() ? nullptr : it->second;
}

void SocketTable::Insert(const std::shared_ptr<SocketObject>& object)
{
    // The descriptor number doubles as the handle, so a handle can come back for a different
    // socket; code that let go of the mutex must compare objects as well.
    m_sockets[static_cast<SOCKET>(object->fd)] = object;
    EnsureThread();
}

std::shared_ptr<SocketObject> SocketTable::Remove(SOCKET s)
{
    auto it = m_sockets.find(s);
    if (it == m_sockets.end()) return nullptr;
    std::shared_ptr<SocketObject> object = it->second;
    m_sockets.erase(it);
    // Pending operations are completed as aborted so that threads waiting for their events are
    // released. The descriptor is not closed here; the object is returned to the caller.
    for (auto op = m_pending.begin(); op != m_pending.end();) {
        if (op->socket == object) {
            Complete(*op, {WSA_OPERATION_ABORTED, 0});
            op = m_pending.erase(op);
        } else {
            ++op;
        }
    }
    Wake();
    return object;
}

std::optional<Outcome> SocketTable::Start(Operation operation)
{
    // Marked pending before the attempt, because Complete overwrites these fields when the attempt
    // finishes at once. The record and the buffers' memory belong to the caller and must stay
    // valid until completion.
    operation.overlapped->Internal = WSA_IO_PENDING;
    operation.overlapped->InternalHigh = 0;
    if (std::optional<Outcome> outcome = Attempt(operation)) {
        Complete(operation, *outcome);
        return outcome;
    }
    m_pending.push_back(std::move(operation));
    Wake();
    return std::nullopt;
}

void SocketTable::Complete(Operation& operation, Outcome outcome)
{
    // The result is stored before the event is signalled, so a thread woken by the event finds it
    // there.
    operation.overlapped->Internal = static_cast<uintptr_t>(outcome.status);
    operation.overlapped->InternalHigh = outcome.bytes;
    if (operation.overlapped->hEvent) SetEvent(operation.overlapped->hEvent);
}

std::optional<Outcome> SocketTable::Attempt(Operation& operation)
{
    return operation.send ? AttemptSend(operation) : AttemptReceive(operation);
}

std::optional<Outcome> SocketTable::AttemptReceive(Operation& operation)
{
    SocketObject& socket = *operation.socket;
    size_t capacity = 0;
    for (const WSABUF& buffer : operation.buffers) capacity += buffer.len;
    // One buffer is filled in place; several are filled from a copy in order.
    std::vector<uint8_t> gathered;
    uint8_t* target = operation.buffers.size() == 1 ? reinterpret_cast<uint8_t*>(operation.buffers[0].buf) : nullptr;
    if (!target) {
        gathered.resize(capacity);
        target = gathered.data();
    }
    uint32_t address = 0;
    uint16_t port = 0;
    size_t whole = 0;
    long received;
    if (socket.reports) {
        if (socket.queued.empty()) return std::nullopt;
        SocketObject::Report report = std::move(socket.queued.front());
        socket.queued.pop_front();
        // The counter is cleared only with the last report, so the descriptor stays readable while
        // more are queued.
        if (socket.queued.empty()) native::ClearCounter(socket.fd);
        whole = report.bytes.size();
        received = static_cast<long>(std::min(whole, capacity));
        if (received > 0) std::memcpy(target, report.bytes.data(), static_cast<size_t>(received));
        address = report.offender;
    } else {
        received = native::ReceiveFrom(socket.fd, target, capacity, &address, &port, &whole);
        if (received == -EAGAIN) return std::nullopt;
        if (received < 0) {
            DrainErrors(socket.fd);
            return Outcome{native::ToWinSockError(static_cast<int>(-received), !socket.stream), 0};
        }
    }
    if (!gathered.empty()) {
        size_t offset = 0;
        // Fills the buffers in order: 5 bytes into buffers of 4 and 8 give parts of 4 and 1, and
        // any further buffer gets 0.
        for (const WSABUF& buffer : operation.buffers) {
            const size_t part = std::min<size_t>(buffer.len, static_cast<size_t>(received) - offset);
            std::memcpy(buffer.buf, gathered.data() + offset, part);
            offset += part;
        }
    }
    // The sender's address is written only if a whole SOCKADDR_IN fits; without that room the
    // receive still goes through.
    if (operation.from && operation.fromLength && *operation.fromLength >= static_cast<int>(sizeof(SOCKADDR_IN))) {
        SOCKADDR_IN source{};
        source.sin_family = AF_INET;
        source.sin_port = port;
        source.sin_addr.s_addr = address;
        std::memcpy(operation.from, &source, sizeof source);
        *operation.fromLength = sizeof source;
    }
    // What did not fit is lost, and the bytes that did are still counted: a report of 100 bytes
    // read into 60 gives WSAEMSGSIZE with 60 bytes.
    const int status = whole > capacity ? WSAEMSGSIZE : 0;
    return Outcome{status, static_cast<uint32_t>(received)};
}

std::optional<Outcome> SocketTable::AttemptSend(Operation& operation)
{
    SocketObject& socket = *operation.socket;
    if (socket.reports) return Outcome{WSAEOPNOTSUPP, 0};
    std::vector<uint8_t> gathered;
    const void* data = operation.buffers.empty() ? nullptr : operation.buffers[0].buf;
    size_t size = operation.buffers.empty() ? 0 : operation.buffers[0].len;
    // One SendTo makes one datagram, so several buffers are joined first; a single buffer is sent
    // from where it lies.
    if (operation.buffers.size() > 1) {
        for (const WSABUF& buffer : operation.buffers) gathered.insert(gathered.end(), buffer.buf, buffer.buf + buffer.len);
        data = gathered.data();
        size = gathered.size();
    }
    long sent = native::SendTo(socket.fd, data, size, operation.address, operation.port);
    if (sent == -ECONNREFUSED) {
        // The refusal belongs to an earlier datagram, to some other peer: keep
        // its report and send this one.
        DrainErrors(socket.fd);
        // Tried again only once; a second refusal is reported as this operation's error.
        sent = native::SendTo(socket.fd, data, size, operation.address, operation.port);
    }
    if (sent == -EAGAIN) return std::nullopt;
    if (sent < 0) return Outcome{native::ToWinSockError(static_cast<int>(-sent), !operation.socket->stream), 0};
    return Outcome{0, static_cast<uint32_t>(sent)};
}

// Needs the mutex, since Deliver walks the socket map and changes the report queues.
void SocketTable::DrainErrors(int fd)
{
    native::DrainErrors(fd, [this](const uint8_t* report, size_t size, uint32_t offender) {
        Deliver(report, size, offender);
    });
}

void SocketTable::Deliver(const uint8_t* report, size_t size, uint32_t offender)
{
    // Like a raw socket, every bound report socket of the process gets a copy.
    for (auto& [s, object] : m_sockets) {
        if (!object->reports || !object->bound) continue;
        // The oldest report gives way: the 65th pushes out the first.
        if (object->queued.size() >= kMaxQueuedReports) object->queued.pop_front();
        object->queued.push_back({std::vector<uint8_t>(report, report + size), offender});
        native::RaiseCounter(object->fd);
    }
}

void SocketTable::EnsureThread()
{
    // Called on each Insert. If the counter cannot be opened, the flag stays false and the next
    // Insert tries again; until then Wake does nothing.
    if (m_threadStarted) return;
    m_wakeFd = native::OpenCounter();
    if (m_wakeFd < 0) return;
    m_threadStarted = true;
    std::thread([this] { Run(); }).detach();
}

void SocketTable::Wake()
{
    if (m_wakeFd >= 0) native::RaiseCounter(m_wakeFd);
}

void SocketTable::Run()
{
    std::vector<native::PollEntry> entries;
    for (;;) {
        entries.clear();
        {
            std::lock_guard lock(m_mutex);
            // Entry 0 is the wake counter; the pending operations follow, so a descriptor appears
            // once for each of its operations.
            entries.push_back({m_wakeFd, true, false});
            for (const Operation& operation : m_pending)
                entries.push_back({operation.socket->fd, !operation.send, operation.send});
        }
        if (native::Poll(entries, -1) < 0) continue;
        std::lock_guard lock(m_mutex);
        // Clearing loses no wake-up: whatever raised the counter has already changed m_pending
        // under the mutex, and the next round copies the list afresh.
        if (entries[0].readable) native::ClearCounter(m_wakeFd);
        std::unordered_set<int> ready;
        for (size_t i = 1; i < entries.size(); ++i)
            if (entries[i].readable || entries[i].writable || entries[i].failed) ready.insert(entries[i].fd);
        for (auto op = m_pending.begin(); op != m_pending.end();) {
            std::optional<Outcome> outcome;
            // Readiness is kept per descriptor, not per direction. A receive may thus be tried
            // when only sending is possible; it then gives no outcome and stays pending.
            if (ready.count(op->socket->fd)) outcome = Attempt(*op);
            if (outcome) {
                Complete(*op, *outcome);
                op = m_pending.erase(op);
            } else {
                ++op;
            }
        }
        // Reports left on an error queue keep its socket failed until read. A
        // descriptor closed meanwhile answers with an error, which does no harm.
        for (size_t i = 1; i < entries.size(); ++i)
            if (entries[i].failed) DrainErrors(entries[i].fd);
    }
}

}  // namespace platsock::detail
