#pragma once
// The game-list retrieval: a killable thread that connects to the meta server,
// reads the list of announced games and hands it to a listener.
//
// The caller fills a ListRetr, creates a KThread running ListRetr::Run on it,
// waits for OnListFailed or OnListEnd, cancels the thread and waits for its
// handle before freeing the record (the thread may still be closing its socket).
#include <memory>
#include <string>
#include <vector>

#include "inetplay/KThread.h"
#include "inetplay/PacketReceiver.h"
#include "inetplay/Packets.h"
#include "platsock/WinSockAddress.h"
#include "platsock/WinSockSocket.h"

namespace quro_ipd {

namespace _internal {
class ListRetr;
}

// Called on the retrieval's thread, never while it can be cancelled.
class ListRetrListener {
public:
    virtual ~ListRetrListener() = default;
    virtual void OnListFailed(_internal::ListRetr* retrieval, std::string message) = 0;
    // One ListEntries packet's games. Returning true tells that the listener
    // kept the records (moved them out of the list); whatever the list still
    // holds afterwards is freed by the retrieval.
    virtual bool OnListEntries(_internal::ListRetr* retrieval, std::vector<std::unique_ptr<GameEntry>>& entries) = 0;
    virtual void OnListEnd(_internal::ListRetr* retrieval) = 0;
};

namespace _internal {

class ListRetr {
public:
    // The thread function: the argument is the retrieval. 0 when the list was
    // read to its end (or the thread was cancelled), 1 after a reported failure.
    static unsigned Run(void* retrieval);

    // Filled by the caller: the meta server's address and port, in network
    // order (the family is set by Run), and the listener.
    platsock::SOCKADDR_IN address{};
    ListRetrListener* listener = nullptr;
    // The thread that runs the retrieval, kept here by the caller.
    KThread thread;
    unsigned threadId = 0;
    // Invalid until Run connects, and again once it has ended.
    platsock::SOCKET socket = platsock::INVALID_SOCKET;

private:
    void Connect();
    void ReadList();
    // True when the list has ended.
    bool Handle();
    void CloseSocket();

    PacketReceiver m_receiver{LIST_PACKET_MAX_TOTAL};
    bool m_greetingSeen = false;
};

}  // namespace _internal

}  // namespace quro_ipd
