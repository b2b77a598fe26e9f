/*
 * Fetches a game list over TCP, written as a thread function for KThread. Run connects with a
 * blocking connect, then ReadList waits on the socket together with the cancel event and passes
 * each complete packet to Handle, until a ListEnd packet ends the loop. Errors travel as ListRetrE
 * to Run, which reports them to the listener, while a KThreadCancel passes through Run to the
 * thread's entry.
 */
#include "inetplay/ListRetr.h"

#include "inetplay/Errors.h"
#include "inetplay/StartWinSock.h"
#include "PacketQueue.h"
#include "platsock/WinSockStartup.h"
#include "platsock/WinSockTcp.h"

namespace quro_ipd::_internal {

using namespace platsock;

unsigned ListRetr::Run(void* argument)
{
    auto* self = static_cast<ListRetr*>(argument);
    // The socket is closed however the thread ends, cancellation included.
    struct Closer {
        ListRetr* retrieval;
        ~Closer() { retrieval->CloseSocket(); }
    } closer{self};
    try {
        self->Connect();
        self->ReadList();
        return 0;
    } catch (const ListRetrE& error) {
        // A cancelled retrieval reports nothing: outside a section the
        // cancellation strikes here, inside one (a failed connect) it is dropped.
        KThread::TestCancel();
        if (KThread::IsCurrentCancelled()) return 1;
        // The section is not left again, so that no cancellation can strike
        // once the failure has been reported.
        KThread::NonCancellable(true);
        self->listener->OnListFailed(self, error.Message());
        return 1;
    }
}

void ListRetr::Connect()
{
    StartWinSock(2, 0);
    // The connect below blocks and Cancel does not interrupt it; a cancellation that arrives
    // meanwhile strikes when the section is left. A throw from here leaves the section entered,
    // which Run allows for.
    KThread::NonCancellable(true);
    socket = platsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) throw ListRetrE("Cannot create a TCP socket", WSAGetLastError());
    const int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    address.sin_family = AF_INET;
    if (connect(socket, reinterpret_cast<const SOCKADDR*>(&address), sizeof address) == SOCKET_ERROR)
        throw ListRetrE("Cannot connect TCP socket", WSAGetLastError());
    // Set only after connect, which would otherwise return before the connection stands.
    ULONG nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) == SOCKET_ERROR)
        throw ListRetrE("Cannot set TCP socket in non-blocking mode", WSAGetLastError());
    KThread::NonCancellable(false);
}

void ListRetr::ReadList()
{
    for (;;) {
        // A select overwrites its set, so it is built anew for every wait.
        platsock::fd_set readable;
        FdZero(&readable);
        FdSet(socket, &readable);
        // Cancel sets this event, so the wait need not outlast a cancellation even when the server
        // sends nothing.
        const int ready = SelectWithEvent(&readable, nullptr, nullptr, nullptr, KThread::CancelEvent());
        KThread::TestCancel();
        if (ready == SOCKET_ERROR) throw ListRetrE("select failed", WSAGetLastError());
        if (ready == 0) continue;
        switch (m_receiver.Receive([this](uint8_t* to, size_t size) { return ReadSocket(socket, to, size); })) {
        case ReceiveStatus::Partial:
        case ReceiveStatus::WouldBlock:
            break;
        case ReceiveStatus::Oversize:
            throw ListRetrE("Invalid data received");
        case ReceiveStatus::Closed:
            throw ListRetrE("Connection closed");
        case ReceiveStatus::Failed:
            throw ListRetrE("Read error", WSAGetLastError());
        case ReceiveStatus::Complete:
            if (Handle()) return;
            break;
        }
    }
}

bool ListRetr::Handle()
{
    const PacketBuffer& packet = m_receiver.Buffer();
    switch (static_cast<ListPacket>(PacketType(packet))) {
    case ListPacket::ListGreeting:
        if (m_greetingSeen) throw ListRetrE("Protocol error");
        m_greetingSeen = true;
        return false;
    case ListPacket::ListEntries: {
        std::vector<std::unique_ptr<GameEntry>> entries;
        // An entries packet with a count of 0 is refused here too.
        if (!ReadListEntries(packet, &entries)) throw ListRetrE("Protocol error");
        // No cancellation can strike while the listener runs; one that is already pending throws
        // here, and the local list frees the entries.
        KThread::NonCancellable(true);
        // What the listener kept it moved out of the list; the rest is freed here.
        listener->OnListEntries(this, entries);
        entries.clear();
        KThread::NonCancellable(false);
        return false;
    }
    case ListPacket::ListEnd: {
        KThread::NonCancellable(true);
        listener->OnListEnd(this);
        KThread::NonCancellable(false);
        return true;
    }
    }
    throw ListRetrE("Get invalid datas");
}

void ListRetr::CloseSocket()
{
    // The socket is marked invalid after closing, so a second call does nothing.
    if (socket == INVALID_SOCKET) return;
    closesocket(socket);
    socket = INVALID_SOCKET;
}

}  // namespace quro_ipd::_internal
