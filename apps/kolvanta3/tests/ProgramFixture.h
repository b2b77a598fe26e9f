#pragma once
// The program started in a folder of its own: the game's globals back at their
// start-up values, its data written by the archive writer, and the end of the
// game however a test leaves it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "GameDoubles.h"
#include "RwD3D8.h"
#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "d3d8/D3D8Backend.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/calls/Scripting.h"
#include "game/core/VideoSwitches.h"
#include "game/backup/TBackup.h"
#include "game/engine/TEngine.h"
#include "game/main/GameFailure.h"
#include "game/main/GameInit.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "platwin/WinWindowClass.h"

namespace pt {

inline void ResetGlobals()
{
    gMainWindow = nullptr;
    gInstance = nullptr;
    gWindowWidth = 640;
    gWindowHeight = 480;
    gFullScreen = gVoodoo = 0;
    gSelectedDevice = gSelectedVideoMode = gDeviceCount = 0;
    gAppActive = 1;
    gQuitRequested = 0;
    gExitStatus = 0;
    gVideoPlaying = 0;
    std::strcpy(gMainArchivePath, "BIGFILES\\DATA.BFZ");
    std::strcpy(gVideoFolder, "VIDEOS\\");
    gGameState = 0;
    gFrameTime = 0;
    for (float& f : gFrameTimeRing) f = 0;
    gFrameTimeFill = 0;
    gFrameTimeSamples = 0;
    gLogoStep = 0;
    gLogoAltPlayed = 0;
    gCheckPodsInSegments = gDisplayInfo = gInterfaceGameOff = gPaused = 0;
    gNoVideo = 0;
    gFrameClock.Start();
    gFrameRateClock.Start();
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        doubles::Reset();
        ResetGlobals();
        WinSetModuleResources(GetModuleHandleA(nullptr), &kGameResources);
        D3D8SelectBackend(D3D8Backend::OpenGL);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    }
    void TearDown() override
    {
        EndGame();
        D3D8SelectBackend(D3D8Backend::OpenGL);
        d3d8rec::reset();
    }

    // BIGFILES\DATA.BFZ holding the given Game.ini (none when null).
    static void WriteData(const char* gameIni)
    {
        bfz::BfzWriter writer;
        if (gameIni) writer.Add("Game.ini", std::string(gameIni));
        std::filesystem::create_directories("BIGFILES");
        ASSERT_TRUE(writer.WriteFile("BIGFILES/DATA.BFZ"));
    }

    // One pass of the message loop: false while the game goes on.
    static bool Pass(int* exitCode = nullptr)
    {
        int code = -1;
        const bool ended = MessageLoopPass(&code);
        if (exitCode) *exitCode = code;
        return ended;
    }
    // n passes that tick, each after the messages waiting before it.
    static void Ticks(int n)
    {
        MSG msg;
        for (int i = 0; i < n; ++i) {
            while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) ASSERT_FALSE(Pass());
            ASSERT_FALSE(Pass());
        }
    }
    // Runs the loop until the quit message: its code, or -1 when it never came.
    static int RunToQuit()
    {
        int code = -1;
        for (int i = 0; i < 1000; ++i)
            if (Pass(&code)) return code;
        return -1;
    }

    // Whatever a test left running ends here.
    static void EndGame()
    {
        if (gTEngine) ShutdownGame();
        if (gMainWindow) {
            DestroyWindow(gMainWindow);
            RunToQuit();
        }
        if (gTPackFileSystem) {
            for (TPackArchive*& a : gTPackFileSystem->baseArchives) delete a;
            for (TPackArchive*& a : gTPackFileSystem->priorityArchives) delete a;
            delete gTPackFileSystem;
            gTPackFileSystem = nullptr;
        }
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ResetGlobals();
    }

    TestDir dir_;
};

}  // namespace pt
