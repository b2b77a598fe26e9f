// The player's demo set driven through its menus by key presses injected as
// window events, under the offscreen video and silent sound drivers: the
// intro video, the main menu, the Arcade page (the pod changed to kra), the
// race start; then the pause popup gives the race up, and the quit popup of
// the main menu ends the game. The same path runs in a 4:3 and a 16:9
// window, and what the player sees on the way is read from screenshots: the
// countdown, the race view's proportions, the readouts, the popups and the
// frames of the race's loading. The player looks at the main menu 6 s before
// and after the race, long enough for its music to be judged on a slow
// machine: what is heard goes to a wave file, with music on every page and
// nothing at full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RaceImage.h"
#include "SavedGame.h"
#include "HeardOnTimeline.h"
#include "SessionAudio.h"
#include "TestDir.h"
#include "demorun/TraceLines.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

// What one run leaves: its trace, its screenshots by name and the save.
struct MenuRun {
    ProgramRun run;
    std::map<std::string, e2e::RaceImage> shots;
    int saveRead = 0;         // the saved game's reading
    bool demo1Best = false;   // it holds an Arcade best of DEMO1
    e2e::Wave heard;          // what the session sounded like
};

// The screenshots: the countdown's three numbers, each once it has faded in
// (and the grid just before the start), and the two popups.
const std::vector<std::pair<std::string, std::string>> kShots = {
    {"countdown1", "three"}, {"countdown2", "two"}, {"countdown3", "one"}, {"PopupInGame", "pause"}, {"PopupQuit", "quit"}};

MenuRun RunMenus(const std::string& size)
{
    MenuRun result;
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    const char* keys =
        "menu_main:WAIT menu_main:WAIT menu_main:RETURN "
        "menu_arcade:DOWN menu_arcade:RIGHT menu_arcade:DOWN menu_arcade:RETURN "
        "race:ESCAPE PopupInGame:DOWN PopupInGame:RETURN "
        "menu_main:WAIT menu_main:WAIT menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    // Frames of the game no longer than 100 ms: a starved machine shows each
    // second of the countdown over ten frames at least, its last one with
    // the step's number faded in.
    std::vector<std::string> argv = {DEMORUN_PROGRAM, "--size", size,   "--keys", keys, "--watch-loading",
                                     "--longest-frame", "100"};
    for (const auto& [when, name] : kShots) argv.insert(argv.end(), {"--shot", when + "=" + name + ".png"});
    std::optional<e2e::WaveOutput> wave(std::in_place, "session.wav");
    result.run = RunProgram(argv, std::chrono::milliseconds(0), "", std::chrono::seconds(300));
    wave.reset();
    result.heard = e2e::ReadWave("session.wav");
    for (const auto& [when, name] : kShots) result.shots[name] = e2e::ReadPng(name + ".png");
    const e2e::SavedGame saved;
    result.saveRead = saved.result;
    result.demo1Best = saved.Arcade("DEMO1") != nullptr;
    return result;
}

class DemoMenus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        runs_ = new std::map<std::string, MenuRun>;
        for (const char* size : {"640x480", "1280x720"}) (*runs_)[size] = RunMenus(size);
    }
    static void TearDownTestSuite()
    {
        delete runs_;
        runs_ = nullptr;
    }
    static std::map<std::string, MenuRun>* runs_;
};

std::map<std::string, MenuRun>* DemoMenus::runs_ = nullptr;

using demotrace::Tail;

TEST_F(DemoMenus, KeysLeadThroughTheMenusToARaceAndBackOut)
{
    for (const auto& [size, menus] : *runs_) {
        SCOPED_TRACE(size);
        ASSERT_EQ(menus.run.exitCode, 0) << Tail(menus.run.errors);
        const std::string& trace = menus.run.errors;
        EXPECT_EQ(demotrace::FirstMissing(trace, {"Arcade: kra against 2 computer pilots on DEMO1", "THE  RACE BEGINS",
                                                  "race start: Player1", "race given up", "race over: LooseRace",
                                                  "QuitGame", "Fin d'exectution du jeu normal"}),
                  "")
            << "not after the steps before it";
        EXPECT_EQ(trace.find("best time saved"), std::string::npos) << "no result page";
        // The race given up pauses, so its popup is left out.
        e2e::ExpectMusicOnEveryPageAndNoClipping(menus.heard, demotrace::Timeline(trace),
                                                 {"page menu_main", "page menu_arcade", "race", "popup PopupQuit"});
        // The game file written at the first start holds no best of the race given up.
        EXPECT_EQ(menus.saveRead, 1);
        EXPECT_FALSE(menus.demo1Best);
        for (const char* name : {"pause", "quit"}) {
            const e2e::RaceImage& shot = menus.shots.at(name);
            EXPECT_EQ(std::to_string(shot.width) + "x" + std::to_string(shot.height), size) << name;
        }
    }
}

// The numbers count down, 3, 2, 1, in the countdown's colour (the demo's
// amber; the wrong-way warning's colour is red), centred over the race view,
// each read from the last frame of its step, where it has faded in. "1" is
// told from "3" and "2" by its stem: more of its pixels lie in the middle
// third of its width, where the others only cross strokes.
TEST_F(DemoMenus, TheCountdownCountsDownInItsColour)
{
    const RwRGBA amber = {255, 170, 0, 255};
    for (const auto& [size, menus] : *runs_) {
        SCOPED_TRACE(size);
        std::map<std::string, double> middle;
        for (const char* name : {"three", "two", "one"}) {
            const e2e::RaceImage& shot = menus.shots.at(name);
            ASSERT_FALSE(shot.rgba.empty()) << "no frame showed " << name << "\n" << Tail(menus.run.errors);
            // Above the horizon, where the yellow pod's yellow (further
            // from amber) is not.
            e2e::PixelBox digit;
            const int all = shot.Count(amber, 15, shot.Layout(280, 100, 360, 150), &digit);
            ASSERT_GT(all, 20) << name << " shows in amber";
            const int third = digit.Width() / 3;
            middle[name] = double(shot.Count(amber, 15, {digit.left + third, digit.top, digit.right - third, digit.bottom})) / all;
        }
        for (const char* earlier : {"three", "two"})
            EXPECT_GT(middle["one"], 1.25 * middle[earlier]) << middle["one"] << " " << middle[earlier] << " " << earlier;
    }
}

// The player's pod on the grid keeps its shape in the wide window: its
// width over its height is the same within 3 % (a stretched view makes it
// 33 % wider). The hull is told by its hue, blue well over red and green, in
// every shade its faces take: a band around its lit colour alone keeps only
// the brightest faces, whose thin edges and panel lines fall on whole pixels
// differently at each size and moved the figure by 5 %.
TEST_F(DemoMenus, TheRaceViewKeepsItsProportionsInAWideWindow)
{
    const auto hull = [](const uint8_t* rgb) { return rgb[2] >= 80 && rgb[2] >= 2 * rgb[0] && 2 * rgb[2] >= 3 * rgb[1]; };
    std::map<std::string, double> ratios;
    for (const auto& [size, menus] : *runs_) {
        const e2e::RaceImage& shot = menus.shots.at("one");
        ASSERT_FALSE(shot.rgba.empty()) << size;
        // The player's pod stands below the middle of the view, within 0.3 of
        // the view's height of its centre line (the track's blue bands lie
        // further out); its spread across over its spread up and down
        // (standard deviations of its pixels' places, finer than a box of
        // whole pixels).
        double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
        const int reach = shot.height * 3 / 10;
        for (int y = shot.height / 2; y < shot.height; ++y)
            for (int x = shot.width / 2 - reach; x < shot.width / 2 + reach; ++x)
                if (hull(shot.At(x, y))) n += 1, sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y;
        ASSERT_GT(n, 100) << size << ": the player's pod";
        ratios[size] = std::sqrt(sxx / n - sx * sx / n / n) / std::sqrt(syy / n - sy * sy / n / n);
    }
    EXPECT_NEAR(ratios["1280x720"] / ratios["640x480"], 1.0, 0.03)
        << "640x480: " << ratios["640x480"] << ", 1280x720: " << ratios["1280x720"];
}

// The speed readout (top left, colour 2 of the race interface) stands out
// from what is behind it by a contrast ratio of at least 3:1.
TEST_F(DemoMenus, TheSpeedReadsAgainstWhatIsBehindIt)
{
    const RwRGBA speed = {185, 200, 215, 255};
    for (const auto& [size, menus] : *runs_) {
        SCOPED_TRACE(size);
        const e2e::RaceImage& shot = menus.shots.at("one");
        ASSERT_FALSE(shot.rgba.empty());
        e2e::PixelBox text;
        const e2e::PixelBox readout = shot.Layout(24, 40, 240, 90);
        ASSERT_GT(shot.Count(speed, 12, readout, &text), 20) << "the speed's digits";
        // Behind the digits: the pixels of their box far from the text colour
        // (the digits' blended edges left out), the median of them.
        std::vector<double> behind;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x)
                if (!e2e::Near(shot.At(x, y), speed, 90)) behind.push_back(e2e::Luminance(shot.At(x, y)));
        ASSERT_GT(behind.size(), 20u) << "the digits cover their whole box";
        std::nth_element(behind.begin(), behind.begin() + behind.size() / 2, behind.end());
        const uint8_t text_rgb[3] = {speed.red, speed.green, speed.blue};
        const double ratio = (e2e::Luminance(text_rgb) + 0.05) / (behind[behind.size() / 2] + 0.05);
        EXPECT_GE(ratio, 3.0);
    }
}

// A popup stands on a dark backdrop in the middle of the view, and its list
// is the only one on the screen: one gold marker.
TEST_F(DemoMenus, APopupHasABackdropAndTheOnlyCursor)
{
    const RwRGBA gold = {255, 200, 40, 255};
    for (const auto& [size, menus] : *runs_) {
        for (const char* name : {"pause", "quit"}) {
            SCOPED_TRACE(size + " " + name);
            const e2e::RaceImage& shot = menus.shots.at(name);
            ASSERT_FALSE(shot.rgba.empty());
            // Rows of gold text where the popup's and the page's lists stand,
            // told apart by gaps of empty rows.
            const e2e::PixelBox lists = shot.Layout(110, 170, 530, 340);
            int bands = 0, lastRow = -100;
            for (int y = lists.top; y < lists.bottom; ++y) {
                if (shot.Count(gold, 30, {lists.left, y, lists.right, y + 1}) == 0) continue;
                if (y - lastRow > 4) ++bands;
                lastRow = y;
            }
            EXPECT_EQ(bands, 1) << "one chosen item";
            // The backdrop's inside, away from the texts: dark.
            const e2e::PixelBox band = shot.Layout(130, 312, 510, 334);
            int dark = 0, all = 0;
            for (int y = band.top; y < band.bottom; ++y)
                for (int x = band.left; x < band.right; ++x, ++all) dark += e2e::Luminance(shot.At(x, y)) < 0.03;
            EXPECT_GT(dark, all * 9 / 10) << "a dark backdrop";
        }
    }
}

// From the Arcade page to the end of the countdown, no frame is all one
// light colour (a white flash).
TEST_F(DemoMenus, TheRaceLoadsWithoutAWhiteFrame)
{
    for (const auto& [size, menus] : *runs_) {
        SCOPED_TRACE(size);
        int frames = 0, light = -1;
        ASSERT_TRUE(demotrace::LoadingFrames(menus.run.output, &frames, &light)) << menus.run.output;
        EXPECT_GT(frames, 3);
        EXPECT_EQ(light, 0);
    }
}

// The intro video and the menus in wider windows than the race's above.
TEST(DemoWideMenus, TheIntroVideoAndTheMenusRunInWideWindows)
{
    for (const char* size : {"1920x1080", "2560x1080"}) {
        SCOPED_TRACE(size);
        TestDir dir;
        const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
        const ProgramRun run =
            RunProgram({DEMORUN_PROGRAM, "--size", size, "--keys", "menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN",
                        "--shot", "menu_main=main.png"},
                       std::chrono::milliseconds(0), "", std::chrono::seconds(120));
        ASSERT_EQ(run.exitCode, 0) << Tail(run.errors);
        EXPECT_NE(run.errors.find("QuitGame"), std::string::npos);
        const e2e::RaceImage main = e2e::ReadPng("main.png");
        EXPECT_EQ(std::to_string(main.width) + "x" + std::to_string(main.height), size);
    }
}

// Keys held past the menus' repeat (200 ms): each for 30 frames of the game,
// 300 ms at least at the menus' 10 ms a frame. An Enter held on the main menu
// opens the Arcade page, where it starts no race; an Esc held there opens the
// quit popup, which it does not close. On the CONTROLS page an Enter held on
// a control, and the pad's A on the next, wait for the key to put there.
TEST(DemoHeldKeys, AKeyHeldOnFromThePageBeforeActsNotOnTheNextAndACaptureWaitsForItsRelease)
{
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    const char* keys =
        "menu_main:RETURN*30 menu_arcade:ESCAPE menu_main:ESCAPE*30 PopupQuit:ESCAPE "
        "menu_main:DOWN menu_main:DOWN menu_main:RETURN menu_controls:DOWN menu_controls:RETURN*30 menu_controls:Q "
        "menu_controls:DOWN menu_controls:PAD_A*30 menu_controls:S menu_controls:ESCAPE "
        "menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    const ProgramRun run =
        RunProgram({DEMORUN_PROGRAM, "--keys", keys}, std::chrono::milliseconds(0), "", std::chrono::seconds(120));
    ASSERT_EQ(run.exitCode, 0) << Tail(run.errors);
    const std::string& trace = run.errors;
    EXPECT_EQ(demotrace::FirstMissing(
                  trace, {"key menu_main:RETURN down", "page menu_arcade", "key menu_main:RETURN pressed",
                          "key menu_arcade:ESCAPE down", "page menu_main", "key menu_main:ESCAPE down",
                          "popup PopupQuit", "key menu_main:ESCAPE pressed", "key PopupQuit:ESCAPE down",
                          "page menu_controls", "key menu_controls:RETURN pressed",
                          "controls: Keyboard 1: ACCELERATE = q", "key menu_controls:PAD_A pressed",
                          "controls: Keyboard 1: RIGHT = s", "QuitGame"}),
              "")
        << "not after the steps before it";
    EXPECT_EQ(trace.find("Arcade:"), std::string::npos) << "no race";
    EXPECT_EQ(trace.find("controls: Keyboard 1: ACCELERATE = ENTER"), std::string::npos);
}

// A race step the race never lets happen: the player gives the race up from
// the pause while a step still waits for a bonus. demorun names the step and
// ends at once with status 3, rather than waiting on the menus for ever.
TEST(DemoKeySteps, AStepLeftWhenThePlayersRaceEndsEndsTheRunNamingIt)
{
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    const ProgramRun run = RunProgram(
        {DEMORUN_PROGRAM, "--keys",
         "menu_main:RETURN menu_arcade:RETURN race:ESCAPE PopupInGame:DOWN PopupInGame:RETURN bonus:DOWN "
         "menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN"},
        std::chrono::milliseconds(0), "", std::chrono::seconds(120));
    EXPECT_EQ(run.exitCode, 3) << Tail(run.errors);
    EXPECT_NE(run.errors.find("demorun: the player's race ended before the key step 6 of 9, bonus:DOWN\n"),
              std::string::npos)
        << Tail(run.errors);
}

}  // namespace
