// The race interface's numbers, pulses, fade texts and indicators, through the
// strings it prints and the interface objects it moves.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "RaceDouble.h"
#include "ViewFixture.h"
#include "game/calls/Presentation.h"
#include "game/core/NameKey.h"
#include "game/core/TKeyList.h"
#include "game/entity/TEntityManager.h"
#include "game/track/TTrack.h"
#include "presentation/interface/TInterfaceGame.h"
#include "presentation/interface/TText.h"

namespace {

// Holds a clock still `ms` later than it reads now: the code under test then
// sees exactly that time whatever the test's own pace.
void Age(TClock& clock, uint32_t ms)
{
    // Elapsed is read before the clock is paused on the stored value. A second call adds to the
    // held time: 250 and then 500 leave the clock at 750.
    clock.elapsed = clock.Elapsed() + ms;
    clock.paused = 1;
}

TEST(InterfaceFormat, SpeedsSplitIntoHundredsMiddleAndDecimals)
{
    // 1234 and infinity are capped at 999.99 and give "9", "99.", "99", while exactly 1000 is
    // shown whole in the middle part. Negative values and NaN give 0.00. Decimals keep their
    // leading zero, as in 45.06.
    struct Case {
        float speed;
        const char *hundreds, *middle, *decimals;
    } cases[] = {{1234.0f, "9", "99.", "99"}, {7.5f, "", "7.", "50"}, {123.45f, "1", "23.", "45"},
                 {0.0f, "", "0.", "00"},      {1000.0f, "", "1000.", "00"}, {45.06f, "", "45.", "06"},
                 // what a physics gone wrong could give: never a cast out of range
                 {NAN, "", "0.", "00"},       {INFINITY, "9", "99.", "99"}, {-INFINITY, "", "0.", "00"},
                 {-5.25f, "", "0.", "00"},    {-1e30f, "", "0.", "00"}};
    for (const Case& c : cases) {
        const TSpeedParts p = FormatSpeed(c.speed);
        EXPECT_EQ(p.hundreds, c.hundreds) << c.speed;
        EXPECT_EQ(p.middle, c.middle) << c.speed;
        EXPECT_EQ(p.decimals, c.decimals) << c.speed;
    }
}

TEST(InterfaceFormat, ClocksShowMinutesSecondsAndHundredths)
{
    // The separators are part of the strings. Hundredths are cut, not rounded: 754329 ms is 12
    // minutes, 34 seconds and 329 ms, which shows ".32".
    struct Case {
        uint32_t ms;
        const char *minutes, *seconds, *hundredths;
    } cases[] = {{0, "0", "'00", ".00"}, {61050, "1", "'01", ".05"}, {754329, "12", "'34", ".32"}};
    for (const Case& c : cases) {
        const TClockParts p = FormatClock(c.ms);
        EXPECT_EQ(p.minutes, c.minutes);
        EXPECT_EQ(p.seconds, c.seconds);
        EXPECT_EQ(p.hundredths, c.hundredths);
    }
}

TEST(InterfacePulse, RisesFallsAndMirrorsWhenRestartedOnItsWayDown)
{
    TPulseAnim pulse;
    EXPECT_EQ(pulse.Start(10, 0.5f, 0, 0), 0);
    // Base 10, half as much again at the peak, 1000 ms for rise and fall: the peak of 15 comes at
    // 500 ms, so 250 ms gives 12.5. A period of 0, as above, is refused.
    ASSERT_EQ(pulse.Start(10, 0.5f, 1000, 0), 1);
    float v = 10;
    // The clock ran a few ms between the start and its first ageing.
    Age(pulse.clock, 250);
    pulse.Apply(&v);
    EXPECT_NEAR(v, 12.5f, 0.2f);
    Age(pulse.clock, 500);  // 750 ms: on the way down
    // At 750 ms the height is 12.5 on the way down, the same as at 250 ms on the way up. The
    // restart therefore moves to offset 250 and drops its new arguments: the base stays 10, not
    // 99.
    pulse.Start(99, 9, 9, 0);
    // It continues from the same height on the rising side.
    EXPECT_NEAR(double(pulse.offset), 250.0, 20.0);
    EXPECT_EQ(pulse.base, 10.0f);
    Age(pulse.clock, 800);
    v = 10;
    pulse.Apply(&v);
    EXPECT_EQ(pulse.active, 0);
    EXPECT_EQ(v, 10.0f);

    TColorAnim colour;
    // The colour peaks half-way through its period too: after 500 of 1000 ms it is wholly the
    // second colour.
    colour.Start({255, 0, 0, 255}, {0, 0, 255, 255}, 1000, 1);
    Age(colour.clock, 500);
    RwRGBA c = {};
    colour.Apply(&c);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.blue, 255);
}

// What the readouts show: each string with its height and where it starts.
struct Shown {
    std::string text;
    float height, x, y;
    float red, blue, alpha;  // the brush's colour
};
// The font's show callback captures nothing, so it records here. Clear it before a call whose
// strings are read by index.
std::vector<Shown> gShown;

// A font of glyphs half as wide as high that records what it shows.
Rt2dFont* RecordingFont()
{
    static Rt2dFont font{};
    // With these widths n characters take n * 0.5 * height, the rule behind the x positions
    // expected below: "23." at height 25 is 37.5 wide.
    for (Rt2dGlyph& glyph : font.glyphs) glyph.width = 0.5f;
    font.show = [](Rt2dFont* f, const RwChar* string, RwReal height, RwVector2* anchor, Rt2dBrush* brush) {
        gShown.push_back({string, height, anchor->x, anchor->y, brush->top.red, brush->top.blue, brush->top.alpha});
        // The anchor moves past the string, so the next one starts where this one ended; the cells
        // checked below depend on it.
        anchor->x += Rt2dFontGetStringWidth(f, string, height);
        return f;
    };
    return &font;
}

class InterfaceTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // The 2D toolkit is open on the interface camera, as the menus leave it.
        camera = RwCameraCreate();
        cameraFrame = RwFrameCreate();
        RwObjectSetFrame(&camera->object, cameraFrame);
        camera->frameBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
        const RwVector2 window = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &window);
        ASSERT_TRUE(Rt2dOpen(camera));
        racedouble::Clear();
        // These objects have to exist before TInterfaceGame is constructed, because its
        // constructor hides icons and markers among them.
        for (const char* name : {"NB01", "NB02", "NB03", "B01", "B02", "B03", "lg01", "lg02bis", "eg03bis", "eg10",
                                 "eg03ter", "eg02bis", "target", "eg05bis", "pod", "ia1", "ia02", "ia03", "ia04",
                                 "ia05", "ia06", "ia07", "rat"})
            racedouble::objects[name] = Entity(name, Pose({0, 10, 0}));
        gTText = &text;
        text.table.ParseTexts(kTexts, sizeof kTexts - 1);
        game = new TInterfaceGame;
        game->screen = {0, 0, 640, 480};
        pod = Entity("Player1", Pose({0, 0, 0}));
        racedouble::pods[pod] = TPodRaceView{};
        game->shownPod = pod;
        game->font = RecordingFont();
        gShown.clear();
    }
    // A track of that many pods and laps, 100 long.
    TTrack* Track(uint16_t pods, uint16_t laps)
    {
        // Zeroed raw memory with no constructor run: fields not set here read as 0, and the track
        // must be freed with operator delete, not a delete expression.
        track = static_cast<TTrack*>(std::memset(operator new(sizeof(TTrack)), 0, sizeof(TTrack)));
        track->podCount = pods;
        track->lapCount = laps;
        track->trackLength = 100;
        gTrack = track;
        return track;
    }
    TTrack* track = nullptr;
    void TearDown() override
    {
        // The interface goes first, while the text table, the track global and the 2D toolkit are
        // still in place. The globals are cleared so that no later test meets a pointer to
        // something gone.
        delete game;
        if (track) operator delete(track);
        gTText = nullptr;
        gTrack = nullptr;
        gTEntityManager = nullptr;
        racedouble::Clear();
        Rt2dClose();
        RwRasterDestroy(camera->frameBuffer);
        RwObjectSetFrame(&camera->object, nullptr);
        RwCameraDestroy(camera);
        RwFrameDestroy(cameraFrame);
        ViewTest::TearDown();
    }
    static int Visible(const char* name) { return racedouble::objects[name]->visible; }

    // One line per text: number, tab, text and a CR LF. Number 999 is not among them, and the
    // tests below use it as a missing text.
    static constexpr char kTexts[] = "125\tATT\r\n126\tVIT\r\n127\tDEF\r\n403\tGo\r\n404\tWrong way\r\n";
    RwCamera* camera = nullptr;
    RwFrame* cameraFrame = nullptr;
    TText text;
    TInterfaceGame* game = nullptr;
    TEntity* pod = nullptr;
};

TEST_F(InterfaceTest, RankCellsFollowThePodCount)
{
    // The rank's cell is sized by the pod count, not by the rank. Glyphs 35 high are 17.5 wide, so
    // the count starts at 32 + 17.5 = 49.5 for 8 pods and at 67 for 12. Numbers stop at 99, as 120
    // of 150 shows.
    struct Case {
        uint16_t pods;
        uint8_t rank;
        const char *rankText, *countText;
        float countX;
    } cases[] = {
        {8, 3, "3", "/8", 32 + 35 - 17.5f},  // a one-digit cell
        {12, 11, "11", "/12", 32 + 35},     // a two-digit cell
        {150, 120, "99", "/99", 32 + 35},
    };
    for (const Case& c : cases) {
        Track(c.pods, 3);
        racedouble::pods[pod].rank = c.rank;
        gShown.clear();
        ASSERT_EQ(game->DisplayRank(game->colours[1], 32, 428, 35, 25), 1);
        ASSERT_EQ(gShown.size(), 2u);
        EXPECT_EQ(gShown[0].text, c.rankText);
        EXPECT_FLOAT_EQ(gShown[0].x, 32);
        EXPECT_FLOAT_EQ(gShown[0].height, 35);
        EXPECT_EQ(gShown[1].text, c.countText);
        EXPECT_FLOAT_EQ(gShown[1].x, c.countX);
        EXPECT_FLOAT_EQ(gShown[1].height, 25);
        // The track is freed per case, as the next Track call would overwrite the pointer; null
        // keeps TearDown from freeing the last one twice.
        operator delete(track);
        track = nullptr;
    }
}

TEST_F(InterfaceTest, LapCellsEndAtTheirXAndStopAtTheLapCount)
{
    Track(8, 3);
    // Three laps done would make the current lap 4; the display holds it at 3.
    racedouble::pods[pod].lapsDone = 3;  // every lap done
    ASSERT_EQ(game->DisplayLapNum(game->colours[3], 608, 428, 35, 25), 1);
    ASSERT_EQ(gShown.size(), 2u);
    EXPECT_EQ(gShown[0].text, "3");
    EXPECT_EQ(gShown[1].text, "/3");
    // Laid out from the right edge: "/3" is 25 wide and starts at 583, and the "3" before it is
    // 17.5 wide and starts at 565.5.
    EXPECT_FLOAT_EQ(gShown[1].x + 2 * 0.5f * 25, 608);
    EXPECT_FLOAT_EQ(gShown[0].x + 0.5f * 35, gShown[1].x);
}

TEST_F(InterfaceTest, SpeedKeepsItsUnitInPlace)
{
    for (float speed : {7.5f, 123.45f, 1234.0f}) {
        racedouble::pods[pod].speedKmh = speed;
        gShown.clear();
        ASSERT_EQ(game->DisplaySpeed(game->colours[2], 32, 398, 35, 25, 15), 1);
        std::string shown;
        for (const Shown& s : gShown) shown += s.text + "|";
        const char* want = speed < 10 ? "7.|50| nmh|" : speed < 1000 ? "1|23.|45| nmh|" : "9|99.|99| nmh|";
        EXPECT_EQ(shown, want);
        // The unit starts at 32 + 17.5 + 37.5 + 15 = 102 whatever the speed: room for one digit at
        // 35, three glyphs at 25 and two at 15, even when the hundreds print nothing.
        EXPECT_FLOAT_EQ(gShown.back().x, 32 + 0.5f * 35 + 1.5f * 25 + 1.0f * 15);
        EXPECT_FLOAT_EQ(gShown.back().height, 15);
    }
}

TEST_F(InterfaceTest, CountdownsWarnBelowTheirTimeAndStopAtZero)
{
    Track(8, 3);
    TClock lapClock, lifeClock;
    racedouble::pods[pod].lapClock = &lapClock;
    racedouble::pods[pod].lifeClock = &lifeClock;
    game->previousPod = pod;
    // The total-time countdown against a life clock held at 0.
    Age(lifeClock, 0);
    game->totalLimitOn = 1;
    game->totalLimit = 65430;
    ASSERT_EQ(game->DisplayTime(game->colours[4], game->colours[5], 608, 398, 25, 15), 1);
    EXPECT_EQ(gShown[0].text + gShown[1].text + gShown[2].text, "1'05.43");
    EXPECT_EQ(gShown[3].text, "-'- -.- -");  // no lap done yet
    EXPECT_EQ(game->timeColourPulse.active, 0);
    // Below ten seconds the height and the colour pulse, looping.
    game->totalLimit = 9000;
    game->DisplayTime(game->colours[4], game->colours[5], 608, 398, 25, 15);
    // 9000 ms is under the 10000 ms of timeWarning, so both pulses run and loop.
    EXPECT_EQ(game->timeColourPulse.active, 1);
    EXPECT_EQ(game->timePulse.loop, 1);
    // Run out: 0'00.00, and the pulses end after their period.
    Age(lifeClock, 9001);
    gShown.clear();
    // The clock is now past the limit of 9000, and the time left stops at 0 instead of going
    // negative. Clearing loop lets the pulses finish rather than stop in mid-swing.
    game->DisplayTime(game->colours[4], game->colours[5], 608, 398, 25, 15);
    EXPECT_EQ(gShown[0].text + gShown[1].text + gShown[2].text, "0'00.00");
    EXPECT_EQ(game->timeColourPulse.loop, 0);
    EXPECT_EQ(game->timePulse.loop, 0);
    // With a lap done the best lap shows below.
    racedouble::pods[pod].hasLapTime = 1;
    racedouble::pods[pod].bestLap = 61050;
    gShown.clear();
    game->DisplayTime(game->colours[4], game->colours[5], 608, 398, 25, 15);
    EXPECT_EQ(gShown[3].text + gShown[4].text + gShown[5].text, "1'01.05");
    EXPECT_FLOAT_EQ(gShown[3].y, 398 - 25);
}

TEST_F(InterfaceTest, ModuleLabelsComeFromTheTextTable)
{
    // The module is not an offset into the text numbers: 0, 1 and 2 show the texts numbered 125,
    // 127 and 126.
    for (auto [module, label] : {std::pair{0, "ATT"}, {1, "DEF"}, {2, "VIT"}}) {
        racedouble::pods[pod].module = module;
        gShown.clear();
        ASSERT_EQ(game->DisplayMode(game->colours[6], 590, 50, 32), 1);
        ASSERT_EQ(gShown.size(), 1u);
        EXPECT_EQ(gShown[0].text, label);
        // Centred on 590: three glyphs of 16 are 48 wide, so the label starts at 566.
        EXPECT_FLOAT_EQ(gShown[0].x, 590 - 0.5f * 32 * 3 / 2);
    }
    gGameState = 15;
    gShown.clear();
    // In state 15 the call still answers 1 but draws nothing.
    EXPECT_EQ(game->DisplayMode(game->colours[6], 590, 50, 32), 1);
    EXPECT_TRUE(gShown.empty());
}

TEST_F(InterfaceTest, TheRespawnCountdownEndsWhateverTheFrameTime)
{
    Track(8, 3);
    track->respawnDelay = 2;  // below the three seconds the voices count
    game->respawnCountdownOn = 1;
    ASSERT_EQ(game->StartRespawnChrono(pod), 1);
    game->DisplayRespawnChrono(game->colours[14], -1, 330, 40);
    EXPECT_EQ(gShown.back().text, "2");
    EXPECT_EQ(game->lastSecond, 2);
    // The end has to be found from the time passed, not by meeting a given second: from 2 the
    // clock jumps past 0 in one frame. The pod is then released and text 403 starts.
    Age(game->respawnClock, 5000);  // one long frame past the end
    game->DisplayRespawnChrono(game->colours[14], -1, 330, 40);
    EXPECT_EQ(game->respawnPod, nullptr);
    EXPECT_EQ(game->fadeTexts.back().index, 403);
    EXPECT_EQ(game->StartRespawnChrono(nullptr), 0);
}

TEST_F(InterfaceTest, TheWrongWayTextFadesInAndOut)
{
    racedouble::pods[pod].wrongWay = 1;
    game->Display();
    ASSERT_EQ(game->wrongWayShown, 1);
    EXPECT_EQ(game->fadeTexts.back().index, 404);
    EXPECT_EQ(game->fadeTexts.back().fadeIn, 1000u);
    racedouble::pods[pod].wrongWay = 0;
    game->Display();
    EXPECT_EQ(game->wrongWayShown, 0);
    // State 2 is fading out. The text is not removed when the pod turns round; it gets 1000 ms to
    // vanish.
    EXPECT_EQ(game->fadeTexts.back().state, 2);
    EXPECT_EQ(game->fadeTexts.back().fadeOut, 1000u);
}

TEST_F(InterfaceTest, ConstructionHidesTheIconsAndMarkers)
{
    for (const char* name : {"NB01", "B02", "pod", "rat", "eg05bis"}) EXPECT_EQ(Visible(name), 0) << name;
    EXPECT_EQ(game->colours[11].alpha, 180);
    EXPECT_EQ(game->timeWarning, 10000u);
    EXPECT_EQ(game->respawnCountdownOn, 0);
}

TEST_F(InterfaceTest, FadeTextsReplaceStopAndEnd)
{
    const RwRGBA red = {255, 0, 0, 200};
    // With its three durations at 0 a text is refused, unless the last argument makes it
    // permanent, as it does two calls below. Text 999 is refused because the table lacks it.
    EXPECT_EQ(game->SetFadeText(403, 40, red, 0, 0, 0, 10, 10, 0), 0);
    EXPECT_EQ(game->SetFadeText(999, 40, red, 100, 0, 0, 10, 10, 0), 0);
    EXPECT_EQ(game->SetFadeText(403, 40, red, 0, 0, 0, 10, 10, 1), 1);
    EXPECT_EQ(game->fadeTexts.back().state, 1);
    // Same number, so it replaces the permanent text instead of joining it.
    EXPECT_EQ(game->SetFadeText(403, 40, red, 400, 600, 1000, 10, 10, 0), 1);
    EXPECT_EQ(game->fadeTexts.size(), 1u);
    EXPECT_EQ(game->StopFadeText(403, 0), 0);  // not permanent: keeps running
    EXPECT_EQ(game->StartFadeText(404, 40, red, 1000, -1, 310), 1);
    // A fade-out time moves the text to state 2; the 0 used further down removes it at once, which
    // leaves just 403 in the list.
    EXPECT_EQ(game->StopFadeText(404, 1000), 1);
    EXPECT_EQ(game->fadeTexts.back().state, 2);
    EXPECT_EQ(game->StartFadeText(404, 40, red, 1000, -1, 310), 1);
    EXPECT_EQ(game->StopFadeText(404, 0), 1);
    EXPECT_EQ(game->fadeTexts.size(), 1u);
    // Without a font nothing is drawn and the text stays.
    EXPECT_EQ(game->UpdateFadeTexts(), 1);
    EXPECT_EQ(game->fadeTexts.size(), 1u);
}

// A boxed fade text centres its box, not its string; a size below 0 takes
// the whole screen; a missing text adds nothing.
TEST_F(InterfaceTest, AFadeTextBoxCentresItsBox)
{
    const RwRGBA red = {255, 0, 0, 200};
    const float w = game->screen.w, h = game->screen.h;
    ASSERT_GT(w, 0);
    // Half of a 640 by 480 screen, so the box starts at 160, 120; x and y are its corner and not
    // the text's centre.
    ASSERT_EQ(game->SetFadeTextBox(403, 40, red, 100, 0, 0, -1, -1, 320, 240, 0), 1);
    const TFadeText& half = game->fadeTexts.back();
    EXPECT_EQ(half.boxed, 1);
    EXPECT_NEAR(half.boxWidth, w / 2, 0.01f);
    EXPECT_NEAR(half.boxHeight, h / 2, 0.01f);
    EXPECT_NEAR(half.x, w / 4, 0.01f);
    EXPECT_NEAR(half.y, h / 4, 0.01f);
    ASSERT_EQ(game->SetFadeTextBox(404, 40, red, 100, 0, 0, -1, -1, -1, -1, 0), 1);
    const TFadeText& whole = game->fadeTexts.back();
    EXPECT_EQ(whole.boxWidth, w);
    EXPECT_EQ(whole.boxHeight, h);
    EXPECT_EQ(whole.x, 0);
    EXPECT_EQ(whole.y, 0);
    EXPECT_EQ(game->SetFadeTextBox(999, 40, red, 100, 0, 0, -1, -1, -1, -1, 0), 0);
    EXPECT_EQ(game->fadeTexts.size(), 2u);
}

TEST_F(InterfaceTest, LimitTimeArmsACountdown)
{
    EXPECT_EQ(game->SetLimitTime(0, 0, 0), 0);
    EXPECT_EQ(game->limitOn, 0);
    EXPECT_EQ(game->SetLimitTime(1, 2, 3), 1);
    // 1 h, 2 min and 3 s: (3600 + 120 + 3) * 1000 ms.
    EXPECT_EQ(game->limit, 3723000u);
    EXPECT_EQ(game->SetFinishTime(5), 1);
    EXPECT_EQ(game->timeWarning, 5000u);
}

TEST_F(InterfaceTest, AwardSlotsFillRefreshExpireAndBlink)
{
    RwTexture* keys[4];
    // Only the distinct values 0x1000 to 0x1030 count, as they tell one award from another. No
    // texture lies there, so nothing here may read through them.
    for (int i = 0; i < 4; ++i) keys[i] = reinterpret_cast<RwTexture*>(static_cast<uintptr_t>(0x1000 + i * 16));
    EXPECT_EQ(game->ShowBonusNeg(nullptr, 1), 0);
    EXPECT_EQ(game->ShowBonusNeg(keys[0], 1), 1);
    ASSERT_EQ(game->DisplayBonusPlus(), 1);
    EXPECT_EQ(game->shownCount, 1);
    EXPECT_EQ(Visible("NB02"), 1);  // one slot: the centre icon
    EXPECT_EQ(Visible("NB01"), 0);
    EXPECT_EQ(game->ShowBonusNeg(keys[1], 2), 1);
    game->DisplayBonusPlus();
    EXPECT_EQ(Visible("NB01"), 1);  // two: left and right
    EXPECT_EQ(Visible("NB03"), 1);
    EXPECT_EQ(Visible("NB02"), 0);
    EXPECT_EQ(game->ShowBonusNeg(keys[2], 3), 1);
    // All three slots are taken, so a fourth award is turned away until one runs out.
    EXPECT_EQ(game->ShowBonusNeg(keys[3], 4), 0);
    Age(game->slots[0].clock, 3000);
    // A known texture updates its slot even while all are full: the count goes from 1 to 9.
    EXPECT_EQ(game->ShowBonusNeg(keys[0], 9), 1);  // refreshed in place
    EXPECT_EQ(game->shownSlots[0]->count, 9);
    Age(game->slots[1].clock, 4001);
    game->DisplayBonusPlus();
    // 4001 ms ends slot 1. The slots keep their places, while shownSlots closes up, so slot 2 now
    // comes second.
    EXPECT_EQ(game->shownSlots[1], &game->slots[2]);
    EXPECT_EQ(game->ShowBonusNeg(keys[3], 4), 1);
    // Blink: 150 ms off after 150 ms on.
    Age(game->blinkClock, 151);
    game->DisplayBonusPlus();
    EXPECT_EQ(game->shownCount, 0);
    EXPECT_EQ(Visible("NB01") + Visible("NB02") + Visible("NB03"), 0);
}

TEST_F(InterfaceTest, BonusIconsFollowTheStoreTop)
{
    TPodRaceView& view = racedouble::pods[pod];
    RwTexture* icon = reinterpret_cast<RwTexture*>(static_cast<uintptr_t>(0x2000));
    view.bonusIcons[0] = view.bonusIcons[1] = view.bonusIcons[2] = icon;
    // bonusTop is an index, not a count: 1 means two bonuses held, so the third icon stays hidden
    // though it has a texture.
    view.bonusTop = 1;
    game->SetBonusDirty(1);
    game->bonusIcons[0]->clump = nullptr;  // no materials to retexture
    EXPECT_EQ(game->DisplayBonus(), 1);
    EXPECT_EQ(Visible("B01"), 1);
    EXPECT_EQ(Visible("B02"), 1);
    EXPECT_EQ(Visible("B03"), 0);
}

TEST_F(InterfaceTest, GaugesSlideAndSwitchToTheLowEnergyBar)
{
    TPodRaceView& view = racedouble::pods[pod];
    view.life = 50;
    view.maxLife = 100;
    view.energy = 10;
    view.maxEnergy = 100;
    view.moduleNeed = 20;
    EXPECT_EQ(game->DisplayLifeGauge(), 1);
    // Both offsets fit (value / maximum - 1) * 0.5: life 50 of 100 gives -0.25, energy 10 of 100
    // gives -0.45.
    EXPECT_FLOAT_EQ(game->lifeOffset, -0.25f);
    EXPECT_EQ(game->DisplayPowerGauge(), 1);
    // The low bar replaces the normal one while the energy is under moduleNeed: 10 is below 20, 30
    // is not.
    EXPECT_EQ(Visible("eg03ter"), 1);
    EXPECT_EQ(Visible("eg03bis"), 0);
    EXPECT_FLOAT_EQ(game->powerOffsets[1], -0.45f);
    racedouble::pods[pod].energy = 30;
    game->DisplayPowerGauge();
    EXPECT_EQ(Visible("eg03ter"), 0);
    EXPECT_EQ(Visible("eg03bis"), 1);
    EXPECT_EQ(Visible("eg02bis"), 0);
    gGameState = 15;
    game->DisplayLifeGauge();
    EXPECT_EQ(Visible("lg01"), 0);
}

TEST_F(InterfaceTest, ProgressMarkersSitAlongTheBarByDistance)
{
    Track(3, 3);
    TEntityManager manager;
    gTEntityManager = &manager;
    TKeyList* list = EntityManagerGetList(&manager, TEntityList::Pods);
    TEntity* other = Entity("ia", Pose({0, 0, 0}));
    TEntity* behind = Entity("ib", Pose({0, 0, 0}));
    list->Add(1, pod);
    list->Add(2, other);
    list->Add(3, behind);
    racedouble::pods[pod].distance = 250;   // lap 2 of 3, half-way
    racedouble::pods[other].distance = 320; // finished: the bar's end
    racedouble::pods[other].lapsDone = 3;
    racedouble::pods[behind].distance = 110;
    racedouble::pods[behind].lapsDone = 1;
    racedouble::pods[pod].lapsDone = 2;
    game->barLength = 4;
    for (RwVector3& start : game->markerStarts) start.y = 10;
    EXPECT_EQ(game->UpdateProgBar(), 1);
    RwVector3 p;
    EntityGetWorldPosition(racedouble::objects["pod"], &p);
    // 250 with two laps of 100 done leaves 50, half a lap, so the marker stands 2 of the bar's 4
    // units above its start at 10.
    EXPECT_NEAR(p.y, 12.0f, 1e-4f);
    EntityGetWorldPosition(racedouble::objects["ia1"], &p);
    // A pod with all laps done is pinned to the end, 10 + 4; the 20 left of its distance would
    // otherwise put it near the start again.
    EXPECT_NEAR(p.y, 14.0f, 1e-4f);
    EXPECT_EQ(Visible("ia1"), 1);
    EXPECT_EQ(Visible("ia02"), 0);  // on another lap
    EXPECT_EQ(Visible("rat"), 0);
    EXPECT_EQ(Visible("eg05bis"), 1);
    list->Clear();
}

TEST_F(InterfaceTest, ExtraPodsGetNoMarker)
{
    Track(11, 1);
    TEntityManager manager;
    gTEntityManager = &manager;
    TKeyList* list = EntityManagerGetList(&manager, TEntityList::Pods);
    list->Add(0, pod);
    // With the shown pod set apart, ten pods compete for the seven markers ia1 to ia07; the last
    // three are passed over.
    for (uint64_t i = 1; i <= 10; ++i) {
        TEntity* e = Entity("other", Pose({0, 0, 0}));
        racedouble::pods[e] = TPodRaceView{};
        list->Add(i, e);
    }
    EXPECT_EQ(game->UpdateProgBar(), 1);
    EXPECT_EQ(Visible("ia07"), 1);
    EXPECT_EQ(Visible("rat"), 0);
    list->Clear();
}

TEST_F(InterfaceTest, PodNamesShowAbovePodsInFrontAndWithinReach)
{
    TCamera* raceCamera = CameraCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(raceCamera, nullptr);
    racedouble::raceCamera = raceCamera;
    RwCamera* lens = CameraGetEngineCamera(raceCamera);
    RwMatrixSetIdentity(&lens->viewMatrix);  // view space is world space
    TEntityManager manager;
    gTEntityManager = &manager;
    TKeyList* list = EntityManagerGetList(&manager, TEntityList::Pods);
    list->Add(1, pod);
    const std::pair<const char*, RwVector3> others[] = {
        {"Player2", {1, 0.5f, 9.5f}}, {"Behind", {0, 0, -10}}, {"Far", {0, 0, 250}}};
    uint64_t key = 2;
    for (const auto& [name, at] : others) list->Add(key++, Entity(name, Pose(at)));
    game->podNamesOn = 1;
    ASSERT_EQ(game->DisplayPodName(15, 200), 1);
    ASSERT_EQ(gShown.size(), 1u);  // not the shown pod, not behind, not beyond 200
    // Half a unit ahead along the pod's at axis: (1, 0.5, 10).
    EXPECT_EQ(gShown[0].text, "Player2");
    // 1 / 10 of 640 is 64, less half the width of seven glyphs of 7.5, which is 26.25: 37.75. The
    // y is turned over, as the 2D toolkit counts upwards: 0.95 * 480 = 456.
    EXPECT_FLOAT_EQ(gShown[0].x, 1 * 640 / 10.0f - 0.5f * 15 * 7 / 2);
    EXPECT_FLOAT_EQ(gShown[0].y, (1 - 0.5f / 10) * 480);
    EXPECT_FLOAT_EQ(gShown[0].alpha, 180);
    // A flag game names the player and colours the name by team.
    racedouble::net = {1, 3, 0, 1, 0};
    racedouble::players[2] = {"Bob", 1};
    gShown.clear();
    game->DisplayPodName(15, 200);
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].text, "Bob");
    EXPECT_FLOAT_EQ(gShown[0].red, 255);  // team 1: colour 13
    EXPECT_FLOAT_EQ(gShown[0].blue, 0);
    list->Clear();
    CameraDestroy(raceCamera);
}

TEST_F(InterfaceTest, InAFlagGameTheHolderRidesTheRatMarker)
{
    Track(4, 3);
    TEntityManager manager;
    gTEntityManager = &manager;
    TKeyList* list = EntityManagerGetList(&manager, TEntityList::Pods);
    TEntity* holder = Entity("POD_NET3", Pose({0, 0, 0}));
    TEntity* dead = Entity("POD_NET4", Pose({0, 0, 0}));
    list->Add(1, pod);
    // The holder is found by name: flagHolder 3 stands for "POD_NET3", so the pod has to be listed
    // under the key of that name.
    list->Add(NameKey(0, "POD_NET3"), holder);
    list->Add(NameKey(0, "POD_NET4"), dead);
    racedouble::pods[holder].distance = 150;  // another lap: flag games show every lap
    racedouble::pods[dead].dead = 1;
    game->flagMode = 1;
    racedouble::net = {1, 3, 3, 1, 0};
    EXPECT_EQ(game->UpdateFlagInfo(), 1);
    EXPECT_EQ(game->flagHolder, holder);
    game->barLength = 4;
    ASSERT_EQ(game->UpdateProgBar(), 1);
    EXPECT_EQ(Visible("rat"), 1);
    EXPECT_EQ(Visible("ia1"), 0);   // the holder's own marker
    EXPECT_EQ(Visible("ia02"), 0);  // the dead pod's
    EXPECT_EQ(Visible("pod"), 1);
    // The flag on the ground: the object "Rat"; none found is traced and retried.
    racedouble::net.flagHolder = 0;
    EXPECT_EQ(game->UpdateFlagInfo(), 0);
    EXPECT_EQ(game->flagHolder, nullptr);
    TEntity* rat = Entity("Rat", Pose({0, 0, 0}));
    EntityManagerGetList(&manager, TEntityList::Objets)->Add(NameKey(0, "Rat"), rat);
    EXPECT_EQ(game->UpdateFlagInfo(), 1);
    EXPECT_EQ(game->flagHolder, rat);
    EntityManagerGetList(&manager, TEntityList::Objets)->Clear();
    list->Clear();
}

TEST_F(InterfaceTest, TheTargetIconShowsWhileAnotherLivingPodAims)
{
    TEntityManager manager;
    gTEntityManager = &manager;
    TKeyList* list = EntityManagerGetList(&manager, TEntityList::Pods);
    TEntity* hunter = Entity("hunter", Pose({0, 0, 0}));
    racedouble::pods[hunter].target = pod;
    // The target is set from the start and only dead changes between the two checks, so the icon's
    // change follows that flag alone.
    racedouble::pods[hunter].dead = 1;
    list->Add(0, pod);
    list->Add(1, hunter);
    game->DisplayTargIcon();
    EXPECT_EQ(Visible("target"), 0);
    racedouble::pods[hunter].dead = 0;
    game->DisplayTargIcon();
    EXPECT_EQ(Visible("target"), 1);
    list->Clear();
}

}  // namespace
