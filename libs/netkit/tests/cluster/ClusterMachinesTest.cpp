// Node programs on machines of their own: network namespaces joined by a
// bridge, where probes are broadcast and each machine has its own address.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Machines.h"

using namespace clustertest;

namespace {

TEST(ClusterMachines, DiscoveryFindsTheSessionsOnTheBridgeOnly)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    const std::vector<std::string> lines = RunScenario("discovery");
    SCOPED_TRACE("the scenario printed:\n" + Joined(lines));
    std::vector<std::string> sessions = Starting(lines, "scan: SESSION ");
    std::sort(sessions.begin(), sessions.end());
    const std::vector<std::string> expected = {
        "title=Cluster Test name=Alpha host=10.9.0.1 port=9103 version=1 extra=one",
        "title=Cluster Test name=Beta host=10.9.0.2 port=9103 version=1 extra=two",
    };
    EXPECT_EQ(sessions, expected);
    EXPECT_EQ(Starting(lines, "scan: FOUND "), std::vector<std::string>{"2"});
}

TEST(ClusterMachines, TheNodeLeftOnAMachineTakesThePrimaryPortOver)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    const std::vector<std::string> lines = RunScenario("primaryport");
    SCOPED_TRACE("the scenario printed:\n" + Joined(lines));
    // The second node shares the first one's machine: it did not take the
    // port while the first lived, and holds it once it is primary.
    EXPECT_EQ(Starting(lines, "second: MEMBERS "), std::vector<std::string>{"self=2 primary=2 role=1 ids=2"});
    // A newcomer that knows only the machine's address and the port gets in.
    EXPECT_EQ(Starting(lines, "third: READY id=3").size(), 1u);
    EXPECT_EQ(Starting(lines, "third: MEMBERS "), std::vector<std::string>{"self=3 primary=2 role=2 ids=2,3"});
}

}  // namespace
