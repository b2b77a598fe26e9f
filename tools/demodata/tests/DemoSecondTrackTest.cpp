// The second demo track's race layout and script: the zones of its events in
// the Arcade object list, the checkpoints and path around the jump, the track
// script's handling of the pods that enter and leave the zones, and the
// unattended race's choice of track and laps.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "DemoFixture.h"
#include "LuaChunks.h"
#include "demodata/SecondTrack.h"
#include "demodata/TrackLayout.h"
#include "game/entity/TObjectList.h"

namespace {

using namespace demotest;

std::string Text(const demo::DataSet& set, const char* path)
{
    const demo::DataFile* file = set.Find(path);
    EXPECT_NE(file, nullptr) << path;
    return file ? std::string(file->bytes.begin(), file->bytes.end()) : "";
}

// Where a point lies in a box trigger's frame: across, along and up.
std::array<float, 3> InBox(const TMgrRecord& box, RwVector3 p)
{
    const RwVector3 d{p.x - box.position.x, p.y - box.position.y, p.z - box.position.z};
    auto dot = [&d](const RwVector3& axis) { return d.x * axis.x + d.y * axis.y + d.z * axis.z; };
    // The frame stands as the pods do: right across, -up along the road, at up.
    return {dot(box.right), -dot(box.up), dot(box.at)};
}
// A point `along` metres down the road from the station, `height` over it.
RwVector3 Ahead(const demo::Station& s, float along, float height)
{
    return {s.centre.x + s.forward.x * along, s.centre.y + height, s.centre.z + s.forward.z * along};
}
bool Holds(const TMgrRecord& box, RwVector3 p)
{
    const std::array<float, 3> q = InBox(box, p);
    for (int k = 0; k < 3; ++k)
        if (std::fabs(q[size_t(k)]) > box.size[k] / 2) return false;
    return true;
}

TEST_F(DemoFiles, TheSecondTracksListHoldsTheZonesOfItsEventsClearOfTheCheckpoints)
{
    const Bytes bytes = ReadGameFile("CIRCUITS\\DEMO2\\DEMO2mgrA.MGR");
    ASSERT_GE(bytes.size(), 4u);
    std::vector<TMgrRecord> zones, checkpoints;
    for (size_t at = 4; at + kMgrRecordBytes <= bytes.size(); at += kMgrRecordBytes) {
        const TMgrRecord r = ParseMgrRecord(bytes.data() + at);
        if (r.kind != kMgrTrigger || r.subKind != 0) continue;
        (std::strncmp(r.name, "check_", 6) == 0 ? checkpoints : zones).push_back(r);
    }
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_STREQ(zones[0].name, demo::kBoostZone);
    EXPECT_STREQ(zones[1].name, demo::kJumpZone);
    EXPECT_EQ(checkpoints.size(), size_t(demo::kCheckpoints));

    const demo::TrackPlan plan = demo::Demo2Plan();
    const demo::SecondTrackShape& t = demo::kSecondTrackShape;
    const int lip = t.intervalsPerStraight + t.intervalsPerCurve + t.rampLip;
    const demo::Station& top = plan.stations[size_t(lip)];
    // The pods enter the jump's zone over the lip and are still in it high
    // over the road down the straight, until they have landed 40 m on.
    EXPECT_EQ(top.centre.y, t.rampHeight);
    const float hover = demo::kPathHeight;
    EXPECT_TRUE(Holds(zones[1], Ahead(top, 1, hover)));
    EXPECT_FALSE(Holds(zones[1], Ahead(top, -6, hover)));
    for (float along : {10.0f, 25.0f, 40.0f})
        for (float height : {1.0f, t.rampHeight + 6})
            EXPECT_TRUE(Holds(zones[1], Ahead(top, along, height - t.rampHeight)))
                << along << " m on, " << height << " m up";
    // The force field's zone covers the painted stretch of the first straight.
    const demo::Station& boost = plan.stations[size_t((t.boostFirst + t.boostLast) / 2)];
    EXPECT_TRUE(Holds(zones[0], Ahead(boost, 0, hover)));
    // No checkpoint where the pods fly: each holds the hovering pod over its road.
    for (const TMgrRecord& check : checkpoints) {
        EXPECT_FALSE(Holds(zones[1], check.position)) << check.name;
        const demo::Station* nearest = &plan.stations[0];
        for (const demo::Station& s : plan.stations)
            if (std::hypot(s.centre.x - check.position.x, s.centre.z - check.position.z) <
                std::hypot(nearest->centre.x - check.position.x, nearest->centre.z - check.position.z))
                nearest = &s;
        EXPECT_TRUE(Holds(check, Ahead(*nearest, 0, hover))) << check.name;
    }
    // The pilots' path runs over the ramp as over the road.
    for (const demo::PathNodeSpec& node : demo::TrackPath(plan))
        EXPECT_EQ(node.position.y, plan.stations[node.station].centre.y + demo::kPathHeight) << node.id;
}

// The track script against stubs of the game's functions: it creates and
// starts both events on their triggers, inserts each pod once when it comes
// into a trigger and removes it when it leaves, and moves no pod once the
// race has ended.
TEST(DemoSecondTrack, TheScriptMovesThePodsInAndOutOfItsEventsAsTheyEnterAndLeaveTheirZones)
{
    const std::string stubs =
        "calls = {} inTrigger = {}\n"
        "local function record(text) table.insert(calls, text) end\n"
        "function SelectEntityInTrigger(t) selected = inTrigger[t] or {} index = 0\n"
        "  if #selected > 0 then return 1 end return 0 end\n"
        "function GetFirstSelectedEntity() index = 1 return selected[1] end\n"
        "function GetNextSelectedEntity() index = index + 1 return selected[index] end\n"
        "function ForceFieldCreateEvent(e, t) record('field ' .. e .. ' on ' .. t) return 1 end\n"
        "function JumpCreateEvent(e, t) record('jump ' .. e .. ' on ' .. t) return 1 end\n"
        "function StartEvent(e) record('start ' .. e) return 1 end\n"
        "function ForceFieldInsertEntity(e, n) record('in ' .. e .. ' ' .. n) return 1 end\n"
        "function ForceFieldRemoveEntity(e, n) record('out ' .. e .. ' ' .. n) return 1 end\n"
        "function JumpInsertEntity(e, n) record('in ' .. e .. ' ' .. n) return 0 end\n"
        "function JumpRemoveEntity(e, n) record('out ' .. e .. ' ' .. n) return 1 end\n"
        "function SetNbLap() end function JoueFluxMusique() end function StoppeFluxMusique() end\n"
        "function PrintDebug() end\n";
    const std::string steps =
        "local o = {} DEMO2lua.Init(o) DEMO2lua.Update(o)\n"
        "inTrigger.boost_zone = { 'kra' } DEMO2lua.Update(o) DEMO2lua.Update(o)\n"
        "inTrigger.boost_zone = { 'kra', 'zil' } inTrigger.jump_zone = { 'Player1' } DEMO2lua.Update(o)\n"
        "inTrigger.boost_zone = { 'zil' } DEMO2lua.Update(o)\n"
        "inTrigger.jump_zone = {} DEMO2lua.Update(o)\n"
        "DEMO2lua.End(o) inTrigger.jump_zone = { 'kra' } DEMO2lua.Update(o)\n"
        "return table.concat(calls, ',')";
    EXPECT_EQ(RunLuaChunks({stubs, Text(DemoSet(), "CIRCUITS\\DEMO2\\DEMO2lua.lua"), steps}),
              "field boost on boost_zone,start boost,jump jump on jump_zone,start jump,"
              "in boost kra,in boost zil,in jump Player1,out boost kra,out jump Player1");
}

// Both tracks are offered; the unattended race runs on DEMO1 with its three
// laps and the others have 60 s once the first pod has finished, unless
// demodata is told another track, laps and grace.
TEST(DemoSecondTrack, TheUnattendedRaceTakesTheTrackLapsAndGraceItIsGiven)
{
    demo::Options chosen;
    chosen.autoplay = true;
    chosen.track = demo::kSecondTrackName;
    chosen.laps = 1;
    chosen.graceSeconds = 5;
    demo::DataSet set;
    std::string error;
    ASSERT_TRUE(demo::BuildDataSet(chosen, &set, &error)) << error;
    const std::string ask = "return table.concat(DEMO_TRACKS, ' ') .. ': ' .. DEMO_TRACK .. ' ' .. "
                            "DEMO1lua.kLaps .. ' ' .. DEMO2lua.kLaps .. ' ' .. GlobalTracks.kGraceSeconds .. ' ' .. "
                            "GlobalTracks.kStopWaitSeconds";
    for (const auto& [data, expected] :
         {std::pair{&DemoSet(), "DEMO1 DEMO2: DEMO1 3 3 60 75"},
          std::pair<const demo::DataSet*, const char*>{&set, "DEMO1 DEMO2: DEMO2 3 1 5 20"}}) {
        EXPECT_EQ(RunLuaChunks({Text(*data, "SCRIPTS\\Full_scripts.lua"), Text(*data, "CIRCUITS\\DEMO1\\DEMO1lua.lua"),
                                Text(*data, "CIRCUITS\\DEMO2\\DEMO2lua.lua"), Text(*data, "CIRCUITS\\GlobalTracks.lua"),
                                ask}),
                  expected);
    }
}

}  // namespace
