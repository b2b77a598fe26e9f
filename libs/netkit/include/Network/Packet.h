#pragma once
// One datagram of the kit: an 8-byte little-endian header (type and flags,
// random byte, total length, sequence id), an optional payload and a trailing
// checksum byte, the whole then compressed and encrypted.
#include <cstdint>

#include "Network/Buffer.h"
#include "Network/InetAddress.h"
#include "Utility/RefCount.h"
#include "Utility/Time.h"

namespace netkit {

class UDPTimeout;
class UDPEndPoint;

enum PacketType : uint8_t { CONNECT = 0, DATA = 1, DISCONNECT = 2, PING = 3, PROBE = 4 };

enum PacketFlag : uint8_t { ACK = 0x08, RELIABLE = 0x10, ACK_REQUESTED = 0x20, CONGESTED = 0x80 };

class Packet : public RefCountedObject {
public:
    static constexpr uint32_t HEADER_SIZE = 8;
    // Header and payload together stay below this.
    static constexpr uint32_t MAX_TOTAL_LENGTH = 4096;

    Packet();
    ~Packet() override;

    void SetType(uint8_t ucType) { m_aucHeader[0] = ucType & 0x07; }
    uint8_t GetType() const { return m_aucHeader[0] & 0x07; }
    void SetRandom(uint8_t ucRandom) { m_aucHeader[1] = ucRandom; }
    uint8_t GetRandom() const { return m_aucHeader[1]; }
    void SetFlags(uint8_t ucMask) { m_aucHeader[0] |= ucMask & 0xF8; }
    void ClearFlags(uint8_t ucMask) { m_aucHeader[0] &= static_cast<uint8_t>(~(ucMask & 0xF8)); }
    bool TestFlags(uint8_t ucMask) const { return (m_aucHeader[0] & ucMask & 0xF8) != 0; }
    uint16_t GetTotalLength() const;
    void SetSeqId(uint32_t ulSeqId);
    uint32_t GetSeqId() const;
    const uint8_t* GetHeader() const { return m_aucHeader; }
    static uint32_t GetHeaderSize() { return HEADER_SIZE; }

    // False, with "Buffer too large", when the total would pass 4096 bytes;
    // the payload is then not taken.
    bool SetPayload(Buffer* pPayload);
    Buffer* GetPayload() const { return m_pPayload; }

    void SetAddress(const InetAddress& oAddress) { m_oAddress = oAddress; }
    const InetAddress& GetAddress() const { return m_oAddress; }
    void SetIOTime(Time tTime) { m_tIOTime = tTime; }
    Time GetIOTime() const { return m_tIOTime; }
    void SetError(uint32_t ulError) { m_ulError = ulError; }
    uint32_t GetError() const { return m_ulError; }

    bool Valid() const { return GetTotalLength() < MAX_TOTAL_LENGTH; }
    // Header, payload and checksum byte, before encoding.
    void Serialise(Buffer& oDatagram) const;
    // Reads a decoded datagram; fails as the packet format says.
    bool Parse(Buffer& oDatagram);
    void Trace(uint32_t ulCategory) const;

protected:
    void SetTotalLength(uint32_t ulLength);

    uint8_t m_aucHeader[HEADER_SIZE] = {};
    Buffer* m_pPayload = nullptr;
    InetAddress m_oAddress;
    Time m_tIOTime;
    uint32_t m_ulError = 0;
};

class PacketIn : public Packet {
public:
    // The payload's first capacity; a larger one grows when parsed.
    static constexpr uint32_t SMALL_PAYLOAD = 256;
    PacketIn();
};

class PacketOut : public Packet {
public:
    explicit PacketOut(uint8_t ucType);
    // A DATA packet over the payload; check Valid or use CreateData, which
    // refuses a payload that does not fit.
    PacketOut(Buffer* pPayload, bool bReliable);
    ~PacketOut() override;

    // Null, with "Buffer too large", for a payload that would not make a valid
    // packet (total length 4096 or more): such a packet would never arrive.
    static PacketOut* CreateData(Buffer* pPayload, bool bReliable);

    void SetTimer(UDPTimeout* pTimer);
    UDPTimeout* GetTimer() const { return m_pTimer; }
    void SetEndPoint(UDPEndPoint* pEndPoint) { m_pEndPoint = pEndPoint; }
    UDPEndPoint* GetEndPoint() const { return m_pEndPoint; }
    void AddSendCount() { ++m_usSendCount; }
    uint16_t GetSendCount() const { return m_usSendCount; }
    // Where its latest sending stands among its endpoint's sendings, and how
    // many packets sent after it have been answered since.
    void SetSending(uint32_t ulSending)
    {
        m_ulSending = ulSending;
        m_usLaterAnswers = 0;
    }
    uint32_t GetSending() const { return m_ulSending; }
    uint16_t AddLaterAnswer() { return ++m_usLaterAnswers; }
    // When its first sending left.
    void SetFirstSent(Time tSent) { m_tFirstSent = tSent; }
    Time GetFirstSent() const { return m_tFirstSent; }

private:
    UDPTimeout* m_pTimer = nullptr;
    UDPEndPoint* m_pEndPoint = nullptr;
    uint16_t m_usSendCount = 0;
    uint16_t m_usLaterAnswers = 0;
    uint32_t m_ulSending = 0;
    Time m_tFirstSent;
};

}  // namespace netkit
