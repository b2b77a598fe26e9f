// The kit's own objects of a session: one Station per station in the root
// group, the application states and their transitions, and a station that
// leaves.
#include <gtest/gtest.h>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

constexpr unsigned kInvalidStateTransition = 0xE0020007;
constexpr unsigned kJoinFailed = 0xE0020002;

std::string WaitStations(NodeProcess& node, const std::string& objects, const std::string& group)
{
    std::string line;
    for (int attempt = 0; attempt < 100; ++attempt) {
        line = node.Ask("stations", "STATIONS");
        if (Field(line, "objects") == objects && Field(line, "group") == group) break;
        std::this_thread::sleep_for(100ms);
    }
    return line;
}

TEST(SessionStations, StationsStatesAndLeaving)
{
    const std::string port = std::to_string(NextPort());
    NodeProcess primary({"primary", port});
    ASSERT_EQ(Number(primary.Take("READY"), "id"), 1u);
    NodeProcess second({"join", "127.0.0.1", port});
    ASSERT_EQ(Number(second.Take("READY"), "id"), 2u);
    NodeProcess third({"join", "127.0.0.1", port});
    ASSERT_EQ(Number(third.Take("READY"), "id"), 3u);

    NodeProcess* nodes[] = {&primary, &second, &third};
    for (unsigned i = 0; i < 3; ++i) {
        const std::string line = WaitStations(*nodes[i], "1,2,3", "1,2,3");
        EXPECT_EQ(Field(line, "objects"), "1,2,3") << i;
        EXPECT_EQ(Field(line, "group"), "1,2,3") << i;
        EXPECT_EQ(Number(line, "local"), i + 1);
    }
    // Each station heard of the stations that joined after it.
    EXPECT_TRUE(primary.WaitCount("EVENT", 2));
    EXPECT_TRUE(second.WaitCount("EVENT", 1));

    // The transitions, each valid once; the others see each change once.
    struct Step {
        const char* szTransition;
        bool bOk;
        unsigned uValue;
    } steps[] = {{"start", true, 1}, {"start", false, 1}, {"resume", false, 1}, {"pause", true, 2},
                 {"resume", true, 1}, {"end", true, 3},   {"end", false, 3}};
    unsigned uChanges = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.szTransition);
        const std::string line = primary.Ask(std::string("state ") + step.szTransition, "STATE");
        EXPECT_EQ(Number(line, "ok"), step.bOk ? 1u : 0u);
        EXPECT_EQ(Number(line, "value"), step.uValue);
        if (!step.bOk) EXPECT_EQ(Hex(line, "error"), kInvalidStateTransition);
        if (step.bOk) ++uChanges;
    }
    EXPECT_TRUE(second.WaitCount("SYSTEMSTATE", uChanges));
    EXPECT_TRUE(third.WaitCount("SYSTEMSTATE", uChanges));

    // A station that leaves is gone from the root group everywhere.
    third.Ask("leave", "LEFT");
    for (NodeProcess* node : {&primary, &second}) {
        const std::string line = WaitStations(*node, "1,2", "1,2");
        EXPECT_EQ(Field(line, "objects"), "1,2");
        EXPECT_EQ(Field(line, "group"), "1,2");
    }
}

// Every datagram is enciphered with the session's key: a station holding
// another key cannot be understood, so its join goes unanswered and fails
// with the kit's error; stations sharing a key other than the default meet.
TEST(SessionStations, StationsMeetOnlyWithTheSameKey)
{
    struct Case {
        const char* szPrimaryKey;
        const char* szJoinerKey;
        bool bJoins;
    } cases[] = {{"", "0102030405", false}, {"0102030405", "", false}, {"A1B2C3D4E5", "A1B2C3D4E5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szPrimaryKey) + " / " + c.szJoinerKey);
        const std::string port = std::to_string(NextPort());
        auto withKey = [](std::vector<std::string> args, const char* szKey) {
            if (*szKey) args.insert(args.end(), {"--key", szKey});
            args.insert(args.end(), {"--join-timeout", "3000", "--retries", "5"});
            return args;
        };
        NodeProcess primary(withKey({"primary", port}, c.szPrimaryKey));
        ASSERT_EQ(Number(primary.Take("READY"), "id"), 1u);
        NodeProcess joiner(withKey({"join", "127.0.0.1", port}, c.szJoinerKey));
        const std::string line = joiner.Take(c.bJoins ? "READY" : "JOINFAIL");
        if (c.bJoins) {
            EXPECT_EQ(Number(line, "id"), 2u);
        } else {
            EXPECT_EQ(Hex(line, "error"), kJoinFailed);
            EXPECT_TRUE(joiner.WaitExit(10s));
            EXPECT_EQ(joiner.ExitCode(), 1);
        }
        // The primary went on alone, or with the joiner.
        EXPECT_EQ(Field(primary.Ask("members", "MEMBERS"), "ids"), c.bJoins ? "1,2" : "1");
    }
}

}  // namespace
