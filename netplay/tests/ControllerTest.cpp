// The controller's kit call-backs: join authentication and station events,
// and its look-ups between players and stations.
#include "ControllerFixture.h"
#include "Network/NetworkSignature.h"

using namespace netplay;
using netplaytest::ControllerTest;

namespace {

// Drives a controller without a session through its call-backs and look-ups, then reads the global
// tables they change. The fixture empties the station table before each test, and SeatPlayers puts
// player n on station n, so slot i belongs to player i + 1 and a station ID of 0 marks a free
// slot. The fixture does not clear the game list, so the tests that use it call clearGameList
// first. Join requests run as a table of cases, each with its own game record.
struct JoinCase {
    const char* what;
    uint32_t type;
    const char* hostPassword;
    std::string data;  // the joiner's block as sent
    uint8_t players, maxPlayers;
    bool accepted;
};

// Lays the block out as a joiner sends it: the name at 0 and the password at kPlayerNameSize. The
// block starts as zeros, so both texts are ended as long as each is shorter than its field;
// nothing here checks that.
std::string JoinData(const char* name, const char* password)
{
    std::string data(kJoinDataSize, '\0');
    std::memcpy(data.data(), name, std::strlen(name));
    std::memcpy(data.data() + kPlayerNameSize, password, std::strlen(password));
    return data;
}

}  // namespace

TEST_F(ControllerTest, AuthenticationChecksVersionPasswordRoomAndTheJoinDataItself)
{
    // Filling a whole field leaves no zero inside it. In these two blocks only the one text is
    // wrong, and the host asks for no password, so the refusal comes from the missing end alone.
    std::string unendedName = JoinData("x", "pw");
    std::memset(unendedName.data(), 'n', kPlayerNameSize);
    std::string unendedPassword = JoinData("x", "");
    std::memset(unendedPassword.data() + kPlayerNameSize, 'p', kPasswordSize);
    const JoinCase cases[] = {
        {"right password", 1, "Secret", JoinData("Bo", "Secret"), 1, 4, true},
        {"other version", 2, "", JoinData("Bo", ""), 1, 4, false},
        {"no host password takes any", 1, "", JoinData("Bo", "whatever"), 1, 4, true},
        {"case differs", 1, "Secret", JoinData("Bo", "secret"), 1, 4, false},
        {"wrong password", 1, "Secret", JoinData("Bo", "Secre"), 1, 4, false},
        {"full game", 1, "", JoinData("Bo", ""), 4, 4, false},
        {"short block", 1, "", JoinData("Bo", "").substr(0, kJoinDataSize - 1), 1, 4, false},
        {"name without end", 1, "", unendedName, 1, 4, false},
        {"password without end", 1, "", unendedPassword, 1, 4, false},
    };
    for (const JoinCase& c : cases) {
        TNetGameInfo record{};
        record.nbPlayers = c.players;
        record.maxPlayers = c.maxPlayers;
        // The global points at a record local to this pass of the loop, so it has to be null again
        // before the pass ends.
        gCurrentGameRecord = &record;
        // The host's password is kept in the first player's record, which is where Authenticate
        // finds it.
        CopyText(gStationTable.players[0].password, kPasswordSize, c.hostPassword);
        controller.updateNeeded = 0;
        EXPECT_EQ(controller.Authenticate(1, 0, nullptr, c.type, static_cast<uint32_t>(c.data.size()), c.data.data()),
                  c.accepted)
            << c.what;
        // Accepting already counts the joiner: "right password" goes from 1 to 2 players, while
        // "full game" stays at 4.
        EXPECT_EQ(record.nbPlayers, c.players + (c.accepted ? 1 : 0)) << c.what;
        EXPECT_EQ(controller.updateNeeded.load(), c.accepted ? 1u : 0u) << c.what;
        gCurrentGameRecord = nullptr;
    }
}

TEST_F(ControllerTest, AJoinedStationTakesTheFirstFreeSlot)
{
    SeatPlayers(2);
    // The slots now hold {0, 2} while the count is still 2. The new station must fill the gap at
    // slot 0 instead of going behind the last one, and the count rises to 3.
    gStationTable.stationIDs[0] = 0;
    controller.StationEvent(7, netkit::STATION_JOINED);
    EXPECT_EQ(gStationTable.stationIDs[0], 7u);
    EXPECT_EQ(controller.playerCount, 3u);
    EXPECT_EQ(controller.updateNeeded.load(), 1u);
}

TEST_F(ControllerTest, ALeaverHandsItsSlotToTheLastPlayerAndItsRecordGoesLast)
{
    SeatPlayers(4);
    TNetworkManager::race.raceRunning = 1;
    controller.StationEvent(2, netkit::STATION_FAILED);
    // The slots were {1, 2, 3, 4}. Station 2 leaves slot 1, station 4 moves there from slot 3, and
    // slot 3 becomes free. The player records change places the same way, so P2's record is kept,
    // at index 3.
    const uint32_t expectedIDs[kMaxPlayers] = {1, 4, 3, 0, 0, 0, 0, 0};
    for (int i = 0; i < kMaxPlayers; ++i) EXPECT_EQ(gStationTable.stationIDs[i], expectedIDs[i]) << i;
    EXPECT_STREQ(gStationTable.players[1].name, "P4");
    EXPECT_STREQ(gStationTable.players[3].name, "P2");
    EXPECT_EQ(gStationTable.players[3].out, 1) << "the leaver is out of the running race";
    EXPECT_EQ(controller.playerCount, 3u);

    // The last player leaving only frees its slot; a station without a slot
    // only lowers the count.
    controller.StationEvent(3, netkit::STATION_LEAVING);
    EXPECT_EQ(gStationTable.stationIDs[2], 0u);
    controller.StationEvent(99, netkit::STATION_LEAVING);
    // Station 3 took the count from 3 to 2 and station 99 took it to 1, although slots 0 and 1
    // both still hold a station.
    EXPECT_EQ(controller.playerCount, 1u);
    EXPECT_EQ(gStationTable.stationIDs[0], 1u);
    EXPECT_EQ(gStationTable.stationIDs[1], 4u);
}

TEST_F(ControllerTest, UnknownStationsAndPlayerNumbersAnswer255)
{
    SeatPlayers(3);
    EXPECT_EQ(controller.getStationPlayer(3), 3u);
    EXPECT_EQ(controller.getStationPlayer(0x103), 3u) << "stations are known by their low byte";
    EXPECT_EQ(controller.getStationPlayer(9), kNoPlayer);
    // Slots 3 and up hold 0 here, so a plain search for station 0 would stop at slot 3 and answer
    // player 4.
    EXPECT_EQ(controller.getStationPlayer(0), kNoPlayer) << "a free slot names no station";
    EXPECT_EQ(controller.getPlayerStation(2), 2u);
    EXPECT_EQ(controller.getPlayerStation(0), kNoStation);
    EXPECT_EQ(controller.getPlayerStation(9), kNoStation);
}

TEST_F(ControllerTest, TheGameListHoldsTwentyAndAJoinOutsideItOrOnAClosedGameFailsBeforeTheKit)
{
    controller.clearGameList();
    TNetGameInfo record{};
    CopyText(record.gameName, sizeof record.gameName, "G");
    record.protocol = kProtocolLan;
    for (int i = 0; i < kMaxListedGames; ++i) EXPECT_TRUE(controller.addListedGame(record));
    EXPECT_FALSE(controller.addListedGame(record));
    EXPECT_EQ(gGameList.count, kMaxListedGames);

    TNetGameInfo read;
    // The list is full, so this index is the first one past its end.
    EXPECT_FALSE(controller.getGameRecord(kMaxListedGames, read));
    EXPECT_FALSE(controller.getGameRecord(-1, read));
    EXPECT_EQ(controller.joinGameAt(kMaxListedGames, "Bo", ""), 0);
    // Index 0 is closed (open state 0): refused before any kit call.
    EXPECT_EQ(controller.joinGameAt(0, "Bo", ""), 0);
    // No join data was set up, so both calls gave up before that step.
    EXPECT_EQ(gJoinData, nullptr);
}

// A session whose host has left answers the stations' listings while it
// ends: its game is not listed.
TEST_F(ControllerTest, AGameWhoseHostHasLeftIsNotListed)
{
    controller.clearGameList();
    // The state that must be left out comes second, so the test also shows that the game after it
    // still gets in, right behind the first.
    for (uint8_t state : {kGameOpen, kGameHostLeft, kGameClosed}) {
        TNetGameInfo record{};
        std::snprintf(record.gameName, sizeof record.gameName, "G%u", unsigned(state));
        record.protocol = kProtocolLan;
        record.openState = state;
        uint8_t bytes[kGameRecordSize];
        // A game is announced as its wire record in the signature's extra information, so the
        // state checked is the one read back from those bytes.
        WriteGameRecord(record, bytes);
        netkit::NetworkSignature signature;
        signature.SetExtraInfo(bytes, kGameRecordSize);
        TNetGameController::addDiscoveredGame(nullptr, &signature);
    }
    ASSERT_EQ(gGameList.count, 2);
    EXPECT_STREQ(gGameList.records[0].gameName, "G1");
    EXPECT_STREQ(gGameList.records[1].gameName, "G0");
}

// The host leaving ends the others' races and their network play (its quit
// message); a station's results are shown after that, and still name its own
// player, not the host's.
TEST_F(ControllerTest, AStationShowsItsOwnResultsAfterTheHostEndedNetworkPlay)
{
    SeatPlayers(3);
    gStationTable.players[2].results[kResultPodTime] = 51000;
    // The host's time differs from player 3's, so showing the wrong player's record would fail on
    // the time as well as on the name.
    gStationTable.players[0].results[kResultPodTime] = 59000;
    TNetRaceState& race = TNetworkManager::race;
    race.stationsAtStart = 3;
    race.localStation = 3;
    race.won = 0;
    TNetworkManager::localPlayerNumber = 3;
    // The ranking has to work without a controller, from the station table and the race state
    // alone.
    TNetworkManager::controller = nullptr;

    TNetworkManager::computeRaceRanking();
    ASSERT_EQ(TNetworkManager::getResultAt(0), 1);
    EXPECT_STREQ(race.currentResult.name, "P3");
    EXPECT_EQ(race.currentResult.podTime, 51000u);
    // The fixture's destructor does not reset localStation, so a value left here would reach the
    // next test.
    race.localStation = 0;
    race.stationsAtStart = 0;
}
