#include "RaceLogCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace netrace {

namespace {

// Whole seconds from the one in which the last pod left the grid to the
// first one compared.
constexpr uint64_t kSettleSeconds = 2;

template <class Each>
void ForLines(const std::string& text, size_t maxLines, Each each)
{
    std::istringstream in(text);
    std::string line;
    for (size_t n = 0; n < maxLines && std::getline(in, line); ++n) each(line);
}

std::string Describe(size_t station, const PodSample& s)
{
    char text[96];
    std::snprintf(text, sizeof text, "station %zu, pod %d at %llu ms", station + 1, s.pod,
                  static_cast<unsigned long long>(s.timeMs));
    return text;
}

}  // namespace

std::vector<PodSample> ParseRaceLog(const std::string& text, size_t maxLines)
{
    std::vector<PodSample> samples;
    ForLines(text, maxLines, [&](const std::string& line) {
        PodSample s;
        unsigned long long t = 0;
        int owner = 0;
        if (std::sscanf(line.c_str(), "POS t=%llu pod=%d owner=%d x=%lf y=%lf z=%lf vx=%lf vy=%lf vz=%lf", &t, &s.pod,
                        &owner, &s.x, &s.y, &s.z, &s.vx, &s.vy, &s.vz) != 9)
            return;
        s.timeMs = t;
        s.owner = owner == 1;
        // The covered distances are optional.
        if (const size_t at = line.find(" d150="); at != std::string::npos)
            std::sscanf(line.c_str() + at, " d150=%lf d300=%lf", &s.covered150, &s.covered300);
        long long frame = 0;
        if (const size_t at = line.find(" f="); at != std::string::npos && std::sscanf(line.c_str() + at, " f=%lld", &frame) == 1)
            s.frameMs = frame;
        long long longest = 0;
        s.stallMs = s.frameMs;
        if (const size_t at = line.find(" g="); at != std::string::npos && std::sscanf(line.c_str() + at, " g=%lld", &longest) == 1)
            s.stallMs = std::max<int64_t>(longest, s.frameMs);
        int dead = 0;
        if (const size_t at = line.find(" dead="); at != std::string::npos && std::sscanf(line.c_str() + at, " dead=%d", &dead) == 1)
            s.dead = dead != 0;
        samples.push_back(s);
    });
    return samples;
}

std::vector<RaceResult> ParseResults(const std::string& text, size_t maxLines)
{
    std::vector<RaceResult> results;
    ForLines(text, maxLines, [&](const std::string& line) {
        // The name ends the line and may be empty.
        // The time runs to " name=": a player who did not finish has the
        // words "DID NOT FINISH" there.
        RaceResult r;
        int timeAt = -1;
        const size_t nameAt = line.find(" name=");
        if (std::sscanf(line.c_str(), "NETRACE result rank=%d time=%n", &r.rank, &timeAt) != 1 || timeAt < 0 ||
            nameAt == std::string::npos || nameAt < size_t(timeAt) || nameAt - size_t(timeAt) > 31)
            return;
        r.time = line.substr(size_t(timeAt), nameAt - size_t(timeAt));
        r.name = line.substr(nameAt + 6, 63);
        results.push_back(r);
    });
    return results;
}

std::vector<StationEvent> ParseStationEvents(const std::string& text, size_t maxLines)
{
    std::vector<StationEvent> events;
    ForLines(text, maxLines, [&](const std::string& line) {
        StationEvent e;
        unsigned long long t = 0;
        long long silence = 0;
        char event[16];
        int out = 0;
        if (std::sscanf(line.c_str(), "STATION t=%llu station=%u event=%15s player=%d silence=%lld out=%d", &t,
                        &e.station, event, &e.player, &silence, &out) != 6)
            return;
        e.timeMs = t;
        e.event = event;
        e.silenceMs = silence;
        e.out = out == 1;
        events.push_back(e);
    });
    return events;
}

std::vector<SentSample> ParseSentBytes(const std::string& text, size_t maxLines)
{
    std::vector<SentSample> samples;
    ForLines(text, maxLines, [&](const std::string& line) {
        unsigned long long t = 0, bytes = 0;
        if (std::sscanf(line.c_str(), "NET t=%llu sent=%llu", &t, &bytes) == 2) samples.push_back({t, bytes});
    });
    return samples;
}

std::vector<PodStop> ParsePodStops(const std::string& text, size_t maxLines)
{
    std::vector<PodStop> stops;
    ForLines(text, maxLines, [&](const std::string& line) {
        PodStop s;
        unsigned long long t = 0;
        int owner = 0;
        if (std::sscanf(line.c_str(), "STOP t=%llu pod=%d owner=%d lap=%d rank=%d", &t, &s.pod, &owner, &s.lap,
                        &s.rank) != 5)
            return;
        s.timeMs = t;
        s.owner = owner == 1;
        stops.push_back(s);
    });
    return stops;
}

int OwnPlayer(const std::vector<PodSample>& samples)
{
    for (const PodSample& s : samples)
        if (s.owner) return s.pod;
    return 0;
}

std::vector<std::string> CheckFailureReported(const std::vector<StationEvent>& events,
                                              const std::vector<PodSample>& samples, int player,
                                              int64_t silenceLimitMs)
{
    // The kit looks at each station's silence once a second.
    constexpr int64_t kCheckMs = 1000;
    for (const StationEvent& e : events) {
        if (e.event != "failed" || e.player != player) continue;
        std::vector<std::string> faults;
        char text[160];
        const int64_t reportMs = static_cast<int64_t>(e.timeMs);
        int64_t stallMs = 0;
        for (const PodSample& s : samples) {
            const int64_t t = static_cast<int64_t>(s.timeMs);
            if (t >= reportMs - e.silenceMs && t <= reportMs + kCheckMs) stallMs = std::max(stallMs, s.stallMs);
        }
        if (e.silenceMs > silenceLimitMs + kCheckMs + stallMs) {
            std::snprintf(text, sizeof text,
                          "player %d reported failed after %lld ms of silence, with frames of %lld ms at most", player,
                          static_cast<long long>(e.silenceMs), static_cast<long long>(stallMs));
            faults.push_back(text);
        }
        if (!e.out) {
            std::snprintf(text, sizeof text, "player %d failed but is not marked out", player);
            faults.push_back(text);
        }
        return faults;
    }
    return {"player " + std::to_string(player) + " was never reported failed"};
}

std::vector<std::string> CheckLeaveReported(const std::vector<StationEvent>& events, int player)
{
    for (const StationEvent& e : events) {
        if (e.player != player || (e.event != "left" && e.event != "failed")) continue;
        if (e.event == "failed") return {"player " + std::to_string(player) + " left but was reported failed"};
        if (!e.out) return {"player " + std::to_string(player) + " left but is not marked out"};
        return {};
    }
    return {"player " + std::to_string(player) + " was never reported gone"};
}

namespace {

// A remote sample and its owner's sample of the same second.
struct Pair {
    size_t station;
    PodSample remote, owner;
};

// The pairs to compare, and how many were passed over because either
// station had a frame longer than `lagMs` shortly before its sample.
std::vector<Pair> Pairs(const std::vector<StationRun>& stations, double lagMs, size_t* stalled)
{
    // The owners' samples by pod and second.
    std::map<std::pair<int, uint64_t>, PodSample> owned;
    // The first second at which each pod was seen moving by its owner.
    std::map<int, uint64_t> launched;
    for (const StationRun& station : stations)
        for (const PodSample& s : station.samples) {
            if (!s.owner) continue;
            owned[{s.pod, s.timeMs / 1000}] = s;
            if (s.covered300 > 0 && !launched.count(s.pod)) launched[s.pod] = s.timeMs / 1000;
        }
    // The stations' countdowns end a little apart, a station's copies stand
    // on the grid until its own start, and the pods jostle as they leave it:
    // views are compared once the last pod has been under way for a whole
    // second.
    uint64_t firstSecond = 0;
    for (const auto& [pod, second] : launched) firstSecond = std::max(firstSecond, second + kSettleSeconds);
    std::vector<Pair> pairs;
    *stalled = 0;
    for (size_t i = 0; i < stations.size(); ++i) {
        for (const PodSample& remote : stations[i].samples) {
            if (remote.owner || remote.timeMs / 1000 < firstSecond) continue;
            const auto found = owned.find({remote.pod, remote.timeMs / 1000});
            if (found == owned.end()) continue;
            const PodSample& o = found->second;
            // A dead pod is out of the race until it is brought back: its copy
            // stands where its last state carried it, and comes back when the
            // resurrection reaches its station.
            if (o.dead || remote.dead) continue;
            if (static_cast<double>(o.stallMs) > lagMs || static_cast<double>(remote.stallMs) > lagMs)
                ++*stalled;
            else
                pairs.push_back({i, remote, o});
        }
    }
    return pairs;
}

double Speed(const PodSample& s) { return std::sqrt(s.vx * s.vx + s.vy * s.vy + s.vz * s.vz); }

// How far the remote sample is from its owner's, moved on at the owner's
// velocity to the remote sample's time.
double Error(const Pair& p)
{
    const PodSample &o = p.owner, &r = p.remote;
    const double dt = (static_cast<double>(r.timeMs) - static_cast<double>(o.timeMs)) * 0.001;
    const double dx = r.x - (o.x + o.vx * dt), dy = r.y - (o.y + o.vy * dt), dz = r.z - (o.z + o.vz * dt);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// How long the two stations' frames may hold a copy apart from its owner
// beyond the network's lag (s). A station logs its pods at the end of a frame
// whose physics step came before its drawing: a copy's logged position is as
// old as the frame that logged it. And each station moves its pods by the mean
// of its recent frame times, which a long frame outruns: the owner's pod falls
// behind the pace its states carried (its copies, carried on along those
// states on the session's clock, run ahead), and the remote station's copies
// fall behind the targets that moved on with that clock until their pull
// closes the gap. Each is bounded by the longest frame a sample records for
// the station's last 400 ms (a stall longer than the lag is passed over).
double FramesSeconds(const Pair& p) { return static_cast<double>(p.owner.stallMs + p.remote.stallMs) * 0.001; }

}  // namespace

std::vector<std::string> CheckPositions(const std::vector<StationRun>& stations, double lagSeconds, double slack)
{
    size_t stalled = 0;
    const std::vector<Pair> pairs = Pairs(stations, lagSeconds * 1000, &stalled);
    std::vector<std::string> failures;
    for (const Pair& p : pairs) {
        // The pod's pace over that time: its owner's speed, or its path over
        // the lag when longer (as while it speeds up), or the copy's speed
        // when faster (it still runs at the pace of the owner's last states
        // while its owner brakes or hits something).
        const double covered = lagSeconds > 0.2 ? p.owner.covered300 : p.owner.covered150;
        const double pace = std::max({Speed(p.owner), covered / lagSeconds, Speed(p.remote)});
        const double allowed = pace * (lagSeconds + FramesSeconds(p)) + slack;
        if (const double error = Error(p); error > allowed) {
            char text[96];
            std::snprintf(text, sizeof text, ": %.2f units from its owner's, %.2f allowed", error, allowed);
            failures.push_back(Describe(p.station, p.remote) + text);
        }
    }
    if (pairs.empty())
        failures.push_back("no remote pod could be compared with its owner's log (" + std::to_string(stalled) +
                           " comparisons fell on stalled frames)");
    return failures;
}

std::vector<double> PoseLagsMs(const std::vector<StationRun>& stations, double minSpeed)
{
    size_t stalled = 0;
    std::vector<double> lags;
    for (const Pair& p : Pairs(stations, 1e9, &stalled))
        if (Speed(p.owner) >= minSpeed) lags.push_back(Error(p) / Speed(p.owner) * 1000);
    return lags;
}

namespace {

// The race time of a player who did not finish.
const std::string kDidNotFinish = "DID NOT FINISH";

// A player who finished never ranks behind one who did not, and the
// finishers rank in the order in which the ranking station saw their pods
// stop (their STOP lines' ranks in its log, where it has both): the race
// times count from each station's own start, and two pods a few hundredths
// apart at the line may have them the other way round. `pods` gives each
// player's pod number where it is known.
std::string RankingOutOfOrder(const StationRun& station, const std::map<std::string, int>& pods)
{
    const RaceResult* nonFinisher = nullptr;
    const RaceResult* before = nullptr;
    int beforeRank = 0;
    for (const RaceResult& r : station.results) {
        if (r.time == kDidNotFinish) {
            if (!nonFinisher) nonFinisher = &r;
            continue;
        }
        if (nonFinisher) return r.name + " finished but ranks behind " + nonFinisher->name + ", who did not";
        const auto pod = pods.find(r.name);
        const auto stop = pod == pods.end() ? station.stops.end()
                                            : std::find_if(station.stops.begin(), station.stops.end(),
                                                           [&](const PodStop& s) { return s.pod == pod->second; });
        if (stop == station.stops.end()) continue;
        if (before && stop->rank < beforeRank)
            return r.name + ", whose pod stopped with rank " + std::to_string(stop->rank) + " in this station's view, ranks behind " +
                   before->name + ", whose pod stopped with rank " + std::to_string(beforeRank);
        before = &r;
        beforeRank = stop->rank;
    }
    return {};
}

// The players a ranking has not finish the race.
std::vector<std::string> NonFinishers(const std::vector<RaceResult>& results)
{
    std::vector<std::string> names;
    for (const RaceResult& r : results)
        if (r.time == kDidNotFinish) names.push_back(r.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A station ranks the race when its player won (a station that lost shows its
// own result alone), and its player wins when its pod stopped first in the
// station's own view. That place is all the station knew when it decided: a
// rival's finish may reach it seconds late on a loaded machine, and the race
// times count from each station's own start.
std::string WinNotItsOwnPlace(const StationRun& station)
{
    const auto own = std::find_if(station.stops.begin(), station.stops.end(), [](const PodStop& s) { return s.owner; });
    if (own == station.stops.end() || station.results.empty()) return {};
    const bool ranked = station.results.size() > 1;
    if (ranked == (own->rank == 1)) return {};
    const std::string stopped = "its player's pod stopped with rank " + std::to_string(own->rank) + " at " +
                                std::to_string(own->timeMs) + " ms in its own view";
    return ranked ? "it ranked the race as its player's win, but " + stopped
                  : stopped + ", but it did not rank the race as its player's win";
}

}  // namespace

std::vector<std::string> CheckResults(const std::vector<StationRun>& stations)
{
    std::vector<std::string> failures;
    std::map<std::string, std::string> times;
    std::map<std::string, int> pods;
    for (const StationRun& s : stations)
        if (const int pod = OwnPlayer(s.samples); pod && !s.player.empty()) pods[s.player] = pod;
    const std::vector<RaceResult>* ranking = nullptr;
    for (size_t i = 0; i < stations.size(); ++i) {
        const std::vector<RaceResult>& results = stations[i].results;
        const std::string station = "station " + std::to_string(i + 1);
        if (results.empty()) failures.push_back(station + " reported no results");
        const bool own = std::any_of(results.begin(), results.end(),
                                     [&](const RaceResult& r) { return r.name == stations[i].player; });
        if (!results.empty() && !stations[i].player.empty() && !own)
            failures.push_back(station + " reported " + results[0].name + " in place of its own player " +
                               stations[i].player);
        for (const RaceResult& r : results) {
            if (r.time == "0:00:00.00") failures.push_back(station + " shows " + r.name + " at 0:00:00.00");
            const auto [at, added] = times.emplace(r.name, r.time);
            if (!added && at->second != r.time)
                failures.push_back(station + " has " + r.name + " at " + r.time + ", another station at " + at->second);
        }
        if (const std::string fault = WinNotItsOwnPlace(stations[i]); !fault.empty())
            failures.push_back(station + ": " + fault);
        if (results.size() < 2) continue;
        if (const std::string fault = RankingOutOfOrder(stations[i], pods); !fault.empty())
            failures.push_back(station + ": " + fault);
        if (!ranking) {
            ranking = &results;
            continue;
        }
        // Two stations that each saw their own pod cross first rank the
        // finishers each in its own view; they agree on who finished.
        if (ranking->size() != results.size() || NonFinishers(*ranking) != NonFinishers(results))
            failures.push_back(station + " ranked other players, or others as not having finished");
    }
    return failures;
}

}  // namespace netrace
