#pragma once
// Reads what the stations of a network race wrote (their race logs and the
// result lines on their output) and checks that they agree: every pod as a
// remote station saw it stays within reach of where its owner had it, and the
// results are the same everywhere.
#include <cstdint>
#include <string>
#include <vector>

namespace netrace {

// One POS line of a race log.
struct PodSample {
    uint64_t timeMs = 0;  // session clock
    int pod = 0;          // player number
    bool owner = false;   // logged by the pod's own station
    double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0;
    double covered150 = 0, covered300 = 0;  // path length over the last 150 and 300 ms
    int64_t frameMs = 0;                     // since the station's previous frame
    int64_t stallMs = 0;                     // the longest frame gap of the last 400 ms
    bool dead = false;
};
// One "NETRACE result" line.
struct RaceResult {
    int rank = 0;
    std::string name;
    std::string time;
};

// One STATION line: a station that left or failed, or a promotion.
struct StationEvent {
    uint64_t timeMs = 0;
    uint32_t station = 0;
    std::string event;  // "left", "failed" or "promoted"
    int player = 0;
    int64_t silenceMs = 0;
    bool out = false;
};

// One STOP line: a pod's race stopped on the station, with the rank it keeps
// from then on, which the race's end reads as its place.
struct PodStop {
    uint64_t timeMs = 0;  // session clock
    int pod = 0;
    bool owner = false;
    int lap = 0;
    int rank = 0;
};

// One NET line: the bytes of the datagrams the station has sent so far.
struct SentSample {
    uint64_t timeMs = 0;  // session clock
    uint64_t bytes = 0;
};

struct StationRun {
    std::vector<PodSample> samples;
    std::vector<RaceResult> results;
    std::string player = {};  // the station's own player's name; empty when not known
    std::vector<PodStop> stops = {};
};

// Malformed lines are skipped; at most `maxLines` lines are read.
std::vector<PodSample> ParseRaceLog(const std::string& text, size_t maxLines = 1000000);
std::vector<RaceResult> ParseResults(const std::string& text, size_t maxLines = 1000000);
std::vector<StationEvent> ParseStationEvents(const std::string& text, size_t maxLines = 1000000);
std::vector<SentSample> ParseSentBytes(const std::string& text, size_t maxLines = 1000000);
std::vector<PodStop> ParsePodStops(const std::string& text, size_t maxLines = 1000000);
// The player whose pod the log's station owned; 0 when it logged none.
int OwnPlayer(const std::vector<PodSample>& samples);

// A station that lost `player`'s station: it reported that station failed
// and marked its player out, once the silence limit had passed at the kit's
// next check (it checks once a second; an unreachable port can tell it
// sooner), or later by no more than the station's own frames show it was kept
// from running meanwhile (the longest frame gap its `samples` logged from the
// silence's start to a second after the report): a process starved of the
// processor notices late. Returns one text per fault.
std::vector<std::string> CheckFailureReported(const std::vector<StationEvent>& events,
                                              const std::vector<PodSample>& samples, int player,
                                              int64_t silenceLimitMs);
// A station whose `player`'s station ended its program: it reported that
// station left (not failed: a leaver says goodbye) and marked its player out.
std::vector<std::string> CheckLeaveReported(const std::vector<StationEvent>& events, int player);

// For every remote sample, the owner's sample of the same pod in the same
// whole second, moved on at the owner's velocity to the remote sample's time:
// the two may differ by what the pod covers at its pace in `lagSeconds` (0.15
// or 0.3) and in the longest frames both stations logged for their last
// 400 ms (a station's frames set how old its logged positions are and how far
// its pods drift from the session's clock), plus `slack`. The pace is the
// owner's speed, or its path over the lag when longer (as while it speeds
// up), or the copy's speed when faster (as while its owner brakes). Views are
// compared once the last pod has been under way for a whole second (the
// stations' countdowns end a little apart, a station's copies wait on the
// grid for its own start, and the pods jostle as they leave it), and not
// while either view has the pod dead.
// A pair where either station had a frame longer than the lag shortly before
// its sample is not held to it (its pods lag the clock whatever the network
// does, the owner's logged speed and path understate the pod's, and the
// copies ran on through it): the logs cannot tell what its copy should have
// known, however many such pairs a loaded machine makes.
// Returns one text per sample beyond that, and one when nothing could be
// compared at all.
std::vector<std::string> CheckPositions(const std::vector<StationRun>& stations, double lagSeconds, double slack);

// For every remote sample of a pod moving at `minSpeed` or more, how far
// behind its owner it is in time: its distance from the owner's sample moved
// on to its time, over the owner's speed (ms). Frame stalls count.
std::vector<double> PoseLagsMs(const std::vector<StationRun>& stations, double minSpeed);

// Every station reports results, its own player's among them when its name is
// known, every player's time is the same wherever it is reported (a player
// who did not finish has "DID NOT FINISH" for one, never 0:00:00.00), a
// ranking puts no finisher behind a player who did not finish and the
// finishers in the order its station's log has their pods stop (the STOP
// lines' ranks: the race times count from each station's own start), and
// stations that ranked more than their own player agree on who finished. A
// station ranks when its player won, and its player wins when its pod stopped
// first in the station's own view (its STOP line): what the station knew when
// it decided, however late the others' finishes reached it and however the
// stations' starts and race times differ. Two stations whose pods crossed the
// line closer than the news of it takes may each have seen its own first.
std::vector<std::string> CheckResults(const std::vector<StationRun>& stations);

}  // namespace netrace
