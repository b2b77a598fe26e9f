#include "game/main/RaceLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/core/Timer.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"

namespace {

// Where the pod stands in the race as this station counts it: laps, the next
// checkpoint and the rank.
int PodLaps(const TEntity* pod)
{
    const TEntityPod* p = AsPod(pod);
    return p ? p->lap : 0;
}
long long PodNextCheckpoint(const TEntity* pod)
{
    const TEntityPod* p = AsPod(pod);
    return p ? static_cast<long long>(p->pilot.checkpointCounter) : 0;
}
int PodRank(const TEntity* pod)
{
    const TEntityPod* p = AsPod(pod);
    return p ? p->rank : 0;
}
bool PodRaceStopped(const TEntity* pod)
{
    const TEntityPod* p = AsPod(pod);
    return p && p->raceStopped;
}

constexpr int kMaxPlayers = 8;
// Pods whose names carry no player number (the computer pilots of a local
// race) are numbered on from kMaxPlayers + 1 in the pod list's order.
constexpr int kMaxPods = 2 * kMaxPlayers;

// The samples' spacing: a whole second unless KV_RACE_LOG_MS asks for a
// shorter or longer one.
constexpr int64_t kDefaultSampleMs = 1000, kMinSampleMs = 10, kMaxSampleMs = 60000;

// Frames can be short and their positions uneven: the velocity is taken
// over at least this long.
constexpr int64_t kVelocityWindowMs = 100;

// Each pod's recent path, long enough for the longest distance logged.
constexpr int kPathPoints = 64;
constexpr int64_t kPathMs = 400;

// A stall shows in a sample for as long as the velocity and path windows
// reach back to it: the longest frame gap of this span is logged.
constexpr int64_t kStallWindowMs = 400;
constexpr int kFrameMarks = 128;

// Where each player's pod was at the start of the current velocity window,
// the velocity measured over the last window, and its recent path.
struct PodTrack {
    bool known = false;
    RwVector3 position{};
    int64_t timeMs = 0;
    RwVector3 velocity{};
    int lap = -1;  // as last written
    bool stopped = false;
    struct Point {
        int64_t timeMs;
        RwVector3 position;
    } path[kPathPoints] = {};
    int pathCount = 0;  // points held, newest last

    void AddToPath(int64_t now, const RwVector3& p)
    {
        int keep = 0;
        while (keep < pathCount && now - path[keep].timeMs > kPathMs) ++keep;
        // Drop the points too old, and the oldest when full.
        if (pathCount - keep == kPathPoints) ++keep;
        for (int i = keep; i < pathCount; ++i) path[i - keep] = path[i];
        pathCount -= keep;
        path[pathCount++] = {now, p};
    }

    // The length of the path over the last `ms`, from the newest point back
    // to the first one at least that old (or the oldest held).
    float Covered(int64_t now, int64_t ms) const
    {
        float length = 0;
        for (int i = pathCount - 1; i > 0; --i) {
            const RwVector3 &a = path[i].position, &b = path[i - 1].position;
            length += std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
            if (now - path[i - 1].timeMs >= ms) break;
        }
        return length;
    }
};

// The ends and lengths of the station's recent frames, newest last.
struct FrameMarks {
    struct Mark {
        int64_t endMs, gapMs;
    } marks[kFrameMarks] = {};
    int count = 0;

    void Add(int64_t now, int64_t gap)
    {
        int keep = 0;
        while (keep < count && now - marks[keep].endMs > kStallWindowMs) ++keep;
        if (count - keep == kFrameMarks) ++keep;
        for (int i = keep; i < count; ++i) marks[i - keep] = marks[i];
        count -= keep;
        marks[count++] = {now, gap};
    }
    int64_t Longest() const
    {
        int64_t longest = 0;
        for (int i = 0; i < count; ++i) longest = std::max(longest, marks[i].gapMs);
        return longest;
    }
};

struct RaceLog {
    std::FILE* file = nullptr;
    bool opened = false;
    uint64_t sampleMs = kDefaultSampleMs;
    uint64_t lastSample = 0;  // the clock's last sample, in sample spans
    uint64_t lastClockMs = 0;
    bool network = false;     // the last frame was on the session's clock
    bool networkOver = false; // the session closed under a race still running
    uint64_t lastModeMs = 0;  // the mode's clock once the session closed
    int64_t lastFrameMs = 0;
    FrameMarks frames;
    double gameMs = 0;  // the frame times added up
    PodTrack pods[kMaxPods + 1];
};

RaceLog gRaceLog;
// The kit's threads report stations while the main thread logs its frames.
std::mutex gRaceLogLock;

std::FILE* LogFile()
{
    if (!gRaceLog.opened) {
        gRaceLog.opened = true;
        if (const char* path = std::getenv("KV_RACE_LOG"); path && *path) gRaceLog.file = std::fopen(path, "a");
        if (const char* ms = std::getenv("KV_RACE_LOG_MS"); ms && *ms)
            gRaceLog.sampleMs = static_cast<uint64_t>(std::clamp<int64_t>(std::atoll(ms), kMinSampleMs, kMaxSampleMs));
    }
    return gRaceLog.file;
}

// The player number a pod's name carries: "Player%d" on its own station,
// "POD_NET%d" elsewhere; 0 for other names.
int PlayerOf(const char* name, bool* remote)
{
    int player = 0;
    if (std::sscanf(name, "POD_NET%d", &player) == 1)
        *remote = true;
    else if (std::sscanf(name, "Player%d", &player) == 1)
        *remote = false;
    return player >= 1 && player <= kMaxPlayers ? player : 0;
}

// The log's clock: the session's synchronised clock in a network race, the
// race mode's clock (from the end of loading) in any other.
uint64_t LogClockMs()
{
    if (NetworkIsInitialized()) return NetworkClusterTimeMs();
    return gTGameMode ? static_cast<uint64_t>(gTGameMode->clock.Elapsed()) : 0;
}

// The pod's nose direction on the ground plane (the hull's -y axis), and its
// speed; zeros for an entity without a physical object.
void PodHeading(TEntity* pod, float* hx, float* hz, float* kmh)
{
    *hx = *hz = *kmh = 0;
    RwMatrix m{};
    if (!pod->phys || !PhyObjectGetMatrix(pod->phys, &m)) return;
    const float length = std::sqrt(m.up.x * m.up.x + m.up.z * m.up.z);
    if (length > 1e-4f) {
        *hx = -m.up.x / length;
        *hz = -m.up.z / length;
    }
    *kmh = PhyObjectGetSpeedKmh(pod->phys);
}

}  // namespace

void RaceLogFrame()
{
    if (!gTEntityManager) return;
    std::lock_guard hold(gRaceLogLock);
    if (!LogFile()) return;
    // A network race ends on the session's clock: the frames that run on
    // once the session has closed belong to it, not to a race of their own,
    // and the mode's clock, seconds behind, would date them in the past.
    const bool network = NetworkIsInitialized();
    if (gRaceLog.network && !network) gRaceLog.networkOver = true, gRaceLog.lastModeMs = 0;
    gRaceLog.network = network;
    if (gRaceLog.networkOver && !network) {
        const uint64_t modeMs = LogClockMs();
        if (modeMs >= gRaceLog.lastModeMs) {
            gRaceLog.lastModeMs = modeMs;
            return;
        }
    }
    gRaceLog.networkOver = false;
    const uint64_t clusterMs = LogClockMs();
    // A new race restarts the mode's clock: every pod is met afresh.
    if (clusterMs < gRaceLog.lastClockMs) {
        gRaceLog.lastSample = 0;
        for (PodTrack& track : gRaceLog.pods) track = PodTrack{};
    }
    gRaceLog.lastClockMs = clusterMs;
    const int64_t nowMs = GetTimeMs();
    const uint64_t span = clusterMs / gRaceLog.sampleMs;
    const bool sample = span > gRaceLog.lastSample;
    if (sample) gRaceLog.lastSample = span;
    const int64_t frameMs = gRaceLog.lastFrameMs ? nowMs - gRaceLog.lastFrameMs : 0;
    gRaceLog.lastFrameMs = nowMs;
    gRaceLog.frames.Add(nowMs, frameMs);
    // The pods move by the game's frame time, which a stalled frame does not
    // stretch: their speed and paths are measured on that clock.
    gRaceLog.gameMs += static_cast<double>(gFrameTime) * 1000.0;
    const auto gameMs = static_cast<int64_t>(gRaceLog.gameMs);
    const int64_t stallMs = gRaceLog.frames.Longest();
    int unnumbered = kMaxPlayers;
    for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        if (!pod || !pod->name) continue;
        bool remote = false;
        int player = PlayerOf(pod->name, &remote);
        if (!player && ++unnumbered <= kMaxPods) player = unnumbered;
        if (!player) continue;
        PodTrack& track = gRaceLog.pods[player];
        const RwVector3& p = pod->position[0];
        if (!track.known) {
            track = {true, p, gameMs, {}};
        } else if (gameMs - track.timeMs >= kVelocityWindowMs) {
            const float dt = static_cast<float>(gameMs - track.timeMs) * 0.001f;
            track.velocity = {(p.x - track.position.x) / dt, (p.y - track.position.y) / dt,
                              (p.z - track.position.z) / dt};
            track.position = p;
            track.timeMs = gameMs;
        }
        track.AddToPath(gameMs, p);
        // A lap is written when it changes: the whole-second samples can miss
        // the last pod's finish just before the race ends.
        if (const int lap = PodLaps(pod); lap != track.lap) {
            if (track.lap >= 0) {
                std::fprintf(gRaceLog.file, "LAP t=%llu pod=%d owner=%d lap=%d x=%.3f z=%.3f\n",
                             static_cast<unsigned long long>(clusterMs), player, remote ? 0 : 1, lap, p.x, p.z);
                std::fflush(gRaceLog.file);
            }
            track.lap = lap;
        }
        // The rank a pod keeps once its race stops is the place the race's end
        // gives it here: what this station knew when it named its winner.
        if (const bool stopped = PodRaceStopped(pod); stopped != track.stopped) {
            if (stopped) {
                std::fprintf(gRaceLog.file, "STOP t=%llu pod=%d owner=%d lap=%d rank=%d\n",
                             static_cast<unsigned long long>(clusterMs), player, remote ? 0 : 1, PodLaps(pod),
                             PodRank(pod));
                std::fflush(gRaceLog.file);
            }
            track.stopped = stopped;
        }
        const RwVector3& v = track.velocity;
        if (!sample) continue;
        float hx, hz, kmh;
        PodHeading(pod, &hx, &hz, &kmh);
        std::fprintf(gRaceLog.file,
                     "POS t=%llu pod=%d owner=%d x=%.3f y=%.3f z=%.3f vx=%.3f vy=%.3f vz=%.3f d150=%.3f d300=%.3f "
                     "f=%lld g=%lld dead=%d lap=%d cp=%lld rank=%d hx=%.4f hz=%.4f kmh=%.2f name=%s\n",
                     static_cast<unsigned long long>(clusterMs), player, remote ? 0 : 1, p.x, p.y, p.z, v.x, v.y, v.z,
                     track.Covered(gameMs, 150), track.Covered(gameMs, 300), static_cast<long long>(frameMs),
                     static_cast<long long>(stallMs), pod->dead ? 1 : 0, PodLaps(pod), PodNextCheckpoint(pod),
                     PodRank(pod), hx, hz, kmh, pod->name);
    }
    // What the station sends, for the race benchmark: the bytes of its
    // datagrams, which the process's own I/O figures leave out.
    if (sample && network)
        std::fprintf(gRaceLog.file, "NET t=%llu sent=%llu\n", static_cast<unsigned long long>(clusterMs),
                     static_cast<unsigned long long>(NetworkSocketBytesSent()));
    if (sample) std::fflush(gRaceLog.file);
}

void RaceLogNewRace()
{
    std::lock_guard hold(gRaceLogLock);
    // Whatever the race before ran on, this one runs on its own clock from
    // its start: a network race's session may have closed under it.
    gRaceLog.network = gRaceLog.networkOver = false;
    gRaceLog.lastModeMs = gRaceLog.lastClockMs = gRaceLog.lastSample = 0;
    for (PodTrack& track : gRaceLog.pods) track = PodTrack{};
}

void RaceLogStation(uint32_t station, const char* event, uint32_t player, int32_t silenceMs, int out)
{
    std::lock_guard hold(gRaceLogLock);
    if (!LogFile()) return;
    std::fprintf(gRaceLog.file, "STATION t=%llu station=%u event=%s player=%u silence=%d out=%d\n",
                 static_cast<unsigned long long>(LogClockMs()), station, event, player, silenceMs, out);
    std::fflush(gRaceLog.file);
}
