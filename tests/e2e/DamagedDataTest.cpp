// The program on damaged copies of the demo data set: the player's set with
// its start-up video, and the unattended one (the same set with the
// unattended Game.ini in BIGFILES\DATA1.BFZ, whose members hide the main
// archive's). Each copy carries one fault a player's folder can have: a junk
// saved game, a config.ini from another computer, a missing, empty or junk
// main archive, an archive cut short, a mode script that does not compile or
// that fails as it runs (a start-up script it needs is damaged), a collision
// or path file that cannot be read (a track whose paths are damaged is
// refused, once said: the unattended game ends, a player goes back to the
// menus), a track script that never returns (stopped past the guard's
// limit, or by a close request while it runs, whatever it calls and though
// it catches every error), that spends its time in costly library calls,
// that holds the game in one long call (closed 2 s into it), that eats
// memory (under an address-space cap), that loads a precompiled chunk, or
// whose coroutine two levels deep catches its stop. The program must say
// what is wrong on standard error, and in its message box where the player
// must be told (with no display the box is written on standard error), end
// with the status the fault calls for (or go on when it can), and leave no
// lock file behind. One demodata run serves every case; each program run
// ends within seconds. A sanitizer build skips the case run under an
// address-space cap, which it cannot keep.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveCut.h"
#include "ProgramRun.h"
#include "SavedGame.h"
#include "HeardOnTimeline.h"
#include "SessionAudio.h"
#include "DemoSetSuite.h"
#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "demodata/Settings.h"
#include "demodata/Sounds.h"
#include "demodata/TextFiles.h"
#include "game/backup/TBackupPC.h"

#include <lua5.1/lua.hpp>

// A sanitizer build reserves terabytes of address space for its shadow
// memory: there the program cannot run under an address-space cap.
#if defined(__SANITIZE_ADDRESS__)
#define KV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

#ifdef KV_ADDRESS_SANITIZER
constexpr bool kAddressSpaceCanBeCapped = false;
#else
constexpr bool kAddressSpaceCanBeCapped = true;
#endif

using pt::ProgramRun;
using pt::RunProgram;
using e2e::Override;

namespace fs = std::filesystem;

// The player's demo set, laid down once for the whole suite.
class DamagedData : public e2e::DemoSetSuite<DamagedData> {};

std::string Bytes(size_t n)
{
    std::string junk(n, '\0');
    for (size_t i = 0; i < n; ++i) junk[i] = char((i * 2654435761u) >> 13);
    return junk;
}

// BIGFILES\DATA1.BFZ with the unattended Game.ini and the member given, cut
// short before the member's last bytes: it cannot be read.
void OverrideCut(const char* path, std::string bytes)
{
    bfz::BfzWriter writer;
    demo::Options options;
    options.autoplay = true;
    writer.Add("Game.ini", demo::IniText(demo::GameSettings(options)));
    writer.Add(path, bytes, bfz::Storage::Stored);
    const std::vector<uint8_t> archive = writer.Build();
    TestDir::Write("BIGFILES/DATA1.BFZ", std::string(archive.begin(), archive.end() - 16));
}

// A track script of DEMO1 whose Update runs the loop given on its fifth line,
// and whose Init runs `init` (one line) once it has set the laps.
std::string TrackScriptLooping(const std::string& loop, const std::string& init = "")
{
    return "DEMO1lua = {}\r\n"
           "function DEMO1lua.Init(o) SetNbLap(3) " +
           init +
           " end\r\n"
           "function DEMO1lua.Update(o)\r\n"
           "    print(\"looping\")\r\n    " +
           loop +
           "\r\n"
           "end\r\n"
           "function DEMO1lua.Notify(o, event, param) end\r\n"
           "function DEMO1lua.End(o) end\r\n";
}

// An Update that never returns.
const std::string kRunawayTrackScript = TrackScriptLooping("while true do end");
// One that calls Lua's own libraries and catches every error, its stop among
// them, to run on.
const std::string kCatchingRunawayTrackScript =
    TrackScriptLooping("local n, t = 0, {1, 2, 3} while true do pcall(function() while true do "
                       "n = math.floor(n / 2) + #string.format('%d', n) for _, v in pairs(t) do n = n + v end "
                       "end end) end");
// One that waits on the game and catches every error, the session's end among
// them, to wait again.
const std::string kCatchingWaitTrackScript =
    TrackScriptLooping("while true do pcall(function() while true do GetPlatform() end end) end");

// A loop of calls of a millisecond each, few instructions.
const std::string kCostlyTrackScript = TrackScriptLooping("while true do string.rep('x', 1e6) end");
// One match that backtracks for hours.
const std::string kLongMatchTrackScript = TrackScriptLooping("string.find(string.rep('a', 300), 'a*a*a*a*b')");
const std::string kMemoryEaterTrackScript = TrackScriptLooping(
    "local big = string.rep('x', 1e6) local t = {} local i = 0 while true do i = i + 1 t[i] = big .. i end");
// The stop of a runaway caught by the coroutine that resumed it.
const std::string kCaughtInACoroutineTrackScript =
    TrackScriptLooping("coroutine.resume(coroutine.create(function() coroutine.resume(coroutine.create(function() "
                       "while true do end end)) print('the stop was caught') while true do end end))");

// A chunk that Lua's own compiler made of `source`, as a Lua string literal.
std::string PrecompiledLiteral(const char* source)
{
    lua_State* L = luaL_newstate();
    std::string bytes;
    if (luaL_loadstring(L, source) == 0)
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t size, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
                return 0;
            },
            &bytes);
    lua_close(L);
    std::string literal = "\"";
    for (const unsigned char c : bytes) literal += "\\" + std::to_string(c);
    return literal + "\"";
}

// An Init that tries to load a precompiled chunk by loadstring and by load,
// says what they gave, and quits the game.
const std::string kPrecompiledTrackScript = TrackScriptLooping(
    "", "local chunk = " + PrecompiledLiteral("print('the precompiled chunk ran')") +
            " local f, m = loadstring(chunk) print('loadstring: ' .. (f and 'loaded' or m)) if f then f() end"
            " local given local g, n = load(function() if not given then given = 1 return chunk end end)"
            " print('load: ' .. (g and 'loaded' or n)) if g then g() end"
            " print('string.dump: ' .. tostring(string.dump)) QuitGame()");

// Cuts the main archive at the start of the menu music: it and every member
// after it (the race music) lie outside the file.
void CutBeforeTheMusic()
{
    e2e::CutArchiveBefore("BIGFILES/DATA.BFZ", std::string("MUSIQUES\\") + demo::kMenuMusic + ".apc");
}

struct Case {
    const char* what;
    std::function<void()> damage;  // in the copy's folder
    int exitCode;
    std::vector<const char*> said;  // in what it writes (output, then errors), in this order
    // Once this is said the program is asked to close (a session's end); none:
    // it must end by itself.
    const char* closeOn;
    std::function<void()> after;
    std::vector<std::string> program = {KV_PROGRAM};  // demorun prints the game's trace
    std::vector<std::string> saidOnce = {};  // exactly once
    // Pages on which music must be heard all along (the wave-file output
    // records what the run plays); none: nothing is recorded.
    std::vector<std::string> musicPages = {};
    std::vector<const char*> notSaid = {};
    // The close request comes this long after `closeOn` is said.
    std::chrono::milliseconds closeAfter{0};
    rlim_t addressSpace = 0;  // when set, the program runs under this cap
};

// Said on standard error and in the message box (written there without a
// display), once however often the track is asked for.
const std::string kPathsDamaged = "CIRCUITS\\DEMO1\\DEMO1che.che is damaged: the track DEMO1 cannot be raced.";
const std::vector<std::string> kPathsDamagedOnce = {"kolvanta3: " + kPathsDamaged,
                                                    "MessageBox [Kolvanta3] " + kPathsDamaged,
                                                    "Pb dans LoadPath(DEMO1\\DEMO1che)"};

const Case kCases[] = {
    {"a junk saved game of the right size",
     [] { TestDir::Write("Save/game.dat", Bytes(kGameSaveBytes)); },
     0,
     {"kolvanta3: SAVE\\game.dat is damaged: it is kept as SAVE\\game.dat.bad, and a new saved game begins."},
     "kolvanta3: SAVE\\game.dat is damaged",
     [] {
         EXPECT_EQ(TestDir::Read("Save/game.dat.bad"), Bytes(kGameSaveBytes));
         // The menus' script saves a fresh game at once.
         e2e::SavedGame fresh;
         EXPECT_EQ(fresh.result, 1);
     }},
    {"a device and a video mode this computer does not have",
     [] { TestDir::Write("config.ini", "DeviceSelected 7\r\nVideoModeSelected 99999\r\n"); },
     0,
     {"kolvanta3: .\\config.ini names display device 7 and video mode 99999, which this computer does not have"},
     "which this computer does not have",
     nullptr},
    {"no main archive beside the video",
     [] { fs::remove("BIGFILES/DATA.BFZ"); },
     1,
     {"Please insert the kolvanta3 CD in your drive", "kolvanta3: BIGFILES\\DATA.BFZ cannot be found"},
     nullptr,
     nullptr},
    {"an empty main archive",
     [] { TestDir::Write("BIGFILES/DATA.BFZ", ""); },
     1,
     {"kolvanta3: BIGFILES\\DATA.BFZ cannot be read"},
     nullptr,
     nullptr},
    {"a main archive of junk, unattended",
     [] {
         TestDir::Write("BIGFILES/DATA.BFZ", Bytes(5000));
         Override(true, {});
     },
     1,
     {"kolvanta3: BIGFILES\\DATA.BFZ cannot be read"},
     nullptr,
     nullptr},
    {"a main archive cut short before the music",
     CutBeforeTheMusic,
     0,
     {"kolvanta3: BIGFILES\\DATA.BFZ is damaged: ", "members cannot be read",
      "MessageBox [Kolvanta3] BIGFILES\\DATA.BFZ is damaged: ",
      "kolvanta3: BIGFILES\\DATA.BFZ: the member MUSIQUES\\menu01.apc is damaged",
      "MessageBox [Kolvanta3] BIGFILES\\DATA.BFZ: the member MUSIQUES\\menu01.apc is damaged"},
     "MessageBox [Kolvanta3] BIGFILES\\DATA.BFZ: the member MUSIQUES\\menu01.apc is damaged",
     nullptr},
    {"an Arcade script that does not run, unattended",
     [] { Override(true, {{"SCRIPTS\\Arcade.lua", "Arcade = {}\nfunction Arcade.Init(o) x = end\n"}}); },
     1,
     {"lua error: SCRIPTS\\Arcade.lua:2:", "kolvanta3: SCRIPTS\\Arcade.lua does not run",
      "MessageBox [Kolvanta3] SCRIPTS\\Arcade.lua does not run"},
     nullptr,
     nullptr},
    {"a damaged start-up script that the Arcade script needs, unattended",
     [] { OverrideCut("SCRIPTS\\Full_scripts.lua", Bytes(3000)); },
     1,
     {"kolvanta3: BIGFILES\\DATA1.BFZ is damaged: 1 of its 2 members cannot be read",
      "kolvanta3: BIGFILES\\DATA1.BFZ: the member SCRIPTS\\Full_scripts.lua is damaged",
      "lua error: SCRIPTS\\Arcade.lua:", "kolvanta3: SCRIPTS\\Arcade.lua does not run",
      "MessageBox [Kolvanta3] SCRIPTS\\Arcade.lua does not run"},
     nullptr,
     nullptr},
    {"a collision file that cannot be read, unattended",
     [] { Override(true, {{"PODS\\Pod_IA.col", std::string("\2\0\0\0", 4)}}); },
     255,
     {"kolvanta3: PODS\\Pod_IA.col: cut short"},
     nullptr,
     nullptr},
    {"a path file that cannot be read, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1che.che", Bytes(700)}}); },
     1,
     {"kolvanta3: CIRCUITS\\DEMO1\\DEMO1che.che is damaged", "MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1che.che"},
     nullptr,
     nullptr,
     {DEMORUN_PROGRAM},
     kPathsDamagedOnce},
    // The player picks DEMO1, is told and comes back to the Arcade page, to
    // its music, where Esc leads back to the main menu and the game is quit.
    {"a path file that cannot be read, in the menus",
     [] { Override(false, {{"CIRCUITS\\DEMO1\\DEMO1che.che", Bytes(700)}}); },
     0,
     {"MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1che.che", "key menu_arcade:ESCAPE pressed",
      "key PopupQuit:RETURN pressed"},
     nullptr,
     nullptr,
     {DEMORUN_PROGRAM, "--keys",
      "menu_main:RETURN menu_arcade:DOWN menu_arcade:DOWN menu_arcade:RETURN menu_arcade:WAIT menu_arcade:WAIT "
      "menu_arcade:ESCAPE menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN"},
     kPathsDamagedOnce,
     {"page menu_main", "page menu_arcade"}},
    // Past the guard's limit the script is stopped and named, and the game
    // ends: it would run away again on the next frame (a million
    // instructions past its first second of processor time, however crowded
    // the machine). Calls of Lua's own libraries are no calls of the game,
    // and a pcall cannot catch the stop.
    {"a track script that never returns, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kRunawayTrackScript}}); },
     1,
     {"looping", "[error] SCRIPT ERROR: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 runs on without end and is stopped",
      "kolvanta3: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 ran ", " without calling the game",
      "MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1lua.lua:5"},
     nullptr,
     nullptr,
     {DEMORUN_PROGRAM}},
    {"a track script that calls Lua's libraries and catches its stop, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kCatchingRunawayTrackScript}}); },
     1,
     {"looping", "[error] SCRIPT ERROR: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 runs on without end and is stopped",
      "MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1lua.lua:5"},
     nullptr,
     nullptr,
     {DEMORUN_PROGRAM},
     {"runs on without end and is stopped"}},
    // The window keeps answering while the script runs: the close request
    // stops it, and the game ends as a close ends it.
    {"a track script that never returns, closed while it runs",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kRunawayTrackScript}}); },
     0,
     {"looping", "the session ends: a script that ran for"},
     "looping",
     nullptr,
     {KV_PROGRAM},
     {"looping"}},
    // A wait on the game is no runaway; the session's end stops it, once,
    // though it catches every error.
    {"a track script that waits on the game and catches its stop, closed while it runs",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kCatchingWaitTrackScript}}); },
     0,
     {"looping", "the session ends: a script that ran for"},
     "looping",
     nullptr,
     {KV_PROGRAM},
     {"looping", "the session ends: a script that ran for"}},
    // A few instructions that each spend a millisecond in Lua's library: the
    // script has spent 5 s of processor time without calling the game.
    {"a track script that calls a costly library function in a loop, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kCostlyTrackScript}}); },
     1,
     {"looping", "[error] SCRIPT ERROR: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 runs on without end and is stopped",
      "kolvanta3: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 ran for 5 s without calling the game",
      "MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1lua.lua:5"},
     nullptr,
     nullptr,
     {DEMORUN_PROGRAM},
     {"runs on without end and is stopped"}},
    // The match is looked at as it runs: the session's end stops it.
    {"a track script held in one long match, closed 2 s into it",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kLongMatchTrackScript}}); },
     0,
     {"looping", "the session ends: a script that ran for"},
     "looping",
     nullptr,
     {KV_PROGRAM},
     {"looping"},
     {},
     {"without calling the game"},
     std::chrono::milliseconds(2000)},
    // Stopped at the memory budget, long before the cap.
    {"a track script that eats memory, under a 4 GB address-space cap, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kMemoryEaterTrackScript}}); },
     1,
     {"looping", "[error] SCRIPT ERROR: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 needs more than 32 MB and is stopped",
      "kolvanta3: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 needs more than the 32 MB of memory the scripts may use",
      "MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1lua.lua:5 needs more than"},
     nullptr,
     nullptr,
     {DEMORUN_PROGRAM},
     {"needs more than 32 MB and is stopped"},
     {},
     {},
     std::chrono::milliseconds(0),
     rlim_t{4} << 30},
    {"a track script that loads a precompiled chunk, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kPrecompiledTrackScript}}); },
     0,
     {"loadstring: precompiled chunks are not accepted", "load: precompiled chunks are not accepted",
      "string.dump: nil"},
     nullptr,
     nullptr,
     {KV_PROGRAM},
     {},
     {},
     {"the precompiled chunk ran"}},
    {"a track script whose coroutine two levels deep catches its stop, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", kCaughtInACoroutineTrackScript}}); },
     1,
     {"looping", "[error] SCRIPT ERROR: CIRCUITS\\DEMO1\\DEMO1lua.lua:5 runs on without end and is stopped",
      "MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1lua.lua:5"},
     nullptr,
     nullptr,
     {DEMORUN_PROGRAM},
     {"runs on without end and is stopped"},
     {},
     {"the stop was caught"}},
};

TEST_F(DamagedData, TheProgramSaysWhatIsWrongEndsAsTheFaultCallsForAndLeavesNoLock)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.addressSpace && !kAddressSpaceCanBeCapped) {
            std::printf("  %s: not run, as the address space of a sanitizer build cannot be capped\n", c.what);
            continue;
        }
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) left.push_back(entry.path());
        for (const fs::path& path : left) fs::remove_all(path);
        fs::copy(set_, ".", fs::copy_options::recursive);
        c.damage();
        const auto started = std::chrono::steady_clock::now();
        std::optional<e2e::WaveOutput> heard;
        if (!c.musicPages.empty()) heard.emplace("session.wav");
        pt::RunExtras extras;
        extras.addressSpace = c.addressSpace;
        const bool closeLater = c.closeOn && c.closeAfter.count() > 0;
        std::optional<std::chrono::steady_clock::time_point> closeSaid, closed;
        if (closeLater)
            extras.watch = [&](const ProgramRun& sofar) {
                const auto now = std::chrono::steady_clock::now();
                if (!closeSaid && (sofar.output + sofar.errors).find(c.closeOn) != std::string::npos) closeSaid = now;
                if (!closeSaid || now - *closeSaid < c.closeAfter) return 0;
                closed = now;
                return int(SIGTERM);
            };
        const ProgramRun run =
            RunProgram(c.program, std::chrono::milliseconds(c.closeOn && !closeLater ? 1 : 0),
                       c.closeOn && !closeLater ? c.closeOn : "", std::chrono::seconds(60), extras);
        heard.reset();
        const auto ended = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(ended - started).count();
        if (closed)
            std::printf("  %s: %.1f s, %.1f s after the close request\n", c.what, seconds,
                        std::chrono::duration<double>(ended - *closed).count());
        else
            std::printf("  %s: %.1f s\n", c.what, seconds);
        const std::string said = run.output + run.errors;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        size_t at = 0;
        for (const char* text : c.said) {
            const size_t found = said.find(text, at);
            EXPECT_NE(found, std::string::npos) << "no '" << text << "' in:\n" << said;
            if (found != std::string::npos) at = found;
        }
        for (const char* text : c.notSaid)
            EXPECT_EQ(said.find(text), std::string::npos) << "'" << text << "' said:\n" << said;
        for (const std::string& text : c.saidOnce) {
            const size_t first = said.find(text);
            EXPECT_NE(first, std::string::npos) << "no '" << text << "' in:\n" << said;
            if (first != std::string::npos) {
                EXPECT_EQ(said.find(text, first + 1), std::string::npos) << "'" << text << "' said again:\n" << said;
            }
        }
        if (!c.musicPages.empty())
            e2e::ExpectMusicOnEveryPageAndNoClipping(e2e::ReadWave("session.wav"), demotrace::Timeline(run.errors),
                                                     c.musicPages);
        EXPECT_FALSE(fs::exists("kolvanta3.lock"));
        if (c.after) c.after();
    }
}

}  // namespace
