// The program itself, run in a folder of the test's making: without its data
// it says so and ends with a failure status, leaving no lock file; with it, it
// runs until the session asks it to close and then shuts down cleanly (an
// instrumented build also reports no leak).
#include <chrono>
#include <string>

#include "ProgramFixture.h"
#include "ProgramRun.h"

namespace {

using namespace pt;

TEST_F(Program, WithoutItsDataTheProgramSaysWhatToDoAndEnds)
{
    ProgramRun plain = RunProgram({KV_PROGRAM});
    EXPECT_EQ(plain.exitCode, kStartUpFailed);
    EXPECT_NE(plain.errors.find("Please insert the kolvanta3 CD in your drive"), std::string::npos) << plain.errors;
    EXPECT_NE(plain.errors.find("kolvanta3: BIGFILES\\DATA.BFZ cannot be found"), std::string::npos) << plain.errors;
    EXPECT_FALSE(std::filesystem::exists("kolvanta3.lock"));

    // The text file's first 1,000 bytes take the prompt's place, ended there.
    TestDir::Write("ERROR_CD.TXT", std::string(1000, 'x') + std::string(200, 'y'));
    ProgramRun fromFile = RunProgram({KV_PROGRAM});
    EXPECT_EQ(fromFile.exitCode, kStartUpFailed);
    EXPECT_NE(fromFile.errors.find(std::string(1000, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(fromFile.errors.find('y'), std::string::npos);
}

TEST_F(Program, WithItsDataTheProgramRunsUntilAskedToCloseAndEndsCleanly)
{
    WriteData("StartInterface 1\r\nDisplayInfo 1\r\n");
    TestDir::Write("config.ini", "DeviceSelected 0\r\nVideoModeSelected 0\r\n");
    ProgramRun run = RunProgram({KV_PROGRAM}, std::chrono::milliseconds(1500), "LOC.BFZ");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(std::filesystem::exists("kolvanta3.lock"));
    EXPECT_EQ((run.output + run.errors).find("ERROR"), std::string::npos) << run.output << run.errors;
}

// A start-up mode whose script never returns (a lobby waiting for players
// that never come) still lets the session end the program: the script is
// stopped and the game shuts down as on a normal quit.
TEST_F(Program, AStartUpScriptThatNeverReturnsEndsWithTheSession)
{
    bfz::BfzWriter writer;
    writer.Add("Game.ini", std::string("StartInterface 0\r\nNoVideo 1\r\n"));
    writer.Add("SCRIPTS\\Arcade.lua", std::string("Arcade = {}\r\nfunction Arcade.Init(o)\r\n  print(\"waiting\")\r\n"
                                                   "  while true do end\r\n"
                                                   "end\r\nfunction Arcade.End(o)\r\nend\r\n"));
    std::filesystem::create_directories("BIGFILES");
    ASSERT_TRUE(writer.WriteFile("BIGFILES/DATA.BFZ"));
    TestDir::Write("config.ini", "DeviceSelected 0\r\nVideoModeSelected 0\r\n");
    ProgramRun run = RunProgram({KV_PROGRAM}, std::chrono::milliseconds(2000), "waiting", std::chrono::seconds(40));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("the session ends: a script that ran for"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists("kolvanta3.lock"));
}

}  // namespace
