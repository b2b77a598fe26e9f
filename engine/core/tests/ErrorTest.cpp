/*
 * Checks that the error store keeps the first report until it is read, and takes reports only
 * while the engine is started.
 */
#include "EngineFixture.h"

using Errors = StartedEngine;

TEST_F(Errors, KeepsTheFirstReportUntilRead)
{
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
    RwError first{1, RwErrorCode(E_RW_NOMEM, 100)};
    RwError second{1, RwErrorCode(E_RW_SYSTEMREQUEST, 4)};
    RwErrorSet(&first);
    RwErrorSet(&second);
    RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 0u);  // a common code is stored without its reporter
    EXPECT_EQ(e.errorCode, E_RW_NOMEM);
    e = TakeError();
    EXPECT_EQ(e.pluginID, 0u);
    EXPECT_EQ(e.errorCode, E_RW_NOERROR);
    // Reading emptied the store, so the report dropped earlier is now accepted.
    RwErrorSet(&second);
    e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, E_RW_SYSTEMREQUEST);
}

TEST(ErrorsOutsideStart, AreNotStored)
{
    // No fixture here, so the test resets the engine itself at both ends.
    ResetEngine();
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    RwError report{1, 24};
    RwErrorSet(&report);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
    ResetEngine();
}
