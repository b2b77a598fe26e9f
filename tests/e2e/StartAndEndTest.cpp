// What the player meets at the start, on the player's demo set, and how the
// program obeys the signals that end it. On an X screen of the test's own
// (640 x 480, the narrowest the game runs on): a config.ini that names a mode
// the computer lacks is said in a box that fits the screen, and once the
// player has closed it config.ini names the mode chosen instead, so the next
// start says nothing. Once the player has answered a box of the game's own
// at the keyboard, the game has the keys again. A termination signal (SIGTERM, SIGINT, SIGHUP) ends the
// program through its shutdown while a message box is up (the box goes with
// it), in the menus and in a race: status 0, no lock file, no process left
// in the folder and no box left on the screen. A display that cannot be
// reached is said, and the start ends with status 1.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveCut.h"
#include "ProgramRun.h"
#include "TestDir.h"
#include "game/backup/TBackupPC.h"
#include "game/core/ConfigIni.h"
#include "VirtualScreen.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

namespace fs = std::filesystem;

constexpr const char* kBoxTitle = "Kolvanta3";
constexpr const char* kShutDown = "Fin d'exectution du jeu normal";
// A config.ini naming a mode no screen of the test has.
constexpr const char* kMissingMode = "DeviceSelected 0\r\nVideoModeSelected 9\r\n";

// The processes but this one whose current folder is `folder` (the program
// and whatever it started), each as its number, name and state. The leak
// checker's symbolizer, which the instrumented build starts at exit and which
// ends on its own once the program has, is left out.
std::vector<std::string> ProcessesIn(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid()) continue;
        const std::string stat = TestDir::Read(entry.path() / "stat").substr(0, 40);
        if (fs::read_symlink(entry.path() / "cwd", ec) == folder && stat.find("(llvm-symbolizer)") == std::string::npos)
            found.push_back(stat);
    }
    return found;
}

class StartAndEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        screen_ = new e2e::VirtualScreen(640, 480);
        char folder[] = "/tmp/kv_start_set_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        set_ = folder;
        const ProgramRun made = RunProgram({DEMODATA_PROGRAM, set_});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
    }
    static void TearDownTestSuite()
    {
        delete screen_;
        screen_ = nullptr;
        std::error_code ec;
        fs::remove_all(set_, ec);
    }
    void SetUp() override
    {
        ASSERT_TRUE(screen_->Up()) << "Xvfb did not start";
        fs::copy(set_, ".", fs::copy_options::recursive);
    }

    // demorun on the test's screen, or offscreen; `signal` is sent once
    // `ready` says so. `boxes` gets every box seen on the screen meanwhile.
    static ProgramRun Run(bool onScreen, const std::vector<std::string>& keys,
                          std::function<bool(const ProgramRun&)> ready, int signal,
                          std::vector<e2e::ScreenWindow>* boxes = nullptr)
    {
        pt::RunExtras extras;
        if (onScreen)
            extras.env = {{"DISPLAY", screen_->Name().c_str()},
                          {"SDL_VIDEODRIVER", nullptr},
                          {"LSAN_OPTIONS", "suppressions=" X11_LSAN_SUPPRESSIONS}};
        extras.watch = [&](const ProgramRun& sofar) {
            if (onScreen && boxes)
                if (std::optional<e2e::ScreenWindow> box = screen_->Find(kBoxTitle))
                    if (boxes->empty() || boxes->back().id != box->id) boxes->push_back(*box);
            return ready(sofar) ? signal : 0;
        };
        std::vector<std::string> argv = {DEMORUN_PROGRAM};
        argv.insert(argv.end(), keys.begin(), keys.end());
        return RunProgram(argv, std::chrono::milliseconds(0), "", std::chrono::seconds(120), extras);
    }

    // Once the program has said `text` on standard error (demorun's traces).
    static std::function<bool(const ProgramRun&)> Said(const std::string& text)
    {
        return [text](const ProgramRun& sofar) { return sofar.errors.find(text) != std::string::npos; };
    }

    static bool BoxUp(const ProgramRun&) { return screen_->Find(kBoxTitle).has_value(); }

    // The program is gone with all it started and left nothing behind.
    static void ExpectNothingLeft(const ProgramRun& run)
    {
        EXPECT_FALSE(fs::exists("kolvanta3.lock"));
        EXPECT_EQ(ProcessesIn(fs::current_path()), std::vector<std::string>{});
        EXPECT_FALSE(screen_->Find(kBoxTitle).has_value()) << "a box is left on the screen";
        EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    }

    static e2e::VirtualScreen* screen_;
    static std::string set_;
    TestDir dir_;
};

e2e::VirtualScreen* StartAndEnd::screen_ = nullptr;
std::string StartAndEnd::set_;

std::string LastOf(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

TEST_F(StartAndEnd, AModeTheComputerLacksIsSaidOnceInABoxThatFitsTheScreen)
{
    TestDir::Write("config.ini", kMissingMode);
    std::vector<e2e::ScreenWindow> boxes;
    bool pressed = false;
    // The player reads the box and presses Return; the game goes on to its menus.
    const auto answered = [&](const ProgramRun& sofar) {
        if (!pressed && !boxes.empty()) {
            screen_->PressReturn(boxes.back());
            pressed = true;
        }
        return sofar.errors.find("page menu_intro") != std::string::npos;
    };
    const ProgramRun first = Run(true, {}, answered, SIGTERM, &boxes);
    EXPECT_EQ(first.exitCode, 0) << LastOf(first.errors);
    ASSERT_EQ(boxes.size(), 1u) << LastOf(first.errors);
    const e2e::ScreenWindow& box = boxes.front();
    EXPECT_GE(box.x, 0) << box.width << " pixels wide";
    EXPECT_LE(box.x + box.width, screen_->Width()) << box.width << " pixels wide";
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.y + box.height, screen_->Height());
    // The 640 x 480 full-screen mode, the engine's mode 1 after the desktop's.
    EXPECT_EQ(TestDir::Read("config.ini"), FormatConfigIni(0, 1));
    ExpectNothingLeft(first);

    boxes.clear();
    const ProgramRun second = Run(true, {}, Said("page menu_intro"), SIGTERM, &boxes);
    EXPECT_EQ(second.exitCode, 0) << LastOf(second.errors);
    EXPECT_EQ(boxes.size(), 0u);
    EXPECT_EQ(second.errors.find("which this computer does not have"), std::string::npos);
    ExpectNothingLeft(second);
}

// A main archive cut short before the sound settings, on a screen without a
// window manager: the game says so in a box as it starts, and again when the
// menus' sounds load. The player picks each box and presses Enter on the
// keyboard; once the box is gone the game has the focus back and goes on,
// to the second box and to the main menu, where Enter pressed on the
// keyboard (held until the page turns: the menus read the keys once a frame)
// reaches it and opens the Arcade page.
TEST_F(StartAndEnd, AfterItsOwnBoxTheGameHasTheKeysAgain)
{
    ASSERT_NO_FATAL_FAILURE(e2e::CutArchiveBefore("BIGFILES/DATA.BFZ", "SONS\\default.ini"));
    // What each box says, on standard error as it comes up (boxes of one
    // program after another may have the same window number).
    const std::vector<std::string> boxes = {
        "kolvanta3: BIGFILES\\DATA.BFZ is damaged: ",
        "kolvanta3: BIGFILES\\DATA.BFZ: the member SONS\\default.ini is damaged"};
    size_t answered = 0;
    bool held = false;
    const auto player = [&](const ProgramRun& sofar) {
        if (answered < boxes.size() && sofar.errors.find(boxes[answered]) != std::string::npos)
            if (std::optional<e2e::ScreenWindow> box = screen_->Find(kBoxTitle)) {
                screen_->Focus(*box);
                screen_->Key(XK_Return, true);
                screen_->Key(XK_Return, false);
                ++answered;
            }
        // Once the main menu takes keys.
        if (!held && sofar.errors.find("waited on menu_main") != std::string::npos) {
            screen_->Key(XK_Return, true);
            held = true;
        }
        const bool turned = sofar.errors.find("page menu_arcade") != std::string::npos;
        if (turned && held) screen_->Key(XK_Return, false);
        return turned;
    };
    const ProgramRun run = Run(true, {"--keys", "menu_main:WAIT"}, player, SIGTERM);
    EXPECT_EQ(run.exitCode, 0) << LastOf(run.errors);
    EXPECT_EQ(answered, boxes.size()) << LastOf(run.errors);
    EXPECT_NE(run.errors.find("page menu_arcade"), std::string::npos) << LastOf(run.errors);
    ExpectNothingLeft(run);
}

struct SignalCase {
    const char* state;
    std::function<void()> prepare;  // in the set's copy
    bool onScreen;
    std::vector<std::string> keys;
    std::function<bool(const ProgramRun&)> ready;
    int signal;
    bool gameRan;  // the game had started, and shuts down
};

TEST_F(StartAndEnd, ATerminationSignalEndsTheProgramThroughItsShutdownInEveryState)
{
    const SignalCase cases[] = {
        {"the config.ini box", [] { TestDir::Write("config.ini", kMissingMode); }, true, {}, BoxUp, SIGTERM, true},
        {"the game.dat box", [] { TestDir::Write("Save/game.dat", std::string(kGameSaveBytes, 'x')); }, true, {},
         BoxUp, SIGTERM, true},
        {"the box asking for the CD", [] { fs::remove("BIGFILES/DATA.BFZ"); }, true, {}, BoxUp, SIGTERM, false},
        {"the main menu", nullptr, false, {}, Said("page menu_main"), SIGHUP, true},
        {"a race", nullptr, false, {"--keys", "menu_main:RETURN menu_arcade:RETURN"}, Said("): race\n"), SIGINT,
         true},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.state);
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        fs::copy(set_, ".", fs::copy_options::recursive);
        if (c.prepare) c.prepare();
        const std::string config = TestDir::Read("config.ini");
        bool signalled = false;
        const ProgramRun run = Run(c.onScreen, c.keys, [&](const ProgramRun& sofar) {
            return signalled = signalled || c.ready(sofar);
        }, c.signal);
        EXPECT_TRUE(signalled) << LastOf(run.errors);
        EXPECT_EQ(run.exitCode, 0) << LastOf(run.errors);
        EXPECT_EQ(run.errors.find(kShutDown) != std::string::npos, c.gameRan) << LastOf(run.errors);
        EXPECT_EQ(run.errors.find("cannot be found"), std::string::npos);
        // A box taken away was not read: what it said stays to be said.
        EXPECT_EQ(TestDir::Read("config.ini"), config);
        ExpectNothingLeft(run);
    }
}

TEST_F(StartAndEnd, ADisplayThatCannotBeReachedIsSaidAndTheStartEnds)
{
    int number = 999;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) --number;
    const std::string display = ":" + std::to_string(number);
    pt::RunExtras extras;
    extras.env = {{"DISPLAY", display.c_str()},
                  {"SDL_VIDEODRIVER", nullptr},
                  {"LSAN_OPTIONS", "suppressions=" X11_LSAN_SUPPRESSIONS}};
    const ProgramRun run =
        RunProgram({DEMORUN_PROGRAM}, std::chrono::milliseconds(0), "", std::chrono::seconds(60), extras);
    EXPECT_EQ(run.exitCode, 1);
    const std::string said = "the main window cannot be created: the display " + display + " cannot be reached\n";
    EXPECT_NE(run.errors.find("kolvanta3: " + said), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("[error] " + said), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists("kolvanta3.lock"));
}

}  // namespace
