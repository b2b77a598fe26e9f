// The pod's race statistics: speed, kill and overtaking series, loops and
// spins with their bonus points, the end-of-race percentages and score, and
// the pod's clocks.
#include "../engine/VectorMath.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Presentation.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"

namespace {

// Open tube, inner loop and inverted loop.
bool IsLoopType(int32_t trackType) { return trackType >= 3 && trackType <= 5; }

// Integer percentages of the total whose sum is made up to 100 on the element
// `pick` chooses.
template <size_t N, class Pick>
void ToPercentages(uint32_t (&times)[N], uint32_t total, Pick pick)
{
    // The total must not be zero; UpdateStatAtEnd ensures this by raising raceTime to at least 1.
    // The times are overwritten by their percentages, so a second pass over the same array would
    // scale percentages as if they were milliseconds.
    int64_t sum = 0;
    for (uint32_t& t : times) {
        // The product is widened to 64 bits because a time above about 42.9 million ms would
        // overflow 32 bits once multiplied by 100. The division truncates: 333, 333 and 334 of
        // 1000 all give 33.
        t = static_cast<uint32_t>(static_cast<uint64_t>(t) * 100 / total);
        sum += t;
    }
    // `pick` sees the truncated percentages, not the original times. In that example the sum is
    // 99, so the chosen element gets the missing point and becomes 34.
    uint32_t& target = times[pick(times)];
    target = static_cast<uint32_t>(static_cast<int64_t>(target) + (100 - sum));
}

// Whether 1 - life / start is within the track's ratio (a start of no life
// counts no points).
bool KeptLife(float life, float start)
{
    // Losing 8 of 80 life is a loss of 0.1, which passes when the ratio is 0.1 or more. The -1
    // that marks an unrecorded start fails the first test, which also guards the division.
    return start > 0 && gTrack && 1.0f - life / start <= gTrack->loopingSpinRatio;
}

}  // namespace

// `points` is the caller's own counter inside `stat`, raised for whichever pod earned it, while
// the on-screen display follows only for the interface pod.
void TEntityPod::BonusPoint(int32_t& points, int slot)
{
    ++points;
    if (IsInterfacePod())
        InterfaceGameShowBonusNeg(gTInterfaceGame, slot, static_cast<uint8_t>(points));
}

void TEntityPod::ResetStats() { stat = TPodStats{}; }

// Puts the trackers into their idle state, where -1 means that nothing is being followed. The
// track type is read afresh, so a pod reset inside a loop is not taken as entering it and earns no
// loop point on leaving.
void TEntityPod::ResetTracking()
{
    stat.killSeriesStart = -1;
    stat.overtakeStartRank = -1;
    stat.loopStartLife = -1.0f;
    stat.trackType = phys ? PhyPodGetTrackType(phys) : -2;
    stat.loopStartDistance = -1;
    stat.inAir = 0;
    stat.takeOffLife = -1.0f;
    stat.defenceHitCounter = -1;
    for (int32_t& quadrant : stat.spinQuadrant) quadrant = 0;
}

void TEntityPod::UpdateStatPerFrame()
{
    const float speed = phys ? PhyObjectGetSpeedKmh(phys) : 0;
    if (speed > stat.maxSpeed) stat.maxSpeed = speed;
    stat.speedSum += speed;
    stat.totalFrame += 1;
    if (stat.totalFrame != 0)
        stat.averageSpeed = stat.speedSum / stat.totalFrame;
    else
        TraceError("ERROR in TEntityPod::UpdateStatPerFrame(): Cannot divide by zero (stat.totalFrame=0) !");

    // killSeriesStart holds the kill count from which the series is measured. With a start of 2
    // and a bonus count of 3, the point comes when kills reach 5 inside the window, and the series
    // then closes so that it pays once.
    if (stat.killSeriesStart >= 0) {
        const int32_t count = gTrack ? gTrack->killBonusCount : 0;
        const uint32_t window = gTrack ? gTrack->killBonusWindow * 1000u : 0;
        if (count >= 1 && stat.killClock.Elapsed() <= window) {
            if (stat.kills - stat.killSeriesStart >= count) {
                BonusPoint(stat.killPoints, kBonusPointKill);
                stat.killSeriesStart = -1;
            }
        } else {
            stat.killSeriesStart = -1;
        }
    }

    // A better place is a smaller rank, so the gain is start minus current: from 6th to 3rd is 3.
    // Ranks begin at 1, hence the test for above zero where the kill series accepts zero.
    if (stat.overtakeStartRank > 0) {
        const int32_t count = gTrack ? gTrack->overtakingBonusCount : 0;
        const int64_t window = gTrack ? static_cast<int64_t>(gTrack->overtakingBonusWindow) * 1000 : 0;
        if (count >= 1 && static_cast<int64_t>(stat.overtakeClock.Elapsed()) <= window) {
            if (stat.overtakeStartRank - rank >= count) {
                BonusPoint(stat.overtakePoints, kBonusPointOvertake);
                stat.overtakeStartRank = -1;
            }
        } else {
            stat.overtakeStartRank = -1;
        }
    }

    const int32_t trackType = phys ? PhyPodGetTrackType(phys) : -1;
    // Only a change between loop and other track types counts, found by comparing with last
    // frame's type. Passing from one loop type straight into another continues the same loop.
    if (IsLoopType(trackType) && !IsLoopType(stat.trackType)) {
        stat.loopStartLife = podLife;
        if (pathNode) stat.loopStartDistance = PathNodeGetLabel(pathNode);
    } else if (!IsLoopType(trackType) && IsLoopType(stat.trackType)) {
        // The path label must have grown by more than 100 since the entry: from 500, leaving at
        // 601 counts and at 600 does not. Backing out of the entrance therefore earns nothing.
        if (stat.loopStartDistance >= 0 && pathNode &&
            static_cast<int64_t>(PathNodeGetLabel(pathNode)) - stat.loopStartDistance > 100 &&
            KeptLife(podLife, stat.loopStartLife))
            BonusPoint(stat.loopPoints, kBonusPointLoop);
        stat.loopStartLife = -1.0f;
        stat.loopStartDistance = -1;
    }
    // Stored only after the comparison above, which needs the previous frame's value.
    stat.trackType = trackType;

    bool airborne = phys && PhyPodIsAirborne(phys);
    if (!clump) {
        TraceError("Error in TEntityPod::UpdateStatPerFrame(): Cannot get the ltm matrix for the pod '%s' !", name);
        // UpdateSpin reads the clump's frame while airborne, so a pod without a clump is treated
        // as being on the ground.
        airborne = false;
    }
    UpdateSpin(airborne);
    // Must follow UpdateSpin, which recognises take-off and landing by the difference between
    // `airborne` and the old inAir.
    stat.inAir = airborne;
}

// Follows the pod's heading against the axes saved at take-off and notes which quarter turns it
// has entered. Turning right it passes A, B, C, D, turning left D, C, B, A. Entering the fourth
// quadrant of either sequence completes a spin, about 270 degrees after take-off, and the flags
// then restart for another one.
void TEntityPod::UpdateSpin(bool airborne)
{
    if (!airborne) {
        if (stat.inAir) {
            const int32_t* q = stat.spinQuadrant;
            // On landing three successive quadrants are enough, A to C for a right turn or D to B
            // for a left one, so a spin past the half turn still counts.
            if ((q[0] && q[1] && q[2]) || (q[1] && q[2] && q[3])) CompleteSpin(true);
        }
        return;
    }
    const RwMatrix* ltm = GetFrameLTM(RpClumpGetFrame(clump));
    if (!stat.inAir) {
        stat.takeOffAt = ltm->at;
        stat.takeOffRight = ltm->right;
        for (int32_t& quadrant : stat.spinQuadrant) quadrant = 0;
        stat.takeOffLife = podLife;
    }
    const float p = vecmath::Dot(stat.takeOffRight, ltm->at);
    const float q = vecmath::Dot(stat.takeOffAt, ltm->at);
    int32_t* f = stat.spinQuadrant;  // A, B, C, D
    // At take-off p is about 0 and q about 1, so the heading starts on the border between D and A.
    const int quadrant = p > 0 ? (q > 0 ? 0 : 1) : (q > 0 ? 3 : 2);
    if (f[quadrant]) return;  // still in a quadrant already entered
    f[quadrant] = 1;
    switch (quadrant) {
    case 0:
        if (f[1] && f[2] && f[3])
            CompleteSpin(false);
        else
            f[1] = f[2] = f[3] = 0;
        break;
    case 3:
        if (f[0] && f[1] && f[2])
            CompleteSpin(false);
        else
            f[0] = f[1] = f[2] = 0;
        break;
    case 1:
        // Coming from A means turning right, so flags left on the far side by an earlier swing to
        // the left are dropped. Case 2 does the same for a left turn coming from D.
        if (f[0]) f[2] = f[3] = 0;
        break;
    case 2:
        if (f[3]) f[0] = f[1] = 0;
        break;
    }
}

void TEntityPod::CompleteSpin(bool landing)
{
    if (KeptLife(podLife, stat.takeOffLife)) BonusPoint(stat.spinPoints, kBonusPointSpin);
    for (int32_t& quadrant : stat.spinQuadrant) quadrant = 0;
    // In flight the take-off life is kept, so further spins of the same jump are judged against
    // the life at take-off.
    if (landing) stat.takeOffLife = -1.0f;
}

// Closes the rank and module periods still running, then turns both tables into percentages in
// place, so it must run once per race. A dead pod gets neither a score nor an update of its
// longest life here.
int TEntityPod::UpdateStatAtEnd()
{
    const uint32_t raceMs = raceClock.Elapsed();
    stat.raceTime = raceMs < 1 ? 1 : raceMs;
    if (rank >= 1 && rank <= kPodRanks)
        stat.rankTime[rank - 1] += rankClock.Elapsed();
    else
        TraceError("ERROR in TEntityPod::UpdateStatAtEnd(): The rank '%d' is out of range [1, 8] !", rank);
    // The remainder goes to the largest, the first of equal ones.
    ToPercentages(stat.rankTime, stat.raceTime, [](const uint32_t(&t)[kPodRanks]) {
        size_t largest = 0;
        for (size_t i = 1; i < kPodRanks; ++i)
            if (t[i] > t[largest]) largest = i;
        return largest;
    });
    // The table order is attack, speed, defence, unlike ModuleKind in TEntityPodUpdate.cpp, where
    // defence comes before speed.
    stat.moduleTime[module == kModuleDefence ? 2 : module == kModuleSpeed ? 1 : 0] += moduleClock.Elapsed();
    // Attack when strictly the largest, else speed over defence, else defence.
    ToPercentages(stat.moduleTime, stat.raceTime, [](const uint32_t(&t)[3]) -> size_t {
        const uint32_t attack = t[0], speed = t[1], defence = t[2];
        if (attack != 0 && attack > speed && attack > defence) return 0;
        if (speed != 0 && speed > defence) return 1;
        return 2;
    });
    if (!dead) {
        ComputeEndScore();
        UpdateLongestLife();
    }
    return 1;
}

// Averages a time score and a life score. With a limit of 300 s, a calibration of 100 s and a race
// of 240 s, 60 s remain and give 60; with 80 of 100 life the result is 70.
int TEntityPod::ComputeEndScore()
{
    if (!gTInterfaceGame) return 0;
    const int64_t limit = InterfaceGameGetTotalLimitTime(gTInterfaceGame);
    const int64_t calibration = InterfaceGameGetCalibrateTime(gTInterfaceGame);
    int64_t remaining = limit - static_cast<int64_t>(stat.raceTime);
    if (remaining < 0 || limit == 0) remaining = 0;
    // Remaining time at or above the calibration scores 100. As `remaining` is never negative
    // here, a calibration of zero takes that branch too and is not divided by.
    const int64_t timeScore = calibration > remaining ? remaining * 100 / calibration : 100;
    const int64_t lifeScore = podMaxLife > 0 ? static_cast<int64_t>(podLife * 100.0f / podMaxLife) : 0;
    int64_t score = (timeScore + lifeScore) / 2;
    if (score < 0) score = 0;
    if (score > 100) score = 100;
    stat.score = static_cast<int32_t>(score);
    return 1;
}

int TEntityPod::UpdateLongestLife()
{
    const uint32_t life = lifeClock.Elapsed();
    if (life > stat.longestLife) stat.longestLife = life;
    return 1;
}
