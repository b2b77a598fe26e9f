#include "Network/UDPTransport.h"

#include "Network/Connection.h"
#include "Network/NetworkErrors.h"
#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/SpinTest.h"
#include "Utility/Trace.h"
#include "platwin/WinThread.h"

namespace netkit {

namespace {

constexpr uint32_t kConnectionTraces = 8;
constexpr uint32_t kTransportTraces = 0x800;
constexpr uint32_t kPacketTraces = 0x1000000;

unsigned ToTraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }

uint8_t SocketIndex(void* pContext) { return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(pContext)); }

// The transport whose sends this thread holds back (HoldSends).
thread_local const UDPTransport* t_pHoldingSends = nullptr;

}  // namespace

UDPTransport::UDPTransport(TransportOwner* pOwner) : Transport(pOwner)
{
    m_pDispatcher = std::make_unique<CallbackDispatcher>(this);
    NK_TRACE(kTransportTraces, "UDPTransport %x started callback dispatcher", ToTraceWord(this));
    m_pDispatcher->SetPeriodicCallback(&UDPTransport::OnTick, nullptr, NetworkSubsystem::GetTimerPeriod());
    m_pDispatcher->SetPriority(DISPATCHER_PRIORITY);
    m_pSendsEvent = m_pDispatcher->RegisterEvent(&UDPTransport::OnSendsQueued, nullptr);
}

UDPTransport::~UDPTransport()
{
    NK_TRACE(kTransportTraces, "Deleting UDPTransport %x", ToTraceWord(this));
    NK_TRACE(kTransportTraces, "Stopping CallbackDispatcher in ~UDPTransport %x", ToTraceWord(this));
    const bool bStopped = m_pDispatcher->Stop(STOP_TIMEOUT_MS);
    if (!bStopped) SystemError::SignalLast(0);
    // A sending thread may still be sending; a dispatcher that did not stop
    // may still hold the lock, and use what follows.
    std::unique_lock work(m_mtxWork, std::defer_lock);
    if (bStopped) work.lock();
    // What the owner handed over last still leaves, or meets its ended endpoint.
    if (bStopped) TakeQueuedSends();
    if (m_pICMPSocket) {
        m_pICMPSocket->Close();
        m_pDispatcher->UnregisterEvent(m_pICMPEvent);
        m_pICMPSocket.reset();
    }
    for (uint8_t i = 0; i < MAX_SOCKETS; ++i) {
        if (!m_apSocket[i]) continue;
        // The last acknowledgements and an orderly end's DISCONNECT may still
        // wait their turn: the peers must hear them, or they end by silence.
        // A dispatcher that did not stop may still use the socket.
        if (bStopped && !m_apSocket[i]->Flush(FLUSH_TIMEOUT_MS))
            NK_TRACE(kTransportTraces, "Socket %d closed with %d datagrams unsent", static_cast<int>(i),
                     static_cast<int>(m_apSocket[i]->GetOutputCount()));
        m_pDispatcher->UnregisterEvent(m_apReadyEvent[i]);
        m_apSocket[i].reset();
    }
    NK_TRACE(kTransportTraces, "Deleting Endpoints in ~UDPTransport %x", ToTraceWord(this));
    // Those whose owners let go of them are deleted; the others are freed
    // when their owners let go.
    for (Connection* pConnection : m_setConnections)
        if (pConnection->DetachEndPoint()) delete pConnection;
    m_setConnections.clear();
    for (auto& [ui64Key, pEndPoint] : m_mapEndPoints) delete pEndPoint;
    m_mapEndPoints.clear();
    {
        ScopedCS lock(m_csTimeouts, "~UDPTransport");
        m_oTimeouts.Clear();
    }
    m_pDispatcher->UnregisterEvent(m_pSendsEvent);
    for (PacketOut* pPacket : m_vQueuedSends) pPacket->Release();
    m_vQueuedSends.clear();
    if (work.owns_lock()) work.unlock();
    NK_TRACE(kTransportTraces, "Deleting CallbackDispatcher in UDPTransport");
    m_pDispatcher.reset();
    NK_TRACE(kTransportTraces, "UDPTransport %x Deleted", ToTraceWord(this));
}

bool UDPTransport::IsDispatcherThread() const { return GetCurrentThreadId() == m_pDispatcher->GetThreadId(); }

template <class F>
bool UDPTransport::Post(F&& function)
{
    // Waiting for this thread from this thread would never end.
    if (IsDispatcherThread()) {
        NK_CHECK(!IsDispatcherThread());
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    bool bRan = false;
    auto oCall = [&] {
        BeginWork();
        // What was sent before the call is sent before it runs.
        TakeQueuedSends();
        function();
        EndWork();
        bRan = true;
    };
    using Call = decltype(oCall);
    m_pDispatcher->PostCall([](void*, void* pContext) -> uint32_t {
        (*static_cast<Call*>(pContext))();
        return 0;
    }, &oCall);
    if (!bRan) SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
    return bRan;
}

bool UDPTransport::Listen(uint16_t usPort, uint16_t& usActualPort)
{
    ScopedCS lock(m_cs, "UDPTransport::Listen");
    NK_TRACE(kTransportTraces, "Trying to listen on port %d", static_cast<int>(usPort));
    if (!m_bICMPTried && NetworkSubsystem::GetUseICMPSocket()) {
        m_bICMPTried = true;
        Post([this] { OpenICMPSocket(); });
    }
    if (m_ucSocketCount >= MAX_SOCKETS) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_MAX_LISTENING_PORTS, 0);
        return false;
    }
    const uint8_t bySocketNo = m_ucSocketCount;
    NK_CHECK(m_apSocket[bySocketNo]==NULL);
    auto pSocket = std::make_unique<UDPSocket>();
    uint16_t usBoundPort = 0;
    if (!pSocket->Create() || !pSocket->Bind(usPort, usBoundPort)) {
        NK_TRACE(kTransportTraces, "Failed Listening on port %d", static_cast<int>(usPort));
        SystemError::SignalLast(0);
        return false;
    }
    NK_TRACE(kTransportTraces, "Listening on port %d", static_cast<int>(usBoundPort));
    void* pContext = reinterpret_cast<void*>(static_cast<uintptr_t>(bySocketNo));
    UDPSocket* pListening = pSocket.get();
    // The dispatcher waits on the socket itself: what arrives is handled at once.
    const bool bInstalled = Post([&] {
        m_apReadyEvent[bySocketNo] =
            m_pDispatcher->RegisterWaitable(pListening->GetWaitHandle(), &UDPTransport::OnSocketReady, pContext);
        m_apSocket[bySocketNo] = std::move(pSocket);
        m_aoListenAddress[bySocketNo] = pListening->GetLocalAddress();
        ++m_ucSocketCount;
    });
    if (!bInstalled) return false;
    NK_TRACE(kTransportTraces, "Transport %x Listening on port %d (%d) socket = %x", ToTraceWord(this),
             static_cast<int>(usBoundPort), static_cast<int>(usPort), ToTraceWord(pListening));
    usActualPort = m_aoListenAddress[0].GetPort();
    return true;
}

void UDPTransport::OpenICMPSocket()
{
    auto pSocket = std::make_unique<ICMPSocket>();
    Event* pEvent = nullptr;
    bool bOpen = pSocket->Create() && pSocket->Bind();
    if (bOpen) {
        pEvent = m_pDispatcher->RegisterEvent(&UDPTransport::OnICMPReceive, nullptr);
        pSocket->SetEvent(pEvent);
        bOpen = pSocket->StartReceive();
    }
    if (!bOpen) {
        NK_TRACE(kTransportTraces, "Exception raised on creation of ICMPSocket");
        SystemError::SignalLast(0);
        pSocket->Close();
        if (pEvent) m_pDispatcher->UnregisterEvent(pEvent);
        return;
    }
    m_pICMPSocket = std::move(pSocket);
    m_pICMPEvent = pEvent;
}

Connection* UDPTransport::CreateConnection(const InetAddress& oAddress)
{
    NK_TRACE(kConnectionTraces, "Creating Connection to %d", static_cast<int>(oAddress.GetPort()));
    UDPEndPoint* pEndPoint = nullptr;
    Connection* pConnection = nullptr;
    // The table is looked up and the connection registered with the endpoint on
    // the transport's thread, the only one that changes them.
    bool bHeld = false;
    Post([&] {
        if (m_ucSocketCount == 0) return;
        pEndPoint = FindEndPoint(oAddress);
        // An endpoint serves one connection: a second one would take over its
        // fault call-back and, deleted, delete the endpoint under the first.
        if (pEndPoint && pEndPoint->HasFaultCallback()) {
            bHeld = true;
            return;
        }
        // An ended endpoint nobody holds cannot open again.
        if (pEndPoint && pEndPoint->IsDisconnected()) {
            DeleteEndPoint(pEndPoint);
            pEndPoint = nullptr;
        }
        if (!pEndPoint) {
            oAddress.Trace(kConnectionTraces);
            pEndPoint = AddEndPoint(0, oAddress);
        }
        pEndPoint->Connect();
        pConnection = new Connection(this, pEndPoint);
        m_setConnections.insert(pConnection);
    });
    if (!pConnection) {
        if (bHeld) NK_TRACE(kConnectionTraces, "A connection to %d exists already", static_cast<int>(oAddress.GetPort()));
        SystemError::SetLast(0, 0, bHeld ? SYSTEMERROR_NET_CONNECTED : SYSTEMERROR_NET_COULD_NOT_CONNECT, 0);
        return nullptr;
    }
    SpinTest oSpin(CONNECT_STEP_MS, CONNECT_TIMEOUT_MS);
    oSpin.SetModeGiveUp();
    NK_SPIN_WHILE(oSpin, pEndPoint->Connecting());
    if (pEndPoint->IsConnected()) return pConnection;
    DeleteConnection(pConnection);
    SystemError::SetLast(0, 0, SYSTEMERROR_NET_COULD_NOT_CONNECT, 0);
    return nullptr;
}

void UDPTransport::DeleteConnection(Connection* pConnection)
{
    UDPEndPoint* pEndPoint = pConnection->GetEndPoint();
    if (!pEndPoint) {
        delete pConnection;
        return;
    }
    Post([&] { pEndPoint->PrepareToDisconnect(); });
    NK_TRACE(kConnectionTraces, "PrepareToDisconnected called");
    NK_TRACE(kConnectionTraces, "Waiting for disconnect readyness of EndPoint %x", ToTraceWord(pEndPoint));
    SpinTest oSpin(DISCONNECT_STEP_MS, DISCONNECT_TIMEOUT_MS);
    oSpin.SetModeGiveUp();
    NK_SPIN_WHILE(oSpin, (!pEndPoint->ReadyToDisconnect()));
    if (!pEndPoint->ReadyToDisconnect()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_TIMEOUT, 0);
        SystemError::SignalLast(0);
    }
    NK_TRACE(kConnectionTraces, "Calling DeleteEndPoint %x", ToTraceWord(pEndPoint));
    Post([&] {
        m_setConnections.erase(pConnection);
        delete pConnection;
        pEndPoint->Disconnect();
        DeleteEndPoint(pEndPoint);
    });
    NK_TRACE(kConnectionTraces, "Connection %x deleted", ToTraceWord(pConnection));
}

bool UDPTransport::Send(EndPoint* pEndPoint, Buffer* pPayload, bool bReliable)
{
    if (IsDispatcherThread()) {
        NK_CHECK(!IsDispatcherThread());
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    auto* pUDPEndPoint = static_cast<UDPEndPoint*>(pEndPoint);
    // An ended endpoint would drop the packet: the caller learns of it.
    if (pUDPEndPoint->IsDisconnected()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_NOT_CONNECTED, 0);
        return false;
    }
    PacketOut* pPacket = PacketOut::CreateData(pPayload, bReliable);
    if (!pPacket) return false;
    pPacket->SetEndPoint(pUDPEndPoint);
    {
        ScopedCS lock(m_csQueuedSends, "UDPTransport::Send");
        m_vQueuedSends.push_back(pPacket);
        m_bSendsQueued.store(true);
    }
    if (t_pHoldingSends != this) SendIfIdle();
    return true;
}

void UDPTransport::HoldSends() { t_pHoldingSends = this; }

void UDPTransport::ReleaseSends()
{
    if (t_pHoldingSends != this) return;
    t_pHoldingSends = nullptr;
    if (m_bSendsQueued.load()) SendIfIdle();
}

void UDPTransport::BeginWork() { m_mtxWork.lock(); }

void UDPTransport::SendIfIdle()
{
    // A holder found here sends our packets before it lets go.
    if (m_mtxWork.try_lock()) EndWork();
}

void UDPTransport::EndWork()
{
    for (;;) {
        TakeQueuedSends();
        SendQueued();
        bool bBlocked = false;
        for (uint8_t i = 0; i < m_ucSocketCount; ++i) bBlocked = bBlocked || m_apSocket[i]->IsBlocked();
        m_mtxWork.unlock();
        // The dispatcher watches a full socket for room only from its next wait.
        if (bBlocked && !IsDispatcherThread()) m_pSendsEvent->Set();
        // Send sets the flag before it tries the lock, and we look at it after
        // letting go: one of us sees the other.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!m_bSendsQueued.load() || !m_mtxWork.try_lock()) return;
    }
}

void UDPTransport::TakeQueuedSends()
{
    {
        ScopedCS lock(m_csQueuedSends, "UDPTransport::TakeQueuedSends");
        // Both lists keep their room: no allocation a packet.
        m_vTakenSends.swap(m_vQueuedSends);
        m_bSendsQueued.store(false);
    }
    for (PacketOut* pPacket : m_vTakenSends) {
        UDPEndPoint* pEndPoint = pPacket->GetEndPoint();
        // An endpoint that ended meanwhile drops the packet.
        if (!pEndPoint->IsDisconnected()) pEndPoint->Send(pPacket);
        pPacket->Release();
    }
    m_vTakenSends.clear();
}

uint32_t UDPTransport::OnSendsQueued(void* pTransport, void*)
{
    auto* pThis = static_cast<UDPTransport*>(pTransport);
    pThis->BeginWork();
    pThis->EndWork();
    return 0;
}

void UDPTransport::SendQueued()
{
    for (uint8_t i = 0; i < m_ucSocketCount; ++i) m_apSocket[i]->StartSend();
}

bool UDPTransport::HandleDatagram(uint8_t ucSocketIndex, Buffer* pDatagram, const InetAddress& oSource)
{
    bool bHandled = false;
    Post([&] {
        if (ucSocketIndex >= m_ucSocketCount) return;
        m_apSocket[ucSocketIndex]->DatagramReceived(pDatagram, oSource);
        DrainReceived(ucSocketIndex);
        m_pOwner->OnDispatchesEnded();
        bHandled = true;
    });
    return bHandled;
}

uint32_t UDPTransport::GetConnectedCount()
{
    uint32_t ulCount = 0;
    Post([&] {
        for (auto& [ui64Key, pEndPoint] : m_mapEndPoints)
            if (pEndPoint->IsConnected()) ++ulCount;
    });
    return ulCount;
}

void UDPTransport::ScheduleTimeout(UDPTimeout* pTimeout, Time tNow)
{
    if (!pTimeout) return;
    pTimeout->Start(tNow);
    NK_TRACE(kPacketTraces, "Scheduling Timeout in %dms for PacketID %d", static_cast<int>(pTimeout->GetDelay()),
             static_cast<int>(pTimeout->GetSeqId()));
    ScopedCS lock(m_csTimeouts, "UDPTransport::ScheduleTimeout");
    // A timer is filed once: a new start replaces the old filing.
    m_oTimeouts.Remove(pTimeout);
    m_oTimeouts.File(pTimeout);
}

void UDPTransport::CancelTimeout(UDPTimeout* pTimeout)
{
    ScopedCS lock(m_csTimeouts, "UDPTransport::CancelTimeout");
    m_oTimeouts.Remove(pTimeout);
}

void UDPTransport::SendPacket(uint8_t ucSocketIndex, PacketOut* pPacket, Time tNow)
{
    NK_CHECK(pPacket!=NULL);
    if (!pPacket) return;
    NK_CHECK(pPacket->Valid()==true);
    if (UDPTimeout* pTimeout = pPacket->GetTimer()) ScheduleTimeout(pTimeout, tNow);
    if (ucSocketIndex < MAX_SOCKETS && m_apSocket[ucSocketIndex])
        m_apSocket[ucSocketIndex]->QueuePacket(pPacket, tNow);
}

uint32_t UDPTransport::GetOutputCount(uint8_t ucSocketIndex) const
{
    return ucSocketIndex < MAX_SOCKETS && m_apSocket[ucSocketIndex] ? m_apSocket[ucSocketIndex]->GetOutputCount() : 0;
}

bool UDPTransport::IsOutputLate(uint8_t ucSocketIndex) const
{
    return ucSocketIndex < MAX_SOCKETS && m_apSocket[ucSocketIndex] && m_apSocket[ucSocketIndex]->IsOutputLate();
}

uint32_t UDPTransport::OnTick(void* pTransport, void*)
{
    auto* pThis = static_cast<UDPTransport*>(pTransport);
    pThis->BeginWork();
    pThis->Tick();
    pThis->EndWork();
    return 0;
}

void UDPTransport::Tick()
{
    for (;;) {
        UDPTimeout* pTimeout;
        {
            ScopedCS lock(m_csTimeouts, "UDPTransport::Tick");
            pTimeout = m_oTimeouts.PopExpired();
        }
        if (!pTimeout) break;
        pTimeout->GetEndPoint()->OnTimeout(pTimeout);
        pTimeout->Release();
    }
    if (NetworkSubsystem::IsEmulationEnabled()) {
        // Delayed datagrams leave, and arrive, when they are due.
        for (uint8_t i = 0; i < m_ucSocketCount; ++i) {
            m_apSocket[i]->StartSend();
            DrainReceived(i);
        }
        m_pOwner->OnDispatchesEnded();
    }
    ExpireUnusedEndPoints();
    m_oUndecodable.WriteIfDue();
}

uint32_t UDPTransport::OnSocketReady(void* pTransport, void* pContext)
{
    auto* pThis = static_cast<UDPTransport*>(pTransport);
    const uint8_t ucIndex = SocketIndex(pContext);
    pThis->BeginWork();
    if (ucIndex < MAX_SOCKETS && pThis->m_apSocket[ucIndex]) {
        pThis->m_apSocket[ucIndex]->OnReady();
        pThis->DrainReceived(ucIndex);
        // The messages first: their handler's answers wait for them, while the
        // acknowledgements only free places in the peers' windows. Answers
        // handed over before we let go leave with the acknowledgements.
        pThis->m_pOwner->OnDispatchesEnded();
    }
    pThis->EndWork();
    return 0;
}

uint32_t UDPTransport::OnICMPReceive(void* pTransport, void*)
{
    auto* pThis = static_cast<UDPTransport*>(pTransport);
    pThis->BeginWork();
    if (pThis->m_pICMPSocket) pThis->ReadICMPReport();
    pThis->EndWork();
    return 0;
}

void UDPTransport::ReadICMPReport()
{
    InetAddress oUnreachable;
    uint16_t usSourcePort = 0;
    m_pICMPSocket->OnReceive(oUnreachable, usSourcePort);
    // Only a report on a datagram this transport sent concerns its peers.
    if (usSourcePort != 0 && IsListeningPort(usSourcePort)) {
        if (UDPEndPoint* pEndPoint = FindEndPoint(oUnreachable)) {
            pEndPoint->Fault(UDPEndPoint::FAULT_UNREACHABLE);
            if (pEndPoint->IsDisconnected()) m_pOwner->OnPeerEnded(oUnreachable);
        }
    }
    if (!m_pICMPSocket->StartReceive()) {
        // Nothing more will come from it; the peers' silence still shows.
        m_pDispatcher->UnregisterEvent(m_pICMPEvent);
        m_pICMPEvent = nullptr;
        m_pICMPSocket.reset();
    }
}

bool UDPTransport::IsListeningPort(uint16_t usPort) const
{
    for (uint8_t i = 0; i < m_ucSocketCount; ++i)
        if (m_aoListenAddress[i].GetPort() == usPort) return true;
    return false;
}

UDPEndPoint* UDPTransport::FindEndPoint(const InetAddress& oAddress) const
{
    auto it = m_mapEndPoints.find(oAddress.GetKey());
    return it == m_mapEndPoints.end() ? nullptr : it->second;
}

UDPEndPoint* UDPTransport::AddEndPoint(uint8_t ucSocketIndex, const InetAddress& oAddress)
{
    auto* pEndPoint = new UDPEndPoint(this, ucSocketIndex, oAddress);
    m_mapEndPoints[oAddress.GetKey()] = pEndPoint;
    return pEndPoint;
}

void UDPTransport::DeleteEndPoint(UDPEndPoint* pEndPoint)
{
    const InetAddress oPeer = pEndPoint->GetPeerAddress();
    m_mapEndPoints.erase(oPeer.GetKey());
    delete pEndPoint;
    m_pOwner->OnPeerEnded(oPeer);
}

void UDPTransport::ExpireUnusedEndPoints()
{
    const Time tNow = LocalClock::Now();
    const int64_t i64Silence = NetworkSubsystem::GetSilenceTimeout();
    for (auto it = m_mapEndPoints.begin(); it != m_mapEndPoints.end();) {
        UDPEndPoint* pEndPoint = it->second;
        ++it;
        if (pEndPoint->HasFaultCallback() || !(pEndPoint->IsNotConnected() || pEndPoint->IsDisconnected())) continue;
        if (tNow - pEndPoint->GetLastReceiveTime() <= i64Silence) continue;
        NK_TRACE(kConnectionTraces, "Expiring EndPoint %x %d", ToTraceWord(pEndPoint),
                 static_cast<int>(pEndPoint->GetPeerAddress().GetPort()));
        DeleteEndPoint(pEndPoint);
    }
}

void UDPTransport::AnswerProbe(uint8_t ucSocketIndex, const InetAddress& oProber)
{
    // A station that only joined a session keeps silent.
    Message oMessage;
    if (!NetworkSignature::WriteProbeAnswer(oMessage)) return;
    PacketOut* pAnswer = PacketOut::CreateData(oMessage.GetBuffer(), false);
    if (!pAnswer) return;
    pAnswer->SetType(PROBE);
    pAnswer->SetAddress(oProber);
    m_apSocket[ucSocketIndex]->QueuePacket(pAnswer, LocalClock::Now());
    pAnswer->Release();
}

void UDPTransport::DrainReceived(uint8_t ucSocketIndex)
{
    while (ProcessReceived(ucSocketIndex)) {}
    m_oUndecodable.Count(m_apSocket[ucSocketIndex]->TakeUndecodableCount());
}

bool UDPTransport::ProcessReceived(uint8_t ucSocketIndex)
{
    PacketIn* pPacket = m_apSocket[ucSocketIndex]->TakeReceived();
    if (!pPacket) return false;
    m_pOwner->CountReception(pPacket->GetTotalLength());
    const InetAddress oSource = pPacket->GetAddress();
    UDPEndPoint* pEndPoint = FindEndPoint(oSource);
    if (pPacket->GetError() != 0) {
        NK_TRACE(kConnectionTraces, "Received a packet with error = %x", static_cast<unsigned>(pPacket->GetError()));
        // Without an endpoint there is nobody to tell; the listening socket stays.
        if (NetworkSubsystem::GetUseICMPSocket() && pEndPoint) pEndPoint->Fault(pPacket->GetError());
        pPacket->Release();
        return true;
    }
    // A peer of our own port that sends to a further port we took over is
    // still talking to that port's earlier owner: its stream is not ours.
    if (pEndPoint && ucSocketIndex != 0 && pEndPoint->GetSocketIndex() == 0) {
        NK_TRACE(kPacketTraces, "Dropping a packet meant for the earlier owner of port %d",
                 static_cast<int>(m_aoListenAddress[ucSocketIndex].GetPort()));
        pPacket->Release();
        return true;
    }
    const bool bOpening = pPacket->GetType() == CONNECT && !pPacket->TestFlags(ACK);
    if (pEndPoint && bOpening && (pEndPoint->IsFromNewPeer(*pPacket) || pEndPoint->IsDisconnected())) {
        if (!pEndPoint->HasFaultCallback()) {
            // Nobody holds it: the peer's new stream gets a new endpoint.
            DeleteEndPoint(pEndPoint);
            pEndPoint = nullptr;
        } else if (!pEndPoint->IsDisconnected()) {
            // The peer's numbering began anew; this endpoint's no longer matches it.
            NK_TRACE(kConnectionTraces, "NET_FAULT: Peer connected anew");
            pEndPoint->Fault(UDPEndPoint::FAULT_DISCONNECT);
            m_pOwner->OnPeerEnded(oSource);
        }
    }
    if (!pEndPoint) {
        if (pPacket->GetType() == PROBE) {
            NK_TRACE(kConnectionTraces, "Received a probe...");
            AnswerProbe(ucSocketIndex, oSource);
        } else if (bOpening) {
            oSource.Trace(kConnectionTraces);
            pEndPoint = AddEndPoint(ucSocketIndex, oSource);
            m_pOwner->OnPeerStarted(oSource);
        } else {
            NK_TRACE(kPacketTraces, "Dropping a packet from an unknown peer");
        }
    }
    if (pEndPoint && !pEndPoint->IsDisconnected()) {
        const Time tTime = pPacket->GetIOTime();
        if (pEndPoint->Receive(pPacket)) {
            m_pOwner->Dispatch(*pPacket->GetPayload(), &oSource, tTime, false);
        } else {
            while (PacketIn* pReady = pEndPoint->PopReady()) {
                m_pOwner->Dispatch(*pReady->GetPayload(), &oSource, tTime, true);
                pEndPoint->Release(pReady);
            }
        }
        if (pEndPoint->IsDisconnected()) m_pOwner->OnPeerEnded(oSource);
    }
    pPacket->Release();
    return true;
}

}  // namespace netkit
