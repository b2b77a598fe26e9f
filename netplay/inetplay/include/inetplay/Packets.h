#pragma once
// The internet-play packets. Every packet, on TCP and in UDP datagrams, is a
// 4-byte header (payload length without the header, then the type; both 16-bit
// little-endian) followed by the payload, and is built and received in a
// 256-byte buffer. Numbers in payloads are little-endian; strings end in a zero
// byte; a list entry's IPv4 address stands in network order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quro_ipd {

constexpr size_t PACKET_BUFFER_SIZE = 256;
constexpr size_t PACKET_HEADER_SIZE = 4;
// Game connections refuse a total length of 256 or more; the list reader only
// one above 256.
constexpr size_t GAME_PACKET_MAX_TOTAL = 255;
constexpr size_t LIST_PACKET_MAX_TOTAL = 256;
constexpr size_t MAX_NAME_CHARS = 8;
constexpr size_t MAX_TEXT_CHARS = 127;
constexpr size_t MAX_LISTED_PLAYERS = 8;
constexpr size_t HOST_VALUE_COUNT = 4;

using PacketBuffer = std::array<uint8_t, PACKET_BUFFER_SIZE>;
using Packet = std::unique_ptr<PacketBuffer>;
using HostValues = std::array<uint32_t, HOST_VALUE_COUNT>;

// Game client to game host.
enum class ClientPacket : uint16_t { Join = 0, Text = 1, PlayerListRequest = 2, StartRequest = 3 };
// Game host to game client.
enum class HostPacket : uint16_t {
    JoinAnswer = 0,
    Text = 1,
    PlayerJoined = 2,
    PlayerLeft = 3,
    PlayerList = 4,
    MasterGranted = 5,
    GameStarted = 6,
};
// Game host to the meta server, by UDP.
enum class MetaPacket : uint16_t { GameAnnouncement = 0 };
// Meta server to a game-list reader.
enum class ListPacket : uint16_t { ListGreeting = 0, ListEntries = 1, ListEnd = 2 };

// The result byte of a JoinAnswer.
constexpr uint8_t JOIN_ACCEPTED = 0;
constexpr uint8_t JOIN_WRONG_PASSWORD = 1;
constexpr uint8_t JOIN_GAME_FULL = 2;

// One game of a meta-server list.
struct GameEntry {
    std::array<uint8_t, 4> address{};  // network order, as in the packet
    uint16_t port = 0;
    uint16_t players = 0;
    uint32_t started = 0;
    std::string name;
};

uint16_t PacketPayloadLength(const PacketBuffer& packet);
uint16_t PacketType(const PacketBuffer& packet);
// Header and payload together.
size_t PacketTotalLength(const PacketBuffer& packet);

// Builds one packet in a new zeroed buffer. A value that would pass the end of
// the buffer is refused whole and nothing of it is written.
class PacketWriter {
public:
    explicit PacketWriter(uint16_t type);
    bool PutByte(uint8_t value);
    bool Put16(uint16_t value);
    bool Put32(uint32_t value);
    bool PutBytes(const void* data, size_t size);
    // The text up to its first zero byte, cut to maxChars characters, then a zero byte.
    bool PutString(std::string_view text, size_t maxChars);
    // Fills in the payload length and hands the packet over.
    Packet Finish();

private:
    Packet m_packet;
    size_t m_size = PACKET_HEADER_SIZE;
};

// Writers of a game client. Names and passwords are cut to 8 characters, texts to 127.
Packet WriteJoin(std::string_view password, std::string_view name);
Packet WriteText(std::string_view text);
Packet WritePlayerListRequest();
Packet WriteStartRequest();

// Writers of a game host.
Packet WriteJoinRefused(uint8_t result);
Packet WriteJoinAccepted(const HostValues& values);
Packet WriteTextRelay(std::string_view name, std::string_view text);
Packet WritePlayerJoined(std::string_view name);
Packet WritePlayerLeft(std::string_view name);
// The count is the number of names (at most 8 are written).
Packet WritePlayerList(const std::vector<std::string_view>& names);
Packet WriteEmptyPlayerList();
Packet WriteMasterGranted();
Packet WriteGameStarted();
// The game's name is cut to 127 characters.
Packet WriteGameAnnouncement(uint16_t port, uint8_t players, uint8_t started, std::string_view gameName);

// Readers. Each checks the packet as its type requires and returns false for an
// invalid one; strings come back as pointers into the packet's buffer. A string
// must end within the payload the header announces.

// Host side.
bool ReadJoin(const PacketBuffer& packet, const char** password, const char** name);
bool ReadText(const PacketBuffer& packet, const char** text);
// Client side. The values are read only for result 0.
bool ReadJoinAnswer(const PacketBuffer& packet, uint8_t* result, HostValues* values);
bool ReadTextRelay(const PacketBuffer& packet, const char** name, const char** text);
// PlayerJoined and PlayerLeft.
bool ReadPlayerName(const PacketBuffer& packet, const char** name);
bool ReadPlayerList(const PacketBuffer& packet, std::vector<const char*>* names);
// Game-list reader: the entries in packet order, none on failure.
bool ReadListEntries(const PacketBuffer& packet, std::vector<std::unique_ptr<GameEntry>>* entries);

}  // namespace quro_ipd
