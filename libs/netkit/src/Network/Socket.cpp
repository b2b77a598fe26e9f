/*
 * Wraps one system socket, UDP or raw ICMP, and tracks it through CLOSE, OPEN, BOUND and SHUT;
 * Create comes first, then Bind, and Close makes it ready for Create again. Datagrams go two ways:
 * SendTo and RecvFrom start overlapped operations whose end Wait collects through the context's
 * event, while the Now methods use no context. Broadcast builds on the first way and takes its
 * destinations from the settings or the interface list. Sending and receiving return the system's
 * error code, with 0 also for a pending operation; the setup methods return a bool and leave the
 * cause in SystemError.
 */
#include "Network/Socket.h"

#include "Network/NetworkErrors.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"
#include "platsock/WinSockInterfaces.h"
#include "platsock/WinSockStartup.h"

namespace netkit {

using namespace platsock;

namespace {

constexpr uint32_t kSocketTraces = 8;

uint32_t LastSocketError() { return static_cast<uint32_t>(WSAGetLastError()); }

void SetSocketError(uint32_t ulOSError) { SystemError::SetLast(0, 0, SYSTEMERROR_NET_SOCKET_CREATION, ulOSError); }

unsigned ToTraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }

}  // namespace

Socket::Socket(uint32_t ulProtocol) : m_ulProtocol(ulProtocol) {}

Socket::~Socket() { Close(); }

bool Socket::Create()
{
    if (m_eState != CLOSE) {
        Platform::SystemCheck(false, "m_eState == CLOSE", __FILE__, __LINE__);
        // The old system socket would otherwise stay open for the life of the process.
        if (m_oOS.hSocket != INVALID_SOCKET) closesocket(m_oOS.hSocket);
        m_oOS.hSocket = INVALID_SOCKET;
    }
    const bool bUDP = m_ulProtocol == PROTOCOL_UDP;
    // Any protocol other than PROTOCOL_UDP gets a raw ICMP socket. Without the overlapped flag,
    // SendTo and RecvFrom would block instead of returning with the operation pending.
    m_oOS.hSocket = WSASocketA(AF_INET, bUDP ? SOCK_DGRAM : SOCK_RAW, bUDP ? IPPROTO_UDP : IPPROTO_ICMP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED);
    if (m_oOS.hSocket == INVALID_SOCKET) {
        const uint32_t ulError = LastSocketError();
        NK_TRACE(kSocketTraces, "Socket() failed with error %d", static_cast<int>(ulError));
        SetSocketError(ulError);
        m_eState = CLOSE;
        return false;
    }
    m_eState = OPEN;
    return true;
}

// oAddress goes in as the wish and comes out as the address given: for port 0 the system picks a
// free one, and getsockname reads it back. On failure the socket stays OPEN and oAddress is
// unchanged.
bool Socket::Bind(InetAddress& oAddress)
{
    Platform::SystemCheck(m_eState == OPEN, "m_eState == OPEN", __FILE__, __LINE__);
    if (bind(m_oOS.hSocket, reinterpret_cast<const SOCKADDR*>(oAddress.GetSockAddr()), m_lAddressLength) != 0) {
        const uint32_t ulError = LastSocketError();
        NK_TRACE(kSocketTraces, "bind() failed with error %d", static_cast<int>(ulError));
        SetSocketError(ulError);
        return false;
    }
    m_eState = BOUND;
    int iLength = m_lAddressLength;
    getsockname(m_oOS.hSocket, reinterpret_cast<SOCKADDR*>(m_oLocalAddress.GetSockAddr()), &iLength);
    oAddress = m_oLocalAddress;
    return true;
}

// Tries until the system accepts, 10 ms apart and MAX_SHUTDOWN_ATTEMPTS times at the most; a limit
// of 3 would mean two pauses, 20 ms. The state becomes SHUT only on success.
void Socket::Shutdown(int iHow)
{
    if (m_eState == CLOSE) NK_TRACE(kSocketTraces, "Shutting Down a closed socket !!!");
    for (uint32_t ulAttempt = 0; m_eState != SHUT; ++ulAttempt) {
        // No method here connects the socket, so the system may answer that there is no connection
        // to shut down; that counts as done.
        if (shutdown(m_oOS.hSocket, iHow) == 0 || WSAGetLastError() == WSAENOTCONN) {
            m_eState = SHUT;
            break;
        }
        NK_TRACE(kSocketTraces, "Shutdown returned error %d", WSAGetLastError());
        // A socket the system keeps refusing is closed as it stands.
        if (ulAttempt + 1 >= MAX_SHUTDOWN_ATTEMPTS) break;
        Platform::Sleep(10);
    }
}

void Socket::Close()
{
    if (m_eState == CLOSE) return;
    // The handle is closed next whether or not the shutdown was accepted. Closing also cancels
    // pending overlapped operations, so their buffers and contexts have to outlive it.
    Shutdown(SD_SEND);
    closesocket(m_oOS.hSocket);
    m_oOS.hSocket = INVALID_SOCKET;
    m_eState = CLOSE;
}

// Starts an overlapped send of the buffer's content. 0 means sent or still pending, and ulBytes is
// written only in the first case, so the outcome is to be had from Wait. Buffer and context have
// to stay in place until then.
uint32_t Socket::SendTo(Buffer& oBuffer, const InetAddress& oDest, uint32_t& ulBytes, AsyncIOContext& oContext)
{
    m_oOS.oSendBuffer.len = oBuffer.GetContentSize();
    m_oOS.oSendBuffer.buf = reinterpret_cast<char*>(oBuffer.GetData());
    DWORD dwBytes = 0;
    if (WSASendTo(m_oOS.hSocket, &m_oOS.oSendBuffer, 1, &dwBytes, 0, reinterpret_cast<const SOCKADDR*>(oDest.GetSockAddr()),
                  m_lAddressLength, oContext.GetOverlapped(), nullptr) == 0) {
        ulBytes = dwBytes;
        oContext.SetBytes(dwBytes);
        return 0;
    }
    const uint32_t ulError = LastSocketError();
    if (ulError == WSA_IO_PENDING) return 0;
    NK_TRACE(kSocketTraces, "Send error %d on %x", static_cast<int>(ulError), ToTraceWord(this));
    return ulError;
}

// Offers the buffer's whole size, where SendTo uses its content size. The content size is left
// alone here, so the caller sets it from the context's bytes once Wait reports the end, as
// SessionDiscovery does. oSource may also be filled only then, and has to live as long as the
// buffer.
uint32_t Socket::RecvFrom(Buffer& oBuffer, InetAddress& oSource, uint32_t& ulBytes, AsyncIOContext& oContext)
{
    m_oOS.oRecvBuffer.len = oBuffer.GetSize();
    m_oOS.oRecvBuffer.buf = reinterpret_cast<char*>(oBuffer.GetData());
    // A member rather than a local, since the system writes the length back when a pending receive
    // ends, after this call has returned. Two receives pending at once on one socket would share
    // it.
    m_oOS.iSourceLength = m_lAddressLength;
    DWORD dwBytes = 0;
    DWORD dwFlags = 0;
    if (WSARecvFrom(m_oOS.hSocket, &m_oOS.oRecvBuffer, 1, &dwBytes, &dwFlags,
                    reinterpret_cast<SOCKADDR*>(oSource.GetSockAddr()), &m_oOS.iSourceLength, oContext.GetOverlapped(),
                    nullptr) == 0) {
        ulBytes = dwBytes;
        oContext.SetBytes(dwBytes);
        return 0;
    }
    const uint32_t ulError = LastSocketError();
    if (ulError == WSA_IO_PENDING) return 0;
    NK_TRACE(kSocketTraces, "Recv error %d on %x", static_cast<int>(ulError), ToTraceWord(this));
    return ulError;
}

// True means that the operation ended, not that it worked: ulError holds its result. False means
// no event, or none signalled in time; ulError is then untouched and the operation may still be
// pending.
bool Socket::Wait(AsyncIOContext& oContext, uint32_t ulTimeoutMs, uint32_t& ulError)
{
    if (!oContext.GetEvent() || WaitForSingleObject(oContext.GetEvent()->GetHandle(), ulTimeoutMs) != WAIT_OBJECT_0)
        return false;
    uint32_t ulBytes = 0;
    ulError = GetResult(oContext, ulBytes);
    oContext.SetBytes(ulBytes);
    oContext.SetError(ulError);
    return true;
}

uint32_t Socket::GetResult(AsyncIOContext& oContext, uint32_t& ulBytes)
{
    DWORD dwBytes = 0;
    DWORD dwFlags = 0;
    // FALSE keeps this from blocking: an operation still running gives WSA_IO_INCOMPLETE.
    const BOOL bDone = WSAGetOverlappedResult(m_oOS.hSocket, oContext.GetOverlapped(), &dwBytes, FALSE, &dwFlags);
    ulBytes = dwBytes;
    return bDone ? 0 : LastSocketError();
}

uint32_t Socket::SendNow(const Buffer& oBuffer, const InetAddress& oDest)
{
    const int iSent = platsock::sendto(m_oOS.hSocket, reinterpret_cast<const char*>(oBuffer.GetData()),
                                       static_cast<int>(oBuffer.GetContentSize()), 0,
                                       reinterpret_cast<const SOCKADDR*>(oDest.GetSockAddr()), m_lAddressLength);
    if (iSent >= 0) return 0;
    const uint32_t ulError = LastSocketError();
    // On a non-blocking socket, having no room to send is an ordinary result, so it is returned to
    // the caller but not traced.
    if (ulError != WSAEWOULDBLOCK) NK_TRACE(kSocketTraces, "Send error %d on %x", static_cast<int>(ulError), ToTraceWord(this));
    return ulError;
}

uint32_t Socket::ReceiveNow(Buffer& oBuffer, InetAddress& oSource, uint32_t& ulBytes)
{
    int iLength = m_lAddressLength;
    const int iReceived = platsock::recvfrom(m_oOS.hSocket, reinterpret_cast<char*>(oBuffer.GetData()),
                                             static_cast<int>(oBuffer.GetSize()), 0,
                                             reinterpret_cast<SOCKADDR*>(oSource.GetSockAddr()), &iLength);
    if (iReceived >= 0) {
        ulBytes = static_cast<uint32_t>(iReceived);
        return 0;
    }
    const uint32_t ulError = LastSocketError();
    if (ulError != WSAEWOULDBLOCK) NK_TRACE(kSocketTraces, "Recv error %d on %x", static_cast<int>(ulError), ToTraceWord(this));
    return ulError;
}

// Hands over at most MAX_RECEIVE_BATCH datagrams in one call. A return of 0 does not mean that all
// went: of 5 given, 3 may be taken, leaving ulSent at 3 and the caller to go on from index 3.
uint32_t Socket::SendBatchNow(Buffer* const* apBuffers, const InetAddress* aoDests, uint32_t ulCount, uint32_t& ulSent)
{
    ulSent = 0;
    platsock::DatagramBuffer aDatagrams[MAX_RECEIVE_BATCH];
    ulCount = std::min(ulCount, MAX_RECEIVE_BATCH);
    for (uint32_t i = 0; i < ulCount; ++i)
        aDatagrams[i] = {reinterpret_cast<char*>(apBuffers[i]->GetData()), static_cast<int>(apBuffers[i]->GetContentSize()),
                         0, 0, *aoDests[i].GetSockAddr()};
    const int iSent = platsock::sendbatch(m_oOS.hSocket, aDatagrams, static_cast<int>(ulCount));
    if (iSent < 0) {
        const uint32_t ulError = LastSocketError();
        if (ulError != WSAEWOULDBLOCK)
            NK_TRACE(kSocketTraces, "Send error %d on %x", static_cast<int>(ulError), ToTraceWord(this));
        return ulError;
    }
    ulSent = static_cast<uint32_t>(iSent);
    return 0;
}

// The three arrays run in parallel and need ulCount entries each, up to MAX_RECEIVE_BATCH; only
// the first ulReceived lengths and sources are written.
uint32_t Socket::ReceiveBatchNow(Buffer* const* apBuffers, InetAddress* aoSources, uint32_t* aulBytes, uint32_t ulCount,
                                 uint32_t& ulReceived)
{
    ulReceived = 0;
    platsock::DatagramBuffer aDatagrams[MAX_RECEIVE_BATCH];
    ulCount = std::min(ulCount, MAX_RECEIVE_BATCH);
    for (uint32_t i = 0; i < ulCount; ++i)
        aDatagrams[i] = {reinterpret_cast<char*>(apBuffers[i]->GetData()), static_cast<int>(apBuffers[i]->GetSize()), 0,
                         0, {}};
    const int iReceived = platsock::recvbatch(m_oOS.hSocket, aDatagrams, static_cast<int>(ulCount));
    if (iReceived < 0) {
        const uint32_t ulError = LastSocketError();
        if (ulError != WSAEWOULDBLOCK)
            NK_TRACE(kSocketTraces, "Recv error %d on %x", static_cast<int>(ulError), ToTraceWord(this));
        return ulError;
    }
    for (int i = 0; i < iReceived; ++i) {
        // A datagram with a non-zero status keeps its place with length 0, so that the indexes
        // still match apBuffers.
        aulBytes[i] = aDatagrams[i].status == 0 ? static_cast<uint32_t>(aDatagrams[i].received) : 0;
        *aoSources[i].GetSockAddr() = aDatagrams[i].from;
    }
    ulReceived = static_cast<uint32_t>(iReceived);
    return 0;
}

HANDLE Socket::CreateWaitHandle() { return CreateSocketWaitHandle(m_oOS.hSocket); }

// szTrace is itself the format and takes one %d, the error. Null leaves the trace out, but the
// error is still recorded through SetSocketError.
bool Socket::SetOption(int iLevel, int iName, int iValue, const char* szTrace)
{
    if (setsockopt(m_oOS.hSocket, iLevel, iName, reinterpret_cast<const char*>(&iValue), sizeof iValue) == 0)
        return true;
    const uint32_t ulError = LastSocketError();
    if (szTrace) NK_TRACE(kSocketTraces, szTrace, static_cast<int>(ulError));
    SetSocketError(ulError);
    return false;
}

bool Socket::SetNonBlocking(bool bOn)
{
    ULONG ulOn = bOn ? 1 : 0;
    if (ioctlsocket(m_oOS.hSocket, FIONBIO, &ulOn) == 0) return true;
    SetSocketError(LastSocketError());
    return false;
}

// With a send buffer of 0, Winsock sends from the caller's memory instead of copying the data
// first.
bool Socket::SetBuffers() { return SetOption(SOL_SOCKET, SO_SNDBUF, 0, "SetBuffers failed with error %d"); }
bool Socket::SetBroadcast(bool bOn) { return SetOption(SOL_SOCKET, SO_BROADCAST, bOn, nullptr); }
bool Socket::SetNoDelay(bool bOn) { return SetOption(IPPROTO_TCP, TCP_NODELAY, bOn, "SetNoDelay failed with error %d"); }
bool Socket::SetReuse(bool bOn) { return SetOption(SOL_SOCKET, SO_REUSEADDR, bOn, "SetReuse failed with error %d"); }
bool Socket::SetDebug(bool bOn) { return SetOption(SOL_SOCKET, SO_DEBUG, bOn, "SetDebug failed with error %d"); }

// ulAddress is in network byte order. Only a send that fails to start is returned as an error; a
// time-out or an error found by the wait is traced and still gives 0.
uint32_t Socket::BroadcastTo(Buffer& oBuffer, uint32_t ulAddress, uint16_t usPort, uint32_t& ulBytes,
                             AsyncIOContext& oContext)
{
    InetAddress oDestination;
    oDestination.SetRawAddress(ulAddress);
    oDestination.SetPort(usPort);
    oContext.Reset();
    const uint32_t ulError = SendTo(oBuffer, oDestination, ulBytes, oContext);
    if (ulError != 0) return ulError;
    uint32_t ulWaitError = 0;
    if (Wait(oContext, BROADCAST_WAIT_MS, ulWaitError) && ulWaitError == 0) {
        ulBytes = oContext.GetBytes();
        NK_TRACE(kSocketTraces, "Broadcast sent !");
    } else {
        NK_TRACE(kSocketTraces, "Wait failed in broadcast with error %x", static_cast<unsigned>(ulWaitError));
    }
    return 0;
}

// Takes the first that applies: the probe address, the limited broadcast, or each suitable
// interface in turn. In the last case ulBytes is overwritten by each send, not summed, and the
// first send that fails to start ends the loop.
uint32_t Socket::Broadcast(Buffer& oBuffer, uint16_t usPort, uint32_t& ulBytes, AsyncIOContext& oContext)
{
    // Without this option the system refuses to send to a broadcast address.
    SetBroadcast(true);
    // A probe address set in the settings replaces the broadcast: loopback
    // has none, so stations sharing a machine probe their host directly.
    if (const uint32_t ulProbe = NetworkSubsystem::GetProbeAddress())
        return BroadcastTo(oBuffer, htonl(ulProbe), usPort, ulBytes, oContext);
    if (NetworkSubsystem::IsLimitedBroadcast()) return BroadcastTo(oBuffer, htonl(INADDR_BROADCAST), usPort, ulBytes, oContext);
    InterfaceInfo aInterfaces[MAX_INTERFACES];
    uint32_t ulCount = MAX_INTERFACES;
    if (!GetInterfaceList(aInterfaces, ulCount)) return 0;
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint32_t ulFlags = aInterfaces[i].GetFlags();
        if (!(ulFlags & InterfaceInfo::FLAG_BROADCAST) || (ulFlags & InterfaceInfo::FLAG_POINT_TO_POINT)) continue;
        if (const uint32_t ulError = BroadcastTo(oBuffer, aInterfaces[i].GetBroadcastAddress(), usPort, ulBytes, oContext))
            return ulError;
    }
    return 0;
}

// ulCount goes in as the room in pEntries and comes out as the number filled. When the list does
// not fit, the call fails with ulCount unchanged; other system failures set it to 0.
bool Socket::GetInterfaceList(InterfaceInfo* pEntries, uint32_t& ulCount)
{
    if (ulCount == 0) {
        NK_TRACE(kSocketTraces, "Error, list size is 0");
        SetSocketError(0);
        return false;
    }
    const uint32_t ulRoom = ulCount;
    auto aInfo = std::make_unique<INTERFACE_INFO[]>(ulRoom);
    DWORD dwBytes = 0;
    if (WSAIoctl(m_oOS.hSocket, SIO_GET_INTERFACE_LIST, nullptr, 0, aInfo.get(),
                 static_cast<DWORD>(ulRoom * sizeof(INTERFACE_INFO)), &dwBytes, nullptr, nullptr) != 0) {
        const uint32_t ulError = LastSocketError();
        if (ulError == WSAEFAULT && dwBytes > ulRoom * sizeof(INTERFACE_INFO)) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
            return false;
        }
        ulCount = 0;
        NK_TRACE(kSocketTraces, "GET_INTERFACE_LIST failed with error %d", static_cast<int>(ulError));
        SetSocketError(ulError);
        return false;
    }
    ulCount = static_cast<uint32_t>(dwBytes / sizeof(INTERFACE_INFO));
    for (uint32_t i = 0; i < ulCount; ++i) {
        const INTERFACE_INFO& oInfo = aInfo[i];
        const uint32_t ulAddress = oInfo.iiAddress.AddressIn.sin_addr.s_addr;
        const uint32_t ulMask = oInfo.iiNetmask.AddressIn.sin_addr.s_addr;
        pEntries[i].SetAddress(ulAddress);
        pEntries[i].SetSubnetMask(ulMask);
        // Sets all the host bits: under a mask byte of 0, an address byte of 20 becomes 20 | 255 =
        // 255, while a mask byte of 255 leaves it at 20. Being bitwise, this works in network byte
        // order as it stands.
        pEntries[i].SetBroadcastAddress(ulAddress | ~ulMask);
        pEntries[i].SetFlags(((oInfo.iiFlags & IFF_BROADCAST) ? InterfaceInfo::FLAG_BROADCAST : 0) |
                             ((oInfo.iiFlags & IFF_LOOPBACK) ? InterfaceInfo::FLAG_LOOPBACK : 0) |
                             ((oInfo.iiFlags & IFF_POINTTOPOINT) ? InterfaceInfo::FLAG_POINT_TO_POINT : 0));
    }
    return true;
}

}  // namespace netkit
