#pragma once
// A suite on the demo set's race run in this process: the set laid and the
// game started once for all the suites of the test program (the call-out
// table's trigger given its script first, whichever suite starts the game),
// and a race running before each test.
#include <gtest/gtest.h>

#include <string>

#include "DemoRace.h"

namespace lifetimes {

// Ticks within which a race runs again, whatever the test before left.
constexpr int kRaceTicks = 3000;

class DemoRaceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(demorace::LayDemoSet(DEMODATA_PROGRAM, &error)) << error;
        ASSERT_TRUE(demorace::GiveTriggerScript("check_2"));
        ASSERT_TRUE(demorace::StartGame());
    }
    void SetUp() override { ASSERT_TRUE(demorace::EnsureRace(kRaceTicks)) << "no race on the demo set"; }
};

}  // namespace lifetimes
