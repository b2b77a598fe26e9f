/*
 * Runs the archive reader against files made by BigFileWriter or assembled by hand with Raw. The
 * fixture writes a small archive, then initialises and opens m_bf on it, so each test starts at
 * the root with no slot in use. The tests cover directory walking, path lookup, reading and
 * seeking through slots, disk files, progress reports and damaged offsets. Several clear the error
 * with SetError(0, 0) first, because a code stays until something replaces it.
 */
#include "BigFileFixtures.h"
#include "bigfile/BigFile.h"
#include "bigfile/BigFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using bftest::Bytes;

// Holds one opened archive per test and the helpers that read an entry or list a directory to the
// end.
class BigFileArchiveTest : public ::testing::Test {
protected:
    // The paths make four directories, SONS, SONS\Music, TEXTS and EMPTY; "sons" in the second
    // path finds the SONS made by the first.
    void SetUp() override
    {
        BigFileWriter w;
        // Added out of order: the reader sorts.
        ASSERT_TRUE(w.AddFile("SONS\\Bip.wav", Bytes("0123456789ABCDEF")));
        ASSERT_TRUE(w.AddFile("sons/Music/theme.apc", Bytes("theme-data")));
        ASSERT_TRUE(w.AddFile("TEXTS\\loc.txt", Bytes("line1\r\nline2\r\n")));
        ASSERT_TRUE(w.AddFile("zeta.bin", Bytes("Z")));
        ASSERT_TRUE(w.AddFile("Alpha.bin", Bytes("alpha")));
        ASSERT_TRUE(w.AddDir("EMPTY"));
        ASSERT_TRUE(w.Write(m_dir.Path("GAME.BFZ")));
        m_path = m_dir.Path("GAME.BFZ");
        ASSERT_TRUE(m_bf.Init(BIGFILE_VERSION));
        ASSERT_TRUE(m_bf.Open(m_path.c_str())) << m_bf.GetLastErrorText();
    }

    // Reads in pieces of 7 until one comes back short: 16 bytes arrive as 7, 7 and 2. A length
    // divisible by 7 takes one more read, which gets nothing. EXPECT is used because ASSERT needs
    // a function returning void.
    std::string ReadAll(int slot)
    {
        std::string out;
        char buf[7];
        uint32_t got = 0;
        do {
            EXPECT_TRUE(m_bf.ReadEntry(slot, buf, sizeof buf, &got));
            out.append(buf, got);
        } while (got == sizeof buf);
        return out;
    }

    // Marks entries without a file record with "/". The final code check tells a normal end of the
    // listing from a failure part way.
    std::vector<std::string> List()
    {
        std::vector<std::string> names;
        BigFileFindData fd;
        for (int ok = m_bf.FindFirst(&fd); ok; ok = m_bf.FindNext(&fd))
            names.push_back(fd.entry->name + (fd.record ? "" : "/"));
        EXPECT_EQ(m_bf.GetErrorCode(), BIGFILE_ERR_NO_MORE_ENTRIES);
        return names;
    }

    // Members are destroyed in reverse order, so the archive goes before the directory that holds
    // its file.
    bftest::TempDir m_dir;
    std::string m_path;
    // The argument is the number of slots, and so of entries that can be open at once.
    BigFileArchive m_bf{256};
};

TEST_F(BigFileArchiveTest, WalksTheSortedTree)
{
    // The counts start from the header's: 5 files and 4 directories in each.
    EXPECT_EQ(m_bf.GetFileCount(), 10u);
    EXPECT_EQ(m_bf.GetDirCount(), 8u);
    // Files and directories are sorted together without letter case, which puts "EMPTY" between
    // "Alpha.bin" and "SONS".
    EXPECT_EQ(List(), (std::vector<std::string>{"Alpha.bin", "EMPTY/", "SONS/", "TEXTS/", "zeta.bin"}));

    ASSERT_TRUE(m_bf.ChangeDir("sons\\MUSIC"));
    EXPECT_EQ(List(), std::vector<std::string>{"theme.apc"});
    ASSERT_NE(m_bf.FindFile("THEME.APC"), nullptr);
    EXPECT_EQ(m_bf.FindFile("THEME.APC")->size, 10u);
    BigFileDirNode* music = m_bf.GetCurrentDir();

    // An empty path succeeds and stays where it is.
    EXPECT_TRUE(m_bf.ChangeDir(""));
    EXPECT_EQ(m_bf.GetCurrentDir(), music);
    EXPECT_FALSE(m_bf.ChangeDir("..\\TEXTS"));  // ".." is only a name
    // SONS exists but Nowhere does not; a path that fails half way must not leave the current
    // directory at SONS.
    EXPECT_FALSE(m_bf.ChangeDir("/SONS/Nowhere"));
    EXPECT_EQ(m_bf.GetCurrentDir(), music);
    // The leading separator starts at the root, although the current directory is Music, and the
    // trailing one adds no component.
    ASSERT_TRUE(m_bf.ChangeDir("/EMPTY/"));
    BigFileFindData fd;
    EXPECT_FALSE(m_bf.FindFirst(&fd));
    EXPECT_EQ(m_bf.GetErrorCode(), BIGFILE_ERR_NO_MORE_ENTRIES);

    // A lone separator has no names left to follow and so means the root.
    ASSERT_TRUE(m_bf.ChangeDir("\\"));
    EXPECT_EQ(m_bf.GetCurrentDir(), m_bf.GetRootDir());
    EXPECT_TRUE(m_bf.EnterDir("texts"));
    EXPECT_FALSE(m_bf.EnterDir("loc.txt"));  // a file is no directory
}

// Checks both ends of the stack: the push beyond 256 and the removal from an empty stack fail,
// each with its own code.
TEST_F(BigFileArchiveTest, DirectoryStackHoldsTwoHundredFiftySix)
{
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(m_bf.PushDir());
    EXPECT_FALSE(m_bf.PushDir());
    EXPECT_EQ(m_bf.GetErrorCode(), BIGFILE_ERR_STACK_FULL);
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(m_bf.PopDir());
    // 255 pops and this drop empty the 256 places, which shows that DropDir takes one entry off as
    // well.
    ASSERT_TRUE(m_bf.DropDir());
    EXPECT_FALSE(m_bf.PopDir());
    EXPECT_EQ(m_bf.GetErrorCode(), BIGFILE_ERR_STACK_EMPTY);
    // Clears the code PopDir has just left, so that the one checked below must come from DropDir.
    m_bf.SetError(0, 0);
    EXPECT_FALSE(m_bf.DropDir());
    EXPECT_EQ(m_bf.GetErrorCode(), BIGFILE_ERR_STACK_EMPTY);
}

// An entry path with a leading separator is looked up from the root, one without from the current
// directory.
TEST_F(BigFileArchiveTest, EntryPathsResolveFromRootOrCurrentDir)
{
    ASSERT_TRUE(m_bf.ChangeDir("TEXTS"));
    BigFileDirNode* texts = m_bf.GetCurrentDir();
    int a = -1, b = -1, c = -1, d = -1;
    ASSERT_TRUE(m_bf.OpenEntry("/SONS/Bip.wav", &a, BIGFILE_MODE_BINARY));
    // The drive is dropped, which leaves a path from the root.
    ASSERT_TRUE(m_bf.OpenEntry("C:\\SONS\\Bip.wav", &b, BIGFILE_MODE_BINARY));
    ASSERT_TRUE(m_bf.OpenEntry("LOC.TXT", &c, BIGFILE_MODE_BINARY));
    // OpenEntry may walk other directories to find its entry, but the caller's current directory
    // has to be the same afterwards.
    EXPECT_EQ(m_bf.GetCurrentDir(), texts);
    ASSERT_TRUE(m_bf.ChangeDir("/"));
    ASSERT_TRUE(m_bf.OpenEntry("SONS\\Bip.wav", &d, BIGFILE_MODE_BINARY));
    // Slots are handed out from the lowest free number up.
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 1, 2, 3}));
    for (int slot : {a, b, d}) EXPECT_EQ(ReadAll(slot), "0123456789ABCDEF");

    int e = -1;
    m_bf.SetError(0, 0);
    // The doubled separator makes an empty component, which matches no directory.
    EXPECT_FALSE(m_bf.OpenEntry("SONS\\\\Bip.wav", &e, BIGFILE_MODE_BINARY));
    EXPECT_FALSE(m_bf.OpenEntry("SONS\\Missing.wav", &e, BIGFILE_MODE_BINARY));
    // SONS is found only as a directory, and a directory cannot be opened as an entry.
    EXPECT_FALSE(m_bf.OpenEntry("SONS", &e, BIGFILE_MODE_BINARY));
    EXPECT_EQ(m_bf.GetErrorCode(), 0);  // a lookup that finds nothing sets no code
    EXPECT_EQ(m_bf.GetCurrentDir(), m_bf.GetRootDir());
}

// Covers positions within an entry, which count from the entry's own start and not from that of
// the archive.
TEST_F(BigFileArchiveTest, ReadSeekTellAndEndOfEntry)
{
    int bip = -1, theme = -1;
    ASSERT_TRUE(m_bf.OpenEntry("SONS\\Bip.wav", &bip, BIGFILE_MODE_BINARY));
    ASSERT_TRUE(m_bf.OpenEntry("SONS\\Music\\theme.apc", &theme, BIGFILE_MODE_BINARY));
    EXPECT_EQ(m_bf.GetEntryLength(bip), 16);
    char buf[16];
    uint32_t got = 0;

    // Four before the end of 16 bytes is position 12.
    ASSERT_TRUE(m_bf.SeekEntry(bip, -4, SEEK_END));
    EXPECT_EQ(m_bf.TellEntry(bip), 12);
    ASSERT_TRUE(m_bf.ReadEntry(bip, buf, 4, &got));
    EXPECT_EQ(std::string(buf, got), "CDEF");
    EXPECT_FALSE(m_bf.IsEntryEof(bip));  // exactly to the end

    ASSERT_TRUE(m_bf.SeekEntry(bip, 12, SEEK_SET));
    // Asks for 10 with 4 left: the read succeeds with 4 bytes, and it is this short read that sets
    // the end mark.
    ASSERT_TRUE(m_bf.ReadEntry(bip, buf, 10, &got));
    EXPECT_EQ(std::string(buf, got), "CDEF");
    EXPECT_TRUE(m_bf.IsEntryEof(bip));
    // A seek clears the end mark; 16 - 6 gives position 10.
    ASSERT_TRUE(m_bf.SeekEntry(bip, -6, SEEK_CUR));
    EXPECT_FALSE(m_bf.IsEntryEof(bip));
    EXPECT_EQ(m_bf.TellEntry(bip), 10);

    // The length itself is a valid position. One past it, a negative one and an unknown origin are
    // refused, and the position stays at 16.
    EXPECT_TRUE(m_bf.SeekEntry(bip, 16, SEEK_SET));
    EXPECT_FALSE(m_bf.SeekEntry(bip, 17, SEEK_SET));
    EXPECT_FALSE(m_bf.SeekEntry(bip, -1, SEEK_SET));
    EXPECT_FALSE(m_bf.SeekEntry(bip, 0, 3));
    EXPECT_EQ(m_bf.TellEntry(bip), 16);

    // Reading one entry after seeking another goes back to its own place.
    ASSERT_TRUE(m_bf.SeekEntry(bip, 2, SEEK_SET));
    ASSERT_TRUE(m_bf.ReadEntry(theme, buf, 5, &got));
    EXPECT_EQ(std::string(buf, got), "theme");
    ASSERT_TRUE(m_bf.ReadEntry(bip, buf, 1, &got));
    EXPECT_EQ(std::string(buf, got), "2");
    // Five of the ten bytes are gone, so a request for 16 gets the other five.
    ASSERT_TRUE(m_bf.ReadEntry(theme, buf, 16, &got));
    EXPECT_EQ(std::string(buf, got), "-data");
}

// In text mode "\r\n" arrives as "\n", while the length read from the archive still ends at the
// entry's last byte.
TEST_F(BigFileArchiveTest, TextEntriesFoldLineEnds)
{
    int text = -1, binary = -1;
    ASSERT_TRUE(m_bf.OpenEntry("TEXTS\\loc.txt", &text, BIGFILE_MODE_TEXT));
    ASSERT_TRUE(m_bf.OpenEntry("TEXTS\\loc.txt", &binary, BIGFILE_MODE_BINARY));
    char buf[32];
    uint32_t got = 0;
    // Six characters are wanted and six delivered, but they use up the seven bytes of "line1\r\n".
    ASSERT_TRUE(m_bf.ReadEntry(text, buf, 6, &got));
    EXPECT_EQ(std::string(buf, got), "line1\n");
    EXPECT_EQ(m_bf.TellEntry(text), 7);  // the position counts the file's bytes
    // The second slot on the same entry has its own position and mode, so it still starts at byte
    // 0.
    ASSERT_TRUE(m_bf.ReadEntry(binary, buf, 7, &got));
    EXPECT_EQ(std::string(buf, got), "line1\r\n");
    // The rest of the entry, and not a byte of what follows it in the archive.
    ASSERT_TRUE(m_bf.ReadEntry(text, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "line2\n");
    EXPECT_TRUE(m_bf.IsEntryEof(text));
}

// Fills all 256 slots and checks that the next open is refused and that a closed slot can be used
// again.
TEST_F(BigFileArchiveTest, AllSlotsServeEntries)
{
    BigFileWriter w;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(w.AddFile("F\\" + std::to_string(i), Bytes("entry " + std::to_string(i))));
    ASSERT_TRUE(w.Write(m_dir.Path("MANY.BFZ")));
    // Opening a different path replaces the fixture's archive.
    ASSERT_TRUE(m_bf.Open(m_dir.Path("MANY.BFZ").c_str()));
    for (int i = 0; i < 256; ++i) {
        int slot = -1;
        ASSERT_TRUE(m_bf.OpenEntry(("F/" + std::to_string(i)).c_str(), &slot, BIGFILE_MODE_BINARY));
        ASSERT_EQ(slot, i);
    }
    EXPECT_EQ(m_bf.FindFreeSlot(), -1);
    int extra = -1;
    EXPECT_FALSE(m_bf.OpenEntry("F\\0", &extra, BIGFILE_MODE_BINARY));
    // Reading in reverse order makes each slot seek back to its own data instead of carrying on
    // from the last read.
    for (int i = 255; i >= 0; --i) EXPECT_EQ(ReadAll(i), "entry " + std::to_string(i));
    ASSERT_TRUE(m_bf.CloseEntry(17));
    EXPECT_EQ(m_bf.FindFreeSlot(), 17);
}

// A file on disk can be opened through the same calls and takes its slot from the same table as
// archive entries.
TEST_F(BigFileArchiveTest, DiskFilesShareTheSlots)
{
    m_dir.Put("loose.txt", Bytes("a\r\nb"));
    int text = -1, binary = -1, entry = -1;
    ASSERT_TRUE(m_bf.OpenEntry("SONS\\Bip.wav", &entry, BIGFILE_MODE_BINARY));
    EXPECT_FALSE(m_bf.OpenEntry(m_dir.Path("loose.txt").c_str(), &text, BIGFILE_MODE_TEXT));  // not in the archive
    // With this set, the path that has just failed in the archive is found on disk, here even in
    // another letter case.
    m_bf.SetDiskFirst(1);
    ASSERT_TRUE(m_bf.OpenEntry(m_dir.Path("LOOSE.TXT").c_str(), &text, BIGFILE_MODE_TEXT));
    EXPECT_EQ(BigFile_SetArchiveMode(&m_bf, 0), 0);
    ASSERT_TRUE(m_bf.OpenEntry(m_dir.Path("loose.txt").c_str(), &binary, BIGFILE_MODE_BINARY));
    EXPECT_EQ((std::vector<int>{entry, text, binary}), (std::vector<int>{0, 1, 2}));

    char buf[8];
    uint32_t got = 0;
    ASSERT_TRUE(m_bf.ReadEntry(text, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "a\nb");
    EXPECT_TRUE(m_bf.IsEntryEof(text));
    // Three characters came back, but the position counts the four bytes of "a\r\nb".
    EXPECT_EQ(m_bf.TellEntry(text), 4);
    EXPECT_EQ(m_bf.GetEntryLength(binary), 4);
    // Bytes 1 and 2 are the line end, which binary mode hands over unchanged.
    ASSERT_TRUE(m_bf.SeekEntry(binary, 1, SEEK_SET));
    ASSERT_TRUE(m_bf.ReadEntry(binary, buf, 2, &got));
    EXPECT_EQ(std::string(buf, got), "\r\n");
    EXPECT_FALSE(m_bf.SeekEntry(binary, 0, 7));

    // Closing the archive closes every slot, disk files too.
    ASSERT_TRUE(m_bf.Close());
    EXPECT_EQ(m_bf.FindFreeSlot(), 0);
    EXPECT_FALSE(m_bf.IsOpen());
    EXPECT_FALSE(m_bf.ReadEntry(binary, buf, 1, &got));
    EXPECT_EQ(m_bf.GetErrorCode(), BIGFILE_ERR_HANDLE);
    // Nothing points into the freed tree.
    BigFileFindData fd;
    EXPECT_FALSE(m_bf.FindFirst(&fd));
    EXPECT_EQ(m_bf.GetCurrentDir(), m_bf.GetRootDir());
}

// Open compares the path with the current name, ignoring letter case, and on a match succeeds
// without resetting anything: the current directory stays and GetName keeps the first spelling.
TEST_F(BigFileArchiveTest, ReopeningTheSamePathKeepsEverything)
{
    ASSERT_TRUE(m_bf.ChangeDir("SONS"));
    std::string upper = m_path;
    // The cast matters because toupper is undefined for negative values other than EOF.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    std::filesystem::remove(m_path);  // nothing is read again
    EXPECT_TRUE(m_bf.Open(upper.c_str()));
    EXPECT_NE(m_bf.GetCurrentDir(), m_bf.GetRootDir());
    EXPECT_STREQ(m_bf.GetName(), m_path.c_str());
}

// The text is null before Init, set by Init even on a version mismatch, and null again once Open
// has reset the tree.
TEST_F(BigFileArchiveTest, VersionTextLastsUntilTheFirstOpen)
{
    BigFileArchive fresh(4);
    EXPECT_EQ(fresh.GetVersionText(), nullptr);
    ASSERT_TRUE(fresh.Init(2049));  // a warning, then on as usual
    EXPECT_STREQ(fresh.GetVersionText(), "Quro BigFile Library Version 2.05.0");
    ASSERT_TRUE(fresh.Open(m_path.c_str()));
    EXPECT_EQ(fresh.GetVersionText(), nullptr);
}

// The callback is a plain function with no context argument, so its record has to be global. The
// test sets the call count back to zero before use.
int32_t gProgress[8];
int gProgressCalls;
void RecordProgress(int32_t value)
{
    // Calls beyond the eighth are counted but not stored, so a surplus shows up in the count
    // without overrunning the array.
    if (gProgressCalls < 8) gProgress[gProgressCalls] = value;
    ++gProgressCalls;
}

// The header announces 4 files and each file read adds one to that count. With a step of 2, the
// second file reports 2 of 6, which is 33 percent, and the fourth 4 of 8, which is 50; -1 and -2
// mark the start and the end.
TEST_F(BigFileArchiveTest, ProgressCountsAgainstTheGrowingFileCount)
{
    bftest::Raw raw;
    raw.Header(0, 4).U32(4);
    for (const char* name : {"a", "b", "c", "d"}) raw.File(name, 0, 0);
    m_dir.Put("P.BFZ", raw.b);
    gProgressCalls = 0;
    m_bf.SetProgress(RecordProgress, 2);
    ASSERT_TRUE(m_bf.Open(m_dir.Path("P.BFZ").c_str()));
    ASSERT_EQ(gProgressCalls, 4);
    EXPECT_EQ((std::vector<int32_t>(gProgress, gProgress + 4)), (std::vector<int32_t>{-1, 33, 50, -2}));
}

// OpenEntry checks an entry's offset and size against the length of the archive, so damage shows
// when the entry is opened and not when the directory is read.
TEST_F(BigFileArchiveTest, EntriesReachingBeyondTheArchiveAreRefusedAsDamaged)
{
    // Data offset 0, so offsets are positions in the file: the header, five
    // entries of 21 bytes with one-letter names, then 10 bytes of data.
    const uint32_t length = 32 + 4 + 5 * 21 + 10, data = length - 10;
    struct Case {
        const char* name;
        uint32_t size, offset;
        bool opens;
    };
    // The file is 32 + 4 + 105 + 10 = 151 bytes long and its data starts at 141. In case "e",
    // 0xFFFFFFF0 + 0x20 would wrap to 16 in 32 bits and look valid, so the sum needs a wider type.
    const Case cases[] = {
        {"a", 10, data, true},            // ends exactly at the file's end
        {"b", 0, length, true},           // empty, at the end
        {"c", 11, data, false},           // one byte past the end
        {"d", 4, 0xFFFFFFD8u, false},     // far beyond the file, below 4 GiB
        {"e", 0x20, 0xFFFFFFF0u, false},  // its end passes 32 bits
    };
    bftest::Raw raw;
    raw.Header(0, 5, 0).U32(5);
    for (const Case& c : cases) raw.File(c.name, c.size, c.offset);
    raw.Str("0123456789");
    // Guards the sum above: if Raw laid entries out differently, the offsets would no longer test
    // the edges.
    ASSERT_EQ(raw.b.size(), length);
    m_dir.Put("EDGE.BFZ", raw.b);
    const std::string path = m_dir.Path("EDGE.BFZ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without Close, opening the same path again would keep everything, the last error
        // included.
        ASSERT_TRUE(m_bf.Close());
        ASSERT_TRUE(m_bf.Open(path.c_str()));  // no error left from the case before
        int slot = -1;
        ASSERT_EQ(m_bf.OpenEntry(c.name, &slot, BIGFILE_MODE_BINARY), c.opens ? 1 : 0);
        if (c.opens) {
            // Takes the first c.size characters, so the empty entry expects an empty string.
            EXPECT_EQ(ReadAll(slot), std::string("0123456789", c.size));
            EXPECT_TRUE(m_bf.CloseEntry(slot));
        } else {
            EXPECT_EQ(m_bf.GetErrorCode(), BIGFILE_ERR_IO);
            EXPECT_EQ(m_bf.GetErrorDetail(), BIGFILE_IO_BEYOND_ARCHIVE);
            EXPECT_EQ(m_bf.FindFreeSlot(), 0);  // nothing was kept
        }
    }
}

// Goes through the BigFile_ functions once each in a realistic order, to show that they reach the
// matching methods with their arguments in place.
TEST_F(BigFileArchiveTest, FlatInterfaceForwards)
{
    BigFileArchive* bf = BigFile_Create();
    ASSERT_NE(bf, nullptr);
    ASSERT_TRUE(BigFile_Init(bf, BIGFILE_VERSION));
    EXPECT_STREQ(BigFile_GetVersion(bf), "Quro BigFile Library Version 2.05.0");
    EXPECT_TRUE(BigFile_IsBigFile(bf, m_path.c_str()));
    ASSERT_TRUE(BigFile_Open(bf, m_path.c_str()));
    EXPECT_TRUE(BigFile_IsOpen(bf));
    EXPECT_STREQ(BigFile_GetName(bf), m_path.c_str());
    EXPECT_NE(BigFile_GetStream(bf), nullptr);
    ASSERT_TRUE(BigFile_PushDir(bf));
    ASSERT_TRUE(BigFile_ChangeDir(bf, "SONS"));
    ASSERT_TRUE(BigFile_EnterDir(bf, "Music"));
    BigFileFindData fd;
    ASSERT_TRUE(BigFile_FindFirst(bf, &fd));
    EXPECT_EQ(fd.entry->name, "theme.apc");
    EXPECT_FALSE(BigFile_FindNext(bf, &fd));
    // Back to the root that was pushed before the two directory changes; the relative entry paths
    // below depend on it.
    ASSERT_TRUE(BigFile_PopDir(bf));
    ASSERT_TRUE(BigFile_PushDir(bf));
    ASSERT_TRUE(BigFile_DropDir(bf));
    int t = -1, b = -1;
    ASSERT_TRUE(BigFile_OpenTextEntry(bf, "TEXTS\\loc.txt", &t));
    ASSERT_TRUE(BigFile_OpenEntry(bf, "zeta.bin", &b));
    char buf[8];
    uint32_t got = 0;
    ASSERT_TRUE(BigFile_Read(bf, t, buf, 6, &got));
    EXPECT_EQ(std::string(buf, got), "line1\n");
    EXPECT_EQ(BigFile_Tell(bf, t), 7);
    EXPECT_TRUE(BigFile_Seek(bf, t, 0, SEEK_SET));
    EXPECT_EQ(BigFile_Length(bf, b), 1);
    // Nothing has been read from this slot yet, so no short read has set the end mark.
    EXPECT_FALSE(BigFile_Eof(bf, b));
    EXPECT_TRUE(BigFile_CloseEntry(bf, b));
    // The slot is already free, so a second close fails and gives the slot number as detail. That
    // is 1, since the text entry holds slot 0, and it appears in the message below.
    EXPECT_FALSE(BigFile_CloseEntry(bf, b));
    EXPECT_EQ(BigFile_GetErrorCode(bf), BIGFILE_ERR_HANDLE);
    EXPECT_EQ(BigFile_GetErrorDetail(bf), uint32_t(b));
    EXPECT_STREQ(BigFile_GetLastErrorText(bf), "BigFile Error -5550\tbad big file handle (1).");
    EXPECT_STREQ(BigFile_GetErrorText(bf, BIGFILE_ERR_OPEN, 7), "BigFile Error -5100\tFile cannot be opened.(7).");
    BigFile_SetProgress(bf, nullptr, 1);
    EXPECT_TRUE(BigFile_Close(bf));
    BigFile_Destroy(bf);
    // Destroying null is allowed and does nothing.
    BigFile_Destroy(nullptr);
}

}  // namespace
