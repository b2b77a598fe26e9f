// Object sessions between machines of their own: a station finds a session
// by its name among those that answer on its network and joins it by the
// signature it found; sessions that answer under another key are not heard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Machines.h"

using namespace clustertest;

namespace {

TEST(SessionMachines, FindByNameAndJoinBySignature)
{
    if (!NamespacesAllowed()) GTEST_SKIP() << "network namespaces are refused here";
    const std::vector<std::string> lines = RunScenario("sessions");
    SCOPED_TRACE("the scenario printed:\n" + Joined(lines));

    // Alpha is found on its machine and joined: the joiner holds Alpha's
    // objects and both stations.
    EXPECT_EQ(Starting(lines, "seek: FOUND "), std::vector<std::string>{"name=Alpha host=10.9.0.1 port=9103"});
    EXPECT_EQ(Starting(lines, "seek: READY "), std::vector<std::string>{"id=2"});
    EXPECT_EQ(Starting(lines, "seek: MEMBERS "), std::vector<std::string>{"self=2 primary=1 ids=1,2"});
    const std::vector<std::string> created = Starting(lines, "alpha: CREATED ok=1 h=");
    ASSERT_EQ(created.size(), 1u);
    const std::vector<std::string> dump = Starting(lines, "seek: DUMP ");
    ASSERT_EQ(dump.size(), 1u);
    const std::string handles = created[0];
    const std::string first = handles.substr(0, handles.find(','));
    const std::string second = handles.substr(handles.find(',') + 1);
    EXPECT_NE(dump[0].find(first + ":D:1:"), std::string::npos) << dump[0];
    EXPECT_NE(dump[0].find(second + ":D:1:"), std::string::npos) << dump[0];
    EXPECT_EQ(Starting(lines, "alpha: EVENT id=2 code=").front(), "0");

    // Alpha and Gamma answer, but not under these names (Beta answers
    // under another key only): the kit's error, and no join.
    for (const char* szTag : {"absent", "nokey"}) {
        SCOPED_TRACE(szTag);
        // "The network signature was not found on the lan"
        EXPECT_EQ(Starting(lines, std::string(szTag) + ": NOTFOUND "), std::vector<std::string>{"error=e0010011"});
        EXPECT_TRUE(Starting(lines, std::string(szTag) + ": READY").empty());
    }
    // Across the other bridge nobody answers under the default key: false
    // without an error; with Beta's key, Beta is found and joined.
    EXPECT_EQ(Starting(lines, "lone: NOTFOUND "), std::vector<std::string>{"error=0"});
    EXPECT_EQ(Starting(lines, "keyed: FOUND "), std::vector<std::string>{"name=Beta host=10.9.1.4 port=9103"});
    EXPECT_EQ(Starting(lines, "keyed: MEMBERS "), std::vector<std::string>{"self=2 primary=1 ids=1,2"});
}

}  // namespace
