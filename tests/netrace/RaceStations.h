#pragma once
// Network races between kolvanta3 processes on loop-back: each station runs
// in a folder of its own laid down by the demo builder's unattended network
// variant, bound to an address of its own (127.0.N.k) on the kit's port, the
// joiners probing the host directly. Used by the race tests, the soak and
// the race benchmark.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace netrace {

std::string ReadFile(const std::filesystem::path& path);

// One game process in its folder, its output in out.txt and err.txt there
// and its race log in race.log.
struct Station {
    std::filesystem::path folder;
    // The program and its own options, before the station's; kolvanta3
    // when empty.
    std::vector<std::string> program;
    std::string player;  // its player's name
    std::string address;
    pid_t pid = -1;
    int exitCode = -1;  // the negated signal when one ended it
    bool killed = false;
    bool quit = false;  // asked to end the program mid-race: it leaves network play
    long maxRssKb = 0;

    void Start(const std::vector<std::string>& options);
    // True once the process has ended.
    bool Poll();
    void Kill();
    // Asks the program to end, as a session end does (SIGTERM); Poll sees it go.
    void Quit();
    bool Departed() const { return killed || quit; }
    // The latest session time this station has logged, 0 before the race.
    uint64_t LoggedUpTo() const;
};

// The demo builder's options for station k of `count` in the unattended
// race (1 hosts), with the password it gives (none when empty).
std::vector<std::string> UnattendedSet(int k, int count, const std::string& password = {});

// A fresh folder under the temporary folder with one data set per station,
// built with those options: station 1 hosts. Empty when the builder failed.
std::vector<Station> PrepareSets(const std::string& name, const std::vector<std::vector<std::string>>& sets);
// The unattended race's sets.
std::vector<Station> Prepare(const std::string& name, int count, const std::vector<std::string>& passwords = {});

enum class Leave { Kill, Quit };

struct LoopbackRace {
    int subnet = 11;          // the stations are 127.0.<subnet>.1, .2, ..., or the next free subnet's
    double lossPercent = 0;   // the kit's emulated loss
    int leaver = 0;           // 0 none, else this station leaves 20 s into its race
    std::chrono::seconds limit{600};
    Leave leave = Leave::Kill;
    // Called every fifth of a second once the race is under way (the host
    // has logged its first second), with the milliseconds since then.
    std::function<void(const std::vector<Station>&, uint64_t)> whileRacing = nullptr;
};

// Runs the race; false when it did not end within the limit (every station
// is killed then).
bool RunLoopback(std::vector<Station>& stations, const LoopbackRace& race);

}  // namespace netrace
