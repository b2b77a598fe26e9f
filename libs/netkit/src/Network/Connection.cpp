/*
 * Represents the link to one peer on top of an end point of a UDPTransport. Send cuts long
 * reliable messages into parts, which the receiving channel joins again, and OnFault marks the
 * link as failed and calls the disconnect callback if there is one. Send refuses once the state
 * has left CONNECTED. The end point can disappear before the owner is done with the object, so
 * DetachEndPoint and Abandon each set a bit in m_ulLetGo, and whichever comes second sees to the
 * deletion.
 */
#include "Network/Connection.h"

#include <algorithm>

#include "Network/NetworkErrors.h"
#include "Network/NetworkSubsystem.h"
#include "Network/UDPTransport.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t kConnectionTraces = 8;
unsigned ToTraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }
}  // namespace

Connection::Connection(UDPTransport* pTransport, UDPEndPoint* pEndPoint) : m_pTransport(pTransport), m_pEndPoint(pEndPoint)
{
    if (m_pEndPoint) m_pEndPoint->RegisterFaultCallback(&Connection::FaultCallback, this);
}

Connection::~Connection()
{
    // Without one it was detached: its transport went first.
    if (m_pEndPoint) m_pEndPoint->UnregisterFaultCallback();
}

// The error number travels in the pointer argument itself, not in memory it points to; the context
// is the connection registered by the constructor.
uint32_t Connection::FaultCallback(void* pArgument, void* pContext)
{
    static_cast<Connection*>(pContext)->OnFault(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pArgument)));
    return 0;
}

bool Connection::Send(Message* pMessage, bool bReliable)
{
    // A message that carries an error is not sent, and its status becomes the last error.
    if (pMessage->GetStatus() != 0) {
        SystemError::SetLast(0, 0, pMessage->GetStatus(), 0);
        return false;
    }
    // Held for all parts of a message: the receiver appends parts in the order they arrive, so
    // those of two messages must not mix.
    ScopedCS lock(m_cs, "Connection::Send");
    NK_TRACE(0, "Connection sending packet");
    NK_TRACE(0, "Sending %d,%d", static_cast<int>(pMessage->GetBodyLength()),
             static_cast<int>(pMessage->GetDeclaredLength()));
    if (m_ulState != CONNECTED || !m_pEndPoint) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_NOT_CONNECTED, 0);
        return false;
    }
    Buffer* pBuffer = pMessage->GetBuffer();
    // Unreliable messages go out whole whatever their size, because the receiving channel drops an
    // incomplete one.
    if (!bReliable || pMessage->GetBodyLength() <= PART_SIZE) return m_pTransport->Send(m_pEndPoint, pBuffer, bReliable);
    // The whole buffer, length word included, in parts; the receiving channel
    // appends them until the declared length is reached.
    const uint32_t ulSize = pBuffer->GetContentSize();
    // If PART_SIZE were 1000, a buffer of 2500 bytes would leave as parts of 1000, 1000 and 500.
    for (uint32_t ulOffset = 0; ulOffset < ulSize; ulOffset += PART_SIZE) {
        auto* pPart = new Buffer(PART_SIZE);
        pPart->Write(pBuffer->GetData() + ulOffset, std::min(PART_SIZE, ulSize - ulOffset));
        const bool bSent = m_pTransport->Send(m_pEndPoint, pPart, true);
        // Gives up this method's own reference, whether or not the send worked, so it comes before
        // the test of bSent.
        pPart->Release();
        if (!bSent) return false;
    }
    return true;
}

void Connection::Close() { m_ulState = CLOSED; }

void Connection::SetDisconnectCallback(CallbackFunction pfCallback, void* pContext)
{
    NK_TRACE(kConnectionTraces, "Connection RegisteringFaultCallback");
    ScopedCS lock(m_csCallback, "Connection::SetDisconnectCallback");
    m_pDisconnectCallback = std::make_unique<Callback>(pfCallback, pContext);
}

void Connection::RemoveDisconnectCallback()
{
    ScopedCS lock(m_csCallback, "Connection::RemoveDisconnectCallback");
    m_pDisconnectCallback.reset();
}

void Connection::OnFault(uint32_t ulError)
{
    // Set before the callback runs, so a Send from within it is already refused.
    m_ulState = FAILED;
    NK_TRACE(kConnectionTraces, "DispatchFault: Error %d occured on connection %x", static_cast<int>(ulError),
             ToTraceWord(this));
    // The callback is copied under the lock and called outside it, so removing or replacing it
    // meanwhile does not destroy the one being called.
    Callback oCallback;
    {
        ScopedCS lock(m_csCallback, "Connection::OnFault");
        if (m_pDisconnectCallback) oCallback = *m_pDisconnectCallback;
    }
    if (oCallback.GetFunction()) oCallback.Call(this);
}

// Compares the loss ratio with that of the previous call, so the result depends on how often it is
// called. After 0.10, a count of 5 lost to 100 received gives 0.05, which with a margin of 0.02 is
// below 0.08 and counts as falling. The counters come from NetworkSubsystem, not from this
// connection. With nothing received the answer is false and the current ratio stays.
bool Connection::IsLossFalling(double dMargin)
{
    m_dPreviousLossRatio = m_dCurrentLossRatio;
    const TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters();
    const uint32_t ulReceived = pCounters ? pCounters->GetValue(TransportCounters::PACKET_RECV, PERFCOUNTER_LAST) : 0;
    if (ulReceived == 0) return false;
    const uint32_t ulLost = pCounters->GetValue(TransportCounters::PACKET_LOST, PERFCOUNTER_LAST);
    m_dCurrentLossRatio = static_cast<double>(ulLost) / ulReceived;
    return m_dCurrentLossRatio < m_dPreviousLossRatio - dMargin;
}

bool Connection::CheckEndPoint() const
{
    NK_CHECK(m_pEndPoint!=NULL);
    return m_pEndPoint != nullptr;
}

uint32_t Connection::GetOutputQueueSize() { return CheckEndPoint() ? m_pEndPoint->GetOutputQueueLength() : 0; }

// Without an end point there is nothing under way, so the window counts as empty.
bool Connection::IsSendWindowEmpty() { return CheckEndPoint() ? m_pEndPoint->IsSendWindowEmpty() : true; }

bool Connection::IsCongested() { return CheckEndPoint() && m_pEndPoint->IsCongested(); }

RoundTripEstimator* Connection::GetRoundTripEstimator()
{
    return m_pEndPoint ? &m_pEndPoint->GetRoundTripEstimator() : nullptr;
}

// Called for the transport's side. True means the owner had already let go, and the caller then
// has to delete the object.
bool Connection::DetachEndPoint()
{
    m_ulState = CLOSED;
    m_pEndPoint = nullptr;
    return (m_ulLetGo.fetch_or(TRANSPORT_LET_GO) & OWNER_LET_GO) != 0;
}

// The owner's side of the same agreement. fetch_or sets the bit and returns the earlier bits in
// one step, so even if both sides let go at the same moment, only one finds the other's bit and
// the object is deleted once. Null is accepted.
void Connection::Abandon(Connection* pConnection)
{
    if (pConnection && (pConnection->m_ulLetGo.fetch_or(OWNER_LET_GO) & TRANSPORT_LET_GO) != 0) delete pConnection;
}

}  // namespace netkit
