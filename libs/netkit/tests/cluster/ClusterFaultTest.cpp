// Nodes that die or leave: the survivors agree on the members and on the new
// primary, an open barrier counts the departed out, IDs stay unique and the
// application hears the station events.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

constexpr unsigned kFailed = 2;
constexpr unsigned kLeaving = 1;
constexpr unsigned kPrimaryMoved = 3;

struct Departure {
    const char* szName;
    std::vector<unsigned> victims;  // node IDs, 1 is the primary
    bool bOrderly;
};

class ClusterFault : public testing::TestWithParam<Departure> {};

std::string List(const std::set<unsigned>& ids)
{
    std::string text;
    for (unsigned id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

TEST_P(ClusterFault, SurvivorsAgreeAndCarryOn)
{
    const Departure& departure = GetParam();
    const uint16_t usPort = NextPort();
    std::map<unsigned, std::unique_ptr<NodeProcess>> nodes;
    nodes[1] = std::make_unique<NodeProcess>(std::vector<std::string>{"primary", std::to_string(usPort)});
    ASSERT_NE(nodes[1]->Take("READY"), "");
    for (unsigned id = 2; id <= 4; ++id) {
        auto pNode = std::make_unique<NodeProcess>(std::vector<std::string>{"join", "127.0.0.1", std::to_string(usPort)});
        ASSERT_EQ(Number(pNode->Take("READY"), "id"), id);
        nodes[id] = std::move(pNode);
    }
    // Every node knows every other before the trouble starts.
    for (auto& [id, pNode] : nodes) ASSERT_TRUE(pNode->WaitCount("EVENT", 3)) << id;

    std::set<unsigned> survivors;
    for (auto& [id, pNode] : nodes)
        if (std::find(departure.victims.begin(), departure.victims.end(), id) == departure.victims.end())
            survivors.insert(id);
    // The survivors wait at a barrier that the departed never reach.
    for (unsigned id : survivors) nodes[id]->Command("barrier 7 60000");
    std::this_thread::sleep_for(500ms);
    for (unsigned id : departure.victims) {
        if (departure.bOrderly)
            nodes[id]->Command("leave");
        else
            nodes[id]->Kill();
    }

    const unsigned uNewPrimary = *survivors.begin();
    const bool bPrimaryGone = survivors.count(1) == 0;
    for (unsigned id : survivors) {
        NodeProcess& node = *nodes[id];
        const std::string barrier = node.Take("BARRIER", 60s);
        EXPECT_EQ(Number(barrier, "ok"), 1u) << "node " << id << ": " << barrier;
        // The barrier may release before every survivor has cleaned up.
        std::string members;
        for (int attempt = 0; attempt < 100; ++attempt) {
            members = node.Ask("members", "MEMBERS");
            if (Field(members, "ids") == List(survivors)) break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(Field(members, "ids"), List(survivors)) << "node " << id;
        EXPECT_EQ(Number(members, "primary"), uNewPrimary) << "node " << id;

        // One event per departed node, and one for the primary's move.
        for (unsigned victim : departure.victims) {
            const std::string event = "EVENT station=" + std::to_string(victim) + " code=" +
                                      std::to_string(departure.bOrderly ? kLeaving : kFailed);
            EXPECT_TRUE(node.WaitCount(event, 1, 10s)) << "node " << id << " about " << victim;
            EXPECT_EQ(node.Lines(event).size(), 1u) << "node " << id << " about " << victim;
        }
        const auto moved = node.Lines("EVENT station=" + std::to_string(uNewPrimary) + " code=" +
                                      std::to_string(kPrimaryMoved));
        EXPECT_EQ(moved.size(), bPrimaryGone ? 1u : 0u) << "node " << id;
    }
    // IDs given out after the change are above every ID in use.
    std::set<unsigned long long> given;
    for (unsigned id : survivors) {
        const unsigned long long ullID = Number(nodes[id]->Ask("id 0", "ID"), "value");
        EXPECT_GT(ullID, 4u) << "node " << id;
        given.insert(ullID);
    }
    EXPECT_EQ(given.size(), survivors.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cluster, ClusterFault,
    testing::Values(Departure{"KilledSecondary", {3}, false}, Departure{"KilledPrimary", {1}, false},
                    Departure{"TwoKilledAtOnce", {1, 2}, false}, Departure{"OrderlyLeave", {2}, true},
                    Departure{"PrimaryLeaves", {1}, true}),
    [](const testing::TestParamInfo<Departure>& info) { return info.param.szName; });

}  // namespace
