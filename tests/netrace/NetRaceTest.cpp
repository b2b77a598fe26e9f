// Network races between kolvanta3 processes on loop-back, their logs and
// results checked for agreement. The same races run on "machines" too:
// network namespaces joined by a bridge, where the joiners find the host by a
// real broadcast (skipped where namespaces are refused); there a joiner also
// goes through the game's network page, keys pressed on it from outside. Each
// race may take minutes: KV_NETRACE_SECONDS bounds it (600 s by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "RaceLogCheck.h"
#include "RaceStations.h"

namespace fs = std::filesystem;
using netrace::ReadFile;
using netrace::Station;

namespace {

struct RaceCase {
    const char* name;
    int stations;
    double lossPercent;
    int killStation;  // 0 none; 1 the host; 2 a joiner
    int subnet;       // the stations are 127.0.<subnet>.1, .2, ...
};

void PrintTo(const RaceCase& race, std::ostream* os) { *os << race.name; }

std::chrono::seconds RaceLimit()
{
    const char* text = std::getenv("KV_NETRACE_SECONDS");
    return std::chrono::seconds(text ? std::atoi(text) : 600);
}

std::vector<Station> Prepare(const std::string& name, int count, const std::vector<std::string>& passwords = {})
{
    std::vector<Station> stations = netrace::Prepare(name, count, passwords);
    EXPECT_EQ(stations.size(), size_t(count)) << "the demo builder failed";
    return stations;
}

// The kit's default silence limit.
constexpr int64_t kSilenceLimitMs = 5000;

// The logs and results of the stations that were not killed, checked. Every
// survivor reported a killed station failed and marked its player out; when
// the host was killed, a survivor was promoted.
std::vector<std::string> RaceFaults(const std::vector<Station>& stations, double lossPercent)
{
    std::vector<std::string> faults;
    std::vector<netrace::StationRun> runs;
    bool promoted = false;
    for (const Station& s : stations) {
        if (s.killed) continue;
        if (s.exitCode != 0) faults.push_back(s.folder.string() + " ended with " + std::to_string(s.exitCode));
        const std::string log = ReadFile(s.folder / "race.log");
        runs.push_back({netrace::ParseRaceLog(log), netrace::ParseResults(ReadFile(s.folder / "out.txt"))});
        const std::vector<netrace::StationEvent> events = netrace::ParseStationEvents(log);
        for (const netrace::StationEvent& e : events) promoted = promoted || e.event == "promoted";
        for (const Station& killed : stations) {
            if (!killed.killed) continue;
            const int player = netrace::OwnPlayer(netrace::ParseRaceLog(ReadFile(killed.folder / "race.log")));
            for (const std::string& fault : netrace::CheckFailureReported(events, player, kSilenceLimitMs))
                faults.push_back(s.folder.string() + ": " + fault);
        }
    }
    if (stations[0].killed && !promoted) faults.push_back("no station was promoted when the host was killed");
    const double lag = lossPercent > 0 ? 0.300 : 0.150;
    for (const std::string& fault : netrace::CheckPositions(runs, lag, 0.5)) faults.push_back(fault);
    for (const std::string& fault : netrace::CheckResults(runs)) faults.push_back(fault);
    return faults;
}

void CheckRace(const std::vector<Station>& stations, double lossPercent)
{
    for (const std::string& fault : RaceFaults(stations, lossPercent)) ADD_FAILURE() << fault;
}

class NetRace : public testing::TestWithParam<RaceCase> {};

TEST_P(NetRace, StationsAgreeOnPositionsAndResults)
{
    const RaceCase& race = GetParam();
    const auto limit = RaceLimit();
    std::vector<Station> stations = Prepare(race.name, race.stations);
    ASSERT_FALSE(HasFailure());
    const bool done = netrace::RunLoopback(stations, {race.subnet, race.lossPercent, race.killStation, limit});
    const fs::path root = stations[0].folder.parent_path();
    ASSERT_TRUE(done) << "the race did not end within " << limit.count() << " s; see " << root;
    CheckRace(stations, race.lossPercent);
    if (!HasFailure()) fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Loopback, NetRace,
                         testing::Values(RaceCase{"TwoStations", 2, 0, 0, 11}, RaceCase{"FourStations", 4, 0, 0, 12},
                                         RaceCase{"FourStationsAtFivePercentLoss", 4, 5, 0, 13},
                                         RaceCase{"AJoinerKilled", 3, 0, 2, 14},
                                         RaceCase{"TheHostKilled", 3, 0, 1, 15}),
                         [](const testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

bool NamespacesAllowed()
{
    return std::system("unshare -rnm sh -c 'ip link add kvtest0 type bridge' >/dev/null 2>&1") == 0;
}

// Runs the stations on machines and returns the script's lines.
std::vector<std::string> RunOnMachines(const std::vector<Station>& stations, double lossPercent,
                                       const std::vector<int>& awaited = {})
{
    for (const Station& s : stations) {
        std::ofstream command(s.folder / "command");
        for (const std::string& arg : s.program.empty() ? std::vector<std::string>{KV_PROGRAM} : s.program)
            command << arg << '\n';
    }
    std::string command = std::string("unshare -rnm sh ") + NETRACE_MACHINES_SCRIPT + " " +
                          stations[0].folder.parent_path().string() + " " + std::to_string(stations.size()) + " " +
                          std::to_string(static_cast<int>(lossPercent)) + " " + std::to_string(RaceLimit().count());
    for (int k : awaited) command += " " + std::to_string(k);
    std::vector<std::string> lines;
    FILE* out = popen((command + " 2>&1").c_str(), "r");
    if (!out) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    pclose(out);
    return lines;
}

// The exit code the script reported for station k; -1 for none or a time-out.
int ExitOf(const std::vector<std::string>& lines, int k)
{
    const std::string tag = "EXIT station=" + std::to_string(k) + " code=";
    for (const std::string& line : lines)
        if (line.rfind(tag, 0) == 0) {
            const std::string code = line.substr(tag.size());
            return code == "timeout" ? -1 : std::atoi(code.c_str());
        }
    return -1;
}

class NetRaceOnMachines : public testing::TestWithParam<RaceCase> {};

TEST_P(NetRaceOnMachines, JoinersFindTheHostByBroadcastAndAgree)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    const RaceCase& race = GetParam();
    std::vector<Station> stations = Prepare(std::string("machines-") + race.name, race.stations);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> lines = RunOnMachines(stations, race.lossPercent);
    for (const std::string& line : lines)
        if (line.rfind("LOSS ", 0) == 0) std::printf("loss by %s\n", line.c_str() + 5);
    for (size_t k = 0; k < stations.size(); ++k) stations[k].exitCode = ExitOf(lines, int(k + 1));
    CheckRace(stations, race.lossPercent);
    if (!HasFailure()) fs::remove_all(stations[0].folder.parent_path());
}

INSTANTIATE_TEST_SUITE_P(Namespaces, NetRaceOnMachines,
                         testing::Values(RaceCase{"TwoStations", 2, 0, 0, 0},
                                         RaceCase{"FourStationsAtFivePercentLoss", 4, 5, 0, 0}),
                         [](const testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

TEST(NetRaceOnMachines, AWrongPasswordIsRefused)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    std::vector<Station> stations = Prepare("machines-password", 2, {"secret", "guess"});
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> lines = RunOnMachines(stations, 0, {2});
    EXPECT_EQ(ExitOf(lines, 2), 0);
    EXPECT_NE(ReadFile(stations[1].folder / "out.txt").find("NETRACE failed join"), std::string::npos);
    if (!HasFailure()) fs::remove_all(stations[0].folder.parent_path());
}

// A player on the network page: the main menu's NETWORK entry, a search that
// waits for the answers (REFRESH), then the entry above REFRESH, which is the
// last game listed: the host's, the only one.
constexpr const char* kJoinOnTheNetworkPage =
    "menu_main:DOWN menu_main:RETURN Menu_Multi:RETURN Menu_Multi:UP Menu_Multi:RETURN";

// The host runs unattended, the joiner goes through the menus, its keys
// pressed from outside; both run with their traces on.
std::vector<Station> HostAndMenuJoiner(const std::string& name, const std::string& password,
                                       const std::string& keys)
{
    std::vector<Station> stations =
        netrace::PrepareSets(name, {netrace::UnattendedSet(1, 2, password), {"--net-menu"}});
    EXPECT_EQ(stations.size(), 2u) << "the demo builder failed";
    if (stations.size() != 2) return stations;
    stations[0].program = {DEMORUN_PROGRAM};
    stations[1].program = {DEMORUN_PROGRAM, "--keys", keys};
    return stations;
}

TEST(NetRaceOnMachines, AJoinerOnTheNetworkPageFindsTheHostJoinsAndAgrees)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    std::vector<Station> stations = HostAndMenuJoiner("machines-menu", "", kJoinOnTheNetworkPage);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> lines = RunOnMachines(stations, 0);
    for (size_t k = 0; k < stations.size(); ++k) stations[k].exitCode = ExitOf(lines, int(k + 1));
    // Its data set has no lobby script: the page alone can have joined.
    EXPECT_NE(ReadFile(stations[0].folder / "err.txt").find("###Player PLAYER connected."), std::string::npos);
    CheckRace(stations, 0);
    if (!HasFailure()) fs::remove_all(stations[0].folder.parent_path());
}

TEST(NetRaceOnMachines, AWrongPasswordOnTheNetworkPageIsRefused)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    // The page joins without a password; then back to the main menu and quit.
    const std::string keys = std::string(kJoinOnTheNetworkPage) +
                             " Menu_Multi:ESCAPE menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    std::vector<Station> stations = HostAndMenuJoiner("machines-menu-password", "secret", keys);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> lines = RunOnMachines(stations, 0, {2});
    EXPECT_EQ(ExitOf(lines, 2), 0);
    EXPECT_NE(ReadFile(stations[1].folder / "err.txt").find("network page: WRONG PASSWORD"), std::string::npos);
    EXPECT_NE(ReadFile(stations[0].folder / "err.txt").find("___Wrong password supplied!"), std::string::npos);
    if (!HasFailure()) fs::remove_all(stations[0].folder.parent_path());
}

// Soak: four stations race again and again at 5 % loss, a random station
// killed mid-race every tenth race; KV_NETRACE_SOAK_RACES races (100 by
// default). Prints a line per race and the tallies; the folders of races
// that went wrong are kept.
TEST(NetRaceSoak, FourStationsRaceInARowAtFivePercentLoss)
{
    const char* text = std::getenv("KV_NETRACE_SOAK_RACES");
    const int races = text ? std::atoi(text) : 100;
    std::mt19937 random(47);
    int completed = 0, failedJoins = 0, disagreements = 0, crashes = 0, timeouts = 0;
    long firstRss = 0, lastRss = 0;
    for (int race = 1; race <= races; ++race) {
        std::vector<Station> stations = Prepare("soak-" + std::to_string(race), 4);
        ASSERT_FALSE(HasFailure());
        const int leaver = race % 10 == 0 ? 1 + int(random() % 4) : 0;
        const bool done = netrace::RunLoopback(stations, {16, 5, leaver, RaceLimit()});
        long rss = 0;
        bool joinFailed = false, crashed = false;
        for (const Station& s : stations) {
            rss = std::max(rss, s.maxRssKb);
            if (s.killed) continue;
            if (ReadFile(s.folder / "out.txt").find("NETRACE failed join") != std::string::npos)
                joinFailed = true;
            else if (s.exitCode != 0)
                crashed = true;
        }
        const std::vector<std::string> faults = done ? RaceFaults(stations, 5) : std::vector<std::string>{};
        timeouts += done ? 0 : 1;
        failedJoins += joinFailed ? 1 : 0;
        crashes += crashed ? 1 : 0;
        disagreements += faults.empty() ? 0 : 1;
        const bool clean = done && !joinFailed && !crashed && faults.empty();
        completed += clean ? 1 : 0;
        if (race == 1) firstRss = rss;
        lastRss = rss;
        std::printf("race %d: %s, left %d, largest station %ld kB%s%s\n", race, clean ? "agreed" : "WENT WRONG", leaver,
                    rss, faults.empty() ? "" : ", first fault: ", faults.empty() ? "" : faults[0].c_str());
        std::fflush(stdout);
        if (clean) fs::remove_all(stations[0].folder.parent_path());
    }
    std::printf("soak: %d races, %d agreed, %d failed joins, %d disagreements, %d crashes, %d time-outs, "
                "largest station %ld kB in the first race and %ld kB in the last\n",
                races, completed, failedJoins, disagreements, crashes, timeouts, firstRss, lastRss);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
