/*
 * Builds and reads the datagrams of the transport. A packet is a fixed header and a
 * reference-counted payload; the header's total length covers both but not the checksum, which
 * Serialise appends last and Parse removes first. Outgoing packets can also hold a reference to a
 * timer.
 */
#include "Network/Packet.h"

#include <cstdlib>

#include "Network/NetworkErrors.h"
#include "Network/UDPTimeout.h"
#include "Utility/Trace.h"

namespace netkit {

Packet::Packet() { SetTotalLength(HEADER_SIZE); }

Packet::~Packet()
{
    if (m_pPayload) m_pPayload->Release();
}

// The low byte comes first: 0x34 and 0x01 give 0x0134, or 308.
uint16_t Packet::GetTotalLength() const
{
    return static_cast<uint16_t>(m_aucHeader[2] | m_aucHeader[3] << 8);
}

void Packet::SetTotalLength(uint32_t ulLength)
{
    m_aucHeader[2] = static_cast<uint8_t>(ulLength);
    m_aucHeader[3] = static_cast<uint8_t>(ulLength >> 8);
}

void Packet::SetSeqId(uint32_t ulSeqId)
{
    for (int i = 0; i < 4; ++i) m_aucHeader[4 + i] = static_cast<uint8_t>(ulSeqId >> (8 * i));
}

uint32_t Packet::GetSeqId() const
{
    return static_cast<uint32_t>(m_aucHeader[4]) | static_cast<uint32_t>(m_aucHeader[5]) << 8 |
           static_cast<uint32_t>(m_aucHeader[6]) << 16 | static_cast<uint32_t>(m_aucHeader[7]) << 24;
}

bool Packet::SetPayload(Buffer* pPayload)
{
    // The total is the header and the payload now held: a replaced payload no
    // longer counts.
    const uint32_t ulSize = pPayload ? pPayload->GetContentSize() : 0;
    // Added in 64 bits, since a size near the 32-bit limit would wrap to a small total and pass
    // the check.
    const uint64_t ui64Total = uint64_t{HEADER_SIZE} + ulSize;
    if (ui64Total > MAX_TOTAL_LENGTH) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_BUFFER_TOO_LARGE, 0);
        return false;
    }
    // Take the new reference before dropping the old one: with the same buffer passed again, the
    // reverse order could free it.
    if (pPayload) pPayload->AddRef();
    if (m_pPayload) m_pPayload->Release();
    m_pPayload = pPayload;
    SetTotalLength(static_cast<uint32_t>(ui64Total));
    return true;
}

void Packet::Serialise(Buffer& oDatagram) const
{
    oDatagram.Clear();
    oDatagram.Write(m_aucHeader, HEADER_SIZE);
    if (m_pPayload) oDatagram.Write(m_pPayload->GetData(), m_pPayload->GetContentSize());
    oDatagram.AppendChecksum();
}

bool Packet::Parse(Buffer& oDatagram)
{
    if (oDatagram.GetContentSize() == 0) return false;
    if (!oDatagram.CheckAndRemoveChecksum()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_INVALID_PACKET, 0);
        return false;
    }
    if (!oDatagram.Read(m_aucHeader, HEADER_SIZE, 0)) return false;
    if (!m_pPayload) m_pPayload = new Buffer(Buffer::MESSAGE_CAPACITY);
    // Emptied before the length check, so that a mismatch leaves no payload of an earlier
    // datagram.
    m_pPayload->Clear();
    if (oDatagram.GetContentSize() != GetTotalLength()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_INVALID_PACKET, 0);
        return false;
    }
    const uint32_t ulPayload = oDatagram.GetContentSize() - HEADER_SIZE;
    if (m_pPayload->GetSize() < ulPayload) m_pPayload->Resize(ulPayload);
    m_pPayload->Write(oDatagram.GetData() + HEADER_SIZE, ulPayload);
    return true;
}

void Packet::Trace(uint32_t ulCategory) const
{
    NK_TRACE(ulCategory, "{%x, %d}", static_cast<unsigned>(m_aucHeader[0]), static_cast<int>(GetSeqId()));
}

// Parse sizes the payload to the datagram's.
PacketIn::PacketIn() { m_pPayload = new Buffer(SMALL_PAYLOAD); }

PacketOut::PacketOut(uint8_t ucType)
{
    SetType(ucType);
    SetRandom(static_cast<uint8_t>(std::rand()));
}

PacketOut::PacketOut(Buffer* pPayload, bool bReliable)
{
    SetType(DATA);
    if (bReliable) SetFlags(RELIABLE | ACK_REQUESTED);
    SetPayload(pPayload);
}

// Gives back the timer reference, if one is held.
PacketOut::~PacketOut() { SetTimer(nullptr); }

PacketOut* PacketOut::CreateData(Buffer* pPayload, bool bReliable)
{
    // Checked before construction because the constructor drops SetPayload's result. A null
    // payload gives a packet with a header only.
    if (pPayload && uint64_t{HEADER_SIZE} + pPayload->GetContentSize() >= MAX_TOTAL_LENGTH) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_BUFFER_TOO_LARGE, 0);
        return nullptr;
    }
    return new PacketOut(pPayload, bReliable);
}

void PacketOut::SetTimer(UDPTimeout* pTimer)
{
    // The order is that of SetPayload, so that passing the timer already held cannot free it.
    if (pTimer) pTimer->AddRef();
    if (m_pTimer) m_pTimer->Release();
    m_pTimer = pTimer;
}

}  // namespace netkit
