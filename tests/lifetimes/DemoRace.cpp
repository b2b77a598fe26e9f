/*
 * Runs a real game inside the test process and steps it deterministically. LayDemoSet comes first,
 * since it makes the scratch folder the working directory that GiveTriggerScript writes into.
 * StartGame then puts the game on the race clock and brings it up. From there EnsureRace calls
 * Tick until a race with its pods is there, using Lua to create what is absent. The game's own
 * globals carry the state between calls; this code adds just the folder and the seeding flag.
 */
#include "DemoRace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <lua5.1/lua.hpp>

#include "RaceClock.h"
#include "RpRandom.h"
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/core/Timer.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameInit.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "platwin/WinInstance.h"
#include "platwin/WinWindow.h"
#include "platwin/WinWindowClass.h"
#include "script/host/TScriptHost.h"
#include "video/VideoPlayer.h"

extern uint8_t gGameState;
extern char** environ;

namespace demorace {

namespace {

std::filesystem::path gFolder;
// The seed of the race's random draws, whatever second the race clock starts at.
constexpr RwUInt32 kSeed = 46;
bool gSeeded = false;

// Runs at process exit, so it takes the error_code overload: a failed removal is ignored instead
// of throwing out of an exit handler.
void RemoveFolder()
{
    std::error_code ec;
    if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ec);
}

bool RaceRuns()
{
    return gTrack && gGameState >= 2 && gTEntityManager && gTEntityManager->pods.count >= 3;
}

}  // namespace

bool LayDemoSet(const char* demodataProgram, std::string* error)
{
    if (!gFolder.empty()) return true;
    // A writable array, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/kv_demorace_XXXXXX";
    if (!::mkdtemp(name)) {
        *error = "no scratch folder";
        return false;
    }
    gFolder = name;
    // Exit handlers run in reverse order of registration. Registered before StartGame adds
    // EndGame, this one runs after it, so the folder outlasts the game.
    std::atexit(RemoveFolder);
    // Kept in a local because argv points into its buffer until the spawn.
    const std::string folder = gFolder.string();
    char* argv[] = {const_cast<char*>(demodataProgram), const_cast<char*>("--autoplay"),
                    const_cast<char*>(folder.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, demodataProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: posix_spawn returns an error number and may leave pid at 0, and
    // waitpid(0) would wait for any child of the process group. The exit status means something
    // only after WIFEXITED.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = std::string("demodata failed: ") + demodataProgram;
        return false;
    }
    std::filesystem::current_path(gFolder);
    return true;
}

bool GiveTriggerScript(const char* trigger)
{
    std::error_code ec;
    std::filesystem::create_directories("SCRIPTS/DEMO1", ec);
    std::FILE* file = std::fopen((std::string("SCRIPTS/DEMO1/") + trigger + ".lua").c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "%s = {}\nfunction %s.Init(o) end\nfunction %s.Update(o) end\nfunction %s.End(o) end\n", trigger,
                 trigger, trigger, trigger);
    // Buffered text may reach the disk only here, so a failed write can show up as a failed close.
    return std::fclose(file) == 0;
}

bool StartGame()
{
    if (gTEngine) return true;
    // Headless, as CTest runs the programs, unless told otherwise.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WinSetModuleResources(instance, &kGameResources);
    // Has to precede InitTimer and the check below, which compares whole milliseconds:
    // 5,000,000,000 ns must read as 5000.
    raceclock::Start(raceclock::NextWallSecond());
    InitTimer();
    // A build that binds the game's calls past the link's wrap would race on
    // the wall clock: another race on a loaded machine.
    if (GetTimeMs() != raceclock::NowNs() / 1'000'000) {
        std::fprintf(stderr, "demorace: the game's clock does not keep to the race's (the link did not wrap it)\n");
        return false;
    }
    if (StartUp(instance) != 1) return false;
    // However the process ends, the game goes first, while the statics its
    // objects reach still exist.
    std::atexit(EndGame);
    return true;
}

void Tick()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    gQuitRequested = 0;
    if (gVideoPlaying) {
        StopVideo();
        // Waits at most 200 x 10 ms, about two seconds, for the player to go or reach state 0; the
        // flag is cleared afterwards either way.
        for (int i = 0; i < 200 && gVideoPlaying; ++i) {
            VideoPlayer* player = VideoScreenGetPlayer();
            if (!player || player->GetState() == 0) gVideoPlaying = 0;
            usleep(10000);
        }
        gVideoPlaying = 0;
    }
    // Advanced before GameTick, so the tick sees the new frame's time.
    raceclock::NextFrame();
    GameTick();
    // The first tick seeded the draws from the clock.
    if (!gSeeded) RpRandomSetSeed(kSeed);
    gSeeded = true;
    gQuitRequested = 0;
}

std::string CreatePodLua(const std::string& pod)
{
    if (pod == "Player1")
        return "CreatePodPlayer('Player1', 'vul.dff', 'vul', 3, POD_MODULES[1], POD_MODULES[2], POD_MODULES[3])";
    return "CreatePodIa('" + pod + "', '" + pod + ".dff', '" + pod +
           "', 1, POD_MODULES[1], POD_MODULES[2], POD_MODULES[3], IA_BEHAVIOUR, IA_MOVEMENT, IA_MOVEMENT_PERCENT)";
}

// Tests before each tick and once more after the last, so a race that appears on the final tick
// still counts. In the menus the Arcade start is tried at i = 49, 99 and so on, which leaves the
// game 50 ticks between tries; a limit of 3000 allows at most 60.
bool EnsureRace(int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (RaceRuns()) return true;
        if (gTrack && gGameState >= 2 && gTEntityManager)
            for (const char* pod : {"Player1", "kra", "zil"})
                if (!gTEntityManager->GetEntity(pod)) Lua(CreatePodLua(pod));
        // In the menus without a race to come: the Arcade mode starts one.
        if (!gTrack && gGameState == 1 && i % 50 == 49) Lua("StartModeArcade()");
        Tick();
    }
    return RaceRuns();
}

std::string Lua(const std::string& chunk)
{
    lua_State* L = gTScriptHost ? gTScriptHost->State() : nullptr;
    if (!L) return "no script state";
    int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=demorace");
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    if (status == 0) return {};
    const char* text = lua_tostring(L, -1);
    // Copied before the pop, since Lua may collect the string once it is off the stack. A chunk
    // leaves no results, so both outcomes keep the stack level.
    std::string error = text ? text : "error";
    lua_pop(L, 1);
    return error;
}

// Can be called by hand and again from the exit handler: the engine and window pointers guard the
// two halves.
void EndGame()
{
    if (gTEngine) ShutdownGame();
    if (!gMainWindow) return;
    DestroyWindow(gMainWindow);
    // The window's destruction posts the quit message; what waits before it
    // is handled.
    MSG msg;
    // Bounded, so messages that keep arriving cannot hold up the exit.
    for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) break;
        DispatchMessageA(&msg);
    }
    gMainWindow = nullptr;
}

}  // namespace demorace
