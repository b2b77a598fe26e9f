// A game client's receiving side: arbitrary bytes as the host's stream, framed
// and read as all seven packet types.
#include <vector>

#include "StreamFuzz.h"
#include "inetplay/Packets.h"

using namespace quro_ipd;

// Feeds arbitrary bytes through the shared stream runner and hands each framed packet to a lambda,
// which picks the matching reader by packet type. A reader that refuses its packet makes the
// lambda return false, which ends the stream, while an accepted packet lets the next one be
// framed. Returned strings point into the packet buffer, so they are checked while the lambda
// still holds that packet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunStream(data, size, GAME_PACKET_MAX_TOTAL, [](const PacketBuffer& packet) {
        const char* name;
        const char* text;
        switch (static_cast<HostPacket>(PacketType(packet))) {
        case HostPacket::JoinAnswer: {
            uint8_t result;
            HostValues values;
            if (!ReadJoinAnswer(packet, &result, &values)) return false;
            // An accepted answer must carry a known result code; refusing a larger one is the
            // reader's job.
            if (result > JOIN_GAME_FULL) __builtin_trap();
            return true;
        }
        case HostPacket::Text:
            if (!ReadTextRelay(packet, &name, &text)) return false;
            fuzz::CheckString(packet, name, MAX_NAME_CHARS);
            fuzz::CheckString(packet, text, MAX_TEXT_CHARS);
            return true;
        case HostPacket::PlayerJoined:
        case HostPacket::PlayerLeft:
            if (!ReadPlayerName(packet, &name)) return false;
            fuzz::CheckString(packet, name, MAX_NAME_CHARS);
            return true;
        case HostPacket::PlayerList: {
            std::vector<const char*> names;
            if (!ReadPlayerList(packet, &names)) return false;
            if (names.size() > MAX_LISTED_PLAYERS) __builtin_trap();
            for (const char* n : names) fuzz::CheckString(packet, n, MAX_NAME_CHARS);
            return true;
        }
        case HostPacket::MasterGranted:
        case HostPacket::GameStarted:
            return true;
        }
        // Reached when the type byte matches no enumerator, since the cast from a raw byte does
        // not check it.
        return false;
    });
    return 0;
}
