// Network races between kolvanta3 processes on loop-back: each station runs in
// a folder of its own laid down by the demo builder's unattended network
// variant, bound to an address of its own (127.0.N.k) on the kit's port, the
// joiners probing the host directly. The stations' race logs and results must
// agree. The same races run on "machines" too: network namespaces joined by
// a bridge, where the joiners find the host by a real broadcast (skipped
// where namespaces are refused). Each race may take minutes:
// KV_NETRACE_SECONDS bounds it (600 s by default).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RaceLogCheck.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunAndWait(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One game process in its folder, its output in out.txt and err.txt there.
struct Station {
    fs::path folder;
    std::string address;
    pid_t pid = -1;
    int exitCode = -1;
    bool killed = false;

    void Start(const std::vector<std::string>& options)
    {
        pid = fork();
        if (pid != 0) return;
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("KV_RACE_LOG", (folder / "race.log").c_str(), 1);
        std::vector<std::string> args = {KV_PROGRAM, "--net-bind", address};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }

    bool Poll()
    {
        if (pid <= 0) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid = -1;
        return true;
    }

    void Kill()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        killed = true;
    }

    // The latest session time this station has logged, 0 before the race.
    uint64_t LoggedUpTo() const
    {
        const std::vector<netrace::PodSample> samples = netrace::ParseRaceLog(ReadFile(folder / "race.log"));
        return samples.empty() ? 0 : samples.back().timeMs;
    }
};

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

// A fresh folder with one data set per station: station 1 hosts.
std::vector<Station> Prepare(const std::string& name, int count, const std::vector<std::string>& passwords = {})
{
    const fs::path root = fs::temp_directory_path() / ("kv-netrace-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root);
    std::vector<Station> stations(static_cast<size_t>(count));
    for (int k = 1; k <= count; ++k) {
        Station& s = stations[size_t(k - 1)];
        s.folder = root / ("station" + std::to_string(k));
        std::vector<std::string> args = {DEMODATA_PROGRAM, "--autoplay-net", k == 1 ? "host" : "join",
                                         std::to_string(count), "--player", "Pilot" + std::to_string(k)};
        if (size_t(k - 1) < passwords.size()) {
            args.push_back("--password");
            args.push_back(passwords[size_t(k - 1)]);
        }
        args.push_back(s.folder.string());
        EXPECT_EQ(RunAndWait(args), 0) << s.folder;
    }
    return stations;
}

// The kit's default silence limit.
constexpr int64_t kSilenceLimitMs = 5000;

// The logs and results of the stations that were not killed, checked. Every
// survivor reported a killed station failed and marked its player out; when
// the host was killed, a survivor was promoted.
void CheckRace(const std::vector<Station>& stations, double lossPercent)
{
    std::vector<netrace::StationRun> runs;
    bool promoted = false;
    for (const Station& s : stations) {
        if (s.killed) continue;
        EXPECT_EQ(s.exitCode, 0) << s.folder;
        const std::string log = ReadFile(s.folder / "race.log");
        runs.push_back({netrace::ParseRaceLog(log), netrace::ParseResults(ReadFile(s.folder / "out.txt"))});
        const std::vector<netrace::StationEvent> events = netrace::ParseStationEvents(log);
        for (const netrace::StationEvent& e : events) promoted = promoted || e.event == "promoted";
        for (const Station& killed : stations) {
            if (!killed.killed) continue;
            const int player = netrace::OwnPlayer(netrace::ParseRaceLog(ReadFile(killed.folder / "race.log")));
            for (const std::string& fault : netrace::CheckFailureReported(events, player, kSilenceLimitMs))
                ADD_FAILURE() << s.folder << ": " << fault;
        }
    }
    if (stations[0].killed) EXPECT_TRUE(promoted) << "no station was promoted when the host was killed";
    const double lag = lossPercent > 0 ? 0.300 : 0.150;
    for (const std::string& failure : netrace::CheckPositions(runs, lag, 0.5)) ADD_FAILURE() << failure;
    for (const std::string& failure : netrace::CheckResults(runs)) ADD_FAILURE() << failure;
}

class NetRace : public testing::TestWithParam<RaceCase> {};

TEST_P(NetRace, StationsAgreeOnPositionsAndResults)
{
    const RaceCase& race = GetParam();
    const auto limit = RaceLimit();
    std::vector<Station> stations = Prepare(race.name, race.stations);
    ASSERT_FALSE(HasFailure());
    for (size_t k = 0; k < stations.size(); ++k)
        stations[k].address = "127.0." + std::to_string(race.subnet) + "." + std::to_string(k + 1);
    std::vector<std::string> options = {"--net-probe", stations[0].address};
    if (race.lossPercent > 0) {
        options.push_back("--net-loss");
        options.push_back(std::to_string(race.lossPercent));
    }
    stations[0].Start(options);
    std::this_thread::sleep_for(2s);
    for (size_t k = 1; k < stations.size(); ++k) stations[k].Start(options);

    const auto end = std::chrono::steady_clock::now() + limit;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(200ms);
        done = true;
        for (Station& s : stations) done = s.Poll() && done;
        // Mid-race: 20 s into the session clock on the station to be killed.
        if (race.killStation && !stations[size_t(race.killStation - 1)].killed &&
            stations[size_t(race.killStation - 1)].LoggedUpTo() > 20000)
            stations[size_t(race.killStation - 1)].Kill();
    }
    for (Station& s : stations) s.Kill();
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
    std::string command = std::string("unshare -rnm sh ") + NETRACE_MACHINES_SCRIPT + " " + KV_PROGRAM + " " +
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

}  // namespace
