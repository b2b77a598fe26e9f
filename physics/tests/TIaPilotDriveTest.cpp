// The driving rules on one pod hovering on a road: the wanted speed, throttle
// and air brakes, human pods, the lateral plan and the wander's bounds, and
// what stops the steering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "PilotFixture.h"

namespace {

using namespace phytest;
using namespace TIaPilot;

// Runs the pilot's driving step on a computer pod placed on a straight line of nodes and reads the
// result from the pod's command values, the debug lines and the pilot state. Tests write speed,
// flags and pilot state by hand and then call DriveAt, which takes one step without advancing the
// physics, so the pod stays where it was put. State carries over from one step to the next within
// a test; the tests therefore reset timers, targets and drags between cases.
constexpr float kStep = 1.0f / 60;

class PilotDriveTest : public PilotFixture {
protected:
    // The order matters: the pod needs the road and its files, the look-ahead needs the nodes and
    // the pod's path node, and the full-scale values must be measured before a test reads Throttle
    // or Brakes.
    void SetUp() override
    {
        PilotFixture::SetUp();
        MakeRoad(50, 300);
        WritePodFiles();
        road_ = AddSegment("road", {-50, -10, -300}, {50, 10, 300}, 6);
        // Node id lies at z = 10 * id - 20, so node 2 is at z = 0, under the pod, and node 20 ends
        // the path at z = 180. Each has a recorded speed of 200.
        for (uint32_t id = 1; id <= 20; ++id) {
            const TIaPathPoint p = Point(0, 0, float(id) * 10 - 20, 200, road_);
            if (id == 1)
                Graph().AddFirstNode(id, p);
            else
                Graph().AddNodeAfter(id, p, id - 1);
        }
        racer_.name = "IA1";
        racer_.flags = kEntityFlagComputer;
        pod_ = PodAt(racer_, {0, 2, 0});
        PlaceAt(racer_, {0, 2, 0});
        Run(1, [this] { pod_->UpdateIa(); });
        SyncFrames();
        racer_.pathNode = Graph().FindNode(2);
        RefillLookahead(&racer_);
        // The values are not in command units, so the value that command 255 gives is kept as the
        // scale. Both commands go back to 0 afterwards, or the first test would start with
        // throttle and brakes on.
        pod_->Command(kPodAccelerate, 255, 0);
        fullThrottle_ = V(kValAccelerate);
        pod_->Command(kPodBrakeBoth, 255, 0);
        fullBrakes_ = V(kValBrakeLeft);
        pod_->Command(kPodAccelerate, 0, 0);
        pod_->Command(kPodBrakeBoth, 0, 0);
        seams::frameTime = kStep;
    }

    float V(int value) { return pod_->values[value]->GetValue(); }
    // Turns the value back into the 0..255 command that produced it; rounding removes the float
    // error, so tests can compare whole numbers.
    int Throttle() { return int(std::lround(V(kValAccelerate) / fullThrottle_ * 255)); }
    int Brakes() { return int(std::lround(V(kValBrakeLeft) / fullBrakes_ * 255)); }

    // One driving step at the speed, the pod on the ground unless said.
    void DriveAt(float kmh, bool airborne = false)
    {
        // Speed and airborne state are overwritten, not simulated, so a case can pick a pair such
        // as 300 km/h in the air directly.
        pod_->speedKmh = kmh;
        pod_->airborne = airborne ? 1 : 0;
        Drive(&racer_);
    }
    // The number the debug line that begins with `head` shows.
    float DebugValue(const char* head)
    {
        // rfind with position 0 matches only at the start of the line; stof then skips the padding
        // before the number.
        for (const std::string& line : seams::debugTexts)
            if (line.rfind(head, 0) == 0) return std::stof(line.substr(std::strlen(head)));
        // A missing line fails the test here; the -1 matches none of the wanted speeds, which are
        // 0 or more.
        ADD_FAILURE() << "no line " << head;
        return -1;
    }
    bool HasDebugLine(const char* text)
    {
        return std::find(seams::debugTexts.begin(), seams::debugTexts.end(), text) != seams::debugTexts.end();
    }

    TSegmentNode* road_ = nullptr;
    TEntity racer_;
    TPhyPod* pod_ = nullptr;
    float fullThrottle_ = 0, fullBrakes_ = 0;
};

TEST_F(PilotDriveTest, TheWantedSpeedFollowsTheRecordedSpeedPercentagesAndCatchUp)
{
    // The debug lines are written only for the followed pod, and they are how this test sees the
    // wanted speed.
    seams::followedPod = &racer_;
    // The percentage comes first, then the catch-up in km/h: 100 at 20 % is 120, less 30 for state
    // 1 gives 90, plus 10 for state -1 gives 130. At 5999 ms the wanted speed is 500 whatever the
    // node says. A result below zero, as with -250 %, becomes 0.
    struct Case {
        uint16_t reference;
        float percent;
        int8_t catchUp;
        uint32_t clockMs;
        int wanted;
    } cases[] = {
        {100, 0, 0, 60000, 100},   {100, 20, 0, 60000, 120}, {100, 20, 1, 60000, 90},
        {100, 20, -1, 60000, 130}, {33, 10, 0, 60000, 36},   {100, 0, 0, 5999, 500},
        {0, 0, 0, 0, 500},         {100, -250, 0, 60000, 0}, {0xFFFF, 0, 0, 60000, 0},
    };
    racer_.pilot.catchUpSlowDown = 30;
    racer_.pilot.catchUpSpeedUp = 10;
    for (const Case& c : cases) {
        racer_.pathNode->point.speed = c.reference;
        racer_.pilot.speedPercentage = c.percent;
        racer_.pilot.catchUpState = c.catchUp;
        racer_.raceClockMs = c.clockMs;
        // Cleared for each case so that DebugValue can't find an older line and the count after
        // the loop covers one step only.
        seams::debugTexts.clear();
        DriveAt(0);
        EXPECT_EQ(DebugValue("vitesse souhaité    "), c.wanted) << c.reference << " " << c.percent;
    }
    // Every line of the followed pod, in its place.
    EXPECT_EQ(seams::debugTexts.size(), 9u);
    EXPECT_TRUE(HasDebugLine("mine devant  0"));
    EXPECT_TRUE(HasDebugLine("gener player 0"));
    EXPECT_TRUE(HasDebugLine("doubler pod  0"));
    EXPECT_TRUE(HasDebugLine("pas de cible "));
    seams::followedPod = nullptr;
    seams::debugTexts.clear();
    DriveAt(0);
    EXPECT_TRUE(seams::debugTexts.empty());
}

TEST_F(PilotDriveTest, ThrottleAndAirBrakesFollowTheGapToTheWantedSpeed)
{
    // The wanted speed is 200. Below it the throttle is ten times the gap, up to 255: 195 gives
    // 50, 199.5 gives 5. Above it, 25 too fast still only coasts, 40 too fast brakes with 40, and
    // 100 too fast stops at 60. In the air the pod gets full throttle and no brakes, even at 300.
    struct Case {
        float speed;
        bool airborne;
        int throttle, brakes;
    } cases[] = {
        {170, false, 255, 0}, {195, false, 50, 0}, {199.5f, false, 5, 0}, {240, false, 0, 40},
        {225, false, 0, 0},   {300, false, 0, 60}, {300, true, 255, 0},
    };
    for (const Case& c : cases) {
        DriveAt(c.speed, c.airborne);
        EXPECT_EQ(Throttle(), c.throttle) << c.speed;
        EXPECT_EQ(Brakes(), c.brakes) << c.speed;
        EXPECT_EQ(V(kValStrafeLeftTurn), 0);
    }
    // A finished or respawning computer pod brakes hard.
    racer_.respawnState = 2;
    DriveAt(170);
    EXPECT_EQ(Throttle(), 0);
    EXPECT_EQ(Brakes(), 150);
}

TEST_F(PilotDriveTest, AHumanPodIsOnlyBrakedOnceItHasFinishedOrWhileItRespawns)
{
    racer_.flags = kEntityFlagPlayer1 | kEntityFlagPod;
    // A throttle the pilot would not choose itself: still 100 after the step, it shows that the
    // player's command was left alone.
    pod_->Command(kPodAccelerate, 100, 0);
    DriveAt(120);
    EXPECT_EQ(Throttle(), 100);
    EXPECT_EQ(racer_.pilot.respawnNode, racer_.pathNode);
    EXPECT_EQ(racer_.pilot.timeSinceEvent, 0);
    DriveAt(120, true);  // in the air the respawn node stays
    // The path node moves on to 3 while the pod is in the air, yet the respawn node must stay 2,
    // the last one stored on the ground.
    racer_.pathNode = Graph().FindNode(3);
    DriveAt(120, true);
    EXPECT_EQ(racer_.pilot.respawnNode->id, 2u);

    // The braking is milder than a computer pod's 150, and at 60 km/h it gives way to a throttle
    // of 5, so the pod keeps rolling.
    struct Case {
        int finished, respawn;
        float speed;
        int throttle, brakes;
    } cases[] = {{1, 0, 120, 0, 50}, {1, 0, 60, 5, 0}, {0, 1, 120, 0, 50}};
    for (const Case& c : cases) {
        racer_.raceStopped = c.finished;
        racer_.respawnState = c.respawn;
        DriveAt(c.speed);
        EXPECT_EQ(Throttle(), c.throttle) << c.speed;
        EXPECT_EQ(Brakes(), c.brakes) << c.speed;
    }
}

TEST_F(PilotDriveTest, TheLateralPlanWandersWithinTheToleranceAndMakesWay)
{
    TIaPodState& s = racer_.pilot;
    // Side 2 counts as a positive offset and side 1 as a negative one. In 0.1 s a mine moves the
    // offset by 1.5, the other cases by 0.4: the player on side 1 at 3 is at -3, so the offset
    // goes from 0 to -0.4.
    struct Case {
        const char* what;
        std::function<void()> set;
        float offset, wander;  // after one step of 0.1 s
    } cases[] = {
        {"a mine level with the offset: down 15 per second, nothing else",
         [&] {
             // Static because the pilot keeps the pointer and reads it in DriveAt, after this
             // lambda has returned.
             static TEntity mine;
             mine.pathDistance = 2, mine.pathSide = 2;
             s.mineAhead = &mine;
             s.lateralTargetOffset = 2, s.wanderOffset = 9;
         },
         0.5f, 9},
        {"a mine just below it: up",
         [&] {
             static TEntity mine;
             mine.pathDistance = 1, mine.pathSide = 2;
             s.mineAhead = &mine;
             s.lateralTargetOffset = 2, s.wanderOffset = 9;
         },
         3.5f, 9},
        {"player 1 behind: block it",
         [&] {
             static TEntity player;
             player.flags = kEntityFlagPlayer1 | kEntityFlagPod;
             player.pathDistance = 3, player.pathSide = 1;
             s.hinderTarget = &player;
             racer_.pathDistance = 1, racer_.pathSide = 2;
             s.lateralTargetOffset = 0, s.wanderOffset = 2;
         },
         -0.4f, 2},
        {"a pod to overtake level with the offset: make room",
         [&] {
             static TEntity other;
             other.pathDistance = 1, other.pathSide = 2;
             s.overtakeTarget = &other;
             s.lateralTargetOffset = 2, s.wanderOffset = 2;
         },
         2.4f, 2},
        {"a wander beyond the tolerance comes back within it",
         [&] { s.lateralTargetOffset = 0, s.wanderOffset = -9; }, -0.4f, -6},
        {"destination mode pulls the wander in",
         [&] {
             s.destinationMode = RpClumpGetFrame(clump_);
             s.lateralTargetOffset = 0, s.wanderOffset = 5;
         },
         0.4f, 4},
        {"a fork ahead pulls the wander in",
         [&] {
             // A second successor for node 6 makes the fork. The look-ahead was filled before node
             // 50 existed and must be filled again to take it in.
             Graph().AddNodeAfter(50, Point(20, 0, 60), 6);
             RefillLookahead(&racer_);
             s.lateralTargetOffset = 0, s.wanderOffset = 5;
         },
         0.4f, 4},
    };
    seams::frameTime = 0.1f;
    for (const Case& c : cases) {
        // Keeps the quiet time far from the three seconds at which a random wander could replace
        // the one under test.
        s.timeSinceEvent = 0;
        c.set();
        DriveAt(100);
        EXPECT_NEAR(s.lateralTargetOffset, c.offset, 1e-4f) << c.what;
        EXPECT_NEAR(s.wanderOffset, c.wander, 1e-4f) << c.what;
        // Targets left over from one case would steer the next, as a mine overrides the wander
        // altogether.
        s.mineAhead = s.hinderTarget = s.overtakeTarget = nullptr;
        s.destinationMode = nullptr;
        racer_.pathDistance = 0;
    }
    Graph().RemoveNode(Graph().FindNode(50));

    // At 3 ms a frame a wander of 9 on a segment of tolerance 6 is back at 6 at once.
    seams::frameTime = 0.003f;
    for (float w : {-9.0f, 9.0f}) {
        s.timeSinceEvent = 0;
        s.wanderOffset = w;
        DriveAt(100);
        EXPECT_EQ(s.wanderOffset, w < 0 ? -6 : 6);
        EXPECT_FLOAT_EQ(s.timeSinceEvent, 10);
    }
    // In the Catastrophe mode pods keep to the path line.
    gGameState = 3;
    // The frame time is still 3 ms, so reaching 0 in one step means that both are set outright,
    // not moved there at a rate.
    s.wanderOffset = s.lateralTargetOffset = 3;
    DriveAt(100);
    EXPECT_EQ(s.wanderOffset, 0);
    EXPECT_EQ(s.lateralTargetOffset, 0);
}

TEST_F(PilotDriveTest, ANewWanderIsDrawnWithinTheToleranceAfterThreeQuietSeconds)
{
    TIaPodState& s = racer_.pilot;
    seams::frameTime = 0.1f;
    Segment(road_)->tolerance = 20;
    std::set<int> offsets;
    for (int k = 0; k < 40; ++k) {
        // A draw needs both the armed flag and the quiet time; each draw clears both, so they are
        // set again for every round.
        s.wanderRepickArmed = 1;
        s.timeSinceEvent = 3.05f;
        DriveAt(100);
        EXPECT_EQ(s.wanderRepickArmed, 0u);
        EXPECT_EQ(s.timeSinceEvent, 0);
        EXPECT_GE(s.wanderHoldTime, 6);
        EXPECT_LE(s.wanderHoldTime, 11);
        EXPECT_EQ(s.wanderOffset, std::trunc(s.wanderOffset));
        EXPECT_LT(std::fabs(s.wanderOffset), 20);
        offsets.insert(int(s.wanderOffset));
    }
    // The draws are random, so only their spread is checked: more than eight different whole
    // numbers, on both sides of the line. The set is sorted, so its ends are the smallest and the
    // largest.
    EXPECT_GT(offsets.size(), 8u);
    EXPECT_TRUE(*offsets.begin() < 0 && *offsets.rbegin() > 0);
    // Once the hold time is over the next quiet frame arms a new draw.
    s.timeSinceEvent = s.wanderHoldTime + 0.05f;
    DriveAt(100);
    EXPECT_EQ(s.wanderRepickArmed, 1u);
    // A tolerance of 0 gives no wander.
    Segment(road_)->tolerance = 0;
    s.timeSinceEvent = 3.05f;
    DriveAt(100);
    EXPECT_EQ(s.wanderOffset, 0);
}

TEST_F(PilotDriveTest, SteeringStopsForTheNoTurnMalusAPlayerTakingOverOrNoDirection)
{
    // The pod turns towards the path through its two drags.
    DriveAt(100);
    EXPECT_EQ(pod_->pilotDragMain->enabled, 1u);
    // Switched off by hand so that a later step that steers would show up as a drag turned on
    // again.
    pod_->pilotDragMain->enabled = pod_->pilotDragHull->enabled = 0;

    // The no-turn malus keeps the heading but not the speed.
    pod_->noTurnCount = 1;
    DriveAt(100);
    EXPECT_EQ(pod_->pilotDragMain->enabled, 0u);
    EXPECT_EQ(Throttle(), 255);
    pod_->noTurnCount = 0;

    // Player 1 at the controls takes the pod back: no turn, no command.
    racer_.flags |= kEntityFlagPlayer1;
    DriveAt(100);
    // A marker: at 100 km/h with 200 wanted the pilot would command 255, so a 7 that survives
    // proves it gave no command.
    pod_->Command(kPodAccelerate, 7, 0);
    for (int control : {6, 28, 2, 3}) {
        seams::controls[control] = 255;
        DriveAt(100);
        EXPECT_EQ(pod_->pilotDragMain->enabled, 0u) << control;
        EXPECT_EQ(pod_->pilotDragHull->enabled, 0u) << control;
        EXPECT_EQ(Throttle(), 7) << control;
        seams::controls[control] = 0;
    }
    // With the race stopped the held control no longer hands the pod over, and it brakes with 150.
    racer_.raceStopped = 1;  // a finished player is not taken back
    seams::controls[6] = 255;
    DriveAt(100);
    EXPECT_EQ(Brakes(), 150);
    seams::controls[6] = 0;
    racer_.raceStopped = 0;
    racer_.flags = kEntityFlagComputer | kEntityFlagPod;

    // An aim point on the pod itself gives no direction: nothing turns.
    pod_->pilotDragMain->enabled = pod_->pilotDragHull->enabled = 0;
    // The aim point is 2 + 8 = 10 past node 3, at z = 20 with no sideways offset, exactly where
    // the pod is put, so the direction has length zero.
    racer_.pilot.alongDistance = 2;
    racer_.pilot.lateralTargetOffset = 0;
    PlaceAt(racer_, {0, 0, 20});  // 8 beyond along 2 past node 3 (z = 10)
    DriveAt(100);
    EXPECT_EQ(pod_->pilotDragMain->enabled, 0u);
    // Nor does it without three nodes ahead.
    PlaceAt(racer_, {0, 2, 0});
    // Only nodes 19 and 20 are left from here, one too few to steer by; the throttle is still set.
    racer_.pathNode = Graph().FindNode(19);
    RefillLookahead(&racer_);
    DriveAt(100);
    EXPECT_EQ(pod_->pilotDragMain->enabled, 0u);
    EXPECT_EQ(Throttle(), 255);
}

}  // namespace
