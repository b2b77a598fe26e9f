// The guard over the scripts' long runs: a wait on the game gives way and
// runs to its end, a loop that never calls the game is stopped whatever of
// Lua's own it calls, the end of the session stops any loop, and a stopped
// script cannot catch its stop and run on.
#include "ScriptFixture.h"

#include <csignal>
#include <ctime>
#include <string>

#include "FakeNetGame.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "platwin/WinWindowClass.h"

namespace {

struct Loop {
    const char* what;
    const char* body;
};

class ScriptGuardTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        fakenet::Reset();
    }
    void TearDown() override
    {
        gQuitRequested = 0;
        gExitStatus = 0;
        fakenet::Reset();
        ScriptFixture::TearDown();
    }

    // Runs `body` as the Update of an object of a class of its own, with the
    // globals caught and n at 0 and done set at its end; whether it returned.
    bool RunUpdate(const std::string& body)
    {
        const std::string name = "Loop" + std::to_string(classes_++);
        Script(name, name + " = {}\nfunction " + name + ".Update(o)\ncaught, n, done = 0, 0, nil\n" + body +
                         "\ndone = 1\nend\n");
        TScriptObject* object = Host().CreateScriptObject(name.c_str(), nullptr);
        EXPECT_NE(object, nullptr);
        return object && object->Update();
    }

    // Runs the loop, which must be stopped as `said` says, once, with no
    // error caught after its stop.
    void ExpectStopped(const Loop& loop, const char* said)
    {
        SCOPED_TRACE(loop.what);
        fake::traces.clear();
        EXPECT_FALSE(RunUpdate(loop.body));
        EXPECT_EQ(TraceCount(said), 1);
        EXPECT_EQ(Lua("return caught .. tostring(done)"), "0nil");
    }

    // How many trace lines hold `text`.
    static int TraceCount(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : fake::traces) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    int classes_ = 0;
};

LRESULT ClosingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// The end of the session asked for (SIGTERM) while the game's window is up,
// its close request waiting until the test takes it.
class SessionEnd {
public:
    SessionEnd()
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = ClosingProcedure;
        windowClass.hInstance = instance_;
        windowClass.lpszClassName = "GUARDTEST";
        EXPECT_NE(RegisterClassA(&windowClass), 0);
        EXPECT_NE(CreateWindowExA(0, "GUARDTEST", "guard", 0, 0, 0, 64, 64, nullptr, nullptr, instance_, nullptr),
                  nullptr);
        std::raise(SIGTERM);
    }
    // The message loop takes the close request: the window goes.
    ~SessionEnd()
    {
        MSG msg;
        EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
        DispatchMessageA(&msg);
        UnregisterClassA("GUARDTEST", instance_);
    }
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    HINSTANCE instance_ = GetModuleHandleA(nullptr);
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A script that waits as a lobby does, polling the game in a loop: past its
// first second it sleeps between instructions rather than hold a core.
TEST_F(ScriptGuardTest, AWaitOnTheGameGivesWayPastItsFirstSecond)
{
    const double cpuBefore = ThreadCpuSeconds();
    EXPECT_TRUE(RunUpdate("local start = CurrentSystemTime()\nwhile CurrentSystemTime() - start < 3000 do end"));
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    EXPECT_EQ(Lua("return done"), "1");
    // The first second spins; the next two would take as long again.
    EXPECT_LT(cpu, 1.8);
}

// Only a call of the game's own functions counts: Lua's libraries run as
// plain Lua does, and a pcall, an xpcall's handler or a coroutine catches
// the stop only to be stopped at once. A loop that catches errors gives up
// after a hundred, and a handler's loop ends: a stop caught fails the test
// rather than hang it.
const Loop kRunaways[] = {
    {"plain Lua", "while true do n = n + 1 end"},
    {"Lua's math", "while true do n = n + math.floor(1.5) end"},
    {"Lua's strings", "while true do n = n + #string.format('%d', n) end"},
    {"pairs and next", "local t = {1, 2, 3}\nwhile true do for _, v in pairs(t) do n = n + v end n = n + next(t) end"},
    {"a pcall around a runaway",
     "while caught < 100 do pcall(function() while true do end end) caught = caught + 1 end"},
    {"an xpcall whose handler runs on",
     "while caught < 100 do xpcall(function() while true do end end, function() for i = 1, 1e6 do end "
     "caught = caught + 1 end) caught = caught + 1 end"},
    {"a coroutine that runs away",
     "while caught < 100 do coroutine.resume(coroutine.create(function() while true do end end)) "
     "caught = caught + 1 end"},
};

TEST_F(ScriptGuardTest, ALoopThatNeverCallsTheGameIsStoppedWhateverOfLuasOwnItCalls)
{
    for (const Loop& loop : kRunaways) {
        ExpectStopped(loop, "runs on without end and is stopped");
        // The game ends: the script would run away again on its next frame.
        EXPECT_EQ(gQuitRequested, 1) << loop.what;
        EXPECT_EQ(gExitStatus, kStartUpFailed) << loop.what;
        gQuitRequested = gExitStatus = 0;
    }
    // A wait that polls the game runs a million instructions and more past
    // its first second, in a state that has stopped scripts before.
    fake::traces.clear();
    EXPECT_TRUE(
        RunUpdate("local start = CurrentSystemTime()\n"
                  "while n < 120000 do if CurrentSystemTime() - start >= 1000 then n = n + 1 end end"));
    EXPECT_EQ(Lua("return done"), "1");
    EXPECT_EQ(TraceCount("runs on without end"), 0);
    EXPECT_EQ(gQuitRequested, 0);
}

// With the session ending, each is stopped once past its first second, and
// its stop said once.
const Loop kWaits[] = {
    {"a wait on the game", "while true do GetPlatform() end"},
    {"a pcall around a wait",
     "while caught < 100 do pcall(function() while true do GetPlatform() end end) caught = caught + 1 end"},
    {"an xpcall around a wait whose handler runs on",
     "while caught < 100 do xpcall(function() while true do GetPlatform() end end, function() while true do end end) "
     "caught = caught + 1 end"},
    {"a coroutine that waits",
     "while caught < 100 do coroutine.resume(coroutine.create(function() while true do GetPlatform() end end)) "
     "caught = caught + 1 end"},
    {"a plain loop", "while true do n = n + 1 end"},
};

TEST_F(ScriptGuardTest, TheSessionsEndStopsAnyLoopAndCannotBeCaught)
{
    {
        SessionEnd end;
        // A short call goes to its end all the same.
        EXPECT_TRUE(RunUpdate("local start = CurrentSystemTime()\nwhile CurrentSystemTime() - start < 200 do end"));
        for (const Loop& loop : kWaits) {
            ExpectStopped(loop, "the session ends: a script that ran for");
            EXPECT_EQ(gQuitRequested, 0) << loop.what;
        }
        // A look for games takes a while and few instructions: the guard
        // looks after each call of the game, not after a thousand loops.
        fakenet::enumerateMs = 250;
        EXPECT_FALSE(RunUpdate("while getFirstGame('ALL', 'ALL', 'LAN', 0) ~= 1 do n = n + 1 end"));
        EXPECT_LE(fakenet::calls.size(), 8u);
        EXPECT_EQ(Lua("return tostring(done)"), "nil");
    }
    // Once the loop has taken the close request the game ends, and a wait in
    // its shutdown is stopped all the same.
    gQuitRequested = 1;
    ExpectStopped(kWaits[1], "the game ends: a script that ran for");
    // A game that goes on runs long waits again.
    gQuitRequested = 0;
    EXPECT_TRUE(RunUpdate("local start = CurrentSystemTime()\nwhile CurrentSystemTime() - start < 1200 do end"));
}

}  // namespace
