// Joining a cluster of node programs on the loop-back interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

// Blocks until the program prints READY, so a joiner started afterwards meets a primary that has
// reported itself up. A missing READY is recorded as a failure, but the node is still returned.
std::unique_ptr<NodeProcess> StartPrimary(uint16_t usPort, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"primary", std::to_string(usPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto pNode = std::make_unique<NodeProcess>(args);
    EXPECT_NE(pNode->Take("READY"), "");
    return pNode;
}

// Returns without waiting for an answer: the caller takes READY or JOINFAIL itself, and several
// joiners can be started side by side.
std::unique_ptr<NodeProcess> Join(uint16_t usPort, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"join", "127.0.0.1", std::to_string(usPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<NodeProcess>(args);
}

struct Refusal {
    const char* szName;
    // Appended after the good options, so the case "TitleChecksum" passes --title twice and relies
    // on the later one counting.
    std::vector<std::string> joinerOptions;
    unsigned uError;
};

class JoinRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(JoinRefusal, IsReportedWithTheKitError)
{
    const uint16_t usPort = NextPort();
    auto pPrimary = StartPrimary(usPort, {"--accept", "good", "--title", "Racing Pods"});
    std::vector<std::string> options = {"--user-data", "good", "--title", "Racing Pods"};
    options.insert(options.end(), GetParam().joinerOptions.begin(), GetParam().joinerOptions.end());
    auto pJoiner = Join(usPort, options);
    // The empty prefix matches any line, so an unexpected READY is shown in the failure message
    // instead of being waited past.
    const std::string answer = pJoiner->Take("", 30s);
    EXPECT_EQ(answer.rfind("JOINFAIL", 0), 0u) << answer;
    EXPECT_EQ(Hex(answer, "error"), GetParam().uError);
    EXPECT_TRUE(pJoiner->WaitExit(20s));
    // The primary is still alone and still admits a good joiner.
    auto pGood = Join(usPort, {"--user-data", "good", "--title", "Racing Pods"});
    // Id 2 shows that the refused joiner used up no id.
    EXPECT_EQ(Number(pGood->Take("READY"), "id"), 2u);
    EXPECT_EQ(Field(pPrimary->Ask("members", "MEMBERS"), "ids"), "1,2");
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cluster, JoinRefusal,
    testing::Values(Refusal{"TitleChecksum", {"--title", "Racing Pods 2"}, 0xE0020001u},
                    Refusal{"KitVersion", {"--kit-version", "0x10001"}, 0xE0020001u},
                    Refusal{"CallbackAnswer", {"--user-data", "bad"}, 0xE0020001u}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.szName; });

TEST(ClusterJoin, ThroughASecondaryIsRedirectedToThePrimary)
{
    const uint16_t usPort = NextPort();
    auto pPrimary = StartPrimary(usPort);
    auto pSecond = Join(usPort);
    const std::string ready = pSecond->Take("READY");
    // Stops here if the second node did not get in, because the next join takes its port from this
    // line.
    ASSERT_EQ(Number(ready, "id"), 2u);
    // Sent to the secondary's own port: it answers with the primary's reference.
    auto pThird = Join(static_cast<uint16_t>(Number(ready, "port")));
    EXPECT_EQ(Number(pThird->Take("READY"), "id"), 3u);
    for (NodeProcess* pNode : {pPrimary.get(), pSecond.get(), pThird.get()})
        EXPECT_EQ(Field(pNode->Ask("members", "MEMBERS"), "ids"), "1,2,3");
}

TEST(ClusterJoin, ToAnAddressWhereNobodyListensFailsInTime)
{
    // No node was started on this port. The 60 s limit leaves the joiner time to give up by itself
    // and print its error.
    auto pJoiner = Join(NextPort());
    const std::string answer = pJoiner->Take("", 60s);
    EXPECT_EQ(answer.rfind("JOINFAIL", 0), 0u) << answer;
    EXPECT_EQ(Hex(answer, "error"), 0xE0020002u);
}

TEST(ClusterJoin, FiveNodesAtOnceGetDistinctIDsAndAFullMesh)
{
    const uint16_t usPort = NextPort();
    auto pPrimary = StartPrimary(usPort);
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    for (int i = 0; i < 4; ++i) nodes.push_back(Join(usPort));
    // A set exposes duplicates and missing answers: ids 2, 3, 3 and 5 would leave {1,2,3,5}, and a
    // node without READY would add 0.
    std::set<unsigned long long> ids = {1};
    for (auto& pNode : nodes) ids.insert(Number(pNode->Take("READY", 60s), "id"));
    EXPECT_EQ(ids, (std::set<unsigned long long>{1, 2, 3, 4, 5}));
    // The primary joins the list so that the loop below checks it too; pPrimary is null from here
    // on.
    nodes.push_back(std::move(pPrimary));
    // The mesh is complete once every node has heard of the others.
    for (auto& pNode : nodes) {
        std::string members;
        // Up to 50 questions with 100 ms between them, about five seconds plus the time the
        // answers take.
        for (int attempt = 0; attempt < 50; ++attempt) {
            members = Field(pNode->Ask("members", "MEMBERS"), "ids");
            if (members == "1,2,3,4,5") break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(members, "1,2,3,4,5");
        // Ask has already taken this line, but Lines also returns taken ones, so the last is the
        // newest answer.
        EXPECT_EQ(Number(pNode->Lines("MEMBERS").back(), "primary"), 1u);
    }
}

}  // namespace
