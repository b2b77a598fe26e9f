/*
 * Turns the payloads of a UDPTransport into whole messages for a MessageHandler. Dispatch gathers
 * the parts of reliable messages by source, and Deliver then either calls the handler directly or,
 * on a threaded channel, queues the message for DispatchLoop. The transport's payloads wake that
 * thread only through OnDispatchesEnded, so a run of them needs a single wake-up. m_csReassembly
 * guards the unfinished messages, m_csQueue the queue and the idle flag, and neither is held while
 * the handler runs.
 */
#include "Network/Channel.h"

#include "Network/NetworkErrors.h"
#include "Network/NodeNetwork.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

constexpr uint32_t kConnectionTraces = 8;
constexpr uint32_t kChannelTraces = 0x100;
constexpr uint32_t kChannelLifeTraces = 0x200;
// Where locally built messages are reassembled: no peer has this address.
constexpr uint64_t kLocalSource = 0;

unsigned ToTraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }

}  // namespace

Channel::Channel(NodeNetwork* pNodeNetwork, uint16_t usNumber, MessageHandler* pHandler, bool bThreaded)
    : m_pNodeNetwork(pNodeNetwork), m_usNumber(usNumber), m_pHandler(pHandler), m_bThreaded(bThreaded)
{
    m_pTransport = std::make_unique<UDPTransport>(this);
    if (!m_bThreaded) return;
    // The events must exist before the thread is launched, since DispatchLoop waits on them
    // straight away.
    m_pEventHandler = std::make_unique<EventHandler>(2);
    m_pMessageEvent = m_pEventHandler->AddEvent(MESSAGE_EVENT_ID);
    m_pStopEvent = m_pEventHandler->AddEvent(STOP_EVENT_ID);
    m_pThread = std::make_unique<CallbackThread<Channel>>("DispatchManager", this, &Channel::DispatchLoop, 0);
    const bool bLaunched = m_pThread->Launch();
    NK_CHECK(bLaunched);
}

Channel::~Channel()
{
    NK_TRACE(kChannelLifeTraces, "Deleting Channel %x, Id %d", ToTraceWord(this), static_cast<int>(m_usNumber));
    if (m_bThreaded) {
        // Set before the event, so that a thread in the middle of a batch stops calling the
        // handler and gets back to waiting, where it finds the stop event. The thread must have
        // ended before the transport goes, because it holds and releases sends on it.
        m_bStopping = true;
        m_pStopEvent->Set();
        m_pThread->Wait(INFINITE);
        m_pThread.reset();
    }
    // The transport delivers into the queue and may signal the message event, so it goes before
    // both. What is left in the queue and in the reassembly map belongs to the channel and is
    // deleted here.
    m_pTransport.reset();
    for (Message* pMessage : m_oQueue) delete pMessage;
    m_oQueue.clear();
    m_pEventHandler.reset();
    for (auto& [ui64Source, pMessage] : m_mapReassembly) delete pMessage;
    m_mapReassembly.clear();
    NK_TRACE(kChannelLifeTraces, "Channel should be deleted now !");
}

bool Channel::Listen(uint16_t usPort, uint32_t ulOption)
{
    NK_TRACE(kChannelTraces, "Channel %d Trying to listen on port %d", static_cast<int>(m_usNumber),
             static_cast<int>(usPort));
    uint16_t usActualPort = 0;
    if (!m_pTransport->Listen(usPort, usActualPort)) return false;
    // The transport reports its first port; a further port is the one asked for.
    if (ulOption == LISTEN_EXTRA_PORT) {
        NK_TRACE(kChannelTraces, "Channel %d Listening on port %d too", static_cast<int>(m_usNumber),
                 static_cast<int>(usPort));
        return true;
    }
    m_usPort = usActualPort;
    // Connect looks up the peer's port by channel number in its NetworkRef, so the actual port has
    // to be recorded there.
    if (m_pNodeNetwork) m_pNodeNetwork->GetNetworkRef()->SetPort(m_usNumber, usActualPort);
    NK_TRACE(kChannelTraces, "Channel %d Listening on port %d,%d", static_cast<int>(m_usNumber),
             static_cast<int>(usActualPort), static_cast<int>(usPort));
    return true;
}

Connection* Channel::Connect(const NetworkRef& oPeer)
{
    const InetAddress oAddress(oPeer.GetAddress(), oPeer.GetPort(m_usNumber));
    oAddress.Trace(kConnectionTraces);
    return m_pTransport->CreateConnection(oAddress);
}

void Channel::Disconnect(Connection* pConnection) { m_pTransport->DeleteConnection(pConnection); }

void Channel::CountReception(uint32_t ulBytes)
{
    if (m_pNodeNetwork) m_pNodeNetwork->CountReception(ulBytes);
}

void Channel::OnPeerStarted(const InetAddress& oPeer)
{
    // Parts left from an earlier connection of the same address must not be joined with the new
    // stream.
    ResetReassembly(oPeer.GetKey());
    if (m_pHandler) m_pHandler->HandleNewConnection(m_usNumber);
}

void Channel::OnPeerEnded(const InetAddress& oPeer)
{
    ResetReassembly(oPeer.GetKey());
    if (m_pHandler) m_pHandler->HandleDisconnection(m_usNumber);
}

void Channel::ResetReassembly(uint64_t ui64Source)
{
    ScopedCS lock(m_csReassembly, "Channel::ResetReassembly");
    auto it = m_mapReassembly.find(ui64Source);
    if (it == m_mapReassembly.end()) return;
    delete it->second;
    m_mapReassembly.erase(it);
}

// Queues without waking the thread; OnDispatchesEnded does that once the transport has passed on
// what it had.
void Channel::Dispatch(Buffer& oBuffer, const InetAddress* pSource, Time tTime, bool bReliable)
{
    if (Message* pMessage = Reassemble(oBuffer, pSource, tTime, bReliable)) Deliver(pMessage, false);
}

void Channel::OnDispatchesEnded() { WakeDispatching(); }

// Returns a complete message that the caller then owns, or nullptr if parts are still to come or
// the payload was dropped. Unfinished messages belong to the map, at most one per source, which
// relies on the parts of one message arriving in order and without others in between.
Message* Channel::Reassemble(Buffer& oBuffer, const InetAddress* pSource, Time tTime, bool bReliable)
{
    const uint64_t ui64Source = pSource ? pSource->GetKey() : kLocalSource;
    ScopedCS lock(m_csReassembly, "Channel::Dispatch");
    Message* pMessage = nullptr;
    // Unreliable messages are never cut, so they never join a reassembly.
    if (auto it = bReliable ? m_mapReassembly.find(ui64Source) : m_mapReassembly.end(); it != m_mapReassembly.end()) {
        pMessage = it->second;
        // Added in 64 bits so that the sum cannot wrap. With 2800 bytes gathered and 3000
        // declared, a part of 200 fits and one of 201 does not.
        const uint64_t ui64Length = uint64_t{pMessage->GetBodyLength()} + oBuffer.GetContentSize();
        if (ui64Length <= pMessage->GetDeclaredLength()) {
            NK_TRACE(0, "Appending a part %d %d/%d", static_cast<int>(oBuffer.GetContentSize()),
                     static_cast<int>(pMessage->GetBodyLength()), static_cast<int>(pMessage->GetDeclaredLength()));
            pMessage->GetBuffer()->Write(oBuffer.GetData(), oBuffer.GetContentSize());
            NK_TRACE(0, "Appended a part %d %d/%d", static_cast<int>(oBuffer.GetContentSize()),
                     static_cast<int>(pMessage->GetBodyLength()), static_cast<int>(pMessage->GetDeclaredLength()));
        } else {
            // A part past the declared length: the stream went wrong (a part the
            // sender could not hand over, say). What was gathered is dropped and
            // this payload starts a message of its own.
            NK_TRACE(kConnectionTraces, "Dropping a message of %d/%d bytes: its next part does not fit",
                     static_cast<int>(pMessage->GetBodyLength()), static_cast<int>(pMessage->GetDeclaredLength()));
            delete pMessage;
            m_mapReassembly.erase(it);
            pMessage = nullptr;
        }
    }
    if (!pMessage) {
        pMessage = new Message(oBuffer);
        NK_TRACE(0, "In Dispatch %d %d/%d", static_cast<int>(oBuffer.GetContentSize()),
                 static_cast<int>(pMessage->GetBodyLength()), static_cast<int>(pMessage->GetDeclaredLength()));
        // A message in several parts keeps the source and reception time of its first part, as
        // later parts only add bytes.
        pMessage->SetSourceAddress(pSource);
        pMessage->SetReceptionTime(tTime);
        // A payload without its length word, longer than it declares, or
        // declaring more than any message may hold is not a message.
        const bool bMalformed = oBuffer.GetContentSize() < Message::HEADER_SIZE ||
                                pMessage->GetBodyLength() > pMessage->GetDeclaredLength() ||
                                pMessage->GetDeclaredLength() > MAX_MESSAGE_LENGTH ||
                                (!bReliable && !pMessage->IsComplete());
        if (bMalformed) {
            NK_TRACE(kConnectionTraces, "Dropping a malformed message of %d bytes",
                     static_cast<int>(oBuffer.GetContentSize()));
            delete pMessage;
            return nullptr;
        }
        if (!pMessage->IsComplete()) {
            // Reached only after the checks above, so what the map holds is reliable, still
            // incomplete and declares no more than MAX_MESSAGE_LENGTH.
            m_mapReassembly[ui64Source] = pMessage;
            return nullptr;
        }
    } else if (pMessage->IsComplete()) {
        // Taking the entry out passes ownership to the caller and lets the next payload from this
        // source start a new message.
        m_mapReassembly.erase(ui64Source);
    } else {
        return nullptr;
    }
    return pMessage;
}

// Feeds a locally built message through the same path as received ones. It goes in as unreliable,
// so it must be complete or it is dropped. pMessage itself is not deleted here. The thread is
// woken at once, since no OnDispatchesEnded follows.
void Channel::DispatchMessage(Message* pMessage)
{
    if (Message* pCopy = Reassemble(*pMessage->GetBuffer(), nullptr, Time(), false)) Deliver(pCopy, true);
}

// Takes ownership of the message. A handler that returns true leaves it to be deleted here; one
// that returns false has kept it.
void Channel::Deliver(Message* pMessage, bool bWake)
{
    NK_TRACE(0, "Dispatching %d %d/%d", static_cast<int>(pMessage->GetBuffer()->GetContentSize()),
             static_cast<int>(pMessage->GetBodyLength()), static_cast<int>(pMessage->GetDeclaredLength()));
    pMessage->ResetRead();
    if (!m_bThreaded) {
        if (!m_pHandler || m_pHandler->HandleMessage(pMessage)) delete pMessage;
        return;
    }
    {
        ScopedCS lock(m_csQueue, "Channel::Deliver");
        m_oQueue.push_back(pMessage);
    }
    if (bWake) WakeDispatching();
}

// The idle flag and the queue are tested together under the lock, and the flag is cleared at once,
// so only one caller signals the event for each time the thread goes idle. The event is set after
// the lock is released, so the woken thread does not run straight into it.
void Channel::WakeDispatching()
{
    if (!m_bThreaded) return;
    bool bWake = false;
    {
        ScopedCS lock(m_csQueue, "Channel::WakeDispatching");
        if (m_bDispatchingIdle && !m_oQueue.empty()) {
            m_bDispatchingIdle = false;
            bWake = true;
        }
    }
    if (bWake) m_pMessageEvent->Set();
}

void Channel::DispatchLoop(uint32_t)
{
    std::deque<Message*> oBatch;
    for (;;) {
        Event* pEvent = nullptr;
        m_pEventHandler->Wait(INFINITE, &pEvent);
        NK_CHECK(pEvent != NULL);
        if (!pEvent) continue;
        if (pEvent->GetId() == STOP_EVENT_ID) return;
        if (pEvent->GetId() != MESSAGE_EVENT_ID) {
            NK_TRACE(kConnectionTraces, "DispatchManager received an unknown event");
            continue;
        }
        // Everything queued is taken at once; a delivery meanwhile finds the
        // thread busy and does not wake it.
        for (;;) {
            {
                ScopedCS lock(m_csQueue, "Channel::DispatchLoop");
                if (m_oQueue.empty() || m_bStopping) {
                    // Marked idle under the same lock that found the queue empty. A message queued
                    // just after that sees the flag and wakes the thread; with a gap between the
                    // two steps it could lie there unnoticed.
                    m_bDispatchingIdle = true;
                    break;
                }
                // oBatch is empty at this point, so the swap leaves an empty queue. The handlers
                // then run without the lock, and new messages can be queued meanwhile for the next
                // round.
                oBatch.swap(m_oQueue);
            }
            // What the handlers send on this channel leaves together after
            // the batch, with one system call rather than one a message.
            m_pTransport->HoldSends();
            for (Message* pMessage : oBatch) {
                // A channel being deleted deletes what is still queued.
                const bool bDelete = m_bStopping || !m_pHandler || m_pHandler->HandleMessage(pMessage);
                if (bDelete) delete pMessage;
            }
            m_pTransport->ReleaseSends();
            // The pointers have been deleted or kept by the handler by now, and must be gone
            // before the next swap would put them back into the queue.
            oBatch.clear();
        }
    }
}

}  // namespace netkit
