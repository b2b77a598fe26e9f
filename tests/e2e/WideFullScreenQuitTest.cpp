// The player's demo set in the 1280 x 720 full-screen mode of a 1280 x 720
// screen, as KVConfigurer writes it, with llvmpipe's rasteriser threads: the
// intro video changes the mode and back, then the player quits from the main
// menu (Esc, YES). Ten fresh starts, each ending with status 0, without a
// report of the instrumented build and without the lock file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProgramRun.h"
#include "TestDir.h"
#include "game/core/ConfigIni.h"
#include "VirtualScreen.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

// The engine's modes on that screen: the windowed desktop, then the full-screen one.
constexpr int kFullScreenMode = 1;
constexpr int kQuits = 10;

TEST(WideFullScreen, QuittingFromTheMainMenuEndsCleanlyEveryTime)
{
    const e2e::VirtualScreen screen(1280, 720);
    ASSERT_TRUE(screen.Up()) << "Xvfb did not start";
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    ASSERT_TRUE(WriteConfigIni(kConfigIniPath, 0, kFullScreenMode));
    pt::RunExtras extras;
    extras.env = {{"DISPLAY", screen.Name().c_str()},
                  {"SDL_VIDEODRIVER", nullptr},
                  {"LP_NUM_THREADS", "2"},
                  {"LSAN_OPTIONS", "suppressions=" X11_LSAN_SUPPRESSIONS}};
    for (int quit = 1; quit <= kQuits; ++quit) {
        SCOPED_TRACE("start " + std::to_string(quit));
        const ProgramRun run =
            RunProgram({DEMORUN_PROGRAM, "--keys", "menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN"},
                       std::chrono::milliseconds(0), "", std::chrono::seconds(120), extras);
        const std::string tail = run.errors.substr(run.errors.size() > 6000 ? run.errors.size() - 6000 : 0);
        // Only a full-screen mode is changed for the video.
        ASSERT_NE(run.errors.find("StopAndRestart oldmode: 1280 720"), std::string::npos) << tail;
        EXPECT_NE(run.errors.find("QuitGame"), std::string::npos) << tail;
        EXPECT_EQ(run.exitCode, 0) << tail;
        EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << tail;
        ASSERT_FALSE(std::filesystem::exists("kolvanta3.lock"));
        if (HasFailure()) break;
    }
}

}  // namespace
