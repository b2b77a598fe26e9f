// The race driver's pieces: a race log line as the game writes it, the path
// file read in driving order, the lines a growing log gains, the keys the
// driver holds for poses on and off the path, and the road clear ahead of a
// pod.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "racedriver/ClearRoad.h"
#include "racedriver/LogTail.h"
#include "racedriver/PathDriver.h"
#include "racedriver/RaceLogLine.h"
#include "racedriver/TrackPath.h"

namespace {

using namespace racedriver;

constexpr float kPi = 3.14159265f;

TEST(RaceLogLine, ReadsAPodsPoseAndLapAndSkipsOtherLines)
{
    PodPose pose;
    ASSERT_TRUE(ParsePodPose("POS t=4050 pod=9 owner=1 x=1.500 y=2.000 z=-3.250 vx=4.000 vy=0.000 vz=-5.000 "
                             "d150=0.100 d300=0.200 f=16 g=17 dead=0 lap=2 cp=3 rank=1 hx=0.6000 hz=-0.8000 "
                             "kmh=123.45 name=kra",
                             &pose));
    EXPECT_EQ(pose.t, 4050u);
    EXPECT_EQ(pose.pod, 9);
    EXPECT_EQ(pose.owner, 1);
    EXPECT_FLOAT_EQ(pose.z, -3.25f);
    EXPECT_FLOAT_EQ(pose.vz, -5.0f);
    EXPECT_EQ(pose.lap, 2);
    EXPECT_EQ(pose.checkpoint, 3);
    EXPECT_EQ(pose.rank, 1);
    EXPECT_FLOAT_EQ(pose.hx, 0.6f);
    EXPECT_FLOAT_EQ(pose.kmh, 123.45f);
    EXPECT_EQ(pose.name, "kra");
    for (const char* other : {"LAP t=1 pod=1 owner=1 lap=1 x=0 z=0", "POS t=1 pod=1", "",
                              "POS t=1 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0 lap=1"})
        EXPECT_FALSE(ParsePodPose(other, &pose)) << other;

    PodLap lap;
    ASSERT_TRUE(ParsePodLap("LAP t=61020 pod=1 owner=1 lap=2 x=-46.500 z=3.000", &lap));
    EXPECT_EQ(lap.t, 61020u);
    EXPECT_EQ(lap.pod, 1);
    EXPECT_EQ(lap.owner, 1);
    EXPECT_EQ(lap.lap, 2);
    EXPECT_FALSE(ParsePodLap("POS t=1 pod=1 owner=1 lap=1", &lap));
}

// A path file of nodes at these ground points, each linked to the next and
// the last to the first, written in the order given by `order`.
std::vector<uint8_t> PathFile(const std::vector<std::pair<float, float>>& points, const std::vector<int>& order)
{
    std::vector<uint8_t> f;
    auto u32 = [&f](uint32_t v) {
        for (int k = 0; k < 4; ++k) f.push_back(uint8_t(v >> (8 * k)));
    };
    auto f32 = [&u32](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    };
    const uint32_t n = uint32_t(points.size());
    u32(n);
    for (int i : order) {
        u32(100 + i);
        f32(points[i].first), f32(1), f32(points[i].second);
        f32(0), f32(1), f32(0);
        f.push_back(90), f.push_back(0);  // 90 km/h
        u32(0), u32(0);
    }
    for (int i : order) {
        u32(100 + i);
        u32(1), u32(100 + (i + n - 1) % n);
        u32(1), u32(100 + (i + 1) % n);
    }
    return f;
}

// A loop of 40 nodes 10 m apart round a circle of centre (0, 0).
std::vector<std::pair<float, float>> Circle()
{
    std::vector<std::pair<float, float>> points;
    const float r = 400 / (2 * kPi);
    for (int i = 0; i < 40; ++i) {
        const float a = 2 * kPi * float(i) / 40;
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return points;
}

TEST(TrackPath, FollowsTheLinksFromTheFirstNodeOnce)
{
    const auto points = Circle();
    std::vector<int> order = {0};
    for (int i = 39; i >= 1; --i) order.push_back(i);  // stored against the driving order
    const std::vector<PathPoint> path = ReadTrackPath(PathFile(points, order));
    ASSERT_EQ(path.size(), 40u);
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_FLOAT_EQ(path[i].x, points[i].first) << i;
        EXPECT_FLOAT_EQ(path[i].z, points[i].second) << i;
    }
    EXPECT_EQ(path[5].kmh, 90);

    std::vector<uint8_t> cut = PathFile(points, order);
    cut.resize(cut.size() / 2);
    EXPECT_TRUE(ReadTrackPath(cut).empty());
    std::vector<uint8_t> huge = {0xff, 0xff, 0xff, 0x7f};
    EXPECT_TRUE(ReadTrackPath(huge).empty());
    EXPECT_TRUE(ReadTrackPath({}).empty());
}

TEST(LogTail, HandsOutWholeLinesAsTheFileGrows)
{
    const std::string path = (std::filesystem::temp_directory_path() / "racedriver_tail.log").string();
    std::remove(path.c_str());
    LogTail tail(path);
    std::string line;
    EXPECT_FALSE(tail.Next(&line)) << "no file yet";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("one\ntw", f);
    std::fflush(f);
    ASSERT_TRUE(tail.Next(&line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(tail.Next(&line)) << "a line still being written";
    std::fputs("o\nthree\n", f);
    std::fflush(f);
    ASSERT_TRUE(tail.Next(&line));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(tail.Next(&line));
    EXPECT_EQ(line, "three");
    EXPECT_FALSE(tail.Next(&line));
    std::fclose(f);
    std::remove(path.c_str());
}

PodPose Pose(float x, float z, float hx, float hz, float kmh)
{
    PodPose p;
    p.x = x, p.z = z, p.hx = hx, p.hz = hz, p.kmh = kmh;
    return p;
}

TEST(PathDriver, HoldsTheKeysThatBringThePodAlongThePath)
{
    std::vector<int> order;
    for (int i = 0; i < 40; ++i) order.push_back(i);
    const std::vector<PathPoint> path = ReadTrackPath(PathFile(Circle(), order));
    ASSERT_EQ(path.size(), 40u);
    const float r = 400 / (2 * kPi);
    // On the loop at angle 0, the path runs towards +z and curves towards -x:
    // with the nose along +z, -x lies to the pod's right.
    struct Case {
        const char* what;
        PodPose pose;
        DriverKeys keys;
    } cases[] = {
        {"at rest along the path, curving right", Pose(r, 0, 0, 1, 0), {true, false, true, false}},
        {"nose turned right of the aim", Pose(r, 0, -0.8f, 0.6f, 30), {true, true, false, false}},
        {"nose turned far left at speed: off the throttle", Pose(r, 0, 1, -0.2f, 80), {false, false, true, false}},
        {"above the reference speed: off the throttle", Pose(r, 0, -0.17f, 0.985f, 75), {false, false, false, false}},
        {"far above it: the air brakes", Pose(r, 0, -0.24f, 0.97f, 150), {false, false, false, true}},
        {"facing backwards: it turns round before it drives", Pose(r, 0, 0, -1, 0), {false, true, false, false}},
    };
    for (const Case& c : cases) {
        PathDriver driver(path);
        const DriverKeys keys = driver.Decide(c.pose);
        EXPECT_EQ(keys.up, c.keys.up) << c.what;
        EXPECT_EQ(keys.left, c.keys.left) << c.what;
        EXPECT_EQ(keys.right, c.keys.right) << c.what;
        EXPECT_EQ(keys.brake, c.keys.brake) << c.what;
        EXPECT_EQ(driver.Nearest(), 0u) << c.what;
    }

    // A pod put back elsewhere on the loop is found there.
    PathDriver driver(path);
    driver.Decide(Pose(r, 0, 0, 1, 0));
    driver.Decide(Pose(path[20].x, path[20].z, 0, -1, 0));
    EXPECT_EQ(driver.Nearest(), 20u);
    // Held slow against a wall with its nose turned from the aim, it lets the
    // throttle go for a while and steers, then drives on.
    PathDriver walled(path);
    PodPose pressed = Pose(r, 0, 1, 0.3f, 10);
    DriverKeys keys;
    for (uint64_t t = 0; t <= 1000; t += 50) {
        pressed.t = t;
        keys = walled.Decide(pressed);
    }
    EXPECT_EQ(keys, (DriverKeys{false, false, true, false})) << "turning free";
    PodPose freed = Pose(r, 0, 0, 1, 40);
    for (uint64_t t = 1050; t <= 1700; t += 50) {
        freed.t = t;
        keys = walled.Decide(freed);
    }
    EXPECT_TRUE(keys.up) << "driving on";

    // Sliding the wrong way at speed with a wall holding its nose from the
    // aim behind (its right), it steers round the other way (left) once the
    // nose has not turned for a while, and on round while the aim is behind;
    // off the throttle all the while, and on the air brakes above a walking
    // pace (a throttle held while it turns presses the nose into the wall,
    // and the pod slides along it the wrong way for good).
    PathDriver reversed(path);
    PodPose sliding = Pose(r, 0, 0.47f, -0.88f, 50);
    for (uint64_t t = 0; t <= 400; t += 50) {
        sliding.t = t;
        keys = reversed.Decide(sliding);
    }
    EXPECT_EQ(keys, (DriverKeys{false, false, true, false})) << "first towards the aim";
    for (uint64_t t = 450; t <= 1000; t += 50) {
        sliding.t = t;
        keys = reversed.Decide(sliding);
    }
    EXPECT_EQ(keys, (DriverKeys{false, true, false, true})) << "round the other way, braking";
    const float turning[][2] = {{0.88f, -0.47f}, {1, 0}, {0.6f, 0.8f}};
    for (const auto& nose : turning) {
        sliding.t += 100;
        sliding.hx = nose[0], sliding.hz = nose[1];
        keys = reversed.Decide(sliding);
        EXPECT_TRUE(keys.left && !keys.right) << "nose (" << nose[0] << ", " << nose[1] << ")";
    }
    // Along the path again (the turn's rate spent), it steers by the aim.
    sliding.hx = -0.17f, sliding.hz = 0.985f;
    for (int i = 0; i < 2; ++i) {
        sliding.t += 100;
        keys = reversed.Decide(sliding);
    }
    EXPECT_FALSE(keys.left) << "the aim is a little to its right";

    PodPose dead = Pose(r, 0, 0, 1, 0);
    dead.dead = 1;
    EXPECT_EQ(driver.Decide(dead), DriverKeys{}) << "a dead pod holds nothing";
}

// Pods parked on the path ahead (pilots that finished stop past the line) are
// passed with room to spare; pods at speed, behind, off the road or dead are
// not in the way.
TEST(PathDriver, AimsBesideThePathToPassTheSlowPodsInItsWay)
{
    std::vector<int> order;
    for (int i = 0; i < 40; ++i) order.push_back(i);
    const std::vector<PathPoint> path = ReadTrackPath(PathFile(Circle(), order));
    ASSERT_EQ(path.size(), 40u);
    const float r = 400 / (2 * kPi);
    // A pod `metres` along the loop from the driven pod at angle 0, `right`
    // metres to the path's right (towards the centre), at that speed.
    const auto at = [r](float metres, float right, float kmh, int pod = 9) {
        const float a = metres / r;
        PodPose p = Pose((r - right) * std::cos(a), (r - right) * std::sin(a), -std::sin(a), std::cos(a), kmh);
        p.pod = pod;
        return p;
    };
    PodPose dead = at(20, 0, 0);
    dead.dead = 1;
    struct Case {
        const char* what;
        std::vector<PodPose> others;
        bool passes;
    } cases[] = {
        {"nothing ahead", {}, false},
        {"a pod parked on the path", {at(20, 0, 0)}, true},
        {"one parked right of it", {at(30, 1.5f, 2)}, true},
        {"two parked side by side", {at(25, -1.45f, 0.7f), at(27, 0.6f, 1.1f, 10)}, true},
        {"one coming in from behind", {at(-10, 0, 5)}, false},
        {"one racing ahead", {at(20, 0, 90)}, false},
        {"one beyond the reach", {at(90, 0, 0)}, false},
        {"one off the road", {at(20, 12, 0)}, false},
        {"a dead one", {dead}, false},
    };
    const PodPose driven = at(0, 0, 100, 1);
    PathDriver plain(path);
    plain.Decide(driven);
    for (const Case& c : cases) {
        PathDriver driver(path);
        driver.Decide(driven, c.others);
        if (!c.passes) {
            EXPECT_EQ(driver.PassingOffset(), 0) << c.what;
            continue;
        }
        // Room between the centres, less the 0.2 m the path's chords lie
        // inside the circle.
        for (const PodPose& other : c.others)
            EXPECT_GE(std::fabs(driver.PassingOffset() - (r - std::hypot(other.x, other.z))), 3.0f) << c.what;
        // The aim moves to the side the driver passes on.
        EXPECT_GT((driver.LastAim() - plain.LastAim()) * driver.PassingOffset(), 0) << c.what;
    }
}

// A square loop of 100 m sides, nodes 10 m apart, driven from (0, 0)
// towards +x: there the path's right is +z.
TEST(PathDriver, PlacesThePodAgainstThePathAndTheStraightAheadOfIt)
{
    std::vector<std::pair<float, float>> points;
    std::vector<int> order;
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 10; ++k) {
            const float s = 10.0f * float(k);
            const std::pair<float, float> at[] = {{s, 0}, {100, s}, {100 - s, 100}, {0, 100 - s}};
            order.push_back(int(points.size()));
            points.push_back(at[side]);
        }
    const PathDriver driver(ReadTrackPath(PathFile(points, order)));
    const float a = 0.1f;
    struct Case {
        const char* what;
        PodPose pose;
        float across, nose, straight;
    } cases[] = {
        {"on the path, along it", Pose(30, 0, 1, 0, 40), 0, 0, 70},
        {"right of it, nose turned right", Pose(35, 2, std::cos(a), std::sin(a), 40), 2, a, 65},
        {"left of it, nose turned left", Pose(35, -1.5f, std::cos(a), -std::sin(a), 40), -1.5f, -a, 65},
        {"before the corner", Pose(96, 0.5f, 1, 0, 40), 0.5f, 0, 4},
        {"past it, on the next side", Pose(100.5f, 12, 0, 1, 40), -0.5f, 0, 88},
        {"facing backwards", Pose(50, 0, -1, 0, 40), 0, kPi, 50},
    };
    for (const Case& c : cases) {
        const PathPlace place = driver.Place(c.pose, 0.2f);
        EXPECT_NEAR(place.across, c.across, 1e-3f) << c.what;
        EXPECT_NEAR(std::fabs(place.nose), std::fabs(c.nose), 1e-3f) << c.what;
        if (std::fabs(c.nose) < 3) {
            EXPECT_GE(place.nose * c.nose, 0) << c.what;
        }
        EXPECT_NEAR(place.straight, c.straight, 1e-3f) << c.what;
    }
    // A corner within the bend asked is straight on; the turn back is not.
    EXPECT_NEAR(driver.Place(Pose(30, 0, 1, 0, 40), 1.6f).straight, 170, 1e-3f);
    // The way to the next stretch that long: the next side's start; none on
    // one; none on a path without one.
    EXPECT_NEAR(driver.ToStraight(Pose(30, 0, 1, 0, 40), 0.2f, 80), 70, 1e-3f);
    EXPECT_NEAR(driver.ToStraight(Pose(95, 0.5f, 1, 0, 40), 0.2f, 80), 5, 0.1f);
    EXPECT_EQ(driver.ToStraight(Pose(30, 0, 1, 0, 40), 0.2f, 60), 0);
    EXPECT_LT(driver.ToStraight(Pose(30, 0, 1, 0, 40), 0.2f, 150), 0);
}

TEST(PathDriver, AimingFarHoldsANoseThatPointsAtThePathThatFarOn)
{
    std::vector<std::pair<float, float>> points;
    std::vector<int> order;
    for (int k = 0; k < 40; ++k) {
        order.push_back(k);
        points.push_back({10.0f * float(k), 0});
    }
    const std::vector<PathPoint> path = ReadTrackPath(PathFile(points, order));
    // 2 m beside the path, the nose turned towards it by as much as reaches
    // it 50 m on, or by twice that.
    const float a = std::atan(2.0f / 50);
    for (const float turned : {a, 2 * a}) {
        const PodPose pose = Pose(20, 2, std::cos(turned), -std::sin(turned), 20);
        PathDriver near(path), far(path);
        far.AimFar(50);
        const DriverKeys nearKeys = near.Decide(pose), farKeys = far.Decide(pose);
        EXPECT_TRUE(nearKeys.left || nearKeys.right) << turned << ": the look-ahead of its speed lies nearer";
        EXPECT_EQ(farKeys.left || farKeys.right, turned > a) << turned;
        if (turned > a) {
            EXPECT_NE(farKeys.left, nearKeys.left) << "turned too far, it turns back";
        }
    }
}

TEST(ClearRoad, LooksForPodsAndMinesAlongTheLineOfTheNose)
{
    // Heading +x (turned a little, as a lined-up pod is), with the reach a
    // steady step asks.
    PodPose me = Pose(0, 0, std::cos(0.05f), std::sin(0.05f), 20);
    me.pod = 1, me.owner = 1;
    const ClearReach reach{10, 50, 5, 70};
    const auto pod = [](float x, float z, int dead = 0) {
        PodPose p = Pose(x, z, 1, 0, 100);
        p.pod = 9, p.owner = 1, p.dead = dead;
        return p;
    };
    struct Case {
        const char* what;
        std::vector<PodPose> others;
        std::vector<Spot> mines;
        bool clear;
    } cases[] = {
        {"an empty road", {}, {}, true},
        {"a pod ahead on the road", {pod(60, 5)}, {}, false},
        {"a pod coming up behind", {pod(-45, -2)}, {}, false},
        {"a pod farther back", {pod(-55, 0)}, {}, true},
        {"a pod beyond the reach ahead", {pod(75, 0)}, {}, true},
        {"a pod across the wall, as on the other straight", {pod(30, 12)}, {}, true},
        {"a dead pod on the road", {pod(20, 0, 1)}, {}, true},
        {"the posed pod itself in the list", {me}, {}, true},
        {"a mine ahead on the road", {}, {{40, -3}}, false},
        {"a mine far ahead, beside the line of the turned nose", {}, {{69, 13}}, false},
        {"a mine just behind", {}, {{-4, 1}}, false},
        {"a mine passed", {}, {{-6, 0}}, true},
        {"a mine off the road", {}, {{30, -12}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ClearRoad(me, c.others, c.mines, reach), c.clear) << c.what;
}

}  // namespace
