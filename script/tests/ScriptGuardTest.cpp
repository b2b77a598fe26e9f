// The guard over the scripts' long runs: a wait on the game gives way and
// runs to its end; a loop that never calls the game is stopped whatever of
// Lua's own it calls or spends its time on, and so is one long library call,
// while time in which the process did not run is never a script's; the end
// of the session stops any loop; a script whose live data pass the memory
// budget is stopped, its garbage not counted; no script loads a precompiled
// chunk; and a stopped script cannot catch its stop and run on, at any
// depth.
// Each loop a test runs ends by itself once the test's safety limit has
// passed (Alive), and each single long call runs in a child process given
// that limit: a guard that fails fails the test with what the script did,
// rather than holding the suite. The tests of many runaways at once give
// the guard a tenth of the game's processor time, so that their stops cost
// the suite's machine a tenth of what they would; the rest keep the game's
// limits.
#include "ScriptFixture.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeNetGame.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "platwin/WinWindowClass.h"
#include "script/host/ScriptGuardLimits.h"

namespace {

ScriptGuardLimits gGuardLimits = kGameGuardLimits;
// A call is long after a tenth of a second of processor time, and a costly
// loop is stopped after half a second of it without the game.
constexpr ScriptGuardLimits kTenthOfTheTime{100, 1000, 500, 1};

}  // namespace

ScriptGuardLimits ScriptGuardLimitsOfNewStates() { return gGuardLimits; }

namespace {

using Clock = std::chrono::steady_clock;
// Far past any stop of the guard (5 s at the most, more on a crowded
// machine), far within the suite's time.
constexpr auto kSafetyLimit = std::chrono::seconds(60);
Clock::time_point gDeadline;

// Alive (): true until the test's safety limit has passed. Not a function of
// the game: to the guard, one of Lua's own.
int Alive(lua_State* L)
{
    lua_pushboolean(L, Clock::now() < gDeadline);
    return 1;
}

// Hold (): stops the process (SIGSTOP), as a stopped or crowded machine
// holds the game: the test continues it. Not a function of the game either.
int Hold(lua_State*)
{
    std::raise(SIGSTOP);
    return 0;
}

struct Loop {
    const char* what;
    const char* body;  // one line
    // Run in a child: how long the child is held each time it stops itself.
    std::chrono::milliseconds hold{0};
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
        gGuardLimits = kGameGuardLimits;
    }

    // The guard's limits from the next state on: the host is made anew.
    void UseLimits(const ScriptGuardLimits& limits)
    {
        delete gTScriptHost;
        gTScriptHost = nullptr;
        gGuardLimits = limits;
    }

    // Writes `body` as the Update of a class of its own, on line 4 of its
    // file, with the globals caught and n at 0 before it and done set after
    // it; the class's name.
    std::string WriteUpdate(const std::string& body)
    {
        const std::string name = "Loop" + std::to_string(classes_++);
        Script(name, name + " = {}\nfunction " + name + ".Update(o)\ncaught, n, done = 0, 0, nil\n" + body +
                         "\ndone = 1\nend\n");
        return name;
    }

    // Runs the class's Update; whether it returned.
    bool RunUpdate(const std::string& name)
    {
        lua_register(L(), "Alive", Alive);
        lua_register(L(), "Hold", Hold);
        gDeadline = Clock::now() + kSafetyLimit;
        TScriptObject* object = Host().CreateScriptObject(name.c_str(), nullptr);
        EXPECT_NE(object, nullptr);
        return object && object->Update();
    }
    bool Run(const std::string& body) { return RunUpdate(WriteUpdate(body)); }

    // Runs the loop, which must be stopped as `said` says, once (named by its
    // file and line when `named`), with no error caught after its stop.
    void ExpectStopped(const Loop& loop, const std::string& said, bool named)
    {
        SCOPED_TRACE(loop.what);
        fake::traces.clear();
        const std::string name = WriteUpdate(loop.body);
        EXPECT_FALSE(RunUpdate(name));
        const std::string text = named ? "SCRIPTS\\" + name + ".lua:4 " + said : said;
        EXPECT_EQ(TraceCount(text), 1) << "no '" << text << "' once in:\n" << Traces();
        EXPECT_EQ(Lua("return caught .. tostring(done)"), "0nil");
    }

    // How many trace lines hold `text`.
    static int TraceCount(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : fake::traces) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    static std::string Traces()
    {
        std::string all;
        for (const std::string& line : fake::traces) all += line + "\n";
        return all;
    }

    // Runs each loop's Update in a child process of its own, side by side,
    // the session ending first when `sessionEnds`; each child says "returned
    // <0|1>, status <exit status>, quit <0|1>, caught <caught>, done <done>"
    // on its first line, then its trace.
    std::vector<std::string> RunEachInAChild(const std::vector<Loop>& loops, bool sessionEnds = false);

    // What a child said of loops[i]: `gives` on its first line, and `text`
    // once in its trace, after "SCRIPTS\<class>.lua:4 " when `named`. The
    // loops are the last run's from the `first`.
    void ExpectSaid(const std::vector<Loop>& loops, const std::vector<std::string>& said, const std::string& gives,
                    const std::string& text, bool named, size_t first = 0)
    {
        ASSERT_EQ(said.size(), loops.size());
        for (size_t i = 0; i < said.size(); ++i) {
            SCOPED_TRACE(loops[i].what);
            EXPECT_EQ(said[i].rfind(gives + "\n", 0), 0u) << said[i];
            if (text.empty()) continue;
            const std::string line = named ? "SCRIPTS\\" + names_[first + i] + ".lua:4 " + text : text;
            const size_t first = said[i].find(line);
            EXPECT_NE(first, std::string::npos) << "no '" << line << "' in:\n" << said[i];
            if (first != std::string::npos) {
                EXPECT_EQ(said[i].find(line, first + 1), std::string::npos) << said[i];
            }
        }
    }

    int classes_ = 0;
    std::vector<std::string> names_;  // of the classes run in children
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

// Runs each function in a child process of its own, side by side, and gives
// back what each wrote, or how it ended when it did not end by itself within
// the safety limit (it is then killed). A child that stops itself (Hold) is
// held stopped for the time given for it, then continued.
std::vector<std::string> InChildren(const std::vector<std::function<std::string()>>& runs,
                                    const std::vector<std::chrono::milliseconds>& holds = {})
{
    struct Child {
        pid_t pid;
        int fd;
        std::string said;
        bool open;
        std::chrono::milliseconds hold;
        std::optional<Clock::time_point> stopped;
    };
    std::vector<Child> children;
    for (const auto& run : runs) {
        int out[2];
        if (pipe(out) != 0) {
            ADD_FAILURE() << "no pipe";
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            const std::string said = run();
            for (size_t at = 0; at < said.size();) {
                const ssize_t n = write(out[1], said.data() + at, said.size() - at);
                if (n <= 0) break;
                at += size_t(n);
            }
            _exit(0);
        }
        close(out[1]);
        const size_t i = children.size();
        children.push_back(Child{pid, out[0], "", pid > 0, i < holds.size() ? holds[i] : std::chrono::milliseconds(0), {}});
        if (pid < 0) ADD_FAILURE() << "fork failed";
    }
    const auto deadline = Clock::now() + kSafetyLimit;
    for (bool waiting = true; waiting && Clock::now() < deadline;) {
        std::vector<pollfd> ready;
        for (const Child& child : children)
            if (child.open) ready.push_back(pollfd{child.fd, POLLIN, 0});
        poll(ready.data(), ready.size(), 5);
        waiting = false;
        for (Child& child : children) {
            if (!child.open) continue;
            waiting = true;
            if (child.hold.count() > 0) {
                siginfo_t info{};
                if (waitid(P_PID, id_t(child.pid), &info, WSTOPPED | WNOHANG) == 0 && info.si_pid == child.pid)
                    child.stopped = Clock::now();
                if (child.stopped && Clock::now() - *child.stopped >= child.hold) {
                    child.stopped.reset();
                    kill(child.pid, SIGCONT);
                }
            }
            pollfd one{child.fd, POLLIN, 0};
            if (poll(&one, 1, 0) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(child.fd, buffer, sizeof buffer);
            if (n > 0) child.said.append(buffer, size_t(n));
            child.open = n > 0;
        }
    }
    std::vector<std::string> said;
    for (Child& child : children) {
        int status = 0;
        if (child.open) kill(child.pid, SIGKILL);
        if (child.pid > 0) waitpid(child.pid, &status, 0);
        close(child.fd);
        if (child.open)
            child.said += "\n(still running after the safety limit: killed)";
        else if (WIFSIGNALED(status))
            child.said += "\n(died of signal " + std::to_string(WTERMSIG(status)) + ")";
        said.push_back(child.said);
    }
    return said;
}

std::vector<std::string> ScriptGuardTest::RunEachInAChild(const std::vector<Loop>& loops, bool sessionEnds)
{
    names_.clear();
    for (const Loop& loop : loops) names_.push_back(WriteUpdate(loop.body));
    Host();
    std::vector<std::function<std::string()>> runs;
    std::vector<std::chrono::milliseconds> holds;
    for (const Loop& loop : loops) holds.push_back(loop.hold);
    for (const std::string& name : names_) {
        runs.push_back([this, name, sessionEnds] {
            fake::traces.clear();
            std::unique_ptr<SessionEnd> end(sessionEnds ? new SessionEnd : nullptr);
            const bool returned = RunUpdate(name);
            return "returned " + std::to_string(returned) + ", status " + std::to_string(gExitStatus) + ", quit " +
                   std::to_string(gQuitRequested) + ", " + Lua("return 'caught ' .. tostring(caught)") + ", " +
                   Lua("return 'done ' .. tostring(done)") + "\n" + Traces();
        });
    }
    return InChildren(runs, holds);
}

// A script that waits as a lobby does, polling the game in a loop: past its
// first second it sleeps between instructions rather than hold a core, and
// it runs to its end however long it waits.
TEST_F(ScriptGuardTest, AWaitOnTheGameGivesWayPastItsFirstSecondAndRunsToItsEnd)
{
    const double cpuBefore = ThreadCpuSeconds();
    EXPECT_TRUE(Run("local start = CurrentSystemTime() while CurrentSystemTime() - start < 6000 do end"));
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    EXPECT_EQ(Lua("return done"), "1");
    // The first second spins; the next five would take as long again.
    EXPECT_LT(cpu, 3.0);
}

// Only a call of the game's own functions counts: Lua's libraries run as
// plain Lua does, and a pcall, an xpcall's handler, a coroutine at any
// depth or a load's reader catches the stop only to be stopped at once. A
// loop that catches errors gives up after a hundred, and a handler's loop
// ends: a stop caught fails the test rather than hang it.
const std::vector<Loop> kRunaways = {
    {"plain Lua", "while Alive() do n = n + 1 end"},
    {"Lua's math", "while Alive() do n = n + math.floor(1.5) end"},
    {"Lua's strings", "while Alive() do n = n + #string.format('%d', n) + #string.gsub('a b', '%s', '') end"},
    {"pairs and next", "local t = {1, 2, 3} while Alive() do for _, v in pairs(t) do n = n + v end n = n + next(t) end"},
    {"a pcall around a runaway", "while caught < 100 do pcall(function() while Alive() do end end) caught = caught + 1 end"},
    {"an xpcall whose handler runs on",
     "while caught < 100 do xpcall(function() while Alive() do end end, function() for i = 1, 1e6 do end "
     "caught = caught + 1 end) caught = caught + 1 end"},
    {"a coroutine that runs away",
     "while caught < 100 do coroutine.resume(coroutine.create(function() while Alive() do end end)) "
     "caught = caught + 1 end"},
    {"a coroutine two levels deep",
     "coroutine.resume(coroutine.create(function() coroutine.resume(coroutine.create(function() "
     "while Alive() do end end)) caught = caught + 1 while Alive() do end end))"},
    {"wrapped coroutines in pcalls",
     "pcall(coroutine.wrap(function() pcall(coroutine.wrap(function() while Alive() do end end)) "
     "caught = caught + 1 while Alive() do end end))"},
    {"a load whose reader runs away",
     "while caught < 100 do load(function() while Alive() do end end) caught = caught + 1 end"},
};

TEST_F(ScriptGuardTest, ALoopThatNeverCallsTheGameIsStoppedWhateverOfLuasOwnItCalls)
{
    UseLimits(kTenthOfTheTime);
    // The game ends: the script would run away again on its next frame.
    ExpectSaid(kRunaways, RunEachInAChild(kRunaways), "returned 0, status 1, quit 1, caught 0, done nil",
               "runs on without end and is stopped", true);
    // A wait that polls the game runs a million instructions and more past
    // its first second, in a state that has stopped scripts before.
    fake::traces.clear();
    EXPECT_TRUE(
        Run("local start = CurrentSystemTime() "
            "while n < 120000 do if CurrentSystemTime() - start >= 1000 then n = n + 1 end end"));
    EXPECT_EQ(Lua("return done"), "1");
    EXPECT_EQ(TraceCount("runs on without end"), 0);
    EXPECT_EQ(gQuitRequested, 0);
}

// Time in which the process did not run is no script's: an honest
// computation of a million and a half instructions (150 000 calls of
// string.format) between two calls of the game runs to its end however long
// the process is stopped in it, or however often it is held off the
// processor as a crowded machine holds it; and a loop that never calls the
// game is still stopped, charged with what it ran.
const std::vector<Loop> kHeld = {
    {"an honest computation stopped for 7 s",
     "for i = 1, 150000 do n = n + #string.format('%d', i) if i == 1000 then Hold() end end", std::chrono::seconds(7)},
    {"an honest computation stopped for 3 s",
     "for i = 1, 150000 do n = n + #string.format('%d', i) if i == 1000 then Hold() end end", std::chrono::seconds(3)},
    {"an honest computation held off the processor 150 times",
     "for i = 1, 150000 do n = n + #string.format('%d', i) if i % 1000 == 0 then Hold() end end",
     std::chrono::milliseconds(50)},
    {"a loop stopped for 7 s in its first second", "while Alive() do n = n + 1 if n == 1000 then Hold() end end",
     std::chrono::seconds(7)},
};

TEST_F(ScriptGuardTest, TimeInWhichTheProcessDidNotRunIsNoScripts)
{
    const std::vector<std::string> said = RunEachInAChild(kHeld);
    ASSERT_EQ(said.size(), kHeld.size());
    const size_t loop = kHeld.size() - 1;
    ExpectSaid({kHeld.begin(), kHeld.begin() + loop}, {said.begin(), said.begin() + loop},
               "returned 1, status 0, quit 0, caught 0, done 1", "", false);
    // Its million instructions past its first second on the processor, not
    // the 5 s it was stopped.
    ExpectSaid({kHeld[loop]}, {said[loop]}, "returned 0, status 1, quit 1, caught 0, done nil",
               "ran 1000000 instructions without calling the game: stopped", true, loop);
}

// A few instructions that call costly library functions: stopped once they
// have spent their time (the game's 5 s; here half a second) of processor
// time without calling the game.
const std::vector<Loop> kCostly = {
    {"strings of a megabyte built", "local s while Alive() do s = string.rep('x', 1e6) .. n n = n + 1 end"},
    {"a table sorted",
     "local t = {} for i = 1, 2e5 do t[i] = (i * 7919) % 100003 end while Alive() do table.sort(t) end"},
};

TEST_F(ScriptGuardTest, LoopsOfCostlyLibraryCallsAreStoppedOnceTheyHaveSpentTheirTimeWithoutTheGame)
{
    UseLimits(kTenthOfTheTime);
    ExpectSaid(kCostly, RunEachInAChild(kCostly), "returned 0, status 1, quit 1, caught 0, done nil",
               "ran for 0.5 s without calling the game: stopped", true);
}

// One library call that would run for hours (a backtracking match, a plain
// search of a long text for a long one), or overflow the stack: looked at
// as it runs, it is stopped and named, or stopped by the session's end; a
// pattern too deep fails as an error the script may catch.
const std::vector<Loop> kLongCalls = {
    {"a backtracking find", "n = string.find(string.rep('a', 300), 'a*a*a*a*b')"},
    {"a backtracking gsub", "n = string.gsub(string.rep('a', 300), 'a*a*a*a*b', '')"},
    {"a backtracking gmatch", "for a in string.gmatch(string.rep('a', 300), 'a*a*a*a*b') do n = n + 1 end"},
    {"a plain find", "n = string.find(string.rep('a', 3e6), string.rep('a', 1e6) .. 'b', 1, true)"},
};

TEST_F(ScriptGuardTest, OneLongLibraryCallIsStoppedAndNamed)
{
    UseLimits(kTenthOfTheTime);
    ExpectSaid(kLongCalls, RunEachInAChild(kLongCalls), "returned 0, status 1, quit 1, caught 0, done nil",
               "ran for 0.5 s without calling the game: stopped", true);
    // The session's end comes a second in, before the game's 5 s.
    UseLimits(kGameGuardLimits);
    const std::vector<Loop> ending = {kLongCalls[0]};
    ExpectSaid(ending, RunEachInAChild(ending, true), "returned 0, status 0, quit 0, caught 0, done nil",
               "the session ends: a script that ran for", false);
    const std::vector<Loop> deep = {
        {"a pattern nested too deep",
         "caught = select(2, pcall(string.find, string.rep('a', 3e5), string.rep('a?', 3e5)))"}};
    ExpectSaid(deep, RunEachInAChild(deep), "returned 1, status 0, quit 0, caught pattern too complex, done 1", "",
               false);
}

// With the session ending, each is stopped once past its first second, and
// its stop said once.
const std::vector<Loop> kWaits = {
    {"a wait on the game", "while Alive() do GetPlatform() end"},
    {"a pcall around a wait",
     "while caught < 100 do pcall(function() while Alive() do GetPlatform() end end) caught = caught + 1 end"},
    {"an xpcall around a wait whose handler runs on",
     "while caught < 100 do xpcall(function() while Alive() do GetPlatform() end end, function() "
     "while Alive() do end end) caught = caught + 1 end"},
    {"a coroutine that waits",
     "while caught < 100 do coroutine.resume(coroutine.create(function() while Alive() do GetPlatform() end end)) "
     "caught = caught + 1 end"},
    {"a plain loop", "while Alive() do n = n + 1 end"},
};

TEST_F(ScriptGuardTest, TheSessionsEndStopsAnyLoopAndCannotBeCaught)
{
    ExpectSaid(kWaits, RunEachInAChild(kWaits, true), "returned 0, status 0, quit 0, caught 0, done nil",
               "the session ends: a script that ran for", false);
    {
        SessionEnd end;
        // A short call goes to its end all the same.
        EXPECT_TRUE(Run("local start = CurrentSystemTime() while CurrentSystemTime() - start < 200 do end"));
        // A look for games takes a while and few instructions: the guard
        // looks after each call of the game, not after a thousand loops.
        fakenet::enumerateMs = 250;
        EXPECT_FALSE(Run("while getFirstGame('ALL', 'ALL', 'LAN', 0) ~= 1 and Alive() do n = n + 1 end"));
        EXPECT_LE(fakenet::calls.size(), 8u);
        EXPECT_EQ(Lua("return tostring(done)"), "nil");
    }
    // Once the loop has taken the close request the game ends, and a wait in
    // its shutdown is stopped all the same.
    gQuitRequested = 1;
    ExpectStopped(kWaits[1], "the game ends: a script that ran for", false);
    // A game that goes on runs long waits again.
    gQuitRequested = 0;
    EXPECT_TRUE(Run("local start = CurrentSystemTime() while CurrentSystemTime() - start < 1200 do end"));
}

// The state holds at most kScriptMemoryBytes: a script that would take it
// further is stopped at once and named by the line that asked, the game
// ends, and the state goes on serving the game's calls. What stays within
// the budget runs, and a string too long for it is an error of its own.
const Loop kEaters[] = {
    {"megabyte strings kept",
     "local big = string.rep('x', 1e6) local t = {} while n < 256 and Alive() do n = n + 1 t[n] = big .. n end"},
    {"small tables kept", "local t = {} while n < 4e6 and Alive() do n = n + 1 t[n] = {n} end"},
    {"inside a pcall",
     "local big = string.rep('x', 1e6) local t = {} while caught < 100 and n < 256 do pcall(function() "
     "while n < 256 do n = n + 1 t[n] = big .. n end end) caught = caught + 1 end"},
    {"inside a coroutine",
     "local big = string.rep('x', 1e6) local t = {} coroutine.resume(coroutine.create(function() "
     "while n < 256 do n = n + 1 t[n] = big .. n end end)) caught = caught + 1"},
};

TEST_F(ScriptGuardTest, AScriptThatWouldGoPastTheMemoryBudgetIsStoppedAndNamed)
{
    for (const Loop& loop : kEaters) {
        ExpectStopped(loop, "needs more than 32 MB and is stopped", true);
        EXPECT_EQ(gQuitRequested, 1) << loop.what;
        EXPECT_EQ(gExitStatus, kStartUpFailed) << loop.what;
        gQuitRequested = gExitStatus = 0;
        EXPECT_EQ(Lua("collectgarbage() return 40 + 2"), "42");
    }
    fake::traces.clear();
    EXPECT_TRUE(Run("local t = {} for i = 1, 8 do t[i] = string.rep('x', 1e6) .. i end n = #t"));
    EXPECT_TRUE(Run("caught = select(2, pcall(string.rep, 'x', 2^30)) n = #string.rep('', 2^31 - 1)"));
    EXPECT_NE(Lua("return caught").find("resulting string too large"), std::string::npos);
    EXPECT_EQ(Lua("return n .. tostring(done)"), "01");
    // Garbage is no script's to keep: 17.5 MB kept, call after call, while
    // ten times the room left is made and dropped, as strings and as tables;
    // and string.rep makes 20 MB (twice over until Lua has copied it) beside
    // 10 MB kept.
    EXPECT_TRUE(
        Run("keep = {} for i = 1, 35 do keep[i] = string.rep('k', 5e5) .. i end "
            "for i = 1, 50 do local dropped = string.rep('g', 1e6) .. i end"));
    EXPECT_TRUE(Run("for i = 1, 2e5 do local dropped = {i, tostring(i)} end n = #keep"));
    EXPECT_EQ(Lua("return n .. tostring(done)"), "351");
    EXPECT_TRUE(Run("keep = string.rep('k', 1e7) for i = 1, 3 do n = n + #string.rep('r', 2e7) end"));
    EXPECT_EQ(Lua("keep = nil return n"), "60000000");
    EXPECT_EQ(TraceCount("is stopped"), 0) << Traces();
    EXPECT_EQ(gQuitRequested, 0);
}

// Lua 5.1 runs a precompiled chunk unchecked: no path loads one, and
// source loads as before.
TEST_F(ScriptGuardTest, NoScriptLoadsAPrecompiledChunk)
{
    // A chunk that Lua's own compiler made.
    lua_State* compiler = luaL_newstate();
    ASSERT_EQ(luaL_loadstring(compiler, "return 'precompiled'"), 0);
    std::string bytes;
    lua_dump(
        compiler,
        [](lua_State*, const void* p, size_t size, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &bytes);
    lua_close(compiler);
    lua_pushlstring(L(), bytes.data(), bytes.size());
    lua_setglobal(L(), "chunk");
    struct Load {
        const char* what;
        const char* code;
        const char* gives;
    };
    const Load loads[] = {
        {"loadstring", "return select(2, loadstring(chunk))", "precompiled chunks are not accepted"},
        {"load in one piece", "local given return select(2, load(function() if not given then given = 1 "
                              "return chunk end end))",
         "precompiled chunks are not accepted"},
        {"load byte by byte", "local i = 0 return select(2, load(function() i = i + 1 return chunk:sub(i, i) end))",
         "precompiled chunks are not accepted"},
        {"string.dump", "return string.dump", "nil"},
        {"loadfile", "return loadfile", "nil"},
        {"dofile", "return dofile", "nil"},
        {"loadstring of source", "return loadstring('return 40 + 2')()", "42"},
        {"load of source in pieces", "local t = {'return 4', '0 + 2'} local i = 0 "
                                     "return load(function() i = i + 1 return t[i] end)()",
         "42"},
    };
    for (const Load& load : loads) EXPECT_EQ(Lua(load.code), load.gives) << load.what;
}

}  // namespace
