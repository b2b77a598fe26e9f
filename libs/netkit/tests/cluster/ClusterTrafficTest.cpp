// What a running cluster carries: the application's messages and the shared
// clock, over an emulated link that loses, delays and jitters datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

std::vector<std::unique_ptr<NodeProcess>> StartCluster(unsigned uCount, const std::vector<std::string>& options)
{
    const uint16_t usPort = NextPort();
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    std::vector<std::string> args = {"primary", std::to_string(usPort)};
    args.insert(args.end(), options.begin(), options.end());
    nodes.push_back(std::make_unique<NodeProcess>(args));
    EXPECT_NE(nodes.back()->Take("READY"), "");
    for (unsigned i = 1; i < uCount; ++i) {
        args = {"join", "127.0.0.1", std::to_string(usPort)};
        args.insert(args.end(), options.begin(), options.end());
        nodes.push_back(std::make_unique<NodeProcess>(args));
        EXPECT_EQ(Number(nodes.back()->Take("READY", 60s), "id"), i + 1);
    }
    for (auto& pNode : nodes) EXPECT_TRUE(pNode->WaitCount("EVENT", uCount - 1));
    return nodes;
}

TEST(ClusterTraffic, UserMessagesArriveWholeAndOnceDespiteLoss)
{
    auto nodes = StartCluster(3, {"--loss", "0.05"});
    const std::vector<unsigned> sizes = {0, 1, 3072, 3073, 65536};
    for (unsigned uSize : sizes) {
        EXPECT_EQ(nodes[1]->Ask("send 3 " + std::to_string(uSize), "SENT"), "SENT ok=1");
        EXPECT_EQ(nodes[0]->Ask("send all " + std::to_string(uSize), "SENT"), "SENT ok=1");
    }
    // Unknown stations are not an error and reach nobody.
    EXPECT_EQ(nodes[0]->Ask("send 99 16", "SENT"), "SENT ok=1");
    for (unsigned uSize : sizes) {
        const std::string size = " size=" + std::to_string(uSize) + " ";
        EXPECT_TRUE(nodes[2]->WaitCount("MSG from=2" + size, 1, 60s)) << uSize;
        EXPECT_TRUE(nodes[2]->WaitCount("MSG from=1" + size, 1, 60s)) << uSize;
        EXPECT_TRUE(nodes[1]->WaitCount("MSG from=1" + size, 1, 60s)) << uSize;
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(nodes[0]->Lines("MSG").size(), 0u);
    EXPECT_EQ(nodes[1]->Lines("MSG").size(), sizes.size());
    EXPECT_EQ(nodes[2]->Lines("MSG").size(), 2 * sizes.size());
    for (auto& pNode : nodes)
        for (const std::string& line : pNode->Lines("MSG")) EXPECT_EQ(Field(line, "whole"), "1") << line;
}

struct Link {
    int iLatency, iJitter;
};

class ClusterTime : public testing::TestWithParam<Link> {};

// Both clocks are read against the host's monotonic clock, which the node
// programs share: the secondary's cluster time, carried to the moment the
// primary was read, must match the primary's. A response can only put the
// secondary's clock off by half its travel beyond the link's delay each way
// (the primary read its time somewhere on the way), and the clock averages
// its responses: the bound is the margin the secondary's kit keeps of them,
// less the link's delay, plus how far each reading of the test may lie from
// the moment it stands for. So a busy machine widens the bound by what it
// delayed, and a clock that corrects the travel wrongly still falls outside.
TEST_P(ClusterTime, SecondaryFollowsThePrimary)
{
    // The whole milliseconds of the kit's, the link's and the test's readings.
    constexpr double kRoundingMs = 10.0;
    const Link link = GetParam();
    auto nodes = StartCluster(
        2, {"--latency", std::to_string(link.iLatency), "--jitter", std::to_string(link.iJitter)});
    auto mono = [](const std::string& line) {
        return static_cast<double>(std::strtoll(Field(line, "mono").c_str(), nullptr, 10));
    };
    for (int sample = 0; sample < 5; ++sample) {
        nodes[0]->Command("time");
        nodes[1]->Command("time");
        const std::string primary = nodes[0]->Take("TIME");
        const std::string secondary = nodes[1]->Take("TIME");
        const double dPrimary = static_cast<double>(Number(primary, "cluster"));
        const double dSecondary =
            static_cast<double>(Number(secondary, "cluster")) - (mono(secondary) - mono(primary)) / 1000.0;
        const double dMargin = std::strtod(Field(secondary, "margin").c_str(), nullptr);
        // Each way the link held every datagram at least its latency.
        EXPECT_GE(dMargin + kRoundingMs, link.iLatency) << secondary;
        const double dBound = std::max(0.0, dMargin - link.iLatency) + kRoundingMs +
                              static_cast<double>(Number(primary, "spread") + Number(secondary, "spread")) / 1000.0;
        EXPECT_NEAR(dSecondary, dPrimary, dBound) << primary << " / " << secondary;
        std::this_thread::sleep_for(300ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Cluster, ClusterTime, testing::Values(Link{0, 0}, Link{30, 10}, Link{100, 20}),
                         [](const testing::TestParamInfo<Link>& info) {
                             return "Latency" + std::to_string(info.param.iLatency) + "Jitter" +
                                    std::to_string(info.param.iJitter);
                         });

}  // namespace
