// The bfzpack program packs a folder so that the game finds each file under
// the path it spells, whatever the case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

namespace fs = std::filesystem;

// Runs the real program on a small folder tree, then opens the members through the game's own pack
// classes, so that writer and reader are checked against each other.
TEST(BfzPackTest, PacksAFolderUnderGamePaths)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/kv_bfzpack_XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "data" / "TEXTES" / "Fonts");
    std::ofstream(dir / "data" / "TEXTES" / "Textes.txt", std::ios::binary) << std::string(3000, 'a') << "\r\n";
    std::ofstream(dir / "data" / "TEXTES" / "Fonts" / "f.met", std::ios::binary) << "x";
    std::ofstream(dir / "data" / "Game.ini", std::ios::binary) << "Volume 80\r\n";

    // One round compressed, one plain; each packs the archive anew, as the round before removed
    // it.
    for (const char* flag : {"", "-s "}) {
        fs::path archive = dir / "DATA.BFZ";
        std::string command = std::string(BFZPACK_PROGRAM) + " " + flag + archive.string() + " " + (dir / "data").string() + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        TPackFileSystem packs;
        ASSERT_EQ(packs.AddArchive(archive.c_str(), 0), 1);
        fs::remove(archive);  // members must come from the open archive, not the disk
        // Spellings that differ in case from the files on disk, one of them in a nested folder and
        // one at the top.
        for (const char* path : {"textes\\textes.txt", "TEXTES\\FONTS\\F.MET", "game.ini"}) {
            TPackFile* f = packs.Open(path, "rb");
            ASSERT_NE(f, nullptr) << path << " " << flag;
            EXPECT_EQ(f->file, nullptr) << path;
            packs.Close(f);
        }
        TPackFile* f = packs.Open("TEXTES\\Textes.txt", "rb");
        ASSERT_NE(f, nullptr);
        // 3000 letters plus CR LF: the size is that of the unpacked data in both rounds.
        EXPECT_EQ(f->size, 3002u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), 3), "aaa");
        packs.Close(f);
        for (TPackArchive* a : packs.baseArchives) delete a;
    }
    // Without arguments the program prints its usage and returns 2.
    EXPECT_NE(std::system((std::string(BFZPACK_PROGRAM) + " 2>/dev/null").c_str()), 0) << "usage error";
    fs::remove_all(dir);
}
