/*
 * Runs a network race as separate processes on one machine, each station bound to its own
 * loop-back address and writing its output and race log into its own folder. Prepare or
 * PrepareSets fills the folders by running a helper program, then RunLoopback assigns addresses,
 * starts the host, then the others, and polls until they are gone or time runs out. A station's
 * pid carries its state: Start sets it, and Poll or Kill collects the process and resets it to -1.
 * Progress during the race is read back from the log files.
 */
#include "RaceStations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "Network/NetworkSubsystem.h"
#include "RaceLogCheck.h"
#include "SubnetClaim.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace netrace {

namespace {

// Gives the program's exit code, 127 when it could not be executed, or -1 when a signal ended it.
int RunAndWait(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Its output is not ours: the benchmark's standard output is its JSON.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers the child copied from its parent, which
        // would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A file that cannot be opened reads as empty text, so a log not yet created looks like one
// without samples.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Station::Start(const std::vector<std::string>& options)
{
    pid = fork();
    if (pid != 0) return;
    if (chdir(folder.c_str()) != 0) _exit(127);
    // Relative names land in the station's folder because chdir came first.
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    setenv("KV_RACE_LOG", (folder / "race.log").c_str(), 1);
    std::vector<std::string> args = program.empty() ? std::vector<std::string>{KV_PROGRAM} : program;
    args.insert(args.end(), {"--net-bind", address});
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

bool Station::Poll()
{
    if (pid <= 0) return true;
    int status = 0;
    rusage usage{};
    // WNOHANG makes wait4 return 0 while the process still runs, so only a collected process gets
    // past this line.
    if (wait4(pid, &status, WNOHANG, &usage) != pid) return false;
    // A signal is stored negated: exit code 3 gives 3, death by SIGKILL gives -9.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    maxRssKb = usage.ru_maxrss;
    pid = -1;
    return true;
}

// Does nothing once the process has been collected. Otherwise it blocks until the process is gone,
// so its peak memory can be read; exitCode stays untouched.
void Station::Kill()
{
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    maxRssKb = usage.ru_maxrss;
    pid = -1;
    killed = true;
}

// Only asks the process to end; pid stays set so that a later Poll collects it.
void Station::Quit()
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    quit = true;
}

// Parses the whole log again on each call and takes its last sample's session time, 0 while there
// is none.
uint64_t Station::LoggedUpTo() const
{
    const std::vector<PodSample> samples = ParseRaceLog(ReadFile(folder / "race.log"));
    return samples.empty() ? 0 : samples.back().timeMs;
}

std::vector<std::string> UnattendedSet(int k, int count, const std::string& password)
{
    std::vector<std::string> options = {"--autoplay-net", k == 1 ? "host" : "join", std::to_string(count), "--player",
                                        "Pilot" + std::to_string(k)};
    if (!password.empty()) options.insert(options.end(), {"--password", password});
    return options;
}

// The process id in the path keeps simultaneous runs apart. If the helper fails for one set, the
// result is empty, which callers must check before RunLoopback, since that uses stations[0].
std::vector<Station> PrepareSets(const std::string& name, const std::vector<std::vector<std::string>>& sets)
{
    const fs::path root = fs::temp_directory_path() / ("kv-netrace-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root);
    std::vector<Station> stations(sets.size());
    for (size_t k = 0; k < sets.size(); ++k) {
        stations[k].folder = root / ("station" + std::to_string(k + 1));
        std::vector<std::string> args = {DEMODATA_PROGRAM};
        args.insert(args.end(), sets[k].begin(), sets[k].end());
        args.push_back(stations[k].folder.string());
        if (RunAndWait(args) != 0) return {};
    }
    return stations;
}

std::vector<Station> Prepare(const std::string& name, int count, const std::vector<std::string>& passwords)
{
    std::vector<std::vector<std::string>> sets;
    for (int k = 1; k <= count; ++k)
        sets.push_back(UnattendedSet(k, count, size_t(k - 1) < passwords.size() ? passwords[size_t(k - 1)] : ""));
    std::vector<Station> stations = PrepareSets(name, sets);
    // Must match the name UnattendedSet passes with --player.
    for (size_t k = 0; k < stations.size(); ++k) stations[k].player = "Pilot" + std::to_string(k + 1);
    return stations;
}

bool RunLoopback(std::vector<Station>& stations, const LoopbackRace& race)
{
    // Held until the function returns, so the claim outlasts the stations' processes.
    const SubnetClaim claim(race.subnet, stations.size(), netkit::NetworkSubsystem::GetPortNumber());
    // Notes go to standard error: the benchmark's standard output is its JSON.
    if (claim.Subnet() < 0) {
        std::fprintf(stderr, "no loop-back subnet from 127.0.%d.x on is free for the race\n", race.subnet);
        return false;
    }
    if (claim.Subnet() != race.subnet)
        std::fprintf(stderr, "127.0.%d.x is taken by another race: this one runs on 127.0.%d.x\n", race.subnet,
                     claim.Subnet());
    for (size_t k = 0; k < stations.size(); ++k)
        stations[k].address = "127.0." + std::to_string(claim.Subnet()) + "." + std::to_string(k + 1);
    std::vector<std::string> options = {"--net-probe", stations[0].address};
    if (race.lossPercent > 0) {
        options.push_back("--net-loss");
        options.push_back(std::to_string(race.lossPercent));
    }
    stations[0].Start(options);
    std::this_thread::sleep_for(2s);
    for (size_t k = 1; k < stations.size(); ++k) stations[k].Start(options);

    const auto end = std::chrono::steady_clock::now() + race.limit;
    bool done = false;
    uint64_t raceStartMs = 0, hostStartMs = 0;
    while (!done && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(200ms);
        done = true;
        for (Station& s : stations) {
            // Poll stands first so that && cannot skip it: each station is collected even after an
            // earlier one was found running.
            done = s.Poll() && done;
        }
        if (race.whileRacing && !done) {
            const uint64_t logged = stations[0].Departed() ? 0 : stations[0].LoggedUpTo();
            if (logged && !hostStartMs) hostStartMs = logged;
            // Time counts from the host's first logged sample seen here, so the first call passes
            // 0.
            if (logged) race.whileRacing(stations, logged - hostStartMs);
        }
        // The session clock runs from the game's creation, through the
        // loading: the race starts with the leaver's first logged second.
        if (race.leaver) {
            // The leaver is numbered from 1, and 0 means nobody leaves.
            Station& leaver = stations[size_t(race.leaver - 1)];
            const uint64_t logged = leaver.Departed() ? 0 : leaver.LoggedUpTo();
            if (logged && !raceStartMs) raceStartMs = logged;
            // With a first reading of 12000 ms, the station leaves at the first poll that reads
            // more than 32000.
            if (logged && logged > raceStartMs + 20000) {
                if (race.leave == Leave::Quit)
                    leaver.Quit();
                else
                    leaver.Kill();
            }
        }
    }
    // Ends whatever outlived the time limit; stations already collected are unaffected.
    for (Station& s : stations) s.Kill();
    return done;
}

}  // namespace netrace
