// Scripted network games back to back: games of up to five races, a station
// leaving between races, new stations joining each new game. The number of
// races comes from KV_NETPLAY_SOAK_RACES (50 by default).
#include <cstdlib>
#include <iostream>
#include <random>

#include "../stations/RaceSession.h"

using namespace netplaytest;

TEST(RaceSoak, ScriptedRacesWithJoinsAndLeaves)
{
    const char* setting = std::getenv("KV_NETPLAY_SOAK_RACES");
    const int races = setting ? std::max(1, std::atoi(setting)) : 50;
    std::mt19937 random(4512);
    int completed = 0, leftOut = 0, games = 0, joins = 0, leaves = 0;
    NETPLAY_RIG(rig, 0);
    while (completed < races) {
        const int type = (games % 3 == 0) ? kGameSolo : (games % 3 == 1 ? kGameFlag : kGameFox);
        RaceSession session(rig, type);
        const std::string tag = std::to_string(games++);
        ASSERT_TRUE(session.Host("Host" + tag));
        const int joiners = 1 + int(random() % 3);
        for (int j = 0; j < joiners; ++j, ++joins)
            ASSERT_TRUE(session.Join("P" + tag + "n" + std::to_string(j))) << "game " << tag;
        for (int race = 0; race < 5 && completed < races; ++race) {
            const size_t n = session.Players().size();
            session.Start();
            std::vector<RaceResult> results;
            for (size_t i = 0; i < n; ++i)
                results.push_back({30000 + uint32_t(random() % 4) * 1000, uint32_t(random() % 5) * 2000,
                                   uint32_t(random() % 3), random() % 4 == 0});
            const std::string expected = session.ExpectedRace(results);
            const auto rankings = session.Finish(results);
            // Players missing from the host's ranking were left out of the race.
            leftOut += int(n) - int(std::count(rankings[0].begin(), rankings[0].end(), ',') + 1);
            for (const std::string& ranking : rankings) EXPECT_EQ(ranking, expected) << "game " << tag << " race " << race;
            const std::string totals = session.ExpectedTotals(results);
            for (const std::string& t : session.Totals()) EXPECT_EQ(t, totals) << "game " << tag << " race " << race;
            session.End();
            ++completed;
            // Now and then the last joiner leaves before the next race.
            if (session.Players().size() > 2 && random() % 3 == 0) {
                session.LeaveLast();
                ++leaves;
                const std::string count = std::to_string(session.Players().size());
                for (int i = 0; i < 400; ++i) {
                    if (Field(session.Players()[0].station->Ask("table", "TABLE"), "count") == count) break;
                    usleep(50000);
                }
            }
        }
        for (RacePlayer& p : session.Players()) {
            p.station->Ask("terminate", "TERMINATED");
            p.station->CloseInput();
        }
    }
    std::cout << "races completed " << completed << ", stations left out " << leftOut << ", games " << games
              << ", joins " << joins << ", leaves " << leaves << std::endl;
    EXPECT_EQ(leftOut, 0);
}
