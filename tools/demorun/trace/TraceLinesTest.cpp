// The trace lines as demorun and the game write them, read back.
#include <gtest/gtest.h>

#include "demorun/TraceLines.h"

namespace {

using namespace demotrace;

// A run's standard error in brief: the menus, a race with two race steps (the
// second spoiled and taken again), the player's defence module starting, laps
// and the result page.
const std::string kTrace =
    "[demorun] at 812 ms (since 790 ms): sound on\n"
    "[demorun] at 1020 ms (since 1003 ms): page menu_main\n"
    "[demorun] key menu_main:RETURN down at 1500 ms\n"
    "[demorun] key menu_main:RETURN pressed\n"
    "[demorun] at 4000 ms (since 3100 ms): race\n"
    "[demorun] before UP: t=1.000 frames=1.000 kmh=0.00 x=1.000 z=2.000 hx=0.0000 hz=-1.0000 turn=0.000 module=0 "
    "mstate=6 bonuses=0 camera=0 popup=-\n"
    "[demorun] key steady:UP+500 down at 5000 ms\n"
    "[demorun] key steady:UP+500 pressed over 30 race frames\n"
    "[demorun] after UP: t=1.500 frames=1.500 kmh=60.00 x=1.000 z=-6.000 hx=0.0000 hz=-1.0000 turn=0.000 module=0 "
    "mstate=6 bonuses=0 camera=0 popup=-\n"
    "[demorun] before DOWN: t=1.600 frames=1.600 kmh=58.00 x=1.000 z=-7.000 hx=0.0000 hz=-1.0000 turn=0.100 "
    "module=0 mstate=6 bonuses=0 camera=0 popup=-\n"
    "[demorun] race step 2 (DOWN) disturbed: the pod crashed; again from race step 0 (UP)\n"
    "[demorun] before UP: t=9.000 frames=9.000 kmh=0.00 x=5.000 z=2.000 hx=0.0000 hz=-1.0000 turn=0.000 module=0 "
    "mstate=6 bonuses=0 camera=0 popup=-\n"
    "[error] bonus: Player1 used mines_2\n"
    "[demorun] after UP: t=9.500 frames=9.500 kmh=61.00 x=5.000 z=-6.000 hx=0.0000 hz=-1.0000 turn=0.000 module=0 "
    "mstate=6 bonuses=0 camera=1 popup=PopupInGame\n"
    "[demorun] key ready:LSHIFT down at 9000 ms\n"
    "[info] module: Module02 (defence) started by Player1\n"
    "[demorun] module 1 state 4 at 9350 ms (since 9310 ms)\n"
    "[info] module: Module01 (attack) started by kra\n"
    "[error] lap: Player1 lap 1 in 24 s\n"
    "[error] ranking:\n"
    "[error]   1. PLAYER (vul)  best lap 0:00:21.250  race 0:01:10.004\n"
    "[error]   2. kra  best lap -:--:--.---  race not finished\n";

// The trace also holds lines for keys and for the module's state. They have times, which
// WrittenWithin uses, but they are no scenes, so Timeline finds three.
TEST(TraceLines, TheTimelineAndTheTimedLinesPlaceWhatWasWritten)
{
    const std::vector<Scene> scenes = Timeline(kTrace);
    ASSERT_EQ(scenes.size(), 3u);
    EXPECT_EQ(scenes[0].what, "sound on");
    // The main page was first seen at 1020 ms and not yet at 1003 ms; both times come back in
    // seconds.
    EXPECT_DOUBLE_EQ(scenes[1].since, 1.003);
    EXPECT_DOUBLE_EQ(scenes[1].at, 1.020);
    EXPECT_EQ(scenes[2].what, "race");

    EXPECT_EQ(KeyDowns(kTrace, "ready:LSHIFT"), std::vector<double>{9.0});
    EXPECT_EQ(KeyDowns(kTrace, "steady:UP+500"), std::vector<double>{5.0});
    // A step that the trace does not hold gives an empty list, not a time of -1.
    EXPECT_TRUE(KeyDowns(kTrace, "ready:SPACE").empty());
    EXPECT_EQ(KeyPresses(kTrace, "menu_main:RETURN"), 1);
    EXPECT_EQ(KeyPresses(kTrace, "steady:UP+500"), 0) << "a race key's line tells its frames";

    // The defence module started between the key and the module's next state.
    const size_t start = kTrace.find("module: Module02");
    // The offset lies inside the "[info]" line, past its start. That line tells no time, so it
    // cannot become the lower end itself.
    Stretch s = WrittenWithin(kTrace, start);
    EXPECT_DOUBLE_EQ(s.from, 9.0);
    EXPECT_DOUBLE_EQ(s.to, 9.35);
    // The attack's start, the lap and the ranking carry no time, so the module's line at 9350 ms
    // is still the nearest one before.
    s = WrittenWithin(kTrace, kTrace.find("ranking:"));
    EXPECT_DOUBLE_EQ(s.from, 9.35);
    EXPECT_LT(s.to, 0) << "nothing timed after it";
}

// In the trace UP is taken, DOWN is begun and disturbed, and the run goes back to step 0. That
// drops both, and the second UP, from t=9.000 to 9.500, is the one left.
TEST(TraceLines, RaceStepsKeepTheLastTakeOfEachStep)
{
    RaceState state;
    // These values are exact in binary and within the decimals that FormatRaceState prints, so the
    // round trip loses nothing.
    state.t = 2.5f;
    state.kmh = 42.25f;
    state.turn = -0.125f;
    state.module = 2;
    // A popup with a name, because an empty one would come back as "-".
    state.popup = "PopupInGame";
    RaceState back;
    ASSERT_TRUE(ParseRaceState(FormatRaceState(state), &back));
    EXPECT_FLOAT_EQ(back.t, 2.5f);
    EXPECT_FLOAT_EQ(back.kmh, 42.25f);
    EXPECT_FLOAT_EQ(back.turn, -0.125f);
    EXPECT_EQ(back.module, 2);
    EXPECT_EQ(back.popup, "PopupInGame");
    // Fails at kmh, as "fast" is no number; `back` keeps what it held.
    EXPECT_FALSE(ParseRaceState("t=1.0 frames=1.0 kmh=fast", &back));

    std::vector<StepStates> steps;
    std::string error;
    ASSERT_TRUE(RaceSteps(kTrace, &steps, &error)) << error;
    ASSERT_EQ(steps.size(), 1u) << "the step after the first was spoiled, and the first taken again";
    EXPECT_EQ(steps[0].key, "UP");
    EXPECT_FLOAT_EQ(steps[0].before.t, 9);
    EXPECT_FLOAT_EQ(steps[0].after.kmh, 61);
    EXPECT_EQ(steps[0].after.camera, 1);
    EXPECT_EQ(steps[0].after.popup, "PopupInGame");
    // The bonus line stands between the second "before UP" and its "after", so it belongs to this
    // step's traces.
    EXPECT_NE(steps[0].traces.find("bonus: Player1 used mines_2"), std::string::npos);

    // The missing "before" is told first, although "t=1.000" alone would not be a full race state
    // either.
    EXPECT_FALSE(RaceSteps("[demorun] after UP: t=1.000\n", &steps, &error));
    EXPECT_NE(error.find("an after without a before"), std::string::npos) << error;
}

TEST(TraceLines, TheGamesLinesAreRead)
{
    const std::vector<ModuleStart> starts = ModuleStarts(kTrace);
    // One start by the player and one by another pod: the reader does not filter by pod, so
    // callers do.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].module, "Module02");
    EXPECT_EQ(starts[0].kind, "defence");
    EXPECT_EQ(starts[0].pod, "Player1");
    // Shows that the offset is good for LineAt, which gives back the whole line with its level.
    EXPECT_EQ(LineAt(kTrace, starts[0].offset), "[info] module: Module02 (defence) started by Player1");
    EXPECT_EQ(starts[1].pod, "kra");

    const std::vector<Lap> laps = Laps(kTrace);
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_EQ(laps[0].pod, "Player1");
    EXPECT_EQ(laps[0].number, 1);
    EXPECT_EQ(laps[0].seconds, 24);

    const std::vector<RankRow> rows = Ranking(kTrace);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pod, "PLAYER (vul)");
    // 21 s and 250 ms; the race's 1 min 10 s and 4 ms make 70004.
    EXPECT_EQ(rows[0].bestLapMs, 21250);
    EXPECT_EQ(rows[0].raceMs, 70004);
    EXPECT_EQ(rows[1].rank, 2);
    EXPECT_EQ(rows[1].bestLap, "-:--:--.---");
    // The pod without a time still gets its row: the text is kept as written and the milliseconds
    // are -1.
    EXPECT_EQ(rows[1].bestLapMs, -1);
    EXPECT_EQ(rows[1].race, "not finished");
    EXPECT_EQ(rows[1].raceMs, -1);
    // In turn: no milliseconds, a character too many, no digits at all, and nothing to read.
    for (const char* bad : {"0:00:21", "1:02:03.004x", "-:--:--.---", ""}) EXPECT_EQ(TimeMs(bad), -1) << bad;
}

// Reads a literal line and formats the result again. Comparing with the literal, and not just with
// a second reading, also catches a change made to both twins at once.
TEST(TraceLines, TheSessionCensusReadsBackAsDemorunWritesIt)
{
    const std::string loadedLine =
        "[demorun] race 3 loaded on DEMO2: pods 3 (Player1 kra zil), rank total 3, entities 412, effects 7, sounds "
        "25, script 1830 kB, resident 262144 kB";
    RaceLoaded loaded;
    ASSERT_TRUE(ParseRaceLoaded(loadedLine, &loaded));
    EXPECT_EQ(loaded.race, 3);
    EXPECT_EQ(loaded.track, "DEMO2");
    EXPECT_EQ(loaded.podCount, 3u);
    EXPECT_EQ(loaded.pods, (std::vector<std::string>{"Player1", "kra", "zil"}));
    EXPECT_EQ(loaded.rankTotal, 3u);
    EXPECT_EQ(loaded.entities, 412u);
    EXPECT_EQ(loaded.holdings.effects, 7u);
    EXPECT_EQ(loaded.holdings.sounds, 25u);
    EXPECT_EQ(loaded.holdings.scriptKb, 1830);
    EXPECT_EQ(loaded.holdings.residentKb, 262144);
    EXPECT_EQ(FormatRaceLoaded(loaded), loadedLine);

    const std::string overLine =
        "[demorun] race 3 over, page menu_main: entities 58, effects 0, sounds 12, script 911 kB, resident 250000 kB";
    RaceOver over;
    ASSERT_TRUE(ParseRaceOver(overLine, &over));
    EXPECT_EQ(over.race, 3);
    EXPECT_EQ(over.page, "menu_main");
    EXPECT_EQ(over.entities, 58u);
    EXPECT_EQ(over.holdings.sounds, 12u);
    EXPECT_EQ(over.holdings.residentKb, 250000);
    EXPECT_EQ(FormatRaceOver(over), overLine);

    // A grid with no pods yet, and a track with no name.
    RaceLoaded bare;
    // The form needs at least one character for the track, so "?" stands for a missing name.
    bare.track = "?";
    ASSERT_TRUE(ParseRaceLoaded(FormatRaceLoaded(bare), &loaded)) << FormatRaceLoaded(bare);
    EXPECT_EQ(loaded.track, "?");
    // `loaded` held three pods from the line above; a successful parse replaces the whole value
    // and does not add to it.
    EXPECT_TRUE(loaded.pods.empty());

    using Lines = std::vector<std::string>;
    // In turn: a line of the other kind, one with its last " kB" cut off, one whose script size
    // has eleven digits, past the nine allowed, and one that ends before the holdings.
    for (const std::string& bad :
         Lines{overLine, loadedLine.substr(0, loadedLine.size() - 3),
               "[demorun] race 1 loaded on DEMO1: pods 1 (Player1), rank total 1, entities 9, effects 0, sounds 0, "
               "script 12345678901 kB, resident 1 kB",
               "[demorun] race 1 loaded on DEMO1: pods 1 (Player1), rank total 1, entities 9"})
        EXPECT_FALSE(ParseRaceLoaded(bad, &loaded)) << bad;
    // In turn: a line of the other kind, one with text after the holdings, and one that ends after
    // the page.
    for (const std::string& bad : Lines{loadedLine, overLine + " more", "[demorun] race 1 over, page menu_main"})
        EXPECT_FALSE(ParseRaceOver(bad, &over)) << bad;
}

TEST(TraceLines, TheDemoSetsArcadeLinesAreRead)
{
    ArcadeStart start;
    ASSERT_TRUE(ParseArcadeStart("[error] Arcade: kra against 2 computer pilots on DEMO1", &start));
    EXPECT_EQ(start.pod, "kra");
    EXPECT_EQ(start.pilots, 2);
    EXPECT_EQ(start.track, "DEMO1");
    // The pilots must be a number; a word there fails the whole line and not just that field.
    EXPECT_FALSE(ParseArcadeStart("[error] Arcade: kra against many computer pilots on DEMO1", &start));

    BestSaved saved;
    // The file's name in brackets after the lap is passed over.
    ASSERT_TRUE(ParseBestSaved("[error] best time saved: DEMO1 race 0:01:10.004 lap 0:00:21.250 (SAVE\\game.dat)",
                               &saved));
    EXPECT_EQ(saved.track, "DEMO1");
    EXPECT_EQ(saved.raceMs, 70004);
    EXPECT_EQ(saved.lapMs, 21250);
    // A saved line with no times is still read as one, with -1 for both, unlike the "not saved"
    // line below, which is refused.
    ASSERT_TRUE(ParseBestSaved("[error] best time saved: DEMO2 race -:--:--.--- lap -:--:--.--- (SAVE\\game.dat)",
                               &saved));
    EXPECT_EQ(saved.raceMs, -1) << "no time";
    EXPECT_FALSE(ParseBestSaved("[error] best time not saved", &saved));

    RankRow row;
    ASSERT_TRUE(ParseRankRow("[error]   3. zil  best lap 0:00:16.000  race 0:00:50.500", &row));
    EXPECT_EQ(row.rank, 3);
    EXPECT_EQ(row.pod, "zil");
    EXPECT_EQ(row.raceMs, 50500);
    // The form takes the ranks 1 to 8.
    EXPECT_FALSE(ParseRankRow("[error]   9. zil  best lap 0:00:16.000  race 0:00:50.500", &row)) << "no ninth pod";
}

TEST(TraceLines, StepsInOrderCountsAndReports)
{
    EXPECT_EQ(FirstMissing(kTrace, {"page menu_main", "race", "ranking:"}), "");
    // "ranking:" is found near the end of the trace, and no main page follows it, so the second
    // step is the one returned.
    EXPECT_EQ(FirstMissing(kTrace, {"ranking:", "page menu_main"}), "page menu_main") << "out of order";
    // The $ holds at the end of each line, so both the defence's and the attack's start count.
    EXPECT_EQ(Count(kTrace, R"(module: \S+ \(\w+\) started by (Player1|kra)$)"), 2);
    EXPECT_EQ(Count(kTrace, R"(lap: kra)"), 0);
    EXPECT_EQ(Tail("abcdef", 2), "ef");
    // npos is what a failed find gives, and it must not be read as a place in the text.
    EXPECT_EQ(LineAt(kTrace, std::string::npos), "");

    // `light` starts at -1 so that the 0 expected below can only come from the line itself.
    int frames = 0, light = -1;
    EXPECT_TRUE(LoadingFrames("demorun: screenshot: a.png\ndemorun: the race's start showed 41 frames, 0 of one "
                              "light colour\n",
                              &frames, &light));
    EXPECT_EQ(frames, 41);
    EXPECT_EQ(light, 0);
    EXPECT_FALSE(LoadingFrames("demorun: screenshot: a.png\n", &frames, &light));
    ViewRate rate;
    ASSERT_TRUE(RaceViewRate("demorun: race view 1280x720: 57.5 fps over 460 frames, 31.25 ms processor time a "
                             "frame\n",
                             &rate));
    EXPECT_EQ(rate.width, 1280u);
    EXPECT_EQ(rate.height, 720u);
    // 57.5 and 31.25 are exact in binary, so they can be compared without a tolerance of their
    // own.
    EXPECT_DOUBLE_EQ(rate.fps, 57.5);
    EXPECT_EQ(rate.frames, 460);
    EXPECT_DOUBLE_EQ(rate.cpuMs, 31.25);
}

}  // namespace
