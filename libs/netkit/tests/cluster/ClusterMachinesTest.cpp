// Node programs on machines of their own: network namespaces joined by a
// bridge, where probes are broadcast and each machine has its own address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

// The output lines of a scenario, or nothing when namespaces are refused here.
std::vector<std::string> RunScenario(const std::string& scenario)
{
    const std::string command = std::string("unshare -rnm sh ") + CLUSTER_MACHINES_SCRIPT + " " +
                                CLUSTER_NODE_PROGRAM + " " + scenario + " 2>&1";
    std::vector<std::string> lines;
    FILE* pOut = popen(command.c_str(), "r");
    if (!pOut) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pOut)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    pclose(pOut);
    return lines;
}

bool NamespacesAllowed()
{
    return std::system("unshare -rnm sh -c 'ip link add kvtest0 type bridge' >/dev/null 2>&1") == 0;
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

TEST(ClusterMachines, DiscoveryFindsTheSessionsOnTheBridgeOnly)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    const std::vector<std::string> lines = RunScenario("discovery");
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
    // The second node shares the first one's machine: it did not take the
    // port while the first lived, and holds it once it is primary.
    EXPECT_EQ(Starting(lines, "second: MEMBERS "), std::vector<std::string>{"self=2 primary=2 role=1 ids=2"});
    // A newcomer that knows only the machine's address and the port gets in.
    EXPECT_EQ(Starting(lines, "third: READY id=3").size(), 1u);
    EXPECT_EQ(Starting(lines, "third: MEMBERS "), std::vector<std::string>{"self=3 primary=2 role=2 ids=2,3"});
}

}  // namespace
