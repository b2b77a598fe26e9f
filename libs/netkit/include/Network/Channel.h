#pragma once
// One numbered channel of a node: its own UDP transport listening on its own
// port, reassembly of messages that arrive in parts, and delivery of every
// complete message to its handler, on a "DispatchManager" thread of its own
// when threaded.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "Network/Connection.h"
#include "Network/Message.h"
#include "Network/MessageHandler.h"
#include "Network/NetworkRef.h"
#include "Network/UDPTransport.h"
#include "Utility/EventHandler.h"
#include "Utility/ObjectThreadRoot.h"

namespace netkit {

class NodeNetwork;

class Channel : public TransportOwner {
public:
    static constexpr uint32_t MESSAGE_EVENT_ID = 0;
    static constexpr uint32_t STOP_EVENT_ID = 1;
    // The longest message reassembled; a peer declaring more is not believed.
    static constexpr uint32_t MAX_MESSAGE_LENGTH = 4 * 1024 * 1024;
    // How a channel listens: on its own port, which the node's reference
    // publishes, or on one further port, which peers already know and which
    // is not published.
    static constexpr uint32_t LISTEN_OWN_PORT = 0;
    static constexpr uint32_t LISTEN_EXTRA_PORT = 1;

    // The node network may be null for a channel of its own.
    Channel(NodeNetwork* pNodeNetwork, uint16_t usNumber, MessageHandler* pHandler, bool bThreaded);
    ~Channel() override;

    bool Listen(uint16_t usPort, uint32_t ulOption);
    // Null on failure, with the transport's error.
    Connection* Connect(const NetworkRef& oPeer);
    void Disconnect(Connection* pConnection);
    // The receive path: one payload of a peer, reliable ones in the order sent.
    void Dispatch(Buffer& oBuffer, const InetAddress* pSource, Time tTime, bool bReliable) override;
    // Handles a locally built message after the messages already queued.
    void DispatchMessage(Message* pMessage);

    uint16_t GetNumber() const { return m_usNumber; }
    uint16_t GetPort() const { return m_usPort; }
    UDPTransport* GetTransport() const { return m_pTransport.get(); }
    NodeNetwork* GetNodeNetwork() const { return m_pNodeNetwork; }
    uint32_t GetEstablishedConnections() const { return m_pTransport->GetEstablishedConnections(); }
    uint64_t GetRetransmissionCount() const { return m_pTransport->GetRetransmissionCount(); }

    void CountReception(uint32_t ulBytes) override;
    void OnPeerStarted(const InetAddress& oPeer) override;
    void OnPeerEnded(const InetAddress& oPeer) override;
    void OnDispatchesEnded() override;

private:
    // A complete message from the payload, or null while parts are missing
    // or when the payload is malformed.
    Message* Reassemble(Buffer& oBuffer, const InetAddress* pSource, Time tTime, bool bReliable);
    // Queues the message for the handler; the dispatching thread is woken
    // at once or, for the transport's payloads, when its batch ends.
    void Deliver(Message* pMessage, bool bWake);
    // Wakes the dispatching thread if it waits while messages are queued.
    void WakeDispatching();
    // Drops what was reassembled so far from the source.
    void ResetReassembly(uint64_t ui64Source);
    void DispatchLoop(uint32_t);

    NodeNetwork* m_pNodeNetwork;
    std::unique_ptr<UDPTransport> m_pTransport;
    uint16_t m_usNumber;
    MessageHandler* m_pHandler;
    // Read by the dispatching thread, which may run before Listen returns.
    std::atomic<uint16_t> m_usPort{0};
    bool m_bThreaded;
    std::unique_ptr<EventHandler> m_pEventHandler;
    Event* m_pMessageEvent = nullptr;
    Event* m_pStopEvent = nullptr;
    // Set before the stop event: the handler is not called again.
    std::atomic<bool> m_bStopping{false};
    // The messages under reassembly, one per source, so that the parts of two
    // peers never mix.
    std::map<uint64_t, Message*> m_mapReassembly;
    CriticalSection m_csReassembly;
    std::deque<Message*> m_oQueue;
    // The dispatching thread found the queue empty and waits (or is about
    // to): only then does a delivery need to wake it.
    bool m_bDispatchingIdle = true;
    CriticalSection m_csQueue;
    std::unique_ptr<CallbackThread<Channel>> m_pThread;
};

}  // namespace netkit
