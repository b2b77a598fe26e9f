// The game-list reader: arbitrary bytes as the meta server's stream, with the
// greeting rule, the entries and the end.
#include <memory>
#include <vector>

#include "StreamFuzz.h"
#include "inetplay/Packets.h"

using namespace quro_ipd;

// Reads arbitrary bytes as a game-list stream and stops at the end packet, at a second greeting,
// at an entries packet the reader refuses or at an unknown type. The greeted flag lives outside
// the lambda because it must last across the packets of one stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool greeted = false;
    fuzz::RunStream(data, size, LIST_PACKET_MAX_TOTAL, [&](const PacketBuffer& packet) {
        switch (static_cast<ListPacket>(PacketType(packet))) {
        case ListPacket::ListGreeting:
            if (greeted) return false;
            greeted = true;
            return true;
        case ListPacket::ListEntries: {
            std::vector<std::unique_ptr<GameEntry>> entries;
            if (!ReadListEntries(packet, &entries)) return false;
            // The first payload byte is the entry count: a count of 2 must give exactly two
            // entries, and an accepted packet with none is a failure.
            if (entries.empty() || entries.size() != packet[PACKET_HEADER_SIZE]) __builtin_trap();
            for (const auto& entry : entries)
                if (entry->name.size() > MAX_TEXT_CHARS || entry->players > 255 || entry->started > 255)
                    __builtin_trap();
            return true;
        }
        case ListPacket::ListEnd:
            return false;
        }
        return false;
    });
    return 0;
}
