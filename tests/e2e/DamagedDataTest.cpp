// The program on damaged copies of the demo data set: the player's set with
// its start-up video, and the unattended one (the same set with the
// unattended Game.ini in BIGFILES\DATA1.BFZ, whose members hide the main
// archive's). Each copy carries one fault a player's folder can have: a junk
// saved game, a config.ini from another computer, a missing, empty or junk
// main archive, an archive cut short, a mode script that does not run, a
// collision or path file that cannot be read (a track whose paths are
// damaged is refused, once said). The program must say what is wrong on
// standard error, end with the status the fault calls for (or go on when it
// can), and leave no lock file behind. One demodata run serves every
// case; each program run ends within seconds.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "SavedGame.h"
#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "demodata/Settings.h"
#include "demodata/Sounds.h"
#include "demodata/TextFiles.h"
#include "game/backup/TBackupPC.h"
#include "game/pack/PackNameKey.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

namespace fs = std::filesystem;

// The player's demo set, laid down once for the whole suite.
class DamagedData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/kv_damaged_set_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        set_ = folder;
        const ProgramRun made = RunProgram({DEMODATA_PROGRAM, set_});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(set_, ec);
    }

    static std::string set_;
    TestDir dir_;
};

std::string DamagedData::set_;

std::string Bytes(size_t n)
{
    std::string junk(n, '\0');
    for (size_t i = 0; i < n; ++i) junk[i] = char((i * 2654435761u) >> 13);
    return junk;
}

// BIGFILES\DATA1.BFZ holding the members given, and for the unattended set
// its Game.ini.
void Override(bool unattended, std::vector<std::pair<const char*, std::string>> members)
{
    bfz::BfzWriter writer;
    if (unattended) {
        demo::Options options;
        options.autoplay = true;
        writer.Add("Game.ini", demo::IniText(demo::GameSettings(options)));
    }
    for (const auto& [path, bytes] : members) writer.Add(path, bytes);
    ASSERT_TRUE(writer.WriteFile("BIGFILES/DATA1.BFZ"));
}

// Cuts the main archive at the start of the menu music: it and every member
// after it (the race music) lie outside the file.
void CutBeforeTheMusic()
{
    std::string archive = TestDir::Read("BIGFILES/DATA.BFZ");
    std::string music = std::string("MUSIQUES\\") + demo::kMenuMusic + ".apc";
    for (char& c : music) c = char(std::toupper(static_cast<unsigned char>(c)));
    const uint32_t key = PackNameKey(music.c_str());
    uint32_t count = 0;
    std::memcpy(&count, archive.data(), 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry[5];
        std::memcpy(entry, archive.data() + 4 + 20 * i, sizeof entry);
        if (entry[3] != key) continue;
        TestDir::Write("BIGFILES/DATA.BFZ", archive.substr(0, entry[0]));
        return;
    }
    FAIL() << "no menu music in the archive";
}

struct Case {
    const char* what;
    std::function<void()> damage;  // in the copy's folder
    int exitCode;
    std::vector<const char*> said;  // on standard error, the last one once the game goes on
    bool goesOn;                    // runs until asked to close
    std::function<void()> after;
};

const Case kCases[] = {
    {"a junk saved game of the right size",
     [] { TestDir::Write("Save/game.dat", Bytes(kGameSaveBytes)); },
     0,
     {"kolvanta3: SAVE\\game.dat is damaged: it is kept as SAVE\\game.dat.bad, and a new saved game begins."},
     true,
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
     true,
     nullptr},
    {"no main archive beside the video",
     [] { fs::remove("BIGFILES/DATA.BFZ"); },
     1,
     {"Please insert the kolvanta3 CD in your drive", "kolvanta3: BIGFILES\\DATA.BFZ cannot be found"},
     false,
     nullptr},
    {"an empty main archive",
     [] { TestDir::Write("BIGFILES/DATA.BFZ", ""); },
     1,
     {"kolvanta3: BIGFILES\\DATA.BFZ cannot be read"},
     false,
     nullptr},
    {"a main archive of junk, unattended",
     [] {
         TestDir::Write("BIGFILES/DATA.BFZ", Bytes(5000));
         Override(true, {});
     },
     1,
     {"kolvanta3: BIGFILES\\DATA.BFZ cannot be read"},
     false,
     nullptr},
    {"a main archive cut short before the music",
     CutBeforeTheMusic,
     0,
     {"kolvanta3: BIGFILES\\DATA.BFZ is damaged: ", "members cannot be read",
      "kolvanta3: BIGFILES\\DATA.BFZ: the member MUSIQUES\\menu01.apc is damaged"},
     true,
     nullptr},
    {"an Arcade script that does not run, unattended",
     [] { Override(true, {{"SCRIPTS\\Arcade.lua", "Arcade = {}\nfunction Arcade.Init(o) x = end\n"}}); },
     1,
     {"lua error: SCRIPTS\\Arcade.lua:2:", "kolvanta3: SCRIPTS\\Arcade.lua does not run"},
     false,
     nullptr},
    {"a collision file that cannot be read, unattended",
     [] { Override(true, {{"PODS\\Pod_IA.col", std::string("\2\0\0\0", 4)}}); },
     255,
     {"kolvanta3: PODS\\Pod_IA.col: cut short"},
     false,
     nullptr},
    {"a path file that cannot be read, unattended",
     [] { Override(true, {{"CIRCUITS\\DEMO1\\DEMO1che.che", Bytes(700)}}); },
     0,
     {"CIRCUITS\\DEMO1\\DEMO1che.che is damaged: the track DEMO1 cannot be raced."},
     true,
     nullptr},
};

TEST_F(DamagedData, TheProgramSaysWhatIsWrongEndsAsTheFaultCallsForAndLeavesNoLock)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) left.push_back(entry.path());
        for (const fs::path& path : left) fs::remove_all(path);
        fs::copy(set_, ".", fs::copy_options::recursive);
        c.damage();
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun run = RunProgram({KV_PROGRAM}, std::chrono::milliseconds(c.goesOn ? 1 : 0),
                                          c.goesOn ? c.said.back() : "", std::chrono::seconds(60));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("  %s: %.1f s\n", c.what, seconds);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        size_t at = 0;
        for (const char* text : c.said) {
            const size_t found = run.errors.find(text, at);
            EXPECT_NE(found, std::string::npos) << "no '" << text << "' in:\n" << run.errors;
            if (found != std::string::npos) at = found;
        }
        EXPECT_FALSE(fs::exists("kolvanta3.lock"));
        if (c.after) c.after();
    }
}

}  // namespace
