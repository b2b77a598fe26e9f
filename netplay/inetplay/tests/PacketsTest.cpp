// Packets against bytes written down by hand: what each writer builds, what
// each reader accepts and refuses, and the framing limits of both connection kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListPackets.h"
#include "inetplay/PacketReceiver.h"
#include "inetplay/Packets.h"

using namespace quro_ipd;
using namespace std::string_literals;

namespace {

using Bytes = std::vector<uint8_t>;

// A packet sits in a buffer of fixed size, so only the header and payload are taken; the bytes
// behind them mean nothing and would spoil a comparison.
Bytes Of(const Packet& packet) { return Bytes(packet->begin(), packet->begin() + PacketTotalLength(*packet)); }

// Header (payload length, type) and payload, as they travel.
Bytes Wire(uint16_t type, const std::string& payload)
{
    // Both header fields go low byte first. A text of 127 characters and its zero make a payload
    // of 128, so with type 1 the header is 80 00 01 00 in hex.
    Bytes bytes(PACKET_HEADER_SIZE + payload.size());
    bytes[0] = static_cast<uint8_t>(payload.size());
    bytes[1] = static_cast<uint8_t>(payload.size() >> 8);
    bytes[2] = static_cast<uint8_t>(type);
    bytes[3] = static_cast<uint8_t>(type >> 8);
    std::copy(payload.begin(), payload.end(), bytes.begin() + PACKET_HEADER_SIZE);
    return bytes;
}

// Puts the bytes at the start of a full-size buffer and the filler everywhere behind them. The
// default 0xAA is not zero, so a reader that runs past the payload finds no end of string there,
// while a filler of 0 offers one at once. Input longer than the buffer is cut.
PacketBuffer Buffer(const Bytes& bytes, uint8_t filler = 0xAA)
{
    PacketBuffer buffer;
    buffer.fill(filler);
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), buffer.size()), buffer.begin());
    return buffer;
}

// Low byte first, whatever the byte order of the machine: 0x01020304 becomes 04 03 02 01.
std::string Le32(uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

}  // namespace

// Compares complete packets, header included, so a wrong length or type fails just like a wrong
// payload. The expected side is built by Wire and not by the writers, which keeps a mistake in a
// writer from hiding itself.
TEST(Packets, WritersBuildTheTablesBytes)
{
    // Longer than any string the writers keep: they cut a text or game name to 127 characters and
    // a player name or password to 8, and put the zero after the cut.
    const std::string name200(200, 'n');
    struct Case {
        const char* what;
        Packet packet;
        Bytes expected;
    };
    // The s suffix matters in these literals. It makes a std::string of the full length, where a
    // plain literal would be cut at its first zero byte, so \"pw\\0Bob\\0\"s has 7 bytes and not
    // 2.
    Case cases[] = {
        {"Join", WriteJoin("pw", "Bob"), Wire(0, "pw\0Bob\0"s)},
        {"Join cuts both to 8", WriteJoin("123456789", "ABCDEFGHIJ"), Wire(0, "12345678\0ABCDEFGH\0"s)},
        {"Text", WriteText("hello"), Wire(1, "hello\0"s)},
        {"Text of 200 keeps 127", WriteText(name200), Wire(1, std::string(127, 'n') + '\0')},
        {"PlayerListRequest", WritePlayerListRequest(), Wire(2, "")},
        {"StartRequest", WriteStartRequest(), Wire(3, "")},
        {"JoinAnswer wrong password", WriteJoinRefused(JOIN_WRONG_PASSWORD), Wire(0, "\1"s)},
        {"JoinAnswer full", WriteJoinRefused(JOIN_GAME_FULL), Wire(0, "\2"s)},
        {"JoinAnswer accepted", WriteJoinAccepted({1, 0x01020304, 0xFFFFFFFE, 0}),
         Wire(0, "\0"s + Le32(1) + Le32(0x01020304) + Le32(0xFFFFFFFE) + Le32(0))},
        {"Text relay", WriteTextRelay("Al", "hi"), Wire(1, "Al\0hi\0"s)},
        {"Text relay cuts", WriteTextRelay("NineChars", name200), Wire(1, "NineChar\0"s + std::string(127, 'n') + '\0')},
        {"PlayerJoined", WritePlayerJoined("Zed"), Wire(2, "Zed\0"s)},
        {"PlayerLeft never joined", WritePlayerLeft(""), Wire(3, "\0"s)},
        {"PlayerList", WritePlayerList({"a", "", "bc"}), Wire(4, "\3a\0\0bc\0"s)},
        {"PlayerList empty", WriteEmptyPlayerList(), Wire(4, "\0"s)},
        {"MasterGranted", WriteMasterGranted(), Wire(5, "")},
        {"GameStarted", WriteGameStarted(), Wire(6, "")},
        {"GameAnnouncement", WriteGameAnnouncement(0x1234, 3, 1, "Race"), Wire(0, "\x34\x12\3\1Race\0"s)},
        {"GameAnnouncement cuts the name", WriteGameAnnouncement(80, 0, 0, name200),
         Wire(0, "\x50\0\0\0"s + std::string(127, 'n') + '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(Of(c.packet), c.expected) << c.what;
}

namespace {

// Type numbers repeat between directions: 0 is a Join towards the host and a JoinAnswer towards
// the client. The type in the buffer therefore cannot pick the reader, and each case names its
// own.
enum class Reader { HostJoin, HostText, JoinAnswer, ClientText, PlayerName, PlayerList, ListEntries };

// What a reader takes from the buffer, as one line; "invalid" when it refuses.
std::string Read(Reader reader, const PacketBuffer& buffer)
{
    const char* a = nullptr;
    const char* b = nullptr;
    bool valid = false;
    std::string fields;
    switch (reader) {
    case Reader::HostJoin:
        if ((valid = ReadJoin(buffer, &a, &b))) fields = a + "|"s + b;
        break;
    case Reader::HostText:
        if ((valid = ReadText(buffer, &a))) fields = a;
        break;
    case Reader::JoinAnswer: {
        // Starts at 9, a result no case expects, so a reader that reports success without setting
        // it shows up in the line.
        uint8_t result = 9;
        HostValues values{};
        if ((valid = ReadJoinAnswer(buffer, &result, &values))) {
            fields = std::to_string(result);
            // The four values follow only an accepted answer. A refusal is a single byte, so its
            // line is just the number, such as \"2\".
            if (result == JOIN_ACCEPTED)
                for (uint32_t v : values) fields += "|" + std::to_string(v);
        }
        break;
    }
    case Reader::ClientText:
        if ((valid = ReadTextRelay(buffer, &a, &b))) fields = a + "|"s + b;
        break;
    case Reader::PlayerName:
        if ((valid = ReadPlayerName(buffer, &a))) fields = a;
        break;
    case Reader::PlayerList: {
        std::vector<const char*> names;
        if ((valid = ReadPlayerList(buffer, &names))) {
            fields = std::to_string(names.size());
            for (const char* n : names) fields += "|"s + n;
        }
        break;
    }
    case Reader::ListEntries: {
        std::vector<std::unique_ptr<GameEntry>> entries;
        if ((valid = ReadListEntries(buffer, &entries))) {
            fields = std::to_string(entries.size());
            for (const auto& e : entries)
                fields += "|" + std::to_string(e->address[0]) + "." + std::to_string(e->address[3]) + ":" +
                          std::to_string(e->port) + "/" + std::to_string(e->players) + "/" +
                          std::to_string(e->started) + "/" + e->name;
        }
        break;
    }
    }
    return valid ? fields : "invalid";
}

}  // namespace

TEST(Packets, ReadersCheckWhatTheyAccept)
{
    const std::string text127(127, 't');
    // The port is stored low byte first, so 39 30 is 0x3039. The name follows the eight fixed
    // bytes directly, which means the next entry begins wherever this name's zero falls.
    const std::string entry = "\x0A\0\0\x01\x39\x30\x02\x01Game\0"s;  // 10.0.0.1, port 12345, 2 players, started
    struct Case {
        const char* what;
        Reader reader;
        Bytes bytes;
        std::string expected;
    };
    // Many cases come in pairs on both sides of a limit: a text of 127 passes and 128 fails, a
    // player list of 8 passes and 9 fails, 16 bytes of values pass and 15 fail. An empty player
    // list is valid, but a list packet with no entries is refused. In the player list cases the
    // literal is split after \"\\x08\" and \"\\x09\" because a hex escape takes in every hex digit
    // that follows, and the \"a\" would become part of it.
    const Case cases[] = {
        {"Join", Reader::HostJoin, Wire(0, "pw\0Bob\0"s), "pw|Bob"},
        {"Join with empty strings", Reader::HostJoin, Wire(0, "\0\0"s), "|"},
        {"Join with a 9-character name", Reader::HostJoin, Wire(0, "pw\0NineChars\0"s), "invalid"},
        {"Join with a 9-character password", Reader::HostJoin, Wire(0, "Password9\0Bob\0"s), "invalid"},
        {"Join of one byte", Reader::HostJoin, Wire(0, "\0"s), "invalid"},
        {"Join without the name's zero", Reader::HostJoin, Wire(0, "pw\0Bob"s), "invalid"},
        {"Text", Reader::HostText, Wire(1, text127 + '\0'), text127},
        {"Text of 128", Reader::HostText, Wire(1, text127 + "t\0"s), "invalid"},
        {"Text empty payload", Reader::HostText, Wire(1, ""), "invalid"},
        {"JoinAnswer 1 is one byte", Reader::JoinAnswer, Wire(0, "\1"s), "1"},
        {"JoinAnswer 2 is one byte", Reader::JoinAnswer, Wire(0, "\2"s), "2"},
        {"JoinAnswer 3", Reader::JoinAnswer, Wire(0, "\3"s), "invalid"},
        {"JoinAnswer 0 with 16 bytes", Reader::JoinAnswer, Wire(0, "\0"s + Le32(7) + Le32(8) + Le32(9) + Le32(1u << 31)),
         "0|7|8|9|2147483648"},
        {"JoinAnswer 0 with 15 bytes", Reader::JoinAnswer, Wire(0, "\0"s + std::string(15, '\1')), "invalid"},
        {"JoinAnswer empty", Reader::JoinAnswer, Wire(0, ""), "invalid"},
        {"Text from a player", Reader::ClientText, Wire(1, "Al\0hi\0"s), "Al|hi"},
        {"Text of one byte", Reader::ClientText, Wire(1, "\0"s), "invalid"},
        {"Text with a long name", Reader::ClientText, Wire(1, "NineChars\0hi\0"s), "invalid"},
        {"PlayerJoined", Reader::PlayerName, Wire(2, "Zed\0"s), "Zed"},
        {"PlayerLeft empty name", Reader::PlayerName, Wire(3, "\0"s), ""},
        {"PlayerLeft no payload", Reader::PlayerName, Wire(3, ""), "invalid"},
        {"PlayerList count 0", Reader::PlayerList, Wire(4, "\0"s), "0"},
        {"PlayerList of 8", Reader::PlayerList, Wire(4, "\x08" "a\0b\0c\0d\0e\0f\0g\0h\0"s), "8|a|b|c|d|e|f|g|h"},
        {"PlayerList count 9", Reader::PlayerList, Wire(4, "\x09" "a\0b\0c\0d\0e\0f\0g\0h\0i\0"s), "invalid"},
        {"PlayerList count above its names", Reader::PlayerList, Wire(4, "\2a\0"s), "invalid"},
        {"ListEntries", Reader::ListEntries, Wire(1, "\2"s + entry + "\xC0\0\0\x02\x50\0\0\0\0"s),
         "2|10.1:12345/2/1/Game|192.2:80/0/0/"},
        {"ListEntries count 0", Reader::ListEntries, Wire(1, "\0"s), "invalid"},
        {"ListEntries last entry cut", Reader::ListEntries, Wire(1, "\2"s + entry + "\xC0\0\0\x02\x50\0\0\0"s),
         "invalid"},
        {"ListEntries name of 128", Reader::ListEntries, Wire(1, "\1\1\2\3\4\5\6\7\0"s + std::string(128, 'x') + '\0'),
         "invalid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.reader, Buffer(c.bytes)), c.expected) << c.what;
        // Bytes left in the buffer by an earlier packet never complete a string.
        if (c.expected == "invalid") {
            // The same packet with zeros behind it. Here \"pw\\0Bob\" without its last zero looks
            // like a finished Join to a reader that ignores the payload length, a mistake the 0xAA
            // filler alone could miss.
            EXPECT_EQ(Read(c.reader, Buffer(c.bytes, 0)), "invalid") << c.what;
        }
    }
    // A name whose zero lies only in stale bytes beyond the payload.
    PacketBuffer stale = Buffer(Wire(2, "Zed"), 0);
    // The payload length is 3, so the zero at index 7, just behind the 4 header bytes and \"Zed\",
    // does not count as the end of the name.
    EXPECT_EQ(Read(Reader::PlayerName, stale), "invalid");
}

// Each packet goes straight from its writer into the matching reader, so the two must agree on the
// layout and on the limits. Strings that are too long come back cut rather than refused: 200
// characters of text return as 127, and \"VeryLongName\" as \"VeryLong\".
TEST(Packets, ReadersTakeBackWhatWritersWrote)
{
    EXPECT_EQ(Read(Reader::HostJoin, *WriteJoin("secret", "Pilot")), "secret|Pilot");
    EXPECT_EQ(Read(Reader::HostText, *WriteText(std::string(200, 'x'))), std::string(127, 'x'));
    EXPECT_EQ(Read(Reader::JoinAnswer, *WriteJoinAccepted({4, 3, 2, 1})), "0|4|3|2|1");
    EXPECT_EQ(Read(Reader::JoinAnswer, *WriteJoinRefused(JOIN_GAME_FULL)), "2");
    EXPECT_EQ(Read(Reader::ClientText, *WriteTextRelay("Al", "hello all")), "Al|hello all");
    EXPECT_EQ(Read(Reader::PlayerName, *WritePlayerLeft("")), "");
    EXPECT_EQ(Read(Reader::PlayerList, *WritePlayerList({"a", "", "VeryLongName"})), "3|a||VeryLong");
    EXPECT_EQ(Read(Reader::PlayerList, *WriteEmptyPlayerList()), "0");
    GameEntry game{{127, 0, 0, 1}, 4242, 3, 1, "Lobby"};
    // The same entry twice shows that the reader finds the second one behind the first one's name:
    // each takes 8 fixed bytes and 6 for \"Lobby\" and its zero.
    EXPECT_EQ(Read(Reader::ListEntries, *test::WriteListEntries({game, game})),
              "2|127.1:4242/3/1/Lobby|127.1:4242/3/1/Lobby");
}

// The limits count the 4 header bytes too. A game connection takes a payload of 251, 255 bytes in
// total, and refuses 252; a list connection takes one byte more. A payload of 0 is complete with
// the header alone.
TEST(Packets, FramingLimitsOfGameAndListConnections)
{
    struct Case {
        size_t payload;
        size_t limit;
        ReceiveStatus expected;
    };
    const Case cases[] = {
        {251, GAME_PACKET_MAX_TOTAL, ReceiveStatus::Complete},
        {252, GAME_PACKET_MAX_TOTAL, ReceiveStatus::Oversize},
        {252, LIST_PACKET_MAX_TOTAL, ReceiveStatus::Complete},
        {253, LIST_PACKET_MAX_TOTAL, ReceiveStatus::Oversize},
        {0, GAME_PACKET_MAX_TOTAL, ReceiveStatus::Complete},
        {0xFFFF, LIST_PACKET_MAX_TOTAL, ReceiveStatus::Oversize},
    };
    for (const Case& c : cases) {
        // At most 300 payload bytes are really built, and the length field is then overwritten
        // with the claimed size. For 0xFFFF the stream is far too short, so Oversize has to come
        // from the header; a receiver that waited for the whole payload would run into
        // READ_WOULD_BLOCK instead.
        Bytes stream = Wire(9, std::string(std::min<size_t>(c.payload, 300), 'p'));
        stream[0] = static_cast<uint8_t>(c.payload);
        stream[1] = static_cast<uint8_t>(c.payload >> 8);
        PacketReceiver receiver(c.limit);
        size_t at = 0;
        // Three bytes a read: the header and the payload both arrive in pieces.
        auto read = [&](uint8_t* to, size_t n) -> long {
            if (at == stream.size()) return READ_WOULD_BLOCK;
            // Takes the smallest of what the receiver asks for, three bytes, and what is left, so
            // neither the receiver's memory nor the stream is overrun.
            n = std::min({n, size_t{3}, stream.size() - at});
            std::copy_n(&stream[at], n, to);
            at += n;
            return static_cast<long>(n);
        };
        ReceiveStatus status;
        // Partial asks for another call. Every other status ends the loop, so a receiver that
        // wants more than the stream holds stops with WouldBlock and fails the check instead of
        // looping forever.
        while ((status = receiver.Receive(read)) == ReceiveStatus::Partial) {
        }
        EXPECT_EQ(status, c.expected) << c.payload << " within " << c.limit;
        if (status == ReceiveStatus::Complete) {
            EXPECT_EQ(PacketPayloadLength(receiver.Buffer()), c.payload);
        }
    }
}

// Reads succeed in full here, so one Receive call must deliver a whole packet. A receiver that
// took bytes of the second packet along with the first and lost them would fail the second check.
TEST(Packets, ReceiverReportsCloseAndErrorsAndTakesPacketsBackToBack)
{
    Bytes stream = Of(WriteText("one"));
    const Bytes second = Of(WritePlayerListRequest());
    stream.insert(stream.end(), second.begin(), second.end());
    size_t at = 0;
    // What the read function returns once the stream is used up; 0 means the peer has closed, as
    // with recv. The lambda holds it by reference, so the assignments further down change the next
    // outcome.
    long tail = 0;
    auto read = [&](uint8_t* to, size_t n) -> long {
        if (at == stream.size()) return tail;
        n = std::min(n, stream.size() - at);
        std::copy_n(&stream[at], n, to);
        at += n;
        return static_cast<long>(n);
    };
    PacketReceiver receiver(GAME_PACKET_MAX_TOTAL);
    ASSERT_EQ(receiver.Receive(read), ReceiveStatus::Complete);
    EXPECT_EQ(PacketType(receiver.Buffer()), 1);
    ASSERT_EQ(receiver.Receive(read), ReceiveStatus::Complete);
    EXPECT_EQ(PacketType(receiver.Buffer()), 2);
    // From here the receiver stands between two packets with nothing left to read, and the same
    // object is asked three times: each outcome of the read must come back as its own status,
    // whatever the call before it reported.
    EXPECT_EQ(receiver.Receive(read), ReceiveStatus::Closed);
    tail = READ_FAILED;
    EXPECT_EQ(receiver.Receive(read), ReceiveStatus::Failed);
    tail = READ_WOULD_BLOCK;
    EXPECT_EQ(receiver.Receive(read), ReceiveStatus::WouldBlock);
}
