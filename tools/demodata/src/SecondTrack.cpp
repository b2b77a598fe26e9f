#include "demodata/SecondTrack.h"

#include "demodata/TrackLayout.h"

namespace demo {

TrackPlan Demo2Plan()
{
    const SecondTrackShape& t = kSecondTrackShape;
    TrackPlan plan;
    plan.name = kSecondTrackName;
    // The far straight: flat, the ramp, and the drop from the lip back to the
    // ground over one interval.
    plan.stations = LoopStations(t.straight, t.radius, t.intervalsPerStraight, t.intervalsPerCurve, [](int k) {
        if (k <= t.rampFirst || k > t.rampLip) return 0.0f;
        return t.rampHeight * float(k - t.rampFirst) / float(t.rampLip - t.rampFirst);
    });
    const std::vector<Station>& stations = plan.stations;
    const int far = t.intervalsPerStraight + t.intervalsPerCurve, second = far + t.intervalsPerStraight;

    constexpr int kPerSegment = 8;
    plan.segments = LoopSegments(int(stations.size()) / kPerSegment, kPerSegment);
    plan.startStation = t.startStation;
    plan.tubeFirst = second + t.tubeFirst;
    plan.tubeLast = second + t.tubeLast;
    // The checkpoints: the end of the first straight, the first curve, before
    // the tube and in it; none where the pods fly.
    plan.checkpoints = {t.intervalsPerStraight - 4, t.intervalsPerStraight + t.intervalsPerCurve / 2, second,
                        second + (t.tubeFirst + t.tubeLast) / 2};
    // The bonuses: in the first curve and on the far straight after the landing.
    plan.bonusRows = {t.intervalsPerStraight + 6, far + t.rampLip + t.jumpLength + 2};
    // The jump's zone reaches from under the lip to well above the flight, so
    // that a pod leaves it only once it has landed.
    plan.zones = {{kBoostZone, t.boostFirst, t.boostLast, -1, 6, true},
                  {kJumpZone, far + t.rampLip, far + t.rampLip + t.jumpLength, -1, 16}};
    return plan;
}

}  // namespace demo
