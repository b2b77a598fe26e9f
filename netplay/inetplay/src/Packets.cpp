/*
 * Builds and parses the packets of the game and list protocols. A packet starts with its payload
 * length in bytes 0 and 1 and its type in bytes 2 and 3; numbers are stored low byte first and
 * strings end with a zero byte. The Write functions fill a PacketWriter and take the result from
 * Finish. The Read functions walk a received buffer with a PayloadReader and return false on a
 * malformed payload; they do not look at the type, so the caller must have checked it. Strings
 * handed out as const char* point into the packet and last only as long as it does.
 */
#include "inetplay/Packets.h"

#include <algorithm>
#include <cstring>

namespace quro_ipd {

namespace {

// The bytes 2C 01 give 0x012C, which is 300.
uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

uint32_t Get32(const uint8_t* at)
{
    // Each byte is widened before its shift, as at[3] << 24 in int could reach the sign bit.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

Packet Empty(uint16_t type) { return PacketWriter(type).Finish(); }

template <class Type>
uint16_t Code(Type type)
{
    return static_cast<uint16_t>(type);
}

// Walks a received payload. The header's length is never trusted past the buffer.
class PayloadReader {
public:
    // A header claiming 65535 payload bytes still ends the walk at PACKET_BUFFER_SIZE.
    explicit PayloadReader(const PacketBuffer& packet)
        : m_packet(packet), m_end(std::min(PacketTotalLength(packet), PACKET_BUFFER_SIZE))
    {
    }
    size_t Left() const { return m_end - m_at; }
    // Byte, Word and Long do not check for the end, so callers must compare Left() with what they
    // are about to read; past m_end, Left() would wrap around to a huge value.
    uint8_t Byte() { return m_packet[m_at++]; }
    uint16_t Word()
    {
        const uint16_t value = Get16(&m_packet[m_at]);
        m_at += 2;
        return value;
    }
    uint32_t Long()
    {
        const uint32_t value = Get32(&m_packet[m_at]);
        m_at += 4;
        return value;
    }
    // A zero-ended string of at most maxChars characters, or null.
    const char* String(size_t maxChars)
    {
        const uint8_t* start = &m_packet[m_at];
        // The search stops at the end of the payload, so an unterminated string gives null and
        // leaves m_at in place.
        const void* zero = std::memchr(start, 0, Left());
        if (!zero) return nullptr;
        const size_t length = static_cast<const uint8_t*>(zero) - start;
        if (length > maxChars) return nullptr;
        // Steps over the zero as well: "Al" takes 3 bytes.
        m_at += length + 1;
        return reinterpret_cast<const char*>(start);
    }

private:
    const PacketBuffer& m_packet;
    const size_t m_end;
    size_t m_at = PACKET_HEADER_SIZE;
};

}  // namespace

uint16_t PacketPayloadLength(const PacketBuffer& packet) { return Get16(&packet[0]); }
uint16_t PacketType(const PacketBuffer& packet) { return Get16(&packet[2]); }
// The sum is a size_t, so the largest 16-bit length does not wrap.
size_t PacketTotalLength(const PacketBuffer& packet) { return PacketPayloadLength(packet) + PACKET_HEADER_SIZE; }

PacketWriter::PacketWriter(uint16_t type) : m_packet(std::make_unique<PacketBuffer>())
{
    m_packet->fill(0);
    (*m_packet)[2] = static_cast<uint8_t>(type);
    (*m_packet)[3] = static_cast<uint8_t>(type >> 8);
}

bool PacketWriter::PutBytes(const void* data, size_t size)
{
    // Written as a subtraction so that a huge size cannot overflow a sum; m_size stays within
    // PACKET_BUFFER_SIZE. On false nothing has been written.
    if (size > PACKET_BUFFER_SIZE - m_size) return false;
    // An empty string_view may have a null data pointer, which memcpy must not be given.
    if (size > 0) std::memcpy(&(*m_packet)[m_size], data, size);
    m_size += size;
    return true;
}

bool PacketWriter::PutByte(uint8_t value) { return PutBytes(&value, 1); }

bool PacketWriter::Put16(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return PutBytes(bytes, sizeof bytes);
}

bool PacketWriter::Put32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return PutBytes(bytes, sizeof bytes);
}

bool PacketWriter::PutString(std::string_view text, size_t maxChars)
{
    // Cuts at the first zero or at maxChars, whichever comes first: "abcdef" with 4 becomes
    // "abcd". Without a zero, find returns npos and maxChars wins.
    text = text.substr(0, std::min(text.find('\0'), maxChars));
    // Room for the text and its zero is tested together, so a string is written whole or not at
    // all.
    if (text.size() + 1 > PACKET_BUFFER_SIZE - m_size) return false;
    PutBytes(text.data(), text.size());
    return PutByte(0);
}

// Gives the buffer away, so the writer must not be used afterwards. The length counts the payload
// only: a Join with "pw" and "Al" stores 3 + 3 = 6.
Packet PacketWriter::Finish()
{
    const size_t payload = m_size - PACKET_HEADER_SIZE;
    (*m_packet)[0] = static_cast<uint8_t>(payload);
    (*m_packet)[1] = static_cast<uint8_t>(payload >> 8);
    return std::move(m_packet);
}

Packet WriteJoin(std::string_view password, std::string_view name)
{
    PacketWriter writer(Code(ClientPacket::Join));
    writer.PutString(password, MAX_NAME_CHARS);
    writer.PutString(name, MAX_NAME_CHARS);
    return writer.Finish();
}

Packet WriteText(std::string_view text)
{
    PacketWriter writer(Code(ClientPacket::Text));
    writer.PutString(text, MAX_TEXT_CHARS);
    return writer.Finish();
}

Packet WritePlayerListRequest() { return Empty(Code(ClientPacket::PlayerListRequest)); }
Packet WriteStartRequest() { return Empty(Code(ClientPacket::StartRequest)); }

Packet WriteJoinRefused(uint8_t result)
{
    PacketWriter writer(Code(HostPacket::JoinAnswer));
    writer.PutByte(result);
    return writer.Finish();
}

Packet WriteJoinAccepted(const HostValues& values)
{
    PacketWriter writer(Code(HostPacket::JoinAnswer));
    writer.PutByte(JOIN_ACCEPTED);
    for (uint32_t value : values) writer.Put32(value);
    return writer.Finish();
}

Packet WriteTextRelay(std::string_view name, std::string_view text)
{
    PacketWriter writer(Code(HostPacket::Text));
    writer.PutString(name, MAX_NAME_CHARS);
    writer.PutString(text, MAX_TEXT_CHARS);
    return writer.Finish();
}

Packet WritePlayerJoined(std::string_view name)
{
    PacketWriter writer(Code(HostPacket::PlayerJoined));
    writer.PutString(name, MAX_NAME_CHARS);
    return writer.Finish();
}

Packet WritePlayerLeft(std::string_view name)
{
    PacketWriter writer(Code(HostPacket::PlayerLeft));
    writer.PutString(name, MAX_NAME_CHARS);
    return writer.Finish();
}

Packet WritePlayerList(const std::vector<std::string_view>& names)
{
    // Longer lists are cut, since ReadPlayerList refuses a count above this limit.
    const size_t count = std::min(names.size(), MAX_LISTED_PLAYERS);
    PacketWriter writer(Code(HostPacket::PlayerList));
    writer.PutByte(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) writer.PutString(names[i], MAX_NAME_CHARS);
    return writer.Finish();
}

// Still carries a count byte of 0, without which ReadPlayerList fails.
Packet WriteEmptyPlayerList() { return WritePlayerList({}); }
Packet WriteMasterGranted() { return Empty(Code(HostPacket::MasterGranted)); }
Packet WriteGameStarted() { return Empty(Code(HostPacket::GameStarted)); }

Packet WriteGameAnnouncement(uint16_t port, uint8_t players, uint8_t started, std::string_view gameName)
{
    PacketWriter writer(Code(MetaPacket::GameAnnouncement));
    writer.Put16(port);
    writer.PutByte(players);
    writer.PutByte(started);
    writer.PutString(gameName, MAX_TEXT_CHARS);
    return writer.Finish();
}

bool ReadJoin(const PacketBuffer& packet, const char** password, const char** name)
{
    PayloadReader reader(packet);
    // Two empty strings still take two zero bytes.
    if (reader.Left() < 2) return false;
    const char* first = reader.String(MAX_NAME_CHARS);
    const char* second = first ? reader.String(MAX_NAME_CHARS) : nullptr;
    if (!second) return false;
    *password = first;
    *name = second;
    return true;
}

bool ReadText(const PacketBuffer& packet, const char** text)
{
    PayloadReader reader(packet);
    if (reader.Left() < 1) return false;
    const char* found = reader.String(MAX_TEXT_CHARS);
    if (!found) return false;
    *text = found;
    return true;
}

bool ReadJoinAnswer(const PacketBuffer& packet, uint8_t* result, HostValues* values)
{
    PayloadReader reader(packet);
    if (reader.Left() < 1) return false;
    const uint8_t code = reader.Byte();
    if (code > JOIN_GAME_FULL) return false;
    if (code == JOIN_ACCEPTED) {
        // Checked for all values at once because Long does not check; the caller's values stay
        // untouched on failure and for a refusal.
        if (reader.Left() < 4 * HOST_VALUE_COUNT) return false;
        for (uint32_t& value : *values) value = reader.Long();
    }
    *result = code;
    return true;
}

bool ReadTextRelay(const PacketBuffer& packet, const char** name, const char** text)
{
    PayloadReader reader(packet);
    if (reader.Left() < 2) return false;
    const char* sender = reader.String(MAX_NAME_CHARS);
    const char* said = sender ? reader.String(MAX_TEXT_CHARS) : nullptr;
    if (!said) return false;
    *name = sender;
    *text = said;
    return true;
}

bool ReadPlayerName(const PacketBuffer& packet, const char** name)
{
    PayloadReader reader(packet);
    if (reader.Left() < 1) return false;
    const char* found = reader.String(MAX_NAME_CHARS);
    if (!found) return false;
    *name = found;
    return true;
}

bool ReadPlayerList(const PacketBuffer& packet, std::vector<const char*>* names)
{
    PayloadReader reader(packet);
    if (reader.Left() < 1) return false;
    const uint8_t count = reader.Byte();
    // Each name takes at least its zero byte, so a count of 3 with 2 bytes left cannot be true.
    if (count > MAX_LISTED_PLAYERS || reader.Left() < count) return false;
    // Collected apart, so that a bad name leaves the caller's list as it was.
    std::vector<const char*> found;
    for (uint8_t i = 0; i < count; ++i) {
        const char* name = reader.String(MAX_NAME_CHARS);
        if (!name) return false;
        found.push_back(name);
    }
    *names = std::move(found);
    return true;
}

bool ReadListEntries(const PacketBuffer& packet, std::vector<std::unique_ptr<GameEntry>>* entries)
{
    // Address, port, players, started and the zero of an empty name: 9 bytes.
    constexpr size_t ENTRY_MIN_SIZE = 4 + 2 + 1 + 1 + 1;
    PayloadReader reader(packet);
    if (reader.Left() < 1) return false;
    const uint8_t count = reader.Byte();
    // Unlike a player list, an entry list may not be empty.
    if (count == 0) return false;
    std::vector<std::unique_ptr<GameEntry>> found;
    for (uint8_t i = 0; i < count; ++i) {
        if (reader.Left() < ENTRY_MIN_SIZE) return false;
        auto entry = std::make_unique<GameEntry>();
        for (uint8_t& byte : entry->address) byte = reader.Byte();
        entry->port = reader.Word();
        entry->players = reader.Byte();
        entry->started = reader.Byte();
        const char* name = reader.String(MAX_TEXT_CHARS);
        if (!name) return false;
        entry->name = name;
        found.push_back(std::move(entry));
    }
    *entries = std::move(found);
    return true;
}

}  // namespace quro_ipd
