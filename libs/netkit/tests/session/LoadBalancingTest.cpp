// Load balancing: the overload test's integer average, and objects moved from
// an overloaded station to one with room.
#include <gtest/gtest.h>

#include "NodeProcess.h"
#include "ObjDup/Load.h"
#include "Session/LoadBalancingActivity.h"

using namespace clustertest;
using namespace netkit;

namespace {

TEST(LoadBalancing, OverloadUsesTheIntegerAverage)
{
    struct Case {
        uint32_t ulMasters, ulDuplicas, ulStations;
        bool bOverloaded;
    } cases[] = {
        {10, 0, 2, true},  // average 5
        {4, 6, 2, false},  // 4.5 < 4 is false
        {2, 3, 2, true},   // 5 / 2 = 2: 1.8 < 2 (2.5 would not be)
        {0, 0, 1, false},
        {1, 0, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadBalancingActivity::IsOverloaded(c.ulMasters, c.ulDuplicas, c.ulStations), c.bOverloaded)
            << c.ulMasters << "/" << c.ulDuplicas << "/" << c.ulStations;
}

TEST(LoadBalancing, LoadRecordsAndLevels)
{
    Load oLoad;
    oLoad.Add(LOADCAT_DUPLICATIONMASTERS, 3.0);
    Load oOther = oLoad;
    oLoad.AddLoad(oOther);
    oLoad.Divide(2.0);
    EXPECT_DOUBLE_EQ(oLoad.Get(LOADCAT_DUPLICATIONMASTERS), 3.0);
    EXPECT_EQ(oLoad.GetLevel(LOADCAT_DUPLICATIONMASTERS), LOAD_NOT_RATED);
    oLoad.SetLevel(LOADCAT_DUPLICATIONMASTERS, LOAD_HIGH, 1.0);
    EXPECT_EQ(oLoad.GetLevel(LOADCAT_DUPLICATIONMASTERS), LOAD_HIGH);
    oLoad.Reset();
    EXPECT_DOUBLE_EQ(oLoad.Get(LOADCAT_DUPLICATIONMASTERS), 0.0);
    EXPECT_EQ(oLoad.GetLevel(LOADCAT_DUPLICATIONMASTERS), LOAD_HIGH);
}

TEST(LoadBalancing, OverloadedStationHandsHalfItsObjectsOver)
{
    const std::string port = std::to_string(NextPort());
    NodeProcess primary({"primary", port});
    ASSERT_EQ(Number(primary.Take("READY"), "id"), 1u);
    NodeProcess second({"join", "127.0.0.1", port});
    ASSERT_EQ(Number(second.Take("READY"), "id"), 2u);
    ASSERT_EQ(Number(primary.Ask("create 10", "CREATED"), "ok"), 1u);
    // The second station holds nothing of its own: it is not overloaded.
    EXPECT_EQ(Number(second.Ask("balance", "BALANCED"), "moved"), 0u);
    // The first masters 10 application objects and 3 of the kit's against one
    // duplica: desired load 5, so 5 objects go.
    // Each object migrates and is waited for: a sanitised run on a loaded
    // machine takes longer than the usual answer limit.
    const std::string balanced = primary.Ask("balance", "BALANCED", 120s);
    EXPECT_EQ(Number(balanced, "ok"), 1u);
    EXPECT_EQ(Number(balanced, "moved"), 5u);
    unsigned uOnSecond = 0;
    for (int attempt = 0; attempt < 100 && uOnSecond != 5; ++attempt) {
        const std::string dump = second.Ask("dump", "DUMP");
        uOnSecond = 0;
        for (size_t at = 0; (at = dump.find(":M:", at)) != std::string::npos; ++at) ++uOnSecond;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(uOnSecond, 5u);
    // Balanced now: a second pass moves nothing more.
    EXPECT_EQ(Number(primary.Ask("balance", "BALANCED", 120s), "moved"), 5u);
}

}  // namespace
