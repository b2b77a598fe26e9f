// Computer pods racing on an oval: its road in a collision file, its segment
// meshes, three checkpoints and a path graph along the centre line saved and
// read back. The race runs at a fixed frame time as the game's tick runs it:
// each pod's pilot, then the physics, then the entities follow their bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "BehaviourFixture.h"
#include "OvalTrack.h"
#include "PilotFixture.h"
#include "physics/behaviour/TComportement.h"

namespace {

using namespace phytest;
using namespace TIaPilot;

constexpr float kFrame = 1.0f / 30;

struct PodStats {
    int frames = 0;
    int airborneFrames = 0;
    float longestOnANode = 0;  // seconds
    float onNode = 0;
    uint32_t node = 0;
    int wallFrames = 0;  // frames whose wall probe turned the pod
};

class OvalRaceTest : public PilotFixture {
protected:
    void BuildOval(std::vector<col::Part> extra = {})
    {
        std::vector<col::Part> parts{oval_.Road()};
        for (col::Part& p : extra) parts.push_back(std::move(p));
        MakeTrack(std::move(parts));
        for (const OvalTrack::SegmentBox& b : oval_.Segments()) {
            TSegmentNode* segment = AddSegment(b.name, b.min, b.max, 5);
            if (std::string(b.name) == "west") west_ = segment;
        }

        oval_.BuildGraph(&Graph());
        std::filesystem::create_directories("CIRCUITS/oval");
        ASSERT_EQ(SavePaths("oval"), 1u);
        gCheckPodsInSegments = 1;
        ASSERT_EQ(LoadPaths("oval\\ovalche"), 1u);
        ASSERT_GT(Graph().index.count, 60u);
        for (const TIaPathIndexEntry* e = Graph().index.head; e; e = e->next)
            ASSERT_NE(e->node->point.segment, nullptr) << e->id;

        for (int k = 0; k < 3; ++k) {
            physkit::Vec3 p, dir;
            oval_.At(oval_.Length() * float(k + 1) / 4, &p, &dir);
            TEntity& cp = checkpoints_[k];
            const float half[3] = {15, 10, 15};
            for (int a = 0; a < 3; ++a) {
                cp.boxMin[a] = (a == 0 ? p.x : a == 1 ? p.y : p.z) - half[a];
                cp.boxMax[a] = (a == 0 ? p.x : a == 1 ? p.y : p.z) + half[a];
            }
            seams::checkpoints.push_back({k + 1, &cp});
        }
        const float start[3] = {oval_.radius, 1.5f, 0};
        seams::startNode = FindNearestPathNode(start);
        seams::lapCount = 99;
    }

    // Pods spread evenly round the lap, the first just past the start line,
    // so that pods of equal speeds keep their distances.
    void StartPods(int count)
    {
        // The steering settings are the pilot's defaults.
        WriteIni("IA/Deplacement.ini", {{"DistanceDetectCol", detect_}, {"FacteurDeCouple", 0.9f}, {"FacteurDeForce", 0.9f},
                                        {"CoupleMax", 100}, {"ForceTranslationMax", 6}});
        ASSERT_EQ(LoadParameters(), 1u);
        WritePodFiles({{"VitesseMax", 60}});
        for (int n = 0; n < count; ++n) {
            entities_.push_back(std::make_unique<TEntity>());
            TEntity& e = *entities_.back();
            e.name = "IA" + std::to_string(n);
            e.flags = kEntityFlagComputer;
            starts_.push_back(oval_.Length() * float(n) / float(count) + 2);
            const RwMatrix m = oval_.PodPose(starts_.back(), 0, 2);
            MakePod(e, &m);
            Place(e, m);
            e.raceClockMs = 0;
        }
        seams::podCount = uint16_t(count);
        Run(0.5f);  // settle on the road
        SyncFrames();
        // The race start: every entity's nearest node; the countdown's end: one update each.
        for (auto& e : entities_) {
            float p[3];
            seams::EntityPosition(e.get(), p);
            e->pathNode = FindNearestPathNode(p);
            const float* q = e->pathNode->point.position;
            e->pathDistance = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                        (p[2] - q[2]) * (p[2] - q[2]));
        }
        seams::frameTime = kFrame;
        for (auto& e : entities_) {
            Update(e.get());
            e->pilot.lateralTargetOffset = e->pathSide == 1 ? -e->pathDistance : e->pathDistance;
            e->pilot.timeSinceEvent = 0;
        }
        stats_.assign(entities_.size(), {});
    }

    void Race(float seconds)
    {
        for (int f = int(seconds / kFrame); f > 0; --f) {
            seams::frameTime = kFrame;
            for (size_t n = 0; n < entities_.size(); ++n) {
                TEntity& e = *entities_[n];
                e.raceClockMs += uint32_t(kFrame * 1000);
                seams::debugTexts.clear();
                seams::followedPod = &e;
                Update(&e);
                PodStats& s = stats_[n];
                for (const std::string& line : seams::debugTexts)
                    if (line == "obstacle 1" || line == "obstacle 2") ++s.wallFrames;
                ++s.frames;
                s.airborneFrames += pods_[n]->airborne ? 1 : 0;
                if (e.pathNode && e.pathNode->id != s.node) {
                    s.node = e.pathNode->id;
                    s.onNode = 0;
                }
                s.onNode += kFrame;
                s.longestOnANode = std::max(s.longestOnANode, s.onNode);
            }
            gTPhyManager->AdvanceTime(kFrame);
            gTPhyManager->Step();
            SyncFrames();
        }
        seams::followedPod = nullptr;
    }

    // The laps a pod must complete in the time: those at the reference speeds
    // from its start, less the margin.
    int ExpectedLaps(size_t pod, float seconds, float margin) const
    {
        const float length = oval_.Length();
        const float distance = seconds / OvalTrack::ReferenceLapTime(seams::pathGraph) * length * (1 - margin);
        const float first = oval_.FirstLapDistance(starts_[pod]);
        return distance < first ? 0 : int((distance - first) / length) + 1;
    }

    void CheckRace()
    {
        const float margin = 0.3f;
        for (size_t n = 0; n < entities_.size(); ++n) {
            const TEntity& e = *entities_[n];
            const PodStats& s = stats_[n];
            const int laps = ExpectedLaps(n, float(s.frames) * kFrame, margin);
            ASSERT_GE(laps, 1);
            // All four flotation rays off the road less than 3% of the time; on
            // no node longer than 3 s.
            EXPECT_GE(e.laps, laps) << e.name;
            EXPECT_LT(float(s.airborneFrames), 0.03f * float(s.frames)) << e.name << " of " << s.frames;
            EXPECT_LT(s.longestOnANode, 3) << e.name;
        }
    }

    float detect_ = 8;
    OvalTrack oval_;
    TSegmentNode* west_ = nullptr;
    TEntity checkpoints_[3];
    std::vector<std::unique_ptr<TEntity>> entities_;
    std::vector<float> starts_;  // where each pod starts along the lap
    std::vector<PodStats> stats_;
};

class OvalRaceCountTest : public OvalRaceTest, public ::testing::WithParamInterface<int> {};
class OvalWallTest : public OvalRaceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OvalRaceCountTest, PodsLapTheOvalOnTheRoadWithoutStalling)
{
    BuildOval();
    StartPods(GetParam());
    Race(90);
    CheckRace();
}

INSTANTIATE_TEST_SUITE_P(Pods, OvalRaceCountTest, ::testing::Values(1, 4, 8));

TEST_P(OvalWallTest, TheWallProbeSteersRoundAWallAcrossHalfTheRoad)
{
    // On the west straight (heading -z), a wall from the inner edge to a unit
    // past the centre line; no wander there, so the path line runs into it.
    const float r = oval_.radius;
    col::Part wall = Part("wall", 0, 0, {col::Box({-r + 4.5f, 2, 0}, {5.5f, 2, 0.25f})});
    BuildOval({wall});
    Segment(west_)->tolerance = 0;
    // The pod slows down to 30 km/h over the 30 units before the wall and sees it 20 units ahead.
    for (const TIaPathIndexEntry* e = Graph().index.head; e; e = e->next) {
        const float* p = e->node->point.position;
        if (p[0] < 0 && p[2] > 0 && p[2] < 30) e->node->point.speed = 30;
    }
    detect_ = GetParam() ? 20 : 0;
    StartPods(1);
    // Where the pod is when it gets past the wall, within 40 s.
    float passedAt = NAN;
    for (int f = 0; f < int(40 / kFrame) && std::isnan(passedAt); ++f) {
        Race(kFrame);
        float p[3];
        seams::EntityPosition(entities_[0].get(), p);
        if (p[0] < 0 && p[2] < 0 && p[2] > -5) passedAt = p[0];
    }
    if (!GetParam()) {
        // Blind, the pod runs into the wall along the path's line and stays
        // there: its nose against the wall's face (z 0.25), hovering at its
        // height (its box's middle 1.5 m over its bottom).
        EXPECT_TRUE(std::isnan(passedAt)) << passedAt;
        float p[3], later[3];
        seams::EntityPosition(entities_[0].get(), p);
        Race(1);
        seams::EntityPosition(entities_[0].get(), later);
        EXPECT_NEAR(p[0], -r, 0.5f) << "on the path's line";
        EXPECT_NEAR(p[2], 0.25f + phytest::kPodHalf[1], 0.05f) << "its nose at the wall";
        EXPECT_NEAR(p[1], 1.5f + phytest::kPodHalf[2], 0.05f) << "at its hover height";
        EXPECT_LT(std::hypot(later[0] - p[0], later[2] - p[2]), 0.05f) << "it stays";
        EXPECT_EQ(stats_[0].wallFrames, 0);
        return;
    }
    EXPECT_LT(passedAt, -r - 2);  // on the free half
    EXPECT_GT(stats_[0].wallFrames, 0);
    Race(60);
    CheckRace();
}

INSTANTIATE_TEST_SUITE_P(Probe, OvalWallTest, ::testing::Bool());

// The road's slabs stand still, so the kit collides with their triangles under
// a tree where it once took each slab as a convex hull; the flotation rays hit
// the same faces. Over the hulls a pod from this start ended its laps at
// 35.03 s and 73.50 s, 1.65 m inside the centre line on average and 4.87 m off
// it at most, its frame 1.986 m above the road on average: the triangles keep
// to that within a frame a lap and a few centimetres.
TEST_F(OvalRaceTest, LapsOverTheRoadsTrianglesKeepToTheLapsOverItsHulls)
{
    BuildOval();
    StartPods(1);
    const TEntity& pod = *entities_[0];
    const float r = oval_.radius, half = oval_.straight / 2;
    std::vector<float> lapEnds;
    double lateral = 0, height = 0;
    float widest = 0;
    int frames = 0;
    auto laps = pod.laps;
    for (int f = 0; f < int(95 / kFrame); ++f) {
        Race(kFrame);
        float p[3];
        seams::EntityPosition(&pod, p);
        // Outward from the centre line.
        const float z = p[2] > half ? p[2] - half : p[2] < -half ? p[2] + half : 0;
        const float off = std::hypot(p[0], z) - r;
        lateral += off;
        widest = std::max(widest, std::fabs(off));
        height += p[1];
        ++frames;
        if (pod.laps != laps) lapEnds.push_back(float(f + 1) * kFrame), laps = pod.laps;
    }
    ASSERT_EQ(lapEnds.size(), 2u);
    EXPECT_NEAR(lapEnds[0], 35.03f, 2 * kFrame);
    EXPECT_NEAR(lapEnds[1], 73.50f, 2 * kFrame);
    EXPECT_NEAR(lateral / frames, -1.65, 0.05);
    EXPECT_NEAR(widest, 4.87f, 0.05f);
    EXPECT_NEAR(height / frames, 1.986, 0.005);
}

TEST_F(OvalRaceTest, ABehaviourSeekingALifeBonusFetchesItOffTheLine)
{
    // The engine's world of the track: the road's surface, which the pods'
    // flotation rays and the destination path's rays query. A second part far
    // below makes the road's body "road_Object", as the road's material names it.
    RpMaterial* road = NamedMaterial("road");
    std::vector<Quad> quads;
    for (float x = -60; x < 60; x += 20)
        for (float z = -100; z < 100; z += 20) quads.push_back({x, z, 20, road});
    MakeWorld(quads);
    BuildOval({Part("deep", 0, 0, {col::Box({0, -100, 0}, {1, 1, 1})})});
    StartPods(1);
    TEntity& pod = *entities_[0];

    // A life bonus 8.5 units aside, beyond the pod's wander (tolerance 5),
    // 40 units on; the behaviour seeks life bonuses at every step.
    TEntity bonus;
    bonus.name = "life";
    bonus.type = kEntityBonus;
    bonus.bonusKind = 1;
    const float bonusS = 42;
    Place(bonus, oval_.PodPose(bonusS, 8.5f, 1.5f));
    float b[3];
    seams::EntityPosition(&bonus, b);
    bonus.pathNode = FindNearestPathNode(b);
    bonus.pathDistance = 8.5f;
    std::filesystem::create_directories("IA");
    TComportement seek(nullptr, WriteBehaviour("script.txt", FullPropertyText()).c_str(),
                       WriteBehaviour("seek.txt", bhv::NetworkText({{"vie", 1, {"!37"}, {}, {}, {}}})).c_str(),
                       nullptr);
    pod.behaviour = &seek;

    // Picked up within 3 units, in the time the distance takes at two thirds
    // of the straights' reference speed, plus a second to get going.
    const float limit = (bonusS - starts_[0]) / (oval_.straightSpeed / 3.6f) * 1.5f + 1;
    bool followed = false;
    float pickedAt = NAN;
    for (int f = 0; f < int(limit / kFrame) && std::isnan(pickedAt); ++f) {
        Race(kFrame);
        followed = followed || pod.pilot.destinationMode;
        float p[3];
        seams::EntityPosition(&pod, p);
        const float dx = p[0] - b[0], dz = p[2] - b[2];
        if (dx * dx + dz * dz < 9) {
            bonus.visible = 0;
            pickedAt = float(f) * kFrame;
        }
    }
    EXPECT_TRUE(followed);
    EXPECT_FALSE(std::isnan(pickedAt)) << "not picked up within " << limit << " s";
    // The next frame ends the destination path.
    Race(kFrame);
    EXPECT_EQ(pod.pilot.destinationMode, nullptr);
    Race(5);
    pod.behaviour = nullptr;
}
}  // namespace
