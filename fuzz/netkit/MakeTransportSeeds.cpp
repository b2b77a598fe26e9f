// Writes the seed corpora of the transport, ICMP report, network reference and
// reassembly fuzz targets with the kit's own writers:
// netkit_transport_fuzz_seeds <corpus dir>, which holds transport/, icmp/,
// netref/ and reassembly/.
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzRecords.h"
#include "Network/NetworkRef.h"
#include "Network/NetworkSubsystem.h"
#include "Network/Packet.h"
#include "Utility/Trace.h"

using namespace netkit;
using Bytes = std::vector<uint8_t>;

namespace {

bool Save(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

Bytes BufferBytes(const Buffer& oBuffer) { return Bytes(oBuffer.GetData(), oBuffer.GetData() + oBuffer.GetContentSize()); }

// A packet as the wire carries it with the encoders off; without its checksum
// byte when the harness is to add it.
Bytes Datagram(PacketOut& oPacket, bool bHarnessChecks)
{
    Buffer oDatagram(Buffer::MESSAGE_CAPACITY);
    oPacket.Serialise(oDatagram);
    Bytes bytes = BufferBytes(oDatagram);
    if (bHarnessChecks) bytes.pop_back();
    return bytes;
}

Bytes Control(uint8_t ucType, uint8_t ucFlags, uint32_t ulSeqId, bool bHarnessChecks = true)
{
    PacketOut oPacket(ucType);
    oPacket.SetFlags(ucFlags);
    oPacket.SetSeqId(ulSeqId);
    return Datagram(oPacket, bHarnessChecks);
}

Bytes Data(const Message& oMessage, uint32_t ulFrom, uint32_t ulTo, bool bReliable, uint32_t ulSeqId)
{
    auto* pPayload = new Buffer(Buffer::MESSAGE_CAPACITY);
    pPayload->Write(oMessage.GetBuffer()->GetData() + ulFrom, ulTo - ulFrom);
    PacketOut oPacket(pPayload, bReliable);
    pPayload->Release();
    oPacket.SetSeqId(ulSeqId);
    return Datagram(oPacket, true);
}

Message* RefMessage(uint16_t usChannel)
{
    auto* pMessage = new Message;
    NetworkRef oRef;
    oRef.SetAddress(0x7F000001);
    oRef.SetPort(usChannel, 9103);
    oRef.Write(*pMessage);
    return pMessage;
}

Message* LongMessage(uint32_t ulSize)
{
    auto* pMessage = new Message;
    for (uint32_t i = 0; i < ulSize; ++i) *pMessage << static_cast<uint8_t>(i * 13);
    return pMessage;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
    const std::string root = argv[1];
    bool ok = true;
    Message* pRef = RefMessage(1);
    Message* pLong = LongMessage(5000);
    const uint32_t ulLong = pLong->GetBuffer()->GetContentSize();

    // A peer connects, sends a reference and a long message in parts, pings,
    // answers our CONNECT and leaves.
    Bytes session;
    fuzz::AppendRecord(session, 4, Control(CONNECT, RELIABLE | ACK_REQUESTED, 1));
    fuzz::AppendRecord(session, 4, Data(*pRef, 0, pRef->GetBuffer()->GetContentSize(), true, 2));
    fuzz::AppendRecord(session, 4, Data(*pLong, 3072, ulLong, true, 4));
    fuzz::AppendRecord(session, 4, Data(*pLong, 0, 3072, true, 3));
    fuzz::AppendRecord(session, 4, Control(PING, ACK_REQUESTED, 0));
    fuzz::AppendRecord(session, 4, Control(CONNECT, ACK, 1));
    fuzz::AppendRecord(session, 4, Control(DISCONNECT, 0, 0));
    ok &= Save(root + "/transport/session", session);

    // Strangers probe and send data; a second peer's unreliable stream has a gap.
    Bytes strangers;
    fuzz::AppendRecord(strangers, 5, Control(PROBE, 0, 0));
    fuzz::AppendRecord(strangers, 5, Data(*pRef, 0, pRef->GetBuffer()->GetContentSize(), false, 0));
    fuzz::AppendRecord(strangers, 6, Control(CONNECT, RELIABLE | ACK_REQUESTED, 1));
    for (uint32_t ulId : {0u, 1u, 3u, 2u})
        fuzz::AppendRecord(strangers, 6, Data(*pRef, 0, pRef->GetBuffer()->GetContentSize(), false, ulId));
    fuzz::AppendRecord(strangers, 6, Control(CONNECT, RELIABLE | ACK_REQUESTED, 1));
    ok &= Save(root + "/transport/strangers", strangers);

    // Whole datagrams, checksum included, as the socket hands them over.
    Bytes whole;
    fuzz::AppendRecord(whole, 3, Control(CONNECT, RELIABLE | ACK_REQUESTED, 1, false));
    fuzz::AppendRecord(whole, 3, Control(DATA, ACK, 1, false));
    ok &= Save(root + "/transport/whole", whole);

    // Port unreachable for a UDP datagram from port 4000 to 10.0.0.9:5000, and
    // an echo reply.
    Bytes report(56, 0);
    report[0] = 0x45;
    report[9] = 1;
    report[20] = 3;
    report[21] = 3;
    report[28] = 0x45;
    report[37] = 17;
    report[44] = 10;
    report[47] = 9;
    report[48] = 4000 >> 8;
    report[49] = 4000 & 0xFF;
    report[50] = 5000 >> 8;
    report[51] = 5000 & 0xFF;
    ok &= Save(root + "/icmp/unreachable", report);
    report[20] = 0;
    ok &= Save(root + "/icmp/echo", report);

    // Bodies of messages holding a reference, without the length word.
    for (uint16_t usChannel : {0, 1, 15}) {
        Message* pMessage = RefMessage(usChannel);
        Bytes body = BufferBytes(*pMessage->GetBuffer());
        body.erase(body.begin(), body.begin() + Message::HEADER_SIZE);
        ok &= Save(root + "/netref/channel" + std::to_string(usChannel), body);
        delete pMessage;
    }

    // Two peers' long messages in interleaved parts, an unreliable message
    // between them, and a stream that ends half way.
    Bytes parts;
    const Bytes longBytes = BufferBytes(*pLong->GetBuffer());
    const Bytes refBytes = BufferBytes(*pRef->GetBuffer());
    fuzz::AppendRecord(parts, 2, Bytes(longBytes.begin(), longBytes.begin() + 3072));
    fuzz::AppendRecord(parts, 3, Bytes(longBytes.begin(), longBytes.begin() + 3072));
    fuzz::AppendRecord(parts, 0, refBytes);
    fuzz::AppendRecord(parts, 2, Bytes(longBytes.begin() + 3072, longBytes.end()));
    fuzz::AppendRecord(parts, 7, refBytes);
    ok &= Save(root + "/reassembly/interleaved", parts);

    delete pRef;
    delete pLong;
    return ok ? 0 : 1;
}
