// The game ending on a failure: the player reads the first one in a box; what
// follows from it on the way out is said on standard error alone.
#include <gtest/gtest.h>

#include <string>

#include "game/main/GameFailure.h"
#include "game/main/Startup.h"

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(GameFailure, OnlyTheFirstFailureIsShownInABoxAndKeepsItsStatus)
{
    gExitStatus = 0;
    gQuitRequested = 0;
    testing::internal::CaptureStderr();
    EndGameOnError(1, "first: %s", "the track");
    EndGameOnError(3, "second: %s", "stopped again on the way out");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kolvanta3: first: the track\n"), std::string::npos) << said;
    EXPECT_NE(said.find("kolvanta3: second: stopped again on the way out\n"), std::string::npos) << said;
    EXPECT_EQ(Count(said, "MessageBox"), 1u) << said;
    EXPECT_NE(said.find("MessageBox [Kolvanta3] first: the track"), std::string::npos) << said;
    EXPECT_EQ(gExitStatus, 1);
    EXPECT_EQ(gQuitRequested, 1);
    gExitStatus = 0;
    gQuitRequested = 0;
}
