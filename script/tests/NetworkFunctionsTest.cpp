/*
 * Runs the network functions from Lua against the pretend session in fakenet. Tests fill its
 * games, players, rankings and flags, then read what the calls returned and what fakenet recorded:
 * logged calls, the created record, events, broadcasts and chat lines. Much of the state lasts
 * from one call to the next, such as the current game, the place in a player or result walk and
 * the need for an update, so the order of calls matters in these tests. The last test leaves Lua
 * out and checks the reader and writer of the binary game record directly.
 */
#include <cstring>

#include "FakeNetGame.h"
#include "ScriptFixture.h"

namespace {

TNetGameInfo Game(const char* title, uint8_t mode, uint8_t type, uint8_t status = 0)
{
    TNetGameInfo info{};
    std::snprintf(info.title, sizeof info.title, "%s", title);
    info.mode = mode;
    info.type = type;
    info.status = status;
    // Larger than one byte, so the record has to split it: 300 is 44 plus 1 times 256.
    info.duration = 300;
    // A negative track shows that the byte is read back signed: getNetGameTrack gives -3, not 253.
    info.tracks[0] = -3;
    return info;
}

TNetResultEntry Result(const char* name, int32_t team, uint32_t totalTime, uint32_t totalFlagTime, uint32_t frags)
{
    TNetResultEntry result{};
    std::snprintf(result.playerName, sizeof result.playerName, "%s", name);
    result.team = team;
    // Half the total, so a getter that mixed up the two times would show a different text.
    result.raceTime = totalTime / 2;
    result.totalTime = totalTime;
    result.totalFlagTime = totalFlagTime;
    result.raceFrags = frags;
    return result;
}

class NetworkFunctionsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The fakenet state is global, so without this the games, players and logs of one test
        // would reach the next.
        fakenet::Reset();
    }
};

TEST_F(NetworkFunctionsTest, ListingFiltersTheGamesAndMakesOneCurrent)
{
    fakenet::initialised = true;
    fakenet::SetGames({Game("Alpha", 1, 1), Game("Beta", 2, 3), Game("Gamma", 1, 3)});
    // The cases run in order on one list, and each starts from the current game the last one left.
    // A next step from the last entry, Gamma, keeps it current, but a search from Alpha that
    // passes the others without a match ends with no current game. Names are matched exactly, so
    // 'solo' finds nothing where 'SOLO' finds Alpha. In these cases only LAN asks for a new
    // enumeration, with the last argument passed on, while IP leaves the current game alone.
    struct Case {
        const char* call;
        const char* result;
        const char* title;  // of the current game afterwards
        const char* listed;
    } cases[] = {
        {"getFirstGame('ALL', 'ALL', 'LAN', 5)", "1", "Alpha", "enumerate 1 5"},
        {"getFirstGame('ALL', 'solo', 'LAN', 0)", "0", "", "enumerate 1 0"},
        {"getFirstGame('ARCADE', 'FLAG', '', 0)", "1", "Gamma", ""},
        {"getFirstGame('CARRIERE', 'ALL', 'other', 0)", "1", "Beta", ""},
        {"getNextGame('ALL', 'ALL')", "1", "Gamma", ""},
        {"getNextGame('ALL', 'ALL')", "0", "Gamma", ""},  // at the end already
        {"getFirstGame('ALL', 'SOLO', 'LAN', 0)", "1", "Alpha", "enumerate 1 0"},
        {"getNextGame('ALL', 'SOLO')", "0", "", ""},
        {"getFirstGame('ALL', 'ALL', 'IP', 0)", "0", "", ""},  // left as it was
        {"getFirstGame('ALL', 'ALL', 'LAN', 0)", "1", "Alpha", "enumerate 1 0"},
        {"getFirstGame('ALL', 'ALL', 'IP', 0)", "0", "Alpha", ""},
    };
    for (const Case& c : cases) {
        // Emptied per case, so that the first logged call, if there is one, belongs to this case.
        fakenet::calls.clear();
        EXPECT_EQ(Lua(std::string("return ") + c.call), c.result) << c.call;
        EXPECT_EQ(Lua("return getNetGameTitle()"), c.title) << c.call;
        EXPECT_EQ(fakenet::calls.empty() ? "" : fakenet::calls[0], c.listed) << c.call;
    }
    // Past the list every property is the no-record value.
    Lua("getFirstGame('ALL', 'FOX', '', 0)");
    // No listed game is of type FOX, so none is current: a number then reads as -1 and a text as
    // "".
    EXPECT_EQ(Lua("return getNetGameDuration()"), "-1");
    EXPECT_EQ(Lua("return getNetGameMode()"), "");
}

TEST_F(NetworkFunctionsTest, PropertiesOfTheCurrentGame)
{
    fakenet::initialised = true;
    // Mode 3 and type 5 lie outside the named kinds, and the getters give nil for them; status 4
    // reads as PROBLEM.
    TNetGameInfo odd = Game("Odd", 3, 5, 4);
    odd.nbPlayers = 2;
    odd.maxPlayers = 6;
    odd.raceCount = 3;
    odd.bonus = 1;
    odd.password = 1;
    fakenet::SetGames({Game("Waiting", 2, 4, 0), Game("Active", 1, 2, 1), odd});
    const char* const properties[] = {"getNetGameStatus()", "getNetGameState()",  "getNetGamePing()",
                                      "getNetGameMode()",   "getNetGameType()",   "getNetNbPlayers()",
                                      "getNetNbMaxPlayers()", "getNetGameIsBonus()", "getNetGameIsFF()",
                                      "getNetGameDuration()", "getNetGameTrack()", "isNetGameMultiRaces()",
                                      "isPasswordGame()"};
    // One row per game in list order, one column per entry of properties, so both tables must
    // change together. isNetGameMultiRaces gives the race count itself, 3 in the last row, and not
    // just 1.
    const std::vector<std::vector<std::string>> expected = {
        {"0", "WAITING", "----", "CARRIERE", "FOX", "0", "0", "0", "0", "300", "-3", "0", "0"},
        {"1", "ACTIVE", "----", "ARCADE", "TEAM", "0", "0", "0", "0", "300", "-3", "0", "0"},
        {"4", "PROBLEM", "----", "nil", "nil", "2", "6", "1", "0", "300", "-3", "3", "1"},
    };
    for (int game = 0; game < 3; ++game) {
        Lua("getFirstGame('ALL', 'ALL', '', 0)");
        // The walk restarts at the first game and takes as many steps as the row's index, which
        // keeps each row independent of the one before.
        for (int i = 0; i < game; ++i) Lua("getNextGame('ALL', 'ALL')");
        for (size_t p = 0; p < std::size(properties); ++p)
            EXPECT_EQ(Lua(std::string("return ") + properties[p]), expected[game][p]) << game << properties[p];
    }
    // Before init there is no record at all.
    fakenet::initialised = false;
    // The fallback differs by function: an empty text, 0 or -1. The three games are still in the
    // list, so it is the missing initialisation that decides.
    EXPECT_EQ(Lua("return getNetGameStatus()"), "");
    EXPECT_EQ(Lua("return isNetGameMultiRaces()"), "0");
    EXPECT_EQ(Lua("return getNetGameIsFF()"), "-1");
}

TEST_F(NetworkFunctionsTest, ControllerReadersWithoutAndWithAController)
{
    // Without a controller the answers are fixed: leave, be master, be ready, state 255, and no
    // update needed.
    EXPECT_EQ(Lua("return mustLeaveNetGame()"), "1");
    EXPECT_EQ(Lua("return isGameMaster()"), "1");
    EXPECT_EQ(Lua("return masterReadyToRegister()"), "1");
    EXPECT_EQ(Lua("return getNetState()"), "255");
    EXPECT_EQ(Lua("return needUpdate()"), "0");
    fakenet::controller = true;
    // Only the low byte is reported, so 0x1203 reads as 3.
    fakenet::controllerState = 0x1203;
    fakenet::mustLeave = 0;
    EXPECT_EQ(Lua("return mustLeaveNetGame()"), "0");
    EXPECT_EQ(Lua("return isGameMaster()"), "0");
    EXPECT_EQ(Lua("return masterReadyToRegister()"), "0");
    EXPECT_EQ(Lua("return getNetState()"), "3");
    // Setting a team raises the need for an update, and it stays raised until updateDone.
    EXPECT_EQ(Lua("setPlayerTeam(2) return needUpdate()"), "1");
    EXPECT_EQ(Lua("updateDone() return needUpdate()"), "0");
    EXPECT_EQ(Lua("return getTeam()"), "2");
    // A team the station table has no room for changes nothing.
    EXPECT_EQ(Lua("setPlayerTeam(300) return getTeam()"), "2");
    // The refused team raised no update either; the flag is still down from updateDone.
    EXPECT_EQ(Lua("return needUpdate()"), "0");
}

TEST_F(NetworkFunctionsTest, CreateGameBuildsTheRecord)
{
    // The count fits the first character's code minus 48: "3" gives 3, and an empty text gives 0 -
    // 48 = -48 from its terminating zero. singleRace comes out as 0 for a count of 1 and as 1 for
    // the other two.
    struct Case {
        const char* races;
        int8_t raceCount;
        int32_t singleRace;
    } cases[] = {{"1", 1, 0}, {"3", 3, 1}, {"", -48, 1}};
    for (const Case& c : cases) {
        Lua("setNetRaces(4, 2, 200, -7, 127)");
        // Longer than the title field, so the record keeps 49 characters and the terminating zero.
        const std::string title(70, 'T');
        EXPECT_EQ(Lua("return createGame('" + title + "', '6', 'pw', 'CARRIERE', 'FLAG', 'IP', '420', '1', '0', '" +
                      c.races + "')"),
                  "1");
        TNetGameInfo info;
        // Has to end the test on failure, because info isn't initialised and the checks below
        // would read it.
        ASSERT_TRUE(NetGameInfoRead(fakenet::created.data(), kNetGameRecordBytes, &info));
        EXPECT_EQ(std::string(info.title), title.substr(0, 49));
        EXPECT_EQ(info.raceCount, c.raceCount) << c.races;
        EXPECT_EQ(info.singleRace, c.singleRace) << c.races;
        EXPECT_EQ(info.mode, 2);
        EXPECT_EQ(info.type, 3);
        EXPECT_EQ(info.connection, 2);
        EXPECT_EQ(info.nbPlayers, 0);
        EXPECT_EQ(info.maxPlayers, 6);
        EXPECT_EQ(info.duration, 420);
        EXPECT_EQ(info.friendlyFire, 1);
        EXPECT_EQ(info.bonus, 0);
        // The record holds only a flag that there is a password; the text itself travels
        // separately and is checked as createdPassword.
        EXPECT_EQ(info.password, 1);
        const int8_t tracks[5] = {4, 2, -1, -1, 127};  // out of a byte's range: no track
        EXPECT_EQ(std::memcmp(info.tracks, tracks, 5), 0);
        EXPECT_EQ(fakenet::createdPassword, "pw");
    }
    // Kinds outside the listed ones create nothing.
    fakenet::created.fill(0xAA);
    EXPECT_EQ(Lua("return createGame('x', '2', '', 'ARCADE', 'solo', 'LAN', '0', '0', '0', '1')"), "0");
    EXPECT_EQ(fakenet::created[0], 0xAA);
    EXPECT_EQ(Lua("return joinGame(2, 'Bob', 'pw', 'ignored')"), "7");
    // The fourth argument of joinGame doesn't reach the session.
    EXPECT_EQ(fakenet::calls.back(), "join 2 Bob pw");
}

TEST_F(NetworkFunctionsTest, PlayerAndResultWalksShareOneCursor)
{
    fakenet::players = {{"Ann", 1, 0}, {"Bob", 3, 1}};
    // Order and length differ from the player list on purpose: entry 1 is Bob among the players
    // but Ann among the results, so reading the wrong list shows.
    fakenet::raceRanking = {Result("Bob", 1, 0, 0, 0), Result("Ann", 0, 0, 0, 0), Result("Cid", 2, 0, 0, 0)};
    EXPECT_EQ(Lua("return getFirstPlayer()"), "1");
    EXPECT_EQ(Lua("return getNextPlayer()"), "1");
    EXPECT_EQ(Lua("return getPlayerName() .. getPlayerState() .. getPlayerTeam()"), "Bob31");
    EXPECT_EQ(Lua("return getNextPlayer()"), "0");
    EXPECT_EQ(Lua("return getFirstResult()"), "1");
    EXPECT_EQ(Lua("return getResultPlayerName()"), "Bob");
    EXPECT_EQ(Lua("return getFirstPlayer()"), "1");
    // Both walks were last set to their first entry, so this step reaches entry 1, Ann. The next
    // one reaches Cid, and the one after finds no entry and answers 0.
    EXPECT_EQ(Lua("return getNextResult()"), "1");
    EXPECT_EQ(Lua("return getResultPlayerName()"), "Ann");
    EXPECT_EQ(Lua("return getNextResult()"), "1");
    EXPECT_EQ(Lua("return getNextResult()"), "0");
}

TEST_F(NetworkFunctionsTest, TimesTeamAveragesAndTheWinningTeam)
{
    // Times are in milliseconds. 3723456 is 1 hour, 2 minutes and 3.456 seconds, and the text cuts
    // the last digit instead of rounding it.
    fakenet::totalRanking = {Result("A", 1, 3723456, 1000, 4), Result("B", 2, 60000, 5000, 2),
                             Result("C", 1, 3723454, 3000, 1)};
    EXPECT_EQ(Lua("getFirstTotalResult() return getResultTotalTime()"), "1:02:03.45");
    EXPECT_EQ(Lua("return getResultTime()"), "0:31:01.72");
    // A player who did not finish has no race time; a total that waits for
    // the race's end is not shown as one.
    fakenet::totalRanking[0].unfinished = 1;
    fakenet::totalRanking[0].totalPending = 1;
    EXPECT_EQ(Lua("getFirstTotalResult() return getResultTime() .. ', ' .. getResultTotalTime()"),
              "DID NOT FINISH, WAITING");
    // Both marks are taken off again, so that the team figures below are made from finished
    // results.
    fakenet::totalRanking[0].unfinished = fakenet::totalRanking[0].totalPending = 0;
    // The average of 3723456 and 3723454, which is 3723455; a team's time is not a sum.
    EXPECT_EQ(Lua("return getResultTeamTime(1)"), "1:02:03.45");
    EXPECT_EQ(Lua("return getResultTeamTime(2)"), "0:01:00.00");
    EXPECT_EQ(Lua("return getWinTeam()"), "2");  // the smaller time wins
    fakenet::gameKind = 3;                      // in a flag game the larger
    // Flag time isn't the value compared: team 2 averages more of it, 5000 against 2000, and yet
    // team 1 wins.
    EXPECT_EQ(Lua("return getWinTeam()"), "1");
    // Frags are added up, not averaged: 4 + 1 = 5 for team 1.
    EXPECT_EQ(Lua("return getResultTeamFrags(1) .. ',' .. getResultTeamFrags(2)"), "5,2");
    EXPECT_EQ(Lua("return getResultTeamTimeFlag(1)"), "0:00:02.00");
    EXPECT_EQ(Lua("return getResultTeamTimeFlag(2)"), "0:00:05.00");
    // A team without players averages 0; equal values are a draw.
    EXPECT_EQ(Lua("return getResultTeamTime(2)"), "0:01:00.00");
    EXPECT_EQ(Lua("return getResultTeamTimeFlag(1)"), "0:00:02.00");
    // Team 2 now has no players, so its average has nothing to divide by and must come out as 0,
    // equal to team 1's.
    fakenet::totalRanking = {Result("A", 1, 0, 0, 0), Result("B", 1, 0, 0, 0)};
    EXPECT_EQ(Lua("return getResultTeamTime(2)"), "0:00:00.00");
    EXPECT_EQ(Lua("return getResultTeamTime(1)"), "0:00:00.00");
    EXPECT_EQ(Lua("return getWinTeam()"), "0");
    // An empty ranking leaves the time text as it was.
    fakenet::totalRanking.clear();
    EXPECT_EQ(Lua("getFirstTotalResult() getResultTotalTime() return getResultTeamTime(1)"), "0:00:00.00");
    EXPECT_EQ(Lua("return getResultTeamFrags(1)"), "0");
}

TEST_F(NetworkFunctionsTest, NetTeamReadsThePlayerDigitOfThePodName)
{
    // The digit in a pod's name counts from 1 and this table from 0: POD_NET3 reads entry 2, which
    // is team 2, and POD_NET8 reads the last entry, team 1. Digits 0 and 9 fall outside the eight
    // entries and give -1, as does a name that doesn't end in a digit.
    std::memcpy(fakenet::stationTeams, (const int32_t[8]){0, 1, 2, 0, 0, 0, 0, 1}, sizeof fakenet::stationTeams);
    gTEntityManager = new TEntityManager;
    struct Case {
        const char* name;
        const char* team;
    } cases[] = {{"POD_NET3", "2"}, {"POD_NET8", "1"}, {"Player2", "1"}, {"POD_NET9", "-1"},
                 {"POD_NET0", "-1"}, {"Player", "-1"},  {"PlayerX", "-1"}};
    for (const Case& c : cases) {
        TEntity* pod = gTEntityManager->Add(c.name, kEntityPod);
        lua_pushlightuserdata(L(), pod);
        lua_setglobal(L(), "pod");
        EXPECT_EQ(Lua("return getNetTeam(pod)"), c.team) << c.name;
    }
    EXPECT_TRUE(fake::Traced("error: getNetTeam: no network player for POD_NET9"));

    // A userdata that is no entity of the race, however it was made, is none;
    // scripts cannot make one (no newproxy).
    EXPECT_EQ(Lua("return type(newproxy)"), "nil");
    // Its address is a valid pointer that belongs to no entity, so the function has to look the
    // pointer up among the race's entities before reading through it.
    static int notAnEntity = 0;
    lua_pushlightuserdata(L(), &notAnEntity);
    lua_setglobal(L(), "light");
    // A block of no bytes: reading a name or any other field from it would run past its end.
    lua_newuserdata(L(), 0);
    lua_setglobal(L(), "empty");
    for (const char* value : {"light", "empty", "nil"})
        EXPECT_EQ(Lua(std::string("return getNetTeam(") + value + ")"), "-1") << value;
}

TEST_F(NetworkFunctionsTest, RacesFlagResurrectionAndChat)
{
    fakenet::raceTracks[1] = 2;
    fakenet::currentRace = 1;
    // Three answers in one text: race 1, its track 2 and that track's name.
    EXPECT_EQ(Lua("return getNetRace() .. getSomyRace() .. getSomyRaceName()"), "12Canyon");
    fakenet::currentRace = 5;
    // Race 5 has no track to report, so the number is -1 and the name is empty.
    EXPECT_EQ(Lua("return getSomyRace() .. getSomyRaceName()"), "-1");

    gTEntityManager = new TEntityManager;
    gTEntityManager->player1 = gTEntityManager->Add("Player1", kEntityPod);
    gTEntityManager->player1->dead = 1;
    EXPECT_EQ(Lua("setNetFlag() return hasFlag()"), "0");
    gTEntityManager->player1->dead = 0;
    EXPECT_EQ(Lua("setNetFlag() return hasFlag()"), "1");
    // Exactly one event, so the attempt made while player1 was dead sent nothing.
    ASSERT_EQ(fakenet::events.size(), 1u);
    EXPECT_EQ(fakenet::events[0].type, kNetEventFlagTaken);

    fakenet::localPlayer = 3;
    Lua("sendResurrect()");
    ASSERT_EQ(fakenet::broadcasts.size(), 1u);
    // The message is '+', the local player's number as a byte, and a zero. The length is given
    // because the text would otherwise end at that zero.
    EXPECT_EQ(fakenet::broadcasts[0], std::string("+\x03\0", 3));
    EXPECT_EQ(fakenet::calls.back(), "local player back");

    fakenet::localName = "Ann";
    Lua("setChatMessage('hello')");
    // Twelve bytes: the leading quote mark, the ten characters of "Ann> hello" and the zero. The
    // chat line below shows the same text without the mark.
    EXPECT_EQ(fakenet::broadcasts.back(), std::string("\"Ann> hello\0", 12));
    ASSERT_EQ(fakenet::chatLines.size(), 1u);
    EXPECT_EQ(fakenet::chatLines[0], std::make_pair(std::string("Ann> hello"), 1));
    // A long line is cut to its 128 bytes, the terminating zero included.
    Lua("setChatMessage(string.rep('w', 300))");
    EXPECT_EQ(fakenet::broadcasts.back().size(), 128u);
    EXPECT_EQ(fakenet::broadcasts.back().back(), '\0');
    // 128 bytes less the leading mark and the zero leave 126: five for "Ann> " and 121 of the 300
    // letters.
    EXPECT_EQ(fakenet::chatLines.back().first.size(), 126u);
}

TEST(NetGameRecordTest, ReaderBoundsTheTitleAndRoundTrips)
{
    uint8_t bytes[kNetGameRecordBytes];
    // Leaves the title without a terminating zero, so the reader has to set the end itself and
    // can't rely on the sender for it.
    std::memset(bytes, 'x', sizeof bytes);
    TNetGameInfo info;
    // One byte short of a full record is refused outright, not read in part.
    EXPECT_FALSE(NetGameInfoRead(bytes, kNetGameRecordBytes - 1, &info));
    ASSERT_TRUE(NetGameInfoRead(bytes, sizeof bytes, &info));
    EXPECT_EQ(std::strlen(info.title), kNetGameTitleBytes - 1);
    // All four bytes of the field are 0x78, the code of 'x'.
    EXPECT_EQ(info.password, 0x78787878);

    TNetGameInfo game = Game("Round", 2, 4, 1);
    // A negative value shows that the sign survives writing and reading back.
    game.friendlyFire = -2;
    game.tracks[4] = 9;
    uint8_t written[kNetGameRecordBytes];
    NetGameInfoWrite(game, written);
    // The buffer isn't initialised, so this zero has to come from NetGameInfoWrite.
    EXPECT_EQ(written[62], 0);
    EXPECT_EQ(written[64], 300 & 0xFF);  // little-endian
    EXPECT_EQ(written[65], 300 >> 8);
    TNetGameInfo back;
    ASSERT_TRUE(NetGameInfoRead(written, sizeof written, &back));
    EXPECT_STREQ(back.title, "Round");
    EXPECT_EQ(back.friendlyFire, -2);
    EXPECT_EQ(back.tracks[4], 9);
    EXPECT_EQ(back.status, 1);
}

}  // namespace
