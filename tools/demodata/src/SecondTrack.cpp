#include "demodata/SecondTrack.h"

#include <cmath>

#include "demodata/TrackLayout.h"

namespace demo {

TrackPlan Demo2Plan()
{
    constexpr double kPi = 3.14159265358979323846;
    const SecondTrackShape& t = kSecondTrackShape;
    const float hs = t.straight / 2, r = t.radius;
    TrackPlan plan;
    plan.name = kSecondTrackName;
    std::vector<Station>& stations = plan.stations;
    // The far straight's height at its k-th station: flat, the ramp, and the
    // drop from the lip back to the ground over one interval.
    auto height = [&t](int k) {
        if (k <= t.rampFirst || k > t.rampLip) return 0.0f;
        return t.rampHeight * float(k - t.rampFirst) / float(t.rampLip - t.rampFirst);
    };
    auto straight = [&](float x0, float z, float dx, RwVector3 out, bool ramp) {
        for (int k = 0; k < t.intervalsPerStraight; ++k)
            AddStation(stations, {x0 + dx * t.straight * float(k) / float(t.intervalsPerStraight), ramp ? height(k) : 0, z},
                       {dx, 0, 0}, out, kStraightSpeed);
    };
    auto curve = [&](float cx, double from) {
        for (int k = 0; k < t.intervalsPerCurve; ++k) {
            const double a = from + kPi * k / t.intervalsPerCurve;
            const float c = float(std::cos(a)), s = float(std::sin(a));
            AddStation(stations, {cx + r * c, 0, r * s}, {-s, 0, c}, {c, 0, s}, kCurveSpeed);
        }
    };
    const int far = t.intervalsPerStraight + t.intervalsPerCurve, second = far + t.intervalsPerStraight;
    straight(-hs, -r, 1, {0, 0, -1}, false);
    curve(hs, -kPi / 2);
    straight(hs, r, -1, {0, 0, 1}, true);
    curve(-hs, kPi / 2);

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
