// The effect functions convert their script arguments before the effects see
// them; the video functions check the files and switch the settings.
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "game/core/VideoSwitches.h"
#include "script/calls/Presentation.h"

namespace fake {
// The log is defined with the fake effects and has no header, so this declaration must keep the
// same type as the definition.
extern std::vector<std::string> effectCalls;
}

namespace {

class EffectFunctionsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the log and the video settings are globals that
        // outlive a test, so they are cleared here for each one.
        ScriptFixture::SetUp();
        fake::effectCalls.clear();
        gNoVideo = gVideoTextOff = 0;
        gVideoRequested = 0;
        gVideoRequestName[0] = gVideoRequestSound[0] = '\0';
    }
    void TearDown() override
    {
        // Switched back so that a later test in the same program does not start with videos turned
        // off.
        gNoVideo = gVideoTextOff = 0;
        ScriptFixture::TearDown();
    }
};

TEST_F(EffectFunctionsTest, ArgumentsReachTheEffectsConverted)
{
    // Colour values keep their low eight bits: 300 arrives as 300 - 256 = 44 and 456 as 200, while
    // the 0.5 of uv_translation passes unchanged. Both map animations reach MapAnim and differ in
    // the last argument, 1 for the random one. The argument of end_loop is dropped, and initLOD
    // leaves no entry, so twelve calls give eleven lines.
    Lua("objet('wheel') transparence(10, 300, 0, 0) ambiante(4, 456, 100, 0) uv_translation(5, 0.5, 0)"
        " sprite(-1) frameRate(30) begin_loop(2) end_loop(0) mapAnim('fire', 4, 1) mapAnimRandom('smoke', 3, 0)"
        " terminate(50) initLOD('x')");
    const std::vector<std::string> expected = {
        "SetObject wheel",         "AddModifier 2 10 44 0 0", "AddModifier 0 4 200 100 0", "AddModifier 3 5 0.5 0 0",
        "SetSprite -1",            "SetFrameRate 30",         "BeginLoop 2",               "EndLoop",
        "MapAnim fire 4 1 0",      "MapAnim smoke 3 0 1",     "SetEndFrame 50",
    };
    EXPECT_EQ(fake::effectCalls, expected);
    // Checked after the log comparison because LoadSFX adds an entry of its own.
    EXPECT_EQ(Lua("return loadSFX('Player1', 'boom', 'sfx_boom')"), "boom");
}

TEST_F(EffectFunctionsTest, TextureAndMarkerFunctionsPassTheirNamesAndResults)
{
    EXPECT_EQ(Lua("loadMap('grass') replaceMap('grass', 'snow') bumpmap('Pod1', 'dents') return DisplayArrowOnPods()"),
              "1");
    EXPECT_EQ(Lua("return DisplayFlagPos()"), "0");
    const std::vector<std::string> expected = {"LoadMap grass", "ReplaceMap grass snow", "BumpMap Pod1 dents",
                                               "DisplayArrowOnPods", "DisplayFlagPos"};
    EXPECT_EQ(fake::effectCalls, expected);
    // A missing text argument is refused by the binding before any effect sees it.
    EXPECT_EQ(Lua("replaceMap('grass')").rfind("error: ", 0), 0u);
    // The size is unchanged, so the refused call logged nothing.
    EXPECT_EQ(fake::effectCalls.size(), expected.size());
}

TEST_F(EffectFunctionsTest, SetVideoNeedsItsFilesAndVideosOn)
{
    // No video file has been written yet, so the request is refused and the flag stays 0.
    EXPECT_EQ(Lua("return setVideo('intro', nil)"), "0");
    EXPECT_EQ(gVideoRequested, 0);
    TestDir::Write("VIDEOS/intro.wmv", "x");
    EXPECT_EQ(Lua("return setVideo('intro', 'voice')"), "0");  // the sound is missing
    TestDir::Write("VIDEOS/voice.wav", "x");
    EXPECT_EQ(Lua("return setVideo('intro', 'voice')"), "1");
    EXPECT_EQ(gVideoRequested, 1);
    EXPECT_STREQ(gVideoRequestName, "intro");
    EXPECT_STREQ(gVideoRequestSound, "voice");
    // 200 characters do not fit the 128-byte request name, and the call answers 0.
    EXPECT_EQ(Lua("return setVideo(string.rep('a', 200), nil)"), "0");

    gVideoRequested = 0;
    Lua("setVideoActive(0) setVideoTextActive(0)");
    // gNoVideo has the opposite sense of its script function: setVideoActive(0) stores 1, and
    // getVideoActive turns it back to 0.
    EXPECT_EQ(gNoVideo, 1);
    EXPECT_EQ(gVideoTextOff, 1);
    EXPECT_EQ(Lua("return getVideoActive() .. getVideoTextActive()"), "00");
    // The file exists by now, so this refusal comes from the switch alone.
    EXPECT_EQ(Lua("return setVideo('intro', nil)"), "0");
    EXPECT_EQ(gVideoRequested, 0);
    Lua("setVideoActive(1) setVideoTextActive(1)");
    EXPECT_EQ(Lua("return getVideoActive() .. getVideoTextActive()"), "11");
}

}  // namespace
