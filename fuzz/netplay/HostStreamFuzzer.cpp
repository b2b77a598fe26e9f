// A game host's receiving side: arbitrary bytes as one connection's stream,
// framed and read as Join and Text packets.
#include "StreamFuzz.h"
#include "inetplay/Packets.h"

using namespace quro_ipd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunStream(data, size, GAME_PACKET_MAX_TOTAL, [](const PacketBuffer& packet) {
        const char* first;
        const char* second;
        switch (static_cast<ClientPacket>(PacketType(packet))) {
        case ClientPacket::Join:
            if (!ReadJoin(packet, &first, &second)) return false;
            fuzz::CheckString(packet, first, MAX_NAME_CHARS);
            fuzz::CheckString(packet, second, MAX_NAME_CHARS);
            return true;
        case ClientPacket::Text:
            if (!ReadText(packet, &first)) return false;
            fuzz::CheckString(packet, first, MAX_TEXT_CHARS);
            return true;
        case ClientPacket::PlayerListRequest:
        case ClientPacket::StartRequest:
            return true;
        }
        return false;
    });
    return 0;
}
