/*
 * Builds the three packets of a game list: each writer opens a PacketWriter with its type, puts
 * any payload in wire order and returns the finished packet.
 */
#include "ListPackets.h"

namespace quro_ipd::test {

Packet WriteListGreeting()
{
    PacketWriter writer(static_cast<uint16_t>(ListPacket::ListGreeting));
    writer.PutString("meta server", MAX_TEXT_CHARS);
    return writer.Finish();
}

Packet WriteListEntries(const std::vector<GameEntry>& entries)
{
    PacketWriter writer(static_cast<uint16_t>(ListPacket::ListEntries));
    writer.PutByte(static_cast<uint8_t>(entries.size()));
    // An entry takes 8 bytes plus the name and its zero, so a 127-character name makes 136.
    for (const GameEntry& entry : entries) {
        writer.PutBytes(entry.address.data(), entry.address.size());
        writer.Put16(entry.port);
        writer.PutByte(static_cast<uint8_t>(entry.players));
        writer.PutByte(static_cast<uint8_t>(entry.started));
        writer.PutString(entry.name, MAX_TEXT_CHARS);
    }
    return writer.Finish();
}

Packet WriteListEnd() { return PacketWriter(static_cast<uint16_t>(ListPacket::ListEnd)).Finish(); }

}  // namespace quro_ipd::test
