// The program started on the demo data set, both the player's set and the
// unattended one, under the offscreen video and the silent sound drivers: it
// loads the set's archives, runs until the session asks it to close, and then
// ends cleanly (an instrumented build also reports no leak at exit).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TestDir.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

class DemoStart : public ::testing::TestWithParam<const char*> {
protected:
    TestDir dir_;
};

TEST_P(DemoStart, TheProgramLoadsTheDemoSetRunsAndClosesCleanly)
{
    std::vector<std::string> build{DEMODATA_PROGRAM};
    if (GetParam()[0]) build.push_back(GetParam());
    build.push_back(".");
    const ProgramRun made = RunProgram(build);
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    // Ended once it has loaded its last archive, and run a while.
    const ProgramRun run = RunProgram({KV_PROGRAM}, std::chrono::seconds(3), "BIGFILES\\LOC.BFZ was loaded");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const char* loaded : {"BIGFILES\\DATA.BFZ was loaded", "BIGFILES\\LOC.BFZ was loaded"})
        EXPECT_NE(run.output.find(loaded), std::string::npos) << run.output;
    // The start-up prompt for missing data and the game's error reports.
    EXPECT_EQ(run.errors.find("Please insert"), std::string::npos) << run.errors;
    EXPECT_EQ((run.output + run.errors).find("ERROR"), std::string::npos) << run.output << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Sets, DemoStart, ::testing::Values("", "--autoplay"),
                         [](const auto& info) { return info.param[0] ? "Autoplay" : "Player"; });

}  // namespace
