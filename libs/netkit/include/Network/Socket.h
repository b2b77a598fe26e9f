#pragma once
// One OS socket, a UDP datagram socket or a raw ICMP socket, with its state, its
// local address, the overlapped send, receive and wait calls, the options the
// kit uses, broadcasting and the list of network interfaces.
#include <cstdint>

#include "Network/AsyncIOContext.h"
#include "Network/Buffer.h"
#include "Network/InetAddress.h"
#include "Network/InterfaceInfo.h"

namespace netkit {

class Socket {
public:
    enum State { OPEN = 0, BOUND = 1, SHUT = 2, CLOSE = 3 };
    static constexpr uint32_t PROTOCOL_ICMP = 1;
    static constexpr uint32_t PROTOCOL_UDP = 17;
    static constexpr uint32_t MAX_INTERFACES = 10;
    static constexpr uint32_t BROADCAST_WAIT_MS = 100;
    // Shutdown gives up after this many failed attempts, 10 ms apart.
    static constexpr uint32_t MAX_SHUTDOWN_ATTEMPTS = 10;

    explicit Socket(uint32_t ulProtocol);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Create();
    // Binds and reads the bound address back into the argument (port 0 gives
    // the port the system chose).
    bool Bind(InetAddress& oAddress);
    const InetAddress& GetLocalAddress() const { return m_oLocalAddress; }
    State GetState() const { return m_eState; }
    void Shutdown(int iHow);
    void Close();

    // 0 when completed or pending, else the OS error. The buffer's content is
    // sent; a receive fills its whole capacity.
    uint32_t SendTo(Buffer& oBuffer, const InetAddress& oDest, uint32_t& ulBytes, AsyncIOContext& oContext);
    uint32_t RecvFrom(Buffer& oBuffer, InetAddress& oSource, uint32_t& ulBytes, AsyncIOContext& oContext);
    // False on time-out or failure; otherwise the result is in the context and
    // the error in the out word.
    bool Wait(AsyncIOContext& oContext, uint32_t ulTimeoutMs, uint32_t& ulError);
    // 0 or the OS error, without waiting.
    uint32_t GetResult(AsyncIOContext& oContext, uint32_t& ulBytes);
    // What the socket can do at once: 0 with the bytes moved, WSAEWOULDBLOCK
    // when it cannot, or the OS error.
    uint32_t SendNow(const Buffer& oBuffer, const InetAddress& oDest);
    uint32_t ReceiveNow(Buffer& oBuffer, InetAddress& oSource, uint32_t& ulBytes);
    // Up to ulCount datagrams at once into the buffers: 0 with how many came
    // (a datagram cut to its buffer counts 0 bytes), WSAEWOULDBLOCK when none
    // had, or the OS error.
    // Sends the datagrams in order: 0 with how many went, WSAEWOULDBLOCK when
    // the first found no room, or the OS error that refused the first.
    uint32_t SendBatchNow(Buffer* const* apBuffers, const InetAddress* aoDests, uint32_t ulCount, uint32_t& ulSent);
    static constexpr uint32_t MAX_RECEIVE_BATCH = 64;
    uint32_t ReceiveBatchNow(Buffer* const* apBuffers, InetAddress* aoSources, uint32_t* aulBytes, uint32_t ulCount,
                             uint32_t& ulReceived);
    // A wait handle signalled while the socket has something to read; the
    // caller closes it, before the socket.
    HANDLE CreateWaitHandle();

    bool SetNonBlocking(bool bOn);
    bool SetBuffers();
    bool SetBroadcast(bool bOn);
    bool SetNoDelay(bool bOn);
    bool SetReuse(bool bOn);
    bool SetDebug(bool bOn);

    // 0 or the first send error. Sent to the settings' probe address instead
    // when one is set.
    uint32_t Broadcast(Buffer& oBuffer, uint16_t usPort, uint32_t& ulBytes, AsyncIOContext& oContext);
    // In: the room of the array; out: the number of entries.
    bool GetInterfaceList(InterfaceInfo* pEntries, uint32_t& ulCount);

protected:
    struct OSRecord {
        platsock::SOCKET hSocket = platsock::INVALID_SOCKET;
        platsock::WSABUF oSendBuffer{};
        platsock::WSABUF oRecvBuffer{};
        // Written by a pending receive with the source address.
        int iSourceLength = 0;
    };

    bool SetOption(int iLevel, int iName, int iValue, const char* szTrace);
    uint32_t BroadcastTo(Buffer& oBuffer, uint32_t ulAddress, uint16_t usPort, uint32_t& ulBytes,
                         AsyncIOContext& oContext);

    State m_eState = CLOSE;
    uint32_t m_ulProtocol;
    InetAddress m_oLocalAddress;
    int32_t m_lAddressLength = 16;
    OSRecord m_oOS;
};

}  // namespace netkit
