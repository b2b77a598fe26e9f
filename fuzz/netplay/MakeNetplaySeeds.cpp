// Writes the seed corpora of the network-play fuzz targets with the game's own
// writers: netplay_fuzz_seeds <corpus dir> (sub-folders station_messages,
// join_data, game_record and object_calls must exist).
#include <cstring>
#include <string>
#include <vector>

#include "ListPackets.h"
#include "Network/Buffer.h"
#include "Network/Message.h"
#include "Network/NetworkSignature.h"
#include "ObjDup/DataSetField.h"
#include "SeedFiles.h"
#include "inetplay/Packets.h"
#include "netplay/NetGameObjects.h"
#include "netplay/TNetGameInfo.h"
#include "netplay/TNetPlayerInfo.h"

using namespace netplay;
using Bytes = std::vector<uint8_t>;

namespace {

// One station message as the fuzz target reads it: sender, length, bytes and zero.
void Message(Bytes& out, uint8_t sender, const std::string& text)
{
    out.push_back(sender);
    // The length counts the closing zero, so "!4" is stored with length 3. It is a single byte, so
    // a text may have at most 254 characters.
    out.push_back(static_cast<uint8_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Builds a text from integer byte values, so that control bytes and values above 127, such as
// 0xB2, can be listed without a narrowing error in the braces.
std::string Raw(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
}

// One remote call as the object-calls target reads it: class index, method
// index, payload length and the arguments as the kit's codecs write them.
template <class... A>
void Call(Bytes& out, uint8_t objectClass, uint8_t method, const A&... arguments)
{
    netkit::Message message;
    (netkit::FieldCodec<A>::Pack(message, arguments), ...);
    // The message's buffer starts with the kit's header. Only the bytes behind it are stored,
    // because the target builds a message of its own around the payload.
    const netkit::Buffer* buffer = message.GetBuffer();
    out.push_back(objectClass);
    out.push_back(method);
    // The length is one byte, so the packed arguments must stay within 255 bytes or the stored
    // length would wrap and the following entries would be misread.
    out.push_back(static_cast<uint8_t>(buffer->GetContentSize() - netkit::Message::HEADER_SIZE));
    out.insert(out.end(), buffer->GetData() + netkit::Message::HEADER_SIZE, buffer->GetData() + buffer->GetContentSize());
}

TNetGameInfo Record()
{
    TNetGameInfo record{};
    CopyText(record.gameName, sizeof record.gameName, "Friday race");
    CopyText(record.hostName, sizeof record.hostName, "Ada");
    record.raceKind = kRaceKindArcade;
    record.gameType = kGameTypeFlag;
    record.protocol = kProtocolLan;
    record.nbPlayers = 2;
    record.maxPlayers = 4;
    // Value-initialisation left the slots at 0, so each is set to -1 explicitly.
    for (int8_t& slot : record.raceSlots) slot = -1;
    record.openState = kGameOpen;
    record.bonus = 1;
    return record;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    Bytes start, race;
    // Becomes the bytes 1, 9, ':', 2, 2, 1, 3, 'B', 'o', 'b', 0: the sender, then a length of five
    // raw bytes, three letters and the zero.
    Message(start, 1, Raw({':', 2, 2, 1, 3}) + "Bob");
    Message(start, 1, Raw({'=', 2}) + "~pod~script~a~b~c~");
    Message(start, 1, Raw({'*', 2, 3}) + "~pod~script~a~b~c~");
    Message(start, 1, "!4");
    Message(start, 2, "~pod~script~a~b~c~");
    Message(start, 2, Raw({'&', 2}));
    Message(start, 3, ">");
    Message(race, 2, "?");
    Message(race, 2, "#41000 1200 3 90000 5000 7");
    Message(race, 3, "[");
    Message(race, 3, Raw({'<', 3}));
    Message(race, 4, "]");
    Message(race, 4, Raw({0xB2}));
    Message(race, 4, Raw({'_', 1}));
    Message(race, 1, "$");
    Message(race, 2, "@");
    bool ok = seeds::SaveBytes(dir + "/station_messages/start.bin", start);
    // The &= still runs the save on its right, so one failed file does not keep the later ones
    // from being written, yet the failure stays in ok.
    ok &= seeds::SaveBytes(dir + "/station_messages/race.bin", race);

    // The first byte is the join type and the second the password-set byte, whose low bit makes
    // the target give the host the password "Secret".
    Bytes join = {1, 1};
    // Filling with zeros ends both texts, so the copies below can leave out their terminators.
    join.resize(2 + kJoinDataSize, 0);
    std::memcpy(join.data() + 2, "Bob", 3);
    std::memcpy(join.data() + 2 + kPlayerNameSize, "Secret", 6);
    ok &= seeds::SaveBytes(dir + "/join_data/right.bin", join);
    // With the bit cleared the host has no password, while the joiner's text becomes "xecret".
    // This covers a joiner who sends a password to an open game.
    join[1] = 0;
    join[2 + kPlayerNameSize] = 'x';
    ok &= seeds::SaveBytes(dir + "/join_data/open.bin", join);

    // A probe answer's signature with the record as extra information.
    uint8_t record[kGameRecordSize];
    WriteGameRecord(Record(), record);
    netkit::NetworkSignature signature("KV", 1, 415);
    signature.SetGameName("Friday race");
    signature.SetExtraInfo(record, kGameRecordSize);
    netkit::Message message;
    signature.Write(message);
    // The leading 0 sends the target down the signature path; the 1 used for the list entries
    // below selects the packet path.
    Bytes lan = {0};
    const netkit::Buffer* buffer = message.GetBuffer();
    // The kit's header is skipped because the target writes a length of its own in front of these
    // bytes.
    lan.insert(lan.end(), buffer->GetData() + netkit::Message::HEADER_SIZE, buffer->GetData() + buffer->GetContentSize());
    ok &= seeds::SaveBytes(dir + "/game_record/signature.bin", lan);

    const quro_ipd::GameEntry game{{192, 168, 0, 7}, 4000, 3, 1, "Friday race"};
    quro_ipd::Packet entries = quro_ipd::test::WriteListEntries({game, game});
    Bytes listed = {1};
    // Only the packet's own length is saved, not the whole buffer. The target copies the bytes
    // into a zeroed packet, so the rest reads as zeros.
    listed.insert(listed.end(), entries->begin(), entries->begin() + quro_ipd::PacketTotalLength(*entries));
    ok &= seeds::SaveBytes(dir + "/game_record/entries.bin", listed);

    // The station object's announcements, then a race: a pod's player, a
    // missile key and states, a player's team and game events.
    StationName name{};
    // Fills the name to its last byte. The literal holds 16 characters and a zero, so a name array
    // of more than 17 bytes would make this copy read past it.
    std::memcpy(name.data(), "SixteenCharsLong", name.size());
    Bytes station, calls;
    // Class and method numbers are positions in the object-calls target's kClasses table: class 2,
    // method 0 is the station's setAttributes. Reordering that table changes what these seeds
    // call.
    Call(station, 2, 0, uint32_t{2}, name, uint32_t{kStationJoined}, uint32_t{1});
    Call(station, 2, 1, uint32_t{kStationReadyToLoad}, uint32_t{0});
    Call(station, 0, 0, uint64_t{42});
    ok &= seeds::SaveBytes(dir + "/object_calls/station.bin", station);
    NetStateWords words{};
    words[0] = 0x3F800000;
    // Pod calls in order: setPlayer, a state update, setMissile, then the same state again, so
    // identical words arrive both before and after the missile key is set.
    Call(calls, 1, 1, uint32_t{2});
    Call(calls, 1, 2, words);
    Call(calls, 1, 0, uint64_t{0x1234});
    Call(calls, 1, 2, words);
    Call(calls, 3, 0, uint32_t{2});
    Call(calls, 3, 1, uint32_t{1});
    // Each 64-bit argument carries two 32-bit values, low half first: 0x0000000200000001 holds 1
    // and then 2.
    Call(calls, 3, 2, uint64_t{0x0000000200000001}, uint8_t{kEventMissileHit}, uint64_t{0x0000000400000003});
    ok &= seeds::SaveBytes(dir + "/object_calls/race.bin", calls);
    return seeds::Finish(ok, dir);
}
