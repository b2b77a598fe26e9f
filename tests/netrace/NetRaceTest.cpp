// Network races between kolvanta3 processes on loop-back, their logs and
// results checked for agreement. The same races run on "machines" too:
// network namespaces joined by a bridge, where the joiners find the host by a
// real broadcast (skipped where namespaces are refused); there a joiner also
// goes through the game's network page, keys pressed on it from outside. Each
// race may take minutes: KV_NETRACE_SECONDS bounds it (600 s by default).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JunkDatagrams.h"
#include "Network/NetworkSubsystem.h"
#include "RaceLogCheck.h"
#include "RaceStations.h"
#include "SubnetClaim.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using netrace::ReadFile;
using netrace::Station;

namespace {

struct RaceCase {
    const char* name;
    int stations;
    double lossPercent;
    int leaver;       // 0 none; 1 the host; 2 a joiner
    int subnet;       // the stations are 127.0.<subnet>.1, .2, ...
    netrace::Leave leave = netrace::Leave::Kill;
    // A stranger sends bursts of datagrams that do not decode to every port
    // of every station during the race.
    bool junk = false;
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

// What went wrong in a race, by kind: the stations' exits and their reports
// of the stations that went, the positions, the results.
struct RaceFaults {
    std::vector<std::string> stations, positions, results;

    bool Empty() const { return stations.empty() && positions.empty() && results.empty(); }
    std::vector<std::string> All() const
    {
        std::vector<std::string> all = stations;
        all.insert(all.end(), positions.begin(), positions.end());
        all.insert(all.end(), results.begin(), results.end());
        return all;
    }
};

// The logs and results of the stations that stayed, checked. Every survivor
// reported a killed station failed, or a station that quit left, and marked
// its player out; when the host was killed, a survivor was promoted. A host
// that goes ends the game: one that quits tells the others at once (an
// emergency quit), one killed is found failed; they end their race there and
// then, with no results to compare.
RaceFaults CheckStations(const std::vector<Station>& stations, double lossPercent)
{
    RaceFaults faults;
    std::vector<netrace::StationRun> runs;
    bool promoted = false;
    const bool hostQuit = stations[0].quit && !stations[0].killed;
    const bool hostGone = stations[0].Departed();
    for (const Station& s : stations) {
        if (!s.quit) continue;
        if (s.killed)
            faults.stations.push_back(s.folder.string() + " never ended after it was asked to");
        else if (s.exitCode != 0)
            faults.stations.push_back(s.folder.string() + " quit with " + std::to_string(s.exitCode));
    }
    for (const Station& s : stations) {
        if (s.Departed()) continue;
        if (s.exitCode != 0)
            faults.stations.push_back(s.folder.string() + " ended with " + std::to_string(s.exitCode));
        const std::string log = ReadFile(s.folder / "race.log");
        runs.push_back({netrace::ParseRaceLog(log), netrace::ParseResults(ReadFile(s.folder / "out.txt")), s.player,
                        netrace::ParsePodStops(log)});
        const std::vector<netrace::StationEvent> events = netrace::ParseStationEvents(log);
        for (const netrace::StationEvent& e : events) promoted = promoted || e.event == "promoted";
        for (const Station& gone : stations) {
            if (!gone.Departed() || hostQuit) continue;
            const int player = netrace::OwnPlayer(netrace::ParseRaceLog(ReadFile(gone.folder / "race.log")));
            const std::vector<std::string> found = gone.killed
                                                       ? netrace::CheckFailureReported(events, runs.back().samples,
                                                                                       player, kSilenceLimitMs)
                                                       : netrace::CheckLeaveReported(events, player);
            for (const std::string& fault : found) faults.stations.push_back(s.folder.string() + ": " + fault);
        }
    }
    if (stations[0].killed && !promoted) faults.stations.push_back("no station was promoted when the host was killed");
    const double lag = lossPercent > 0 ? 0.300 : 0.150;
    faults.positions = netrace::CheckPositions(runs, lag, 0.5);
    if (!hostGone) faults.results = netrace::CheckResults(runs);
    return faults;
}

void CheckRace(const std::vector<Station>& stations, double lossPercent)
{
    for (const std::string& fault : CheckStations(stations, lossPercent).All()) ADD_FAILURE() << fault;
}

// Bursts of 10, 1 000 and 10 000 datagrams that do not decode, 5, 10 and 15 s
// into the race, from a stranger's address on the stations' subnet to every
// UDP port each station has bound.
class Stranger {
public:
    void operator()(const std::vector<Station>& stations, uint64_t raceMs)
    {
        if (m_next >= kBursts.size() || raceMs < kBursts[m_next].atMs) return;
        const unsigned count = kBursts[m_next++].count;
        std::vector<sockaddr_in> targets;
        for (const Station& s : stations) {
            const std::vector<sockaddr_in> ports = junk::BoundUdpPorts(s.pid);
            targets.insert(targets.end(), ports.begin(), ports.end());
        }
        const std::string& host = stations[0].address;
        const size_t sent = junk::SendJunk(targets, count, host.substr(0, host.rfind('.')) + ".250", count);
        m_log += std::to_string(count) + " to each of " + junk::Describe(targets) + " at " + std::to_string(raceMs) +
                 " ms (" + std::to_string(sent) + " sent); ";
    }
    bool AllSent() const { return m_next == kBursts.size(); }
    const std::string& Log() const { return m_log; }

private:
    struct Burst {
        uint64_t atMs;
        unsigned count;
    };
    static constexpr std::array<Burst, 3> kBursts{{{5000, 10}, {10000, 1000}, {15000, 10000}}};
    size_t m_next = 0;
    std::string m_log;
};

class NetRace : public testing::TestWithParam<RaceCase> {};

TEST_P(NetRace, StationsAgreeOnPositionsAndResults)
{
    const RaceCase& race = GetParam();
    const auto limit = RaceLimit();
    std::vector<Station> stations = Prepare(race.name, race.stations);
    ASSERT_FALSE(HasFailure());
    auto stranger = std::make_shared<Stranger>();
    netrace::LoopbackRace options{race.subnet, race.lossPercent, race.leaver, limit, race.leave};
    if (race.junk) options.whileRacing = [stranger](const std::vector<Station>& s, uint64_t ms) { (*stranger)(s, ms); };
    const bool done = netrace::RunLoopback(stations, options);
    const fs::path root = stations[0].folder.parent_path();
    ASSERT_TRUE(done) << "the race did not end within " << limit.count() << " s; see " << root;
    CheckRace(stations, race.lossPercent);
    if (race.junk) {
        EXPECT_TRUE(stranger->AllSent()) << "the race ended before every burst: " << stranger->Log();
        // Nobody left: no station may have been declared failed.
        for (const Station& s : stations)
            for (const netrace::StationEvent& e : netrace::ParseStationEvents(ReadFile(s.folder / "race.log")))
                EXPECT_TRUE(e.event != "failed" && e.event != "promoted")
                    << s.folder << " reported station " << e.station << " " << e.event << " after the junk: "
                    << stranger->Log();
    }
    if (!HasFailure()) fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Loopback, NetRace,
                         testing::Values(RaceCase{"TwoStations", 2, 0, 0, 11, netrace::Leave::Kill, true},
                                         RaceCase{"FourStations", 4, 0, 0, 12},
                                         RaceCase{"FourStationsAtFivePercentLoss", 4, 5, 0, 13},
                                         RaceCase{"AJoinerKilled", 3, 0, 2, 14},
                                         RaceCase{"TheHostKilled", 3, 0, 1, 15},
                                         RaceCase{"AJoinerQuits", 3, 0, 2, 18, netrace::Leave::Quit},
                                         RaceCase{"TheHostQuits", 3, 0, 1, 19, netrace::Leave::Quit}),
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
    stations[0].player = "Pilot1";
    stations[1].player = "PLAYER";  // the page's default name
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

// Two stations of the menus' set, both driven through the NETWORK page by keys
// as players would: the host creates a game and, alone in its lobby, presses
// Enter and is told why the race cannot start; then the joiner starts,
// refreshes the list once and joins the game it finds (had the refresh missed
// it, the entry above REFRESH would be CREATE GAME); the host presses Enter
// once every station is ready, and both race one lap to the end. Both players
// come with fresh profiles. Run once for the suite's tests.
class NetMenuRace : public testing::Test {
protected:
    struct Run {
        std::vector<Station> stations;
        bool ended = false;       // both stations ended within the limit
        std::string hostTrace, joinerTrace;
        std::string untold;       // what the host had reached when it was not told
    };

    static void SetUpTestSuite()
    {
        run_ = new Run;
        run_->stations = netrace::PrepareSets("menu-race", {{"--net-menu", "--laps", "1"}, {"--net-menu", "--laps", "1"}});
        if (run_->stations.size() != 2) return;
        Station& host = run_->stations[0];
        Station& joiner = run_->stations[1];
        host.program = {DEMORUN_PROGRAM, "--keys", kHostKeys};
        joiner.program = {DEMORUN_PROGRAM, "--keys", kJoinOnTheNetworkPage};
        host.player = "PLAYER";
        joiner.player = "PLAYER 2";  // the host's name, told apart by the joiner's station
        const netrace::SubnetClaim claim(21, 2, netkit::NetworkSubsystem::GetPortNumber());
        if (claim.Subnet() < 0) return;
        host.address = "127.0." + std::to_string(claim.Subnet()) + ".1";
        joiner.address = "127.0." + std::to_string(claim.Subnet()) + ".2";
        const std::vector<std::string> options = {"--net-probe", host.address};
        const auto end = std::chrono::steady_clock::now() + RaceLimit();
        host.Start(options);
        // The host's Enter alone in its lobby: the page has taken it once the
        // key is let go.
        const std::string alone = "[demorun] key menu_lobby:RETURN pressed";
        while (!host.Poll() && std::chrono::steady_clock::now() < end) {
            if (ReadFile(host.folder / "err.txt").find(alone) != std::string::npos) break;
            std::this_thread::sleep_for(200ms);
        }
        if (ReadFile(host.folder / "err.txt").find(kToldAlone) == std::string::npos)
            run_->untold = host.pid > 0 ? "its Enter alone in the lobby was taken without a word"
                                        : "it ended with " + std::to_string(host.exitCode) + " before";
        joiner.Start(options);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(200ms);
            ended = host.Poll();
            ended = joiner.Poll() && ended;
        }
        for (Station& s : run_->stations) s.Kill();
        run_->ended = ended;
        run_->hostTrace = ReadFile(host.folder / "err.txt");
        run_->joinerTrace = ReadFile(joiner.folder / "err.txt");
    }
    static void TearDownTestSuite()
    {
        if (!run_->stations.empty() && !failed_) fs::remove_all(run_->stations[0].folder.parent_path());
        delete run_;
    }
    void SetUp() override
    {
        ASSERT_EQ(run_->stations.size(), 2u) << "the demo builder failed";
        ASSERT_FALSE(run_->stations[0].address.empty()) << "no loop-back subnet was free";
    }
    void TearDown() override { failed_ = failed_ || HasFailure(); }

    // The host: NETWORK, CREATE GAME, Enter alone, then Enter once both are ready.
    static constexpr const char* kHostKeys = "menu_main:DOWN menu_main:RETURN Menu_Multi:DOWN Menu_Multi:RETURN "
                                             "menu_lobby:RETURN lobby:RETURN";
    static constexpr const char* kToldAlone = "network page: NO OTHER PLAYER HAS JOINED YET";
    static inline Run* run_ = nullptr;
    static inline bool failed_ = false;
};

TEST_F(NetMenuRace, AHostAloneIsToldWhyTheRaceCannotStart)
{
    EXPECT_TRUE(run_->untold.empty()) << "the host was not told why the race could not start: " << run_->untold
                                      << "; see " << run_->stations[0].folder;
}

TEST_F(NetMenuRace, TheLobbyShowsBothPlayersNames)
{
    // Each station lists its own player first; neither name is empty and the
    // two fresh profiles' players are told apart.
    EXPECT_NE(run_->hostTrace.find("lobby: PLAYER  ready, PLAYER 2  ready"), std::string::npos)
        << "see " << run_->stations[0].folder;
    EXPECT_NE(run_->joinerTrace.find("lobby: PLAYER 2  ready, PLAYER  ready"), std::string::npos)
        << "see " << run_->stations[1].folder;
}

TEST_F(NetMenuRace, TheJoinerFindsTheGameByOneRefreshAndBothFinishAlike)
{
    ASSERT_TRUE(run_->ended) << "the race did not end within " << RaceLimit().count() << " s; see "
                             << run_->stations[0].folder.parent_path();
    // The joiner joined the host's game rather than creating its own.
    EXPECT_NE(run_->hostTrace.find("###Player PLAYER connected."), std::string::npos);
    EXPECT_EQ(run_->joinerTrace.find("###Game created"), std::string::npos);
    // Both ended well and report the same results; how closely the copies
    // followed their pods is the loop-back races' to check, over longer races.
    const RaceFaults faults = CheckStations(run_->stations, 0);
    for (const std::string& fault : faults.stations) ADD_FAILURE() << fault;
    for (const std::string& fault : faults.results) ADD_FAILURE() << fault;
}

// Whether the station's address has the kit's port bound: it is in its lobby.
bool PortTaken(const std::string& address)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(netkit::NetworkSubsystem::GetPortNumber());
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    const bool taken = bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 && errno == EADDRINUSE;
    close(s);
    return taken;
}

// The processor seconds the process has used.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    if (name == std::string::npos) return 0;
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// How many times `text` is in `said`.
int Occurrences(const std::string& said, const std::string& text)
{
    int count = 0;
    for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++count;
    return count;
}

// The set of station k (1 hosts) of a two-station race, laid alone.
std::vector<Station> LobbySet(const std::string& name, int k)
{
    std::vector<Station> stations = netrace::PrepareSets(name, {netrace::UnattendedSet(k, 2)});
    EXPECT_EQ(stations.size(), 1u) << "the demo builder failed";
    return stations;
}

// A UDP socket bound to the kit's port at the address, or -1.
int BoundSocket(const std::string& address)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(netkit::NetworkSubsystem::GetPortNumber());
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

// Whether a datagram comes to the socket while the station runs, within the
// limit (a guard against a hang).
bool AwaitDatagram(int s, Station& station, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!station.Poll() && std::chrono::steady_clock::now() < end) {
        pollfd waiting{s, POLLIN, 0};
        if (poll(&waiting, 1, 100) == 1) return true;
    }
    return false;
}

// Asks a station whose lobby script waits to end, as a session end does
// (SIGTERM): its wait is stopped within a second (said once on standard
// error: a script cannot catch the stop), and the program ends through its
// shutdown, with status 0 and its lock removed. The bounds only keep a
// stuck station from holding the test: the stop's is measured from the
// signal, and generous for a loaded two-core machine under ASan.
void ExpectTheSessionsEndEndsTheWait(Station& station)
{
    constexpr const char* kStopped = "the session ends: a script that ran for";
    station.Quit();
    const auto asked = std::chrono::steady_clock::now();
    const fs::path errors = station.folder / "err.txt";
    while (ReadFile(errors).find(kStopped) == std::string::npos && !station.Poll() &&
           std::chrono::steady_clock::now() - asked < 15s)
        std::this_thread::sleep_for(20ms);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_NE(ReadFile(errors).find(kStopped), std::string::npos)
        << "the wait was not stopped within 15 s of the session's end; see " << station.folder;
    while (!station.Poll() && std::chrono::steady_clock::now() - stopped < 120s) std::this_thread::sleep_for(50ms);
    const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
    std::printf("  the wait was stopped %.2f s after the signal, the program ended %.2f s after that\n",
                seconds(stopped - asked), seconds(std::chrono::steady_clock::now() - stopped));
    if (station.pid > 0) {
        station.Kill();
        ADD_FAILURE() << "the station did not end after its wait was stopped; see " << station.folder;
        return;
    }
    const std::string said = ReadFile(errors);
    EXPECT_EQ(station.exitCode, 0) << said;
    EXPECT_EQ(Occurrences(said, kStopped), 1) << said;
    EXPECT_FALSE(fs::exists(station.folder / "kolvanta3.lock"));
}

// A host left in its lobby, waiting for a station that never comes: it waits
// without holding a core, and the end of the session ends it, as a quit does.
TEST(NetLobby, AHostWaitingForItsPlayersEndsWithTheSession)
{
    std::vector<Station> stations = LobbySet("lobby-end", 1);
    ASSERT_FALSE(HasFailure());
    Station& host = stations[0];
    const netrace::SubnetClaim claim(20, 1, netkit::NetworkSubsystem::GetPortNumber());
    ASSERT_GE(claim.Subnet(), 0) << "no loop-back subnet is free";
    host.address = "127.0." + std::to_string(claim.Subnet()) + ".1";
    host.Start({"--net-probe", host.address});
    const auto start = std::chrono::steady_clock::now();
    while (!PortTaken(host.address) && !host.Poll() && std::chrono::steady_clock::now() - start < 60s)
        std::this_thread::sleep_for(100ms);
    if (!PortTaken(host.address)) {
        host.Kill();
        FAIL() << "the host never opened its game; see " << host.folder;
    }

    // Past the first second of its wait, the lobby sleeps as it polls.
    std::this_thread::sleep_for(2s);
    const double cpuBefore = CpuSeconds(host.pid);
    std::this_thread::sleep_for(2s);
    EXPECT_LT(CpuSeconds(host.pid) - cpuBefore, 1.0);

    ExpectTheSessionsEndEndsTheWait(host);
    if (!HasFailure()) fs::remove_all(host.folder.parent_path());
}

// A joiner that finds no game looks for one again and again, each look half
// a second of the network and a few instructions of its script: the end of
// the session ends it all the same.
TEST(NetLobby, AJoinerThatFindsNoGameEndsWithTheSession)
{
    std::vector<Station> stations = LobbySet("lobby-join", 2);
    ASSERT_FALSE(HasFailure());
    Station& joiner = stations[0];
    const netrace::SubnetClaim claim(20, 2, netkit::NetworkSubsystem::GetPortNumber());
    ASSERT_GE(claim.Subnet(), 0) << "no loop-back subnet is free";
    // It looks where no host is: where the test listens.
    const std::string subnet = "127.0." + std::to_string(claim.Subnet());
    joiner.address = subnet + ".2";
    const int probes = BoundSocket(subnet + ".1");
    ASSERT_GE(probes, 0) << "the probes' address cannot be bound";
    joiner.Start({"--net-probe", subnet + ".1"});
    const bool looking = AwaitDatagram(probes, joiner, 60s);
    close(probes);
    if (!looking) {
        joiner.Kill();
        FAIL() << "the joiner never looked for a game; see " << joiner.folder;
    }

    ExpectTheSessionsEndEndsTheWait(joiner);
    if (!HasFailure()) fs::remove_all(joiner.folder.parent_path());
}

int EnvOr(const char* name, int otherwise)
{
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : otherwise;
}

// Soak: four stations race again and again at 5 % loss; every tenth race a
// random station leaves mid-race, by ending its program (a clean leave of
// network play) in races 10, 30, 50, ... and killed in races 20, 40, ....
// KV_NETRACE_SOAK_RACES races (100 by default), numbered from
// KV_NETRACE_SOAK_FIRST (1), on 127.0.<KV_NETRACE_SOAK_SUBNET>.x (16): two
// series on two subnets can run side by side. Prints a line per race (each
// station's exit, join and peak memory) and the tallies; the folders of races
// that went wrong are kept.
TEST(NetRaceSoak, FourStationsRaceInARowAtFivePercentLoss)
{
    const int races = EnvOr("KV_NETRACE_SOAK_RACES", 100);
    const int first = EnvOr("KV_NETRACE_SOAK_FIRST", 1);
    const int subnet = EnvOr("KV_NETRACE_SOAK_SUBNET", 16);
    int completed = 0, failedJoins = 0, crashes = 0, timeouts = 0;
    int disagreements = 0, strayPositions = 0, departures = 0;  // races with faults of results, positions, stations
    std::vector<long> peaks;  // the mean of the stations' peaks, race by race
    for (int race = first; race < first + races; ++race) {
        std::vector<Station> stations = Prepare("soak-" + std::to_string(race), 4);
        ASSERT_FALSE(HasFailure());
        std::mt19937 random(static_cast<unsigned>(47 * race));
        const int leaver = race % 10 == 0 ? 1 + int(random() % 4) : 0;
        const netrace::Leave leave = race / 10 % 2 == 1 ? netrace::Leave::Quit : netrace::Leave::Kill;
        const bool done = netrace::RunLoopback(stations, {subnet, 5, leaver, RaceLimit(), leave});
        int joinFailures = 0, crashed = 0;
        long sum = 0;
        std::string each;
        for (const Station& s : stations) {
            sum += s.maxRssKb;
            const bool joinFailed = ReadFile(s.folder / "out.txt").find("NETRACE failed join") != std::string::npos;
            if (joinFailed)
                ++joinFailures;
            else if (!(s.killed && !s.quit) && s.exitCode != 0)
                ++crashed;
            each += " " + std::to_string(s.maxRssKb / 1024) + "MB/" +
                    (s.killed ? std::string(s.quit ? "quit,killed" : "killed")
                              : (s.quit ? "quit:" : "exit:") + std::to_string(s.exitCode)) +
                    (joinFailed ? "/join-failed" : "");
        }
        const RaceFaults found = done ? CheckStations(stations, 5) : RaceFaults{};
        const std::vector<std::string> faults = found.All();
        timeouts += done ? 0 : 1;
        failedJoins += joinFailures;
        crashes += crashed;
        disagreements += found.results.empty() ? 0 : 1;
        strayPositions += found.positions.empty() ? 0 : 1;
        departures += found.stations.empty() ? 0 : 1;
        const bool clean = done && joinFailures == 0 && crashed == 0 && faults.empty();
        completed += clean ? 1 : 0;
        peaks.push_back(sum / 4);
        const std::string left = !leaver ? "nobody left"
                                 : (leave == netrace::Leave::Quit ? "quit " : "killed ") + std::to_string(leaver);
        std::printf("race %d: %s, %s, stations%s, %zu faults (%zu stations, %zu positions, %zu results)%s%s\n",
                    race, clean ? "agreed" : done ? "WENT WRONG" : "TIMED OUT", left.c_str(), each.c_str(),
                    faults.size(), found.stations.size(), found.positions.size(), found.results.size(),
                    faults.empty() ? "" : ", first: ", faults.empty() ? "" : faults[0].c_str());
        for (const std::string& fault : found.results) std::printf("  results: %s\n", fault.c_str());
        for (const std::string& fault : found.stations) std::printf("  stations: %s\n", fault.c_str());
        std::fflush(stdout);
        if (clean) fs::remove_all(stations[0].folder.parent_path());
    }
    const auto mean = [](auto from, auto to) {
        return from == to ? 0L : std::accumulate(from, to, 0L) / long(to - from);
    };
    const size_t ten = std::min<size_t>(10, peaks.size());
    std::printf("soak: %d races, %d agreed, %d failed joins, %d crashed stations, %d time-outs; races with results "
                "that disagree %d, with positions beyond reach %d, with stations that went unreported or ended badly "
                "%d; mean station peak %ld kB over the first %zu races and %ld kB over the last %zu\n",
                races, completed, failedJoins, crashes, timeouts, disagreements, strayPositions, departures,
                mean(peaks.begin(), peaks.begin() + long(ten)), ten, mean(peaks.end() - long(ten), peaks.end()), ten);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(disagreements, 0);
    EXPECT_EQ(strayPositions, 0);
    EXPECT_EQ(departures, 0);
}

// Busy loops, one a core unless told how many, in processes of its own, for
// as long as it lives.
class LoadGenerator {
public:
    explicit LoadGenerator(int loops)
    {
        for (int k = loops > 0 ? loops : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); k > 0;
             --k) {
            const pid_t pid = fork();
            if (pid == 0) {
                // It goes with the test, however the test ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                [[maybe_unused]] volatile uint64_t sink = 0;
                for (uint64_t n = 0;; ++n) sink = n;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~LoadGenerator()
    {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    size_t Size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Under load: four stations at 5 % loss race KV_NETRACE_LOADED_RACES times in
// a row (50 by default) on 127.0.<KV_NETRACE_LOADED_SUBNET>.x (20), a busy
// loop on every core stretching their frames past 50 ms (KV_NETRACE_LOADED_LOOPS
// busy loops instead: series run side by side share the load they make). In every race every
// station agrees on the ranking and the winner; the remote pods keep within
// reach of their owners' in all but a twenty-fifth of the races. Prints a line
// per race, the stations' frame times and the tallies; the folders of races
// that went wrong are kept.
TEST(NetRaceLoaded, FourStationsAgreeUnderLoadAtFivePercentLoss)
{
    const int races = EnvOr("KV_NETRACE_LOADED_RACES", 50);
    const int subnet = EnvOr("KV_NETRACE_LOADED_SUBNET", 20);
    const LoadGenerator load(EnvOr("KV_NETRACE_LOADED_LOOPS", 0));
    std::printf("load: %zu busy loops\n", load.Size());
    int raced = 0, agreed = 0, placed = 0, timeouts = 0, unstarted = 0;
    std::vector<int64_t> frames;  // every station's own frames, all races
    // A game the host could not create or a station could not join is no
    // race: it is counted apart and another is run, up to as many again.
    for (int race = 1, attempt = 1; race <= races && attempt <= 2 * races; ++attempt) {
        std::vector<Station> stations = Prepare("loaded-" + std::to_string(attempt), 4);
        ASSERT_FALSE(HasFailure());
        const bool done = netrace::RunLoopback(stations, {subnet, 5, 0, RaceLimit()});
        const bool started = std::none_of(stations.begin(), stations.end(), [](const Station& s) {
            return ReadFile(s.folder / "out.txt").find("NETRACE failed") != std::string::npos;
        });
        if (!started) {
            ++unstarted;
            std::printf("attempt %d: the game was not created or not joined\n", attempt);
            continue;
        }
        const RaceFaults found = done ? CheckStations(stations, 5) : RaceFaults{};
        const bool agree = done && found.results.empty() && found.stations.empty();
        const bool near = done && found.positions.empty();
        agreed += agree ? 1 : 0;
        placed += near ? 1 : 0;
        timeouts += done ? 0 : 1;
        std::vector<int64_t> own;
        for (const Station& s : stations)
            for (const netrace::PodSample& p : netrace::ParseRaceLog(ReadFile(s.folder / "race.log")))
                if (p.owner && p.frameMs > 0) own.push_back(p.frameMs);
        std::sort(own.begin(), own.end());
        const auto over50 = std::count_if(own.begin(), own.end(), [](int64_t f) { return f > 50; });
        frames.insert(frames.end(), own.begin(), own.end());
        std::printf("race %d (attempt %d): %s, results %s, positions %s (%zu faults), frames median %lld ms, %lld%% over 50 ms%s%s\n",
                    race, attempt, done ? "ended" : "TIMED OUT", agree ? "agree" : "DISAGREE",
                    near ? "near" : "BEYOND REACH",
                    found.positions.size(), own.empty() ? 0LL : static_cast<long long>(own[own.size() / 2]),
                    own.empty() ? 0LL : static_cast<long long>(over50 * 100 / static_cast<long>(own.size())),
                    found.All().empty() ? "" : ", first: ", found.All().empty() ? "" : found.All()[0].c_str());
        for (const std::string& fault : found.results) std::printf("  results: %s\n", fault.c_str());
        for (const std::string& fault : found.stations) std::printf("  stations: %s\n", fault.c_str());
        std::fflush(stdout);
        if (agree && near) fs::remove_all(stations[0].folder.parent_path());
        ++raced;
        ++race;
    }
    std::sort(frames.begin(), frames.end());
    const auto over50 = std::count_if(frames.begin(), frames.end(), [](int64_t f) { return f > 50; });
    std::printf("loaded: %d races (%d games not started), %d time-outs; rankings and winners agreed in %d, "
                "positions within reach in %d; station frames median %lld ms, 90th percentile %lld ms, %lld%% over "
                "50 ms\n",
                raced, unstarted, timeouts, agreed, placed, frames.empty() ? 0LL : static_cast<long long>(frames[frames.size() / 2]),
                frames.empty() ? 0LL : static_cast<long long>(frames[frames.size() * 9 / 10]),
                frames.empty() ? 0LL : static_cast<long long>(over50 * 100 / static_cast<long>(frames.size())));
    EXPECT_EQ(raced, races);
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(agreed, raced);
    EXPECT_GE(placed * 25, raced * 24) << "positions within reach in fewer than 48 of 50 races";
}

}  // namespace
