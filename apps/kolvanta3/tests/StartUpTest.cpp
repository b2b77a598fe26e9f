// The start-up's choice of device and video mode, on the Direct3D 8 driver's
// recording back end with adapters of the test's making; the Voodoo test and
// its archive; a second running copy.
#include "ProgramFixture.h"
#include "platwin/InstanceLock.h"

namespace {

using namespace pt;

// Each mode gets the same 60 Hz, so the lists below differ only in size and pixel format.
D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT f) { return D3DDISPLAYMODE{w, h, 60, f}; }

// The desktop's 1280 x 1024 is in none of the mode lists, so a test that finds a 640 x 480 window
// cannot have got that size from the desktop.
D3D8FakeAdapter Adapter(const char* name, std::vector<D3DDISPLAYMODE> modes)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.description = name;
    a.desktop = Mode(1280, 1024, D3DFMT_X8R8G8B8);
    a.modes = std::move(modes);
    return a;
}

// Engine modes are the desktop (0, windowed), then these in order: 640 x 480
// full screen at 32 bits comes at indices 5 and 9.
const std::vector<D3DDISPLAYMODE> kModes = {
    Mode(320, 240, D3DFMT_R5G6B5),   Mode(400, 300, D3DFMT_R5G6B5),   Mode(512, 384, D3DFMT_R5G6B5),
    Mode(640, 480, D3DFMT_R5G6B5),   Mode(640, 480, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_R5G6B5),
    Mode(800, 600, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_A8R8G8B8),
};
// With no 640 x 480 entry the automatic choice finds nothing to take and falls back to engine mode
// 0, the window.
const std::vector<D3DDISPLAYMODE> kNo640 = {Mode(800, 600, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8)};
// The deeper mode, index 1, has the wrong size, and 640 x 480 exists only at index 2 with 16 bits:
// getting 2 shows that size counts before depth.
const std::vector<D3DDISPLAYMODE> kOnly16 = {Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5)};

class StartUp : public Program {
protected:
    // Call this before ::StartUp, which makes the choice of mode; a test that starts the game
    // several times calls it again for each start.
    void UseAdapters(const std::vector<D3D8FakeAdapter>& adapters)
    {
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        d3d8rec::setAdapters(adapters);
    }
};

// Engine mode n is entry n - 1 of the adapter's list, since 0 is the desktop. In kModes 640 x 480
// stands at 4 (16 bits), 5 and 9 (both 32 bits); the automatic choice takes the greatest depth
// and, between equals, the first, so 5. The config.ini case names 8, which is kModes[7], 1024 x
// 768.
TEST_F(StartUp, TheModeComesFromConfigIniOrTheAutomaticChoice)
{
    struct Case {
        const char* name;
        const std::vector<D3DDISPLAYMODE>* modes;
        const char* config;  // null: no file
        int mode;
        bool fullScreen;
        int width, height;
    } cases[] = {
        {"first 640x480 of greatest depth", &kModes, nullptr, 5, true, 640, 480},
        {"greatest depth even at 16 bits", &kOnly16, nullptr, 2, true, 640, 480},
        {"no 640x480: the current windowed mode", &kNo640, nullptr, 0, false, 640, 480},
        {"config.ini", &kModes, "# chosen\r\nVideoModeSelected\t8\r\nDeviceSelected\t0\r\n", 8, true, 1024, 768},
        {"comments only: device 0, mode 0", &kModes, "# nothing\r\n# chosen\r\n", 0, false, 640, 480},
        {"an unknown word: the automatic choice", &kModes, "Resolution 1024\r\n", 5, true, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseAdapters({Adapter("First card", *c.modes)});
        WriteData("StartInterface 1\r\n");
        // A null config must mean that no file exists, whatever an earlier case wrote, so the
        // cases can be put in any order.
        std::filesystem::remove("config.ini");
        if (c.config) TestDir::Write("config.ini", c.config);
        ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
        EXPECT_EQ(RwEngineGetCurrentVideoMode(), c.mode);
        EXPECT_EQ(gSelectedVideoMode, c.mode);
        EXPECT_EQ(gFullScreen, c.fullScreen ? 1 : 0);
        EXPECT_EQ(gWindowWidth, uint32_t(c.width));
        EXPECT_EQ(gWindowHeight, uint32_t(c.height));
        // The style must equal WS_POPUP exactly, with no other bit set, for full screen; for a
        // window the comparison must come out false.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(gMainWindow, GWL_STYLE)) == WS_POPUP, c.fullScreen);
        // A window keeps its client size and shows; a full-screen device (not
        // this recording one) sizes and shows its pop-up window itself.
        if (!c.fullScreen) {
            // A client rectangle starts at (0, 0), so its right and bottom are the width and
            // height.
            RECT client{};
            GetClientRect(gMainWindow, &client);
            EXPECT_EQ(client.right, c.width);
            EXPECT_EQ(client.bottom, c.height);
            EXPECT_TRUE(IsWindowVisible(gMainWindow));
        }
        // Each case is a whole run of the game, ended here so that the next one makes its choice
        // afresh.
        EndGame();
    }
}

// One adapter with modes 0 to 9 is present. The first case names mode 1, which exists, but on
// device 3, which does not: the pair is refused as a whole. A word the file leaves out is reported
// as 0, so "VideoModeSelected 40" is said to be device 0 and mode 40.
TEST_F(StartUp, ADeviceOrModeThisComputerDoesNotHaveIsSaidAndTheAutomaticChoiceRuns)
{
    // A monitor changed, a file from another computer: the player is told,
    // and the game starts in the mode the automatic choice takes.
    const struct {
        const char* config;
        const char* said;
    } cases[] = {
        {"DeviceSelected 3\r\nVideoModeSelected 1\r\n", "display device 3 and video mode 1"},
        {"DeviceSelected 7\r\nVideoModeSelected 99999\r\n", "display device 7 and video mode 99999"},
        {"VideoModeSelected 40\r\n", "display device 0 and video mode 40"},
        {"VideoModeSelected -2\r\n", "display device 0 and video mode -2"},
        {"DeviceSelected -1\r\n", "display device -1 and video mode 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        UseAdapters({Adapter("First card", kModes)});
        WriteData("StartInterface 1\r\n");
        TestDir::Write("config.ini", c.config);
        // The capture spans only ::StartUp, so the text examined below comes from the start
        // itself.
        testing::internal::CaptureStderr();
        ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("kolvanta3: .\\config.ini names ") + c.said +
                            ", which this computer does not have: the default video mode is used instead."),
                  std::string::npos)
            << said;
        // The message must also reach the player as a message box, which shows up on stderr here
        // under its title.
        EXPECT_NE(said.find("MessageBox [Kolvanta3]"), std::string::npos) << said;
        // Mode 5 is what kModes gives with no config.ini at all; the refused numbers must not
        // linger in the selected device or mode either.
        EXPECT_EQ(RwEngineGetCurrentVideoMode(), 5);
        EXPECT_EQ(gSelectedVideoMode, 5);
        EXPECT_EQ(gSelectedDevice, 0);
        EXPECT_EQ(gFullScreen, 1);
        EndGame();
    }
}

// An archive that exists but is unusable, once empty and once with bytes that are no archive,
// makes ::StartUp return 0.
TEST_F(StartUp, AMainArchiveThatIsThereButCannotBeReadEndsTheStartThroughTheGamesShutdown)
{
    for (const std::string& archive : {std::string(), std::string("\xFF\xFF\xFF\x7F and more")}) {
        TestDir::Write("BIGFILES/DATA.BFZ", archive);
        testing::internal::CaptureStderr();
        EXPECT_EQ(::StartUp(GetModuleHandleA(nullptr)), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("kolvanta3: BIGFILES\\DATA.BFZ cannot be read: the game's data is missing or damaged."),
                  std::string::npos)
            << said;
        // These checks come before EndGame on purpose: ::StartUp itself must already have taken
        // down the engine and script host and removed the lock file.
        EXPECT_EQ(gTEngine, nullptr);
        EXPECT_EQ(gTScriptHost, nullptr);
        EXPECT_FALSE(std::filesystem::exists("kolvanta3.lock"));
        EndGame();
    }
}

// Both archives hold the same file name with different text, so the text read back tells which
// archive was searched first. Game.ini is in the main one only.
TEST_F(StartUp, AVoodooCardReadsItsOwnArchiveFirst)
{
    UseAdapters({Adapter("3dfx Voodoo3", kModes)});
    bfz::BfzWriter main, voodoo;
    main.Add("Game.ini", std::string("StartInterface 1\r\n"));
    main.Add("TEXTURES\\sky.txt", std::string("plain"));
    voodoo.Add("TEXTURES\\sky.txt", std::string("voodoo"));
    std::filesystem::create_directories("BIGFILES");
    ASSERT_TRUE(main.WriteFile("BIGFILES/DATA.BFZ"));
    ASSERT_TRUE(voodoo.WriteFile("BIGFILES/DATA3DFX.BFZ"));
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    EXPECT_EQ(gVoodoo, 1);
    void* file = gFileInterface->open("TEXTURES\\sky.txt", "rb");
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    // At most 15 bytes are read into the zeroed 16-byte buffer, which leaves a terminating zero
    // for the string comparison.
    gFileInterface->read(text, 1, sizeof text - 1, file);
    gFileInterface->close(file);
    EXPECT_STREQ(text, "voodoo");
}

TEST_F(StartUp, ASecondRunningCopyIsTurnedAway)
{
    WriteData("StartInterface 1\r\n");
    // This object holds the lock under the name the game uses and must live until the end of the
    // test; released earlier, it would let ::StartUp go on.
    plat::InstanceLock first("kolvanta3.lock");
    ASSERT_FALSE(first.TakenElsewhere());
    EXPECT_EQ(::StartUp(GetModuleHandleA(nullptr)), 0);
    // The refusal has to come before the window and the engine are created.
    EXPECT_EQ(gMainWindow, nullptr);
    EXPECT_EQ(gTEngine, nullptr);
}

TEST_F(StartUp, LocalVideosMeanLocalDataButTheMainArchiveMustBeThereToo)
{
    // With the videos and no archive the prompt asks for the data; unattended,
    // it answers Cancel and the start ends.
    TestDir::Write("VIDEOS/sequence01.wmv", "video");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LocateGameData());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Please insert the kolvanta3 CD in your drive"), std::string::npos) << said;
    EXPECT_NE(said.find("kolvanta3: BIGFILES\\DATA.BFZ cannot be found"), std::string::npos) << said;
    // From here the main archive is present beside the videos, and the same call succeeds with
    // relative paths for both.
    WriteData(nullptr);
    EXPECT_TRUE(LocateGameData());
    EXPECT_STREQ(gMainArchivePath, "BIGFILES\\DATA.BFZ");
    EXPECT_STREQ(gVideoFolder, "VIDEOS\\");
    // The videos are not required: the archive alone is enough.
    std::filesystem::remove_all("VIDEOS");
    EXPECT_TRUE(LocateGameData());
    EXPECT_STREQ(gMainArchivePath, "BIGFILES\\DATA.BFZ");
}

}  // namespace
