// Writes the seed corpora of the network-play fuzz targets with the game's own
// writers: netplay_fuzz_seeds <corpus dir> (sub-folders station_messages,
// join_data and game_record must exist).
#include <cstring>
#include <string>
#include <vector>

#include "ListPackets.h"
#include "Network/Buffer.h"
#include "Network/Message.h"
#include "Network/NetworkSignature.h"
#include "SeedFiles.h"
#include "inetplay/Packets.h"
#include "netplay/TNetGameInfo.h"
#include "netplay/TNetPlayerInfo.h"

using namespace netplay;
using Bytes = std::vector<uint8_t>;

namespace {

// One station message as the fuzz target reads it: sender, length, bytes and zero.
void Message(Bytes& out, uint8_t sender, const std::string& text)
{
    out.push_back(sender);
    out.push_back(static_cast<uint8_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::string Raw(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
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
    ok &= seeds::SaveBytes(dir + "/station_messages/race.bin", race);

    Bytes join = {1, 1};
    join.resize(2 + kJoinDataSize, 0);
    std::memcpy(join.data() + 2, "Bob", 3);
    std::memcpy(join.data() + 2 + kPlayerNameSize, "Secret", 6);
    ok &= seeds::SaveBytes(dir + "/join_data/right.bin", join);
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
    Bytes lan = {0};
    const netkit::Buffer* buffer = message.GetBuffer();
    lan.insert(lan.end(), buffer->GetData() + netkit::Message::HEADER_SIZE, buffer->GetData() + buffer->GetContentSize());
    ok &= seeds::SaveBytes(dir + "/game_record/signature.bin", lan);

    const quro_ipd::GameEntry game{{192, 168, 0, 7}, 4000, 3, 1, "Friday race"};
    quro_ipd::Packet entries = quro_ipd::test::WriteListEntries({game, game});
    Bytes listed = {1};
    listed.insert(listed.end(), entries->begin(), entries->begin() + quro_ipd::PacketTotalLength(*entries));
    ok &= seeds::SaveBytes(dir + "/game_record/entries.bin", listed);
    return seeds::Finish(ok, dir);
}
