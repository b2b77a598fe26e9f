// The game record's wire form, and the records built from the meta server's
// list entries.
#include <gtest/gtest.h>

#include <cstring>

#include "netplay/NetListeners.h"
#include "netplay/TNetGameInfo.h"

using namespace netplay;

namespace {

// Checks the fixed-size byte form of a game record both ways, and the record made from a meta
// server entry. WriteGameRecord fills kGameRecordSize bytes, and ReadGameRecord takes them back
// only if the size is exact and the texts end inside their fields. This record is the common
// sample: its port and duration have different values in each byte, so a wrong byte order shows.
TNetGameInfo FullRecord()
{
    TNetGameInfo record{};
    CopyText(record.gameName, sizeof record.gameName, "Canyon Run");
    CopyText(record.hostName, sizeof record.hostName, "Ada");
    CopyText(record.hostAddress, sizeof record.hostAddress, "10.0.0.1");
    record.port = 0x1234;
    record.raceKind = kRaceKindCareer;
    record.gameType = kGameTypeFox;
    record.protocol = kProtocolLan;
    record.nbPlayers = 3;
    record.maxPlayers = 6;
    record.option = 7;
    const int8_t slots[kRaceSlots] = {4, -1, 2, -1, 0};
    std::memcpy(record.raceSlots, slots, sizeof slots);
    record.openState = kGameOpen;
    record.duration = 0x01020304;
    record.bonus = 1;
    record.teamProtection = 1;
    record.optionFlag = 0;
    record.passwordFlag = 1;
    return record;
}

}  // namespace

TEST(GameRecord, WritesEveryFieldAtItsOffsetLittleEndianAndReadsItBack)
{
    uint8_t bytes[kGameRecordSize];
    // The pattern makes bytes that the writer skips stand out; without it, the zeros expected at
    // 62 and 63 could be there by chance.
    std::memset(bytes, 0xAA, sizeof bytes);
    WriteGameRecord(FullRecord(), bytes);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes + 16), "Ada");
    EXPECT_STREQ(reinterpret_cast<char*>(bytes + 32), "10.0.0.1");
    // The port 0x1234 is stored low byte first, as 0x34 and then 0x12.
    EXPECT_EQ(bytes[48], 0x34);
    EXPECT_EQ(bytes[49], 0x12);
    EXPECT_EQ(bytes[51], kGameTypeFox);
    // A race slot of -1 is stored as one byte, 0xFF.
    EXPECT_EQ(bytes[57], 0xFF);
    EXPECT_EQ(bytes[61], kGameOpen);
    // These two bytes fill the gap between the open state at 61 and the duration at 64, and they
    // are written as zero.
    EXPECT_EQ(bytes[62], 0);
    EXPECT_EQ(bytes[63], 0);
    EXPECT_EQ(bytes[64], 0x04);
    EXPECT_EQ(bytes[67], 0x01);
    EXPECT_EQ(bytes[80], 1);

    TNetGameInfo read{};
    ASSERT_TRUE(ReadGameRecord(bytes, sizeof bytes, read));
    const TNetGameInfo full = FullRecord();
    EXPECT_STREQ(read.gameName, full.gameName);
    EXPECT_EQ(read.port, full.port);
    EXPECT_EQ(std::memcmp(read.raceSlots, full.raceSlots, sizeof read.raceSlots), 0);
    EXPECT_EQ(read.duration, full.duration);
    EXPECT_EQ(read.teamProtection, 1u);
    EXPECT_EQ(read.passwordFlag, 1u);
}

TEST(GameRecord, AFullLengthNameIsCutSoThatItEndsInItsField)
{
    TNetGameInfo record = FullRecord();
    // All 16 bytes are set, so the source text has no end of its own. The writer must put a zero
    // into byte 15, or the reader would refuse the record.
    std::memset(record.gameName, 'N', sizeof record.gameName);
    uint8_t bytes[kGameRecordSize];
    WriteGameRecord(record, bytes);
    EXPECT_EQ(bytes[15], 0);
    TNetGameInfo read{};
    ASSERT_TRUE(ReadGameRecord(bytes, sizeof bytes, read));
    EXPECT_EQ(std::strlen(read.gameName), 15u);
}

TEST(GameRecord, RefusesWrongSizesAndTextsWithoutTheirEnd)
{
    uint8_t good[kGameRecordSize];
    WriteGameRecord(FullRecord(), good);
    struct Case {
        const char* what;
        size_t size;
        int unterminatedField;  // -1 none
    } cases[] = {
        {"short", kGameRecordSize - 1, -1}, {"long", kGameRecordSize + 1, -1}, {"empty", 0, -1},
        {"name", kGameRecordSize, 0},       {"host", kGameRecordSize, 16},     {"address", kGameRecordSize, 32},
    };
    for (const Case& c : cases) {
        // One byte longer than a record, so that the "long" case still names a size that lies
        // inside the array.
        uint8_t bytes[kGameRecordSize + 1] = {};
        std::memcpy(bytes, good, sizeof good);
        // The case gives the byte offset of its field: 16 is the host name, and bytes 16 to 31 all
        // become 'x', which leaves no zero in it.
        if (c.unterminatedField >= 0) std::memset(bytes + c.unterminatedField, 'x', kGameRecordTextSize);
        TNetGameInfo read = FullRecord();
        // The bytes hold 3 players, so 99 survives only if a refused read has written nothing
        // here.
        read.nbPlayers = 99;
        EXPECT_FALSE(ReadGameRecord(bytes, c.size, read)) << c.what;
        EXPECT_EQ(read.nbPlayers, 99) << c.what << ": a refused record leaves the destination alone";
    }
    TNetGameInfo read;
    EXPECT_FALSE(ReadGameRecord(nullptr, kGameRecordSize, read));
}

TEST(GameRecord, AMetaServerEntryBecomesAClosedInternetGameOfEightPlayers)
{
    quro_ipd::GameEntry entry;
    entry.address = {192, 168, 1, 20};
    entry.port = 4000;
    entry.players = 3;
    entry.name = "a name longer than its field";
    const TNetGameInfo record = ListedGameRecord(entry);
    // The field keeps 15 characters and the ending zero, so the text stops after the "t" of
    // "than".
    EXPECT_STREQ(record.gameName, "a name longer t");
    EXPECT_STREQ(record.hostAddress, "192.168.1.20");
    EXPECT_EQ(record.port, 4000);
    EXPECT_EQ(record.protocol, kProtocolInternet);
    EXPECT_EQ(record.nbPlayers, 3);
    // The entry filled in above sets no maximum, so the 8 comes from ListedGameRecord.
    EXPECT_EQ(record.maxPlayers, 8);
    EXPECT_EQ(record.openState, kGameClosed);
    EXPECT_EQ(record.raceKind, 0);
    EXPECT_EQ(record.option, 0);
    for (int8_t slot : record.raceSlots) EXPECT_EQ(slot, -1);
    EXPECT_EQ(record.bonus, 1u);
    // Joined with "or", the four fields give 0 only if each of them is 0.
    EXPECT_EQ(record.teamProtection | record.optionFlag | record.passwordFlag | record.duration, 0u);
}
