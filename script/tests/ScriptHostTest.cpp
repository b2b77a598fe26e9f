/*
 * Exercises the script host from C++: running and caching scripts, building objects from class
 * tables, firing clocks, and telling track scripts about events. A test writes small Lua sources
 * to disk, drives Host(), then reads Lua globals back as text with Lua(). The host starts on the
 * first use of Host() or Lua(), so a startup script has to be written before that. Objects are
 * numbered in order of creation, and the Lua snippets rely on this when they name obj0 or obj1. A
 * test that points gTrack or an entity at a script object must let go of it once Host().Clear()
 * has dropped the objects.
 */
#include "ScriptFixture.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"

namespace {

using ScriptHostTest = ScriptFixture;

TEST_F(ScriptHostTest, StartsWithTheStartupScriptsAndItsOwnFunctions)
{
    // Full_scripts appends to order and calls Twice, both of which exist only if Global has run
    // before it. The right order gives "Global,Full_scripts" and Twice(21) = 42; the reverse would
    // stop on a nil value.
    Script("Global", "order = 'Global'\nfunction Twice(x) return 2 * x end\n");
    Script("Full_scripts", "order = order .. ',Full_scripts'\nfromGlobal = Twice(21)\n");
    EXPECT_EQ(Lua("return order"), "Global,Full_scripts");
    EXPECT_EQ(Lua("return fromGlobal"), "42");
    for (const char* name : {"CallUpdate", "CallInit", "CallEnd", "CallFnc1", "CallFnc2", "CallFnc3", "CallBackTrack",
                             "clone", "GetLuaObject", "IsLucky", "GetPodUserName"})
        EXPECT_EQ(Lua(std::string("return type(") + name + ")"), "function") << name;
    // clone is a shallow copy.
    EXPECT_EQ(Lua("local inner = {} local t = {a = 1, b = inner} local c = clone(t) "
                  "return tostring(c ~= t and c.a == 1 and c.b == inner)"),
              "true");
    // The call functions call the method named in them.
    EXPECT_EQ(Lua("local o = {Fnc2 = function(self) self.hit = true end} CallFnc2(o) return o.hit"), "true");
}

TEST_F(ScriptHostTest, ScriptsReachOnlyTheBaseStringMathAndTableLibraries)
{
    // An unset global has the type nil, so this also covers functions such as require that would
    // let a script pull in more code.
    for (const char* name : {"io", "os", "package", "debug", "require", "tolua"})
        EXPECT_EQ(Lua(std::string("return type(") + name + ")"), "nil") << name;
    // The first three are tables and pairs is a function, so the check is only that each exists.
    for (const char* name : {"string", "math", "table", "pairs"})
        EXPECT_NE(Lua(std::string("return type(") + name + ")"), "nil") << name;
}

TEST_F(ScriptHostTest, MissingStartupScriptsArePassedOverSilently)
{
    // Called only to start the host while no script is on disk. A startup script that is not found
    // leaves no trace and takes no cache entry either.
    Host();
    EXPECT_TRUE(fake::traces.empty());
    EXPECT_EQ(Host().scriptCache.count, 0u);
}

TEST_F(ScriptHostTest, LoadsAScriptOncePerStateUnlessForced)
{
    Script("Counter", "runs = (runs or 0) + 1\n");
    // Sets runs to 100 so that running this file by mistake would show at once in the count.
    TestDir::Write("ELSEWHERE/Counter.lua", "runs = 100\n");
    EXPECT_EQ(Host().LoadScript("Counter", nullptr, 0), 1);
    EXPECT_EQ(Host().LoadScript("Counter", nullptr, 0), 1);
    EXPECT_EQ(Lua("return runs"), "1");
    // The cache is keyed by the name alone.
    EXPECT_EQ(Host().LoadScript("Counter", "ELSEWHERE\\", 0), 1);
    EXPECT_EQ(Lua("return runs"), "1");
    // A nonzero last argument runs the file again although it is cached: runs goes from 1 to 2,
    // while the cache keeps its single entry.
    EXPECT_EQ(Host().LoadScript("Counter", nullptr, 1), 1);
    EXPECT_EQ(Lua("return runs"), "2");
    EXPECT_EQ(Host().scriptCache.count, 1u);

    // A script that cannot be opened gives 0 and is not cached, so a later request looks for it
    // again. The overlong name below ends the same way.
    EXPECT_EQ(Host().LoadScript("Absent", nullptr, 0), 0);
    EXPECT_EQ(Host().scriptCache.count, 1u);
    EXPECT_EQ(Host().LoadScript(std::string(1100, 'x').c_str(), nullptr, 0), 0);
}

TEST_F(ScriptHostTest, ReadsScriptsFromTheArchivesBeforeTheDisk)
{
    bfz::BfzWriter archive;
    archive.Add("SCRIPTS\\Packed.lua", "where = 'archive'\n");
    Mount(archive, "scripts.bfz");
    Script("Packed", "where = 'disk'\n");
    EXPECT_EQ(Host().LoadScript("Packed", nullptr, 0), 1);
    EXPECT_EQ(Lua("return where"), "archive");
}

TEST_F(ScriptHostTest, AScriptErrorIsReportedAndTheScriptCountsAsRun)
{
    Script("Broken", "before = 1\nerror('broken on purpose')\nafter = 1\n");
    Script("Garbled", "this is not Lua");
    // Lua takes a file that starts with the escape byte and "Lua" for a precompiled chunk. The
    // host turns it down with a message of its own, whatever follows.
    TestDir::Write("SCRIPTS/Compiled.lua", std::string("\x1bLua\x51", 5) + "anything");
    EXPECT_EQ(Host().LoadScript("Broken", nullptr, 0), 1);
    EXPECT_EQ(Host().LoadScript("Garbled", nullptr, 0), 1);
    EXPECT_EQ(Host().LoadScript("Compiled", nullptr, 0), 1);
    EXPECT_EQ(Lua("return tostring(before) .. tostring(after)"), "1nil");
    EXPECT_TRUE(fake::Traced("debug: lua error: SCRIPTS\\Broken.lua:2: broken on purpose\n"));
    EXPECT_TRUE(fake::Traced("debug: lua error: SCRIPTS\\Garbled.lua:1: '=' expected near 'is'\n"));
    EXPECT_TRUE(fake::Traced("debug: lua error: precompiled chunks are not accepted\n"));
    // Failed scripts stay in the cache like any other, so asking for them again without force
    // returns 1 and does not repeat the error.
    EXPECT_EQ(Host().scriptCache.count, 3u);
}

TEST_F(ScriptHostTest, ObjectsAreShallowCopiesOfTheClassTable)
{
    Script("Pod", "Pod = {speed = 1, shared = {}}\nloads = (loads or 0) + 1\n"
                  "function Pod.Init(o) o.speed = o.speed + 1 end\n");
    TScriptObject* a = Host().CreateScriptObject("Pod", nullptr);
    TScriptObject* b = Host().CreateScriptObject("Pod", nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->globalName, "obj0");
    EXPECT_STREQ(b->globalName, "obj1");
    EXPECT_EQ(b->number, 1);
    EXPECT_STREQ(b->className, "Pod");
    a->Init();
    // Reads as loads 1, obj0.speed 2, obj1.speed 1, Pod.speed 1. The class script ran once for two
    // objects, and Init raised the speed of its own copy only.
    EXPECT_EQ(Lua("return loads .. obj0.speed .. obj1.speed .. Pod.speed"), "1211");
    // Only the top level is copied. A table held in a field is one table for the class and all its
    // objects, so a write into it through one object shows in the others.
    EXPECT_EQ(Lua("return tostring(obj0.shared == obj1.shared)"), "true");
    EXPECT_EQ(Host().objectCounter, 2);
    EXPECT_EQ(Host().scriptObjects.count, 2u);
}

TEST_F(ScriptHostTest, AMissingClassScriptGivesNoObject)
{
    EXPECT_EQ(Host().CreateScriptObject("Nowhere", nullptr), nullptr);
    // A failed creation must not use up a number, or the next object would skip a global name.
    EXPECT_EQ(Host().objectCounter, 0);
    EXPECT_EQ(Host().CreateScriptObject(std::string(64, 'A').c_str(), nullptr), nullptr);
}

TEST_F(ScriptHostTest, AClassThatIsNotAPlainExistingTableGivesNoObject)
{
    Script("NoTable", "something = 1\n");
    Script("HalfRun", "HalfRun = {}\nerror('broken on purpose')\n");
    // Names that are no Lua identifier never reach a path or a statement, and
    // name no class: no object, as for a script that cannot be opened (a pod
    // then tries its next combination).
    TestDir::Write("escape.lua", "escaped = true\n");
    // The files for "..\escape" and "end" do exist, so a null result for them comes from the name
    // being refused and not from a failed open. If either ran, escaped would be set.
    Script("end", "escaped = true\n");
    for (const char* name : {"..\\escape", "a.b", "x = 1; y", "end", ""})
        EXPECT_EQ(Host().CreateScriptObject(name, nullptr), nullptr) << name;
    EXPECT_EQ(Lua("return escaped"), "nil");
    EXPECT_EQ(gQuitRequested, 0);
    // A class script that is there but defines no class, or stops on an error
    // (asked for again: it is not run again), is one the game needs and
    // cannot use: no object, and the game ends, naming the file.
    for (const char* name : {"NoTable", "HalfRun", "HalfRun"}) {
        // Captured anew in each round, so the second HalfRun has to print the message again even
        // though its script is cached and does not run.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Host().CreateScriptObject(name, nullptr), nullptr) << name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("kolvanta3: SCRIPTS\\") + name + ".lua does not run: the game cannot go on"),
                  std::string::npos)
            << said;
        EXPECT_EQ(gQuitRequested, 1) << name;
        EXPECT_EQ(gExitStatus, kStartUpFailed) << name;
        // Cleared by hand, or the request left by one round would satisfy the checks of the next.
        gQuitRequested = gExitStatus = 0;
    }
    EXPECT_EQ(Host().objectCounter, 0);
    // NoTable and HalfRun, the latter counted once for its two requests. The refused names add
    // nothing.
    EXPECT_EQ(Host().scriptCache.count, 2u);
}

TEST_F(ScriptHostTest, AnEffectDescriptionThatDoesNotRunIsDoneWithoutAndNamedOnce)
{
    TestDir::Write("SFX/sfx_whole.lua", "described = (described or 0) + 1\n");
    TestDir::Write("SFX/sfx_garbled.lua", "x =\n");
    TestDir::Write("SFX/sfx_halfway.lua", "halfway = 1\nerror('broken on purpose')\n");
    // Every effect set up runs its description again, in the menus' state
    // and in each race's.
    for (int state = 0; state < 2; ++state) {
        for (int effect = 0; effect < 3; ++effect) {
            EXPECT_EQ(Host().DescribeEffect("sfx_whole"), 1);
            EXPECT_EQ(Host().DescribeEffect("sfx_garbled"), 0);
            EXPECT_EQ(Host().DescribeEffect("sfx_halfway"), 0);
            EXPECT_EQ(Host().DescribeEffect("sfx_missing"), 0);
        }
        // Three runs in this state. Clear() and Init() give a new Lua state in which described
        // starts from nil, so the second round counts to 3 again and not to 6.
        EXPECT_EQ(Lua("return described"), "3");
        Host().Clear();
        Host().Init();
    }
    std::vector<std::string> named;
    // Keeps only the host's own verdicts, as other lines may be traced for the same failures.
    for (const std::string& line : fake::traces)
        if (line.find("does not run") != std::string::npos) named.push_back(line);
    // Each broken file failed six times, three in each of two states, but is named once, so the
    // record of named files has to outlive Clear(). The missing file is not named at all.
    EXPECT_EQ(named, (std::vector<std::string>{
                         "error: SFX\\sfx_garbled.lua does not run: the effects it describes are not shown",
                         "error: SFX\\sfx_halfway.lua does not run: the effects it describes are not shown"}));
    EXPECT_EQ(gQuitRequested, 0);
    EXPECT_EQ(gExitStatus, 0);
}

TEST_F(ScriptHostTest, AResetForgetsEverythingInLuaButKeepsTheProcessState)
{
    Script("Pod", "Pod = {}\nloads = (loads or 0) + 1\n");
    Host().CreateScriptObject("Pod", nullptr);
    Host().CreateScriptObject("Pod", nullptr);
    Lua("SetGlobalVariable('laps', 3) leftover = 1");
    TTrack track;
    // StartClockTrack takes its script object from gTrack, so the track needs one before the Lua
    // call below.
    track.script = Host().CreateScriptObject("Pod", nullptr);
    gTrack = &track;
    Lua("StartClockTrack(0, 1)");

    Host().Clear();
    EXPECT_EQ(Host().State(), nullptr);
    EXPECT_EQ(Host().clocks.count, 0u);
    // Clear() dropped the object that track.script points to, so the track must not be reachable
    // when scripts run again.
    gTrack = nullptr;
    Host().Init();
    EXPECT_EQ(Lua("return tostring(leftover) .. tostring(obj0)"), "nilnil");
    TScriptObject* first = Host().CreateScriptObject("Pod", nullptr);
    EXPECT_STREQ(first->globalName, "obj0");
    // The class script ran again in the new state, so the script cache was emptied along with it.
    // The variable set through SetGlobalVariable is kept outside Lua and survives.
    EXPECT_EQ(Lua("return loads"), "1");
    EXPECT_EQ(Lua("return GetGlobalVariable('laps')"), "3");
}

TEST_F(ScriptHostTest, FinalisersThatRunWhileTheStateClosesFindTheObjectsStillThere)
{
    Script("Pod", "Pod = {}\n");
    TEntity* pod = Race().Add("Pod1", kEntityPod);
    pod->script = Host().CreateScriptObject("Pod", nullptr);
    // The three functions are captured as locals, so the finaliser calls them without looking up
    // globals while the state is closing.
    Lua("local start, get, set = StartClock, GetLuaObject, SetGlobalVariable "
        "finaliser = function() start('Pod1', 1, 1) get('Pod1') set('finalised', 1) end");
    // Scripts cannot make a userdata (no newproxy): the test makes one with the
    // script's finaliser.
    lua_State* state = Host().State();
    // The stack holds the userdata, its metatable and the finaliser; each set call pops one of
    // them, which leaves it as it was. The global proxy keeps the userdata alive until the state
    // closes, so __gc runs then and not earlier.
    lua_newuserdata(state, 0);
    lua_newtable(state);
    lua_getglobal(state, "finaliser");
    lua_setfield(state, -2, "__gc");
    lua_setmetatable(state, -2);
    lua_setglobal(state, "proxy");
    Host().Clear();
    // The variable is set last, so its presence shows that the clock and object calls before it
    // got through without an error.
    EXPECT_EQ(gScriptGlobals.count(NameKey(0, "finalised")), 1u);
    EXPECT_EQ(Host().clocks.count, 0u);
    EXPECT_EQ(Host().scriptObjects.count, 0u);
    // The entity outlives its script object, so the stale pointer is cleared.
    pod->script = nullptr;
}

// Clocks: a stopwatch made to read a given time, so the walk is deterministic.
void Read(TScriptClock* clock, uint32_t ms)
{
    // Pausing keeps real time out of the reading, which is then elapsed alone.
    clock->stopwatch->paused = 1;
    clock->stopwatch->elapsed = ms;
}
// Walks the list to the clock at a position counted from 0 and gives null when the list is
// shorter. Read() uses its clock unchecked, so a test must be sure the position exists.
TScriptClock* ClockAt(TScriptHost& host, uint32_t index)
{
    TPtrListNode* node = host.clocks.head;
    while (node && index--) node = node->next;
    return node ? static_cast<TScriptClock*>(node->value) : nullptr;
}

TEST_F(ScriptHostTest, AClockFiresOnceWhenItsPeriodHasPassed)
{
    Script("Timer", "Timer = {}\nfunction Timer.Clock(o, n) fired = (fired or '') .. n .. ';' end\n");
    TTrack track;
    track.script = Host().CreateScriptObject("Timer", nullptr);
    gTrack = &track;
    struct Case {
        float period;
        uint32_t notYet, due;  // readings before and at firing
    };
    // The period is compared with the reading times the single-precision
    // constant 0.001, in extended precision: 2000 ms read as just over 2.0 s.
    for (Case c : {Case{2.0f, 1999, 2000}, Case{0.0f, 0, 1}, Case{0.5f, 499, 500}}) {
        Lua("fired = nil");
        Host().AddClock(nullptr, track.script, c.period, 7);
        Read(ClockAt(Host(), 0), c.notYet);
        Host().UpdateClocks();
        EXPECT_EQ(Lua("return fired"), "nil") << c.period;
        // The constant 0.001f is slightly above 0.001, so 500 ms read as about 0.50000002 and
        // exceed 0.5. Rounded to single precision the product would be 0.5 again and would not
        // exceed it. The comparison is strict: with a period of 0, a reading of 0 does not fire
        // and 1 ms does.
        Read(ClockAt(Host(), 0), c.due);
        Host().UpdateClocks();
        // The extra update shows that a clock is removed when it fires; otherwise fired would read
        // "7;7;".
        Host().UpdateClocks();
        EXPECT_EQ(Lua("return fired"), "7;") << c.period;
        EXPECT_EQ(Host().clocks.count, 0u);
    }
    // A negative period has passed from the start, so the first update fires it without a prepared
    // reading.
    Lua("fired = nil StartClockTrack(-1, 3)");
    Host().UpdateClocks();
    EXPECT_EQ(Lua("return fired"), "3;");
}

TEST_F(ScriptHostTest, AnEntityClockMakesItsEntityCurrentAndDiesWithIt)
{
    Script("Timer", "Timer = {}\nfunction Timer.Clock(o, n) fired = n end\n"
                    "function Timer.Update(o) StartClock('CURRENT', 0.25, 4) StartClock('CURRENT', 9, 5) end\n");
    TEntity* pod = Race().Add("Pod1", kEntityPod);
    TEntity* other = Race().Add("Pod2", kEntityPod);
    pod->script = Host().CreateScriptObject("Timer", nullptr);
    // 'CURRENT' stands for this entity at the moment StartClock is called, so it has to be set
    // before Update() runs.
    Race().current = pod;
    pod->script->Update();
    ASSERT_EQ(Host().clocks.count, 2u);
    EXPECT_EQ(ClockAt(Host(), 0)->entity, pod);
    EXPECT_FLOAT_EQ(ClockAt(Host(), 0)->period, 0.25f);

    // Moved away so that the switch back to pod can only come from the firing clock. The update
    // does not restore the previous entity afterwards.
    Race().current = other;
    // 300 ms is past the first clock's 0.25 s. The second clock runs on real time and is nowhere
    // near its 9 s, so it remains.
    Read(ClockAt(Host(), 0), 300);
    Host().UpdateClocks();
    EXPECT_EQ(Race().current, pod);
    EXPECT_EQ(Host().clocks.count, 1u);

    // Deleting the entity drops every clock it still has.
    Host().AddClock(pod, pod->script, 0, 6);
    Race().Delete(pod);
    EXPECT_EQ(Host().clocks.count, 0u);
}

// Called from Lua as DeleteForTest. Both entities must still be registered, which holds because
// the script calls it for clock 1 only, and that clock fires once.
int DeleteAAndB(lua_State*)
{
    for (const char* name : {"A", "B"})
        gTEntityManager->Delete(static_cast<TEntity*>(gTEntityManager->all.Find(NameKey(0, name))->value));
    return 0;
}

TEST_F(ScriptHostTest, AClockMethodMayDeleteTheFiringAndTheNextClocksEntities)
{
    // Clock 1 deletes its own entity A and entity B, owner of the next clock;
    // clock 3 (entity C) still fires, and the clock C's method starts is kept.
    Script("Timer", "Timer = {}\nfunction Timer.Clock(o, n) fired = (fired or '') .. n\n"
                    "  if n == 1 then DeleteForTest() end\n"
                    "  if n == 3 then StartClock('C', 5, 9) end\nend\n");
    TEntity* a = Race().Add("A", kEntityPlain);
    TEntity* b = Race().Add("B", kEntityPlain);
    TEntity* c = Race().Add("C", kEntityPlain);
    for (TEntity* e : {a, b, c}) e->script = Host().CreateScriptObject("Timer", nullptr);
    lua_pushcfunction(L(), DeleteAAndB);
    lua_setglobal(L(), "DeleteForTest");
    Host().AddClock(a, a->script, 0, 1);
    Host().AddClock(b, b->script, 0, 2);
    // A second clock of A, placed behind B's, shows that deleting A drops its waiting clocks as
    // well as the firing one.
    Host().AddClock(a, a->script, 0, 8);
    Host().AddClock(c, c->script, 0, 3);
    // All four clocks are due in the same update, so the list changes while it is being walked. A
    // next node remembered before the method ran would be B's, which is gone by the time the
    // method returns.
    for (uint32_t i = 0; i < 4; ++i) Read(ClockAt(Host(), i), 10);
    Host().UpdateClocks();
    // Clocks 2 and 8 went with their entities. Clock 9 was added during the walk with a period of
    // 5 s, so it is the one left.
    EXPECT_EQ(Lua("return fired"), "13");
    ASSERT_EQ(Host().clocks.count, 1u);
    EXPECT_EQ(ClockAt(Host(), 0)->number, 9);
}

TEST_F(ScriptHostTest, RemoveClocksRemovesEveryClockOfTheEntity)
{
    Script("Timer", "Timer = {}\n");
    TEntity* a = Race().Add("A", kEntityPlain);
    TEntity* b = Race().Add("B", kEntityPlain);
    // Both entities share one script object, so only a removal that goes by the entity can tell
    // their clocks apart.
    a->script = b->script = Host().CreateScriptObject("Timer", nullptr);
    // The order puts A's clocks at the head and twice in a row, where unlinking while walking is
    // easiest to get wrong.
    for (TEntity* e : {a, b, a, a, b}) Host().AddClock(e, e->script, 1, 0);
    Host().RemoveClocks(a);
    ASSERT_EQ(Host().clocks.count, 2u);
    EXPECT_EQ(ClockAt(Host(), 0)->entity, b);
    EXPECT_EQ(ClockAt(Host(), 1)->entity, b);
}

TEST_F(ScriptHostTest, TrackNotificationsCallBothTrackScriptsThroughTheStartupGlobals)
{
    Script("Global", "TS_POD_NEWLAP = {}\nTS_ENTITY_MORT = {}\nlog = ''\n"
                     "function InitPodNewLap(name, time) TS_POD_NEWLAP.name = name TS_POD_NEWLAP.time = time "
                     "log = log .. 'lap;' end\n"
                     "function InitEntityMort(name) TS_ENTITY_MORT.name = name log = log .. 'mort;' end\n");
    // Logs the tag, the event number, then name and time run together, so "T0=Pod183" is event 0
    // for the track with Pod1 and 83. A nil param is logged as "nil".
    Script("Track", "Track = {}\nfunction Track.Notify(o, event, param)\n"
                    "  local text = param and ((param.name or '') .. (param.time or '')) or 'nil'\n"
                    "  log = log .. o.tag .. event .. '=' .. text .. ';'\nend\n");
    TScriptObject* track = Host().CreateScriptObject("Track", nullptr);
    TScriptObject* global = Host().CreateScriptObject("Track", nullptr);
    Lua("obj0.tag = 'T' obj1.tag = 'G'");
    // The startup function fills its table afresh before each of the two calls, hence "lap;"
    // twice.
    EXPECT_EQ(Host().NotifyTrackScripts(track, global, 0, "Pod1", 83), 1);
    EXPECT_EQ(Lua("return log"), "lap;T0=Pod183;lap;G0=Pod183;");
    Lua("log = ''");
    // A null second script is passed over and the call still gives 1. Event 1 goes through
    // InitEntityMort, which takes no time.
    EXPECT_EQ(Host().NotifyTrackScripts(track, nullptr, 1, "Mine", 0), 1);
    // Event 4 has no table to fill: no startup function is logged and both scripts get nil.
    EXPECT_EQ(Host().NotifyTrackScripts(track, global, 4, nullptr, 0), 1);
    EXPECT_EQ(Lua("return log"), "mort;T1=Mine;T4=nil;G4=nil;");
    Lua("log = ''");
    // An event number beyond either end gives 0 and calls nothing, not even a startup function.
    EXPECT_EQ(Host().NotifyTrackScripts(track, global, 5, nullptr, 0), 0);
    EXPECT_EQ(Host().NotifyTrackScripts(track, global, -1, nullptr, 0), 0);
    EXPECT_EQ(Lua("return log"), "");
}

TEST_F(ScriptHostTest, GetLuaObjectGivesTheObjectOfANamedEntity)
{
    Script("Thing", "Thing = {kind = 'thing'}\n");
    TEntity* pod = Race().Add("Pod1", kEntityPod);
    Race().Add("Bare", kEntityPlain);
    pod->script = Host().CreateScriptObject("Thing", nullptr);
    Race().current = pod;
    EXPECT_EQ(Lua("return tostring(GetLuaObject('Pod1') == obj0)"), "true");
    EXPECT_EQ(Lua("return GetLuaObject('CURRENT').kind"), "thing");
    // An entity without a script object and a name nobody has look the same to a script.
    EXPECT_EQ(Lua("return tostring(GetLuaObject('Bare')) .. tostring(GetLuaObject('Nobody'))"), "nilnil");
    EXPECT_EQ(Lua("return GetLuaObject()"),
              "error: error in function 'GetLuaObject'.\n     argument #1 is '[no object]'; 'string' expected.\n");
}

}  // namespace
