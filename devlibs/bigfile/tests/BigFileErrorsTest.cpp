/*
 * Feeds the archive code broken files, bad arguments, failing streams and failing allocations, and
 * checks the code and detail each one leaves. Damaged archives are assembled byte by byte with
 * Raw, since BigFileWriter makes only well-formed ones. System failures are forced by swapping the
 * descriptor under the stream or by limiting the number of allocations. Alongside the codes, the
 * tests check what state a failure leaves behind: current directory, free slots and whether the
 * archive counts as open.
 */
#include "BigFileFixtures.h"
#include "bigfile/BigFileArchive.h"
#include "bigfile/BigFileWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

using bftest::Raw;

// One damaged archive, with the label printed on a mismatch and the code and detail that Open must
// leave.
struct Broken {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
    uint32_t detail;
};

// Makes a chain of directories, each holding one more and the innermost none, to test the limit on
// nesting.
Raw Nested(int depth)
{
    Raw r;
    r.Header(uint32_t(depth), 0).U32(1);
    for (int i = 0; i < depth; ++i) r.Dir("d").U32(i + 1 < depth ? 1 : 0);
    return r;
}

TEST(BigFileErrors, BrokenArchivesFailToOpenWithTheirCode)
{
    // For i/o errors the detail tells how far reading got: 1 the header or entry count, 2 a name's
    // length, 3 the name, 4 the flags, 5 the file record. A duplicate directory is a bad
    // parameter, while a duplicate file fails without setting a code.
    const Broken cases[] = {
        {"bad magic", Raw().Header(0, 0, 32, "QuroBX - 2.01.0").U32(0).b, BIGFILE_ERR_IO, 1},
        {"short header", Raw().Header(0, 0).b, BIGFILE_ERR_IO, 1},
        {"no entry count", std::vector<uint8_t>(Raw().Header(0, 0).b), BIGFILE_ERR_IO, 1},
        {"no name length", Raw().Header(0, 1).U32(1).b, BIGFILE_ERR_IO, 2},
        {"empty name", Raw().Header(0, 1).U32(1).U32(0).U32(2).U32(0).U32(0).U32(0).b, BIGFILE_ERR_IO, 3},
        {"name too long", Raw().Header(0, 1).U32(1).File(std::string(256, 'n'), 0, 0).b, BIGFILE_ERR_IO, 3},
        {"huge name length", Raw().Header(0, 1).U32(1).U32(0xFFFFFFFFu).Str("abc").b, BIGFILE_ERR_IO, 3},
        {"short name", Raw().Header(0, 1).U32(1).U32(8).Str("abc").b, BIGFILE_ERR_IO, 3},
        {"no flags", Raw().Header(0, 1).U32(1).U32(1).Str("a").b, BIGFILE_ERR_IO, 4},
        {"short record", Raw().Header(0, 1).U32(1).Dir("a", 2).U32(5).b, BIGFILE_ERR_IO, 5},
        {"nested too deep", Nested(257).b, BIGFILE_ERR_IO, BIGFILE_IO_TOO_DEEP},
        {"duplicate directory", Raw().Header(0, 0).U32(2).Dir("Sub").U32(0).Dir("SUB").U32(0).b, BIGFILE_ERR_PARAM, 1},
        {"duplicate file", Raw().Header(0, 0).U32(2).File("a.txt", 0, 0).File("A.TXT", 0, 0).b, 0, 0},
    };
    bftest::TempDir dir;
    for (const Broken& c : cases) {
        dir.Put("x.bfz", c.bytes);
        // A new object for each case, so that no error or tree is left over from the one before.
        BigFileArchive bf(4);
        ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
        EXPECT_FALSE(bf.Open(dir.Path("x.bfz").c_str())) << c.what;
        EXPECT_EQ(bf.GetErrorCode(), c.code) << c.what;
        EXPECT_EQ(bf.GetErrorDetail(), c.detail) << c.what;
        EXPECT_TRUE(bf.IsOpen()) << c.what;  // open with what was read; Close releases it
        EXPECT_TRUE(bf.Close());
    }
    // The "no entry count" case above really ends at the header.
    dir.Put("x.bfz", Raw().Header(0, 0).b);
    BigFileArchive bf(4);
    EXPECT_FALSE(bf.Open(dir.Path("x.bfz").c_str()));
    EXPECT_EQ(bf.GetErrorDetail(), 1u);
}

// Covers unusual input that must still be accepted: odd magic, unsorted entries, a name used twice
// for different kinds, and an entry without flags.
TEST(BigFileErrors, OddButValidArchivesOpen)
{
    bftest::TempDir dir;
    // Magic in other letter case, anything in bytes 6 to 14.
    Raw odd;
    // The header claims 1 directory and 4 files. Reading adds directory "a" and the entries "b",
    // "a", "x" and "none", since an entry without flags counts among the files; that gives 2 and 8
    // below.
    odd.Header(1, 4, 32, "qUrObF#########").U32(4).File("b", 1, 0).File("a", 1, 0);
    odd.Dir("a").U32(1).File("x", 1, 0).Dir("none", 0).U32(1).U32(0).U32(0);
    dir.Put("odd.bfz", odd.b);
    BigFileArchive bf(4);
    ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
    ASSERT_TRUE(bf.Open(dir.Path("odd.bfz").c_str())) << bf.GetLastErrorText();
    EXPECT_EQ(bf.GetFileCount(), 8u);  // the header's 4 and the 4 read
    EXPECT_EQ(bf.GetDirCount(), 2u);
    EXPECT_TRUE(bf.IsBigFile(dir.Path("odd.bfz").c_str()));

    // A file and a directory of one name are both kept, in the order read;
    // the entry with neither flag is kept but is no file.
    BigFileFindData fd;
    std::vector<std::string> seen;
    // The star marks entries without a file record, which covers the directory and the entry
    // without flags.
    for (int ok = bf.FindFirst(&fd); ok; ok = bf.FindNext(&fd))
        seen.push_back(fd.entry->name + (fd.record ? "" : "*"));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a*", "b", "none*"}));
    int slot = -1;
    // The same name serves twice: as a path component "a" finds the directory, as the last
    // component the file.
    EXPECT_TRUE(bf.OpenEntry("a\\x", &slot, BIGFILE_MODE_BINARY));
    EXPECT_TRUE(bf.OpenEntry("a", &slot, BIGFILE_MODE_BINARY));
    EXPECT_FALSE(bf.OpenEntry("none", &slot, BIGFILE_MODE_BINARY));

    // Nesting as deep as the directory stack is fine.
    dir.Put("deep.bfz", Nested(256).b);
    // 256 levels are accepted; the test above shows that 257 are not.
    EXPECT_TRUE(bf.Open(dir.Path("deep.bfz").c_str())) << bf.GetLastErrorText();
}

// A file that cannot be opened leaves the archive closed and without a name, unlike a damaged one,
// which stays open until Close.
TEST(BigFileErrors, MissingAndForeignFiles)
{
    bftest::TempDir dir;
    BigFileArchive bf(4);
    ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
    EXPECT_FALSE(bf.Open(dir.Path("none.bfz").c_str()));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_OPEN);
    EXPECT_FALSE(bf.IsOpen());
    EXPECT_STREQ(bf.GetName(), "");

    EXPECT_FALSE(bf.IsBigFile(dir.Path("none.bfz").c_str()));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_OPEN);
    // 20 bytes are fewer than a header's 32, so this is an i/o error and the magic is never
    // compared.
    dir.Put("short", std::vector<uint8_t>(20, 'Q'));
    EXPECT_FALSE(bf.IsBigFile(dir.Path("short").c_str()));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_IO);
    EXPECT_EQ(bf.GetErrorDetail(), 0u);
    dir.Put("foreign", Raw().Header(0, 0, 32, "QuroBX - 2.01.0").b);
    EXPECT_FALSE(bf.IsBigFile(dir.Path("foreign").c_str()));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_MAGIC);

    // With archive mode off, the path goes to the disk, so a missing file sets the open error,
    // where a failed archive lookup would set none.
    bf.SetArchiveMode(0);
    int slot = -1;
    EXPECT_FALSE(bf.OpenEntry(dir.Path("none.txt").c_str(), &slot, BIGFILE_MODE_BINARY));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_OPEN);
    // A directory opens as a stream but cannot be read.
    ASSERT_TRUE(bf.OpenEntry(dir.Path("").c_str(), &slot, BIGFILE_MODE_BINARY));
    char buf[4];
    uint32_t got;
    EXPECT_FALSE(bf.ReadEntry(slot, buf, 4, &got));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_IO);
    // Detail 1 stands for a disk file's stream; a failed read of the archive's own stream gives 0.
    EXPECT_EQ(bf.GetErrorDetail(), 1u);
}

// The detail numbers the pointer arguments and not the parameter positions: for ReadEntry the
// buffer is 1 and the count 2. No archive is open and slot 0 is unused, so the null check has to
// come before the slot check.
TEST(BigFileErrors, NullArgumentsAreBadParameters)
{
    BigFileArchive bf(4);
    ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
    int slot;
    char buf[4];
    uint32_t got;
    const struct {
        uint32_t detail;
        std::function<int()> call;
    } cases[] = {
        {1, [&] { return bf.Open(nullptr); }},
        {1, [&] { return bf.IsBigFile(nullptr); }},
        {1, [&] { return bf.OpenEntry(nullptr, &slot, BIGFILE_MODE_BINARY); }},
        {2, [&] { return bf.OpenEntry("a", nullptr, BIGFILE_MODE_BINARY); }},
        {1, [&] { return bf.ReadEntry(0, nullptr, 4, &got); }},
        {2, [&] { return bf.ReadEntry(0, buf, 4, nullptr); }},
        {1, [&] { return bf.FindFirst(nullptr); }},
        {1, [&] { return bf.FindNext(nullptr); }},
        {1, [&] { return bf.ChangeDir(nullptr); }},
        {1, [&] { return bf.EnterDir(nullptr); }},
        {1, [&] { return bf.SetCurrentDir(nullptr); }},
        {1, [&] { return int(bf.FindFile(nullptr) != nullptr); }},
        {1, [&] { return bf.InsertEntry(nullptr, BIGFILE_FLAG_FILE, nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        // Clears the code so that each call has to set its own.
        bf.SetError(0, 0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_PARAM);
        EXPECT_EQ(bf.GetErrorDetail(), c.detail);
    }
}

// Every slot method has to refuse a number outside the table or a slot not in use, and still
// return a value that a caller can act on.
TEST(BigFileErrors, SlotNumbersAreChecked)
{
    bftest::TempDir dir;
    BigFileWriter w;
    ASSERT_TRUE(w.AddFile("f", {1, 2, 3}));
    ASSERT_TRUE(w.Write(dir.Path("a.bfz")));
    BigFileArchive bf(4);
    ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
    ASSERT_TRUE(bf.Open(dir.Path("a.bfz").c_str()));
    int open = -1;
    ASSERT_TRUE(bf.OpenEntry("f", &open, BIGFILE_MODE_BINARY));
    char buf[4];
    uint32_t got;
    // With four slots, -1 lies below the table, 1 is free, 4 is the first number past the end and
    // 1000 is far beyond it.
    for (int slot : {-1, 1, 4, 1000}) {
        bf.SetError(0, 0);
        EXPECT_FALSE(bf.ReadEntry(slot, buf, 1, &got));
        EXPECT_FALSE(bf.SeekEntry(slot, 0, SEEK_SET));
        EXPECT_EQ(bf.TellEntry(slot), -1);
        EXPECT_EQ(bf.GetEntryLength(slot), -1);
        // A bad slot counts as at its end, so a loop that reads until the end stops.
        EXPECT_TRUE(bf.IsEntryEof(slot));
        EXPECT_FALSE(bf.CloseEntry(slot));
        EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_HANDLE);
        // The detail is unsigned, so slot -1 is reported as 0xFFFFFFFF.
        EXPECT_EQ(bf.GetErrorDetail(), uint32_t(slot));
    }
    // Before Init there is no slot table at all.
    BigFileArchive bare(4);
    EXPECT_EQ(bare.FindFreeSlot(), -1);
    EXPECT_FALSE(bare.CloseEntry(0));
    EXPECT_EQ(bare.GetErrorCode(), BIGFILE_ERR_HANDLE);
}

// Exchanges the descriptor beneath the archive's open stream, so that seeking and reading fail
// while the FILE object itself stays as it was.
TEST(BigFileErrors, StreamFailuresWhileReading)
{
    bftest::TempDir dir;
    BigFileWriter w;
    ASSERT_TRUE(w.AddFile("f", std::vector<uint8_t>(100, 7)));
    ASSERT_TRUE(w.AddFile("filler", std::vector<uint8_t>(1 << 16, 0)));  // g lies beyond any buffer of f
    ASSERT_TRUE(w.AddFile("g", std::vector<uint8_t>(100, 8)));
    ASSERT_TRUE(w.Write(dir.Path("a.bfz")));
    BigFileArchive bf(4);
    ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
    ASSERT_TRUE(bf.Open(dir.Path("a.bfz").c_str()));
    int f = -1, g = -1;
    ASSERT_TRUE(bf.OpenEntry("f", &f, BIGFILE_MODE_BINARY));
    char buf[8];
    uint32_t got;
    ASSERT_TRUE(bf.ReadEntry(f, buf, 8, &got));

    // A pipe under the archive stream cannot seek.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Keeps the real file reachable, because dup2 closes the stream's descriptor before reusing
    // its number.
    const int saved = dup(fileno(bf.GetStream()));
    ASSERT_GE(dup2(fds[0], fileno(bf.GetStream())), 0);
    // Still succeeds on the pipe, since opening an entry does not read its data; the failure
    // appears at the first read.
    ASSERT_TRUE(bf.OpenEntry("g", &g, BIGFILE_MODE_BINARY));
    EXPECT_FALSE(bf.ReadEntry(g, buf, 8, &got));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_SEEK);
    EXPECT_EQ(bf.GetErrorDetail(), 0u);

    // A write-only descriptor seeks but fails the read itself.
    const int wronly = open("/dev/null", O_WRONLY);
    // Seeking on /dev/null succeeds, but a descriptor opened only for writing cannot be read, so
    // the code changes from seek to i/o.
    ASSERT_GE(dup2(wronly, fileno(bf.GetStream())), 0);
    ASSERT_TRUE(bf.CloseEntry(g));
    ASSERT_TRUE(bf.OpenEntry("g", &g, BIGFILE_MODE_BINARY));
    EXPECT_FALSE(bf.ReadEntry(g, buf, 8, &got));
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_IO);
    EXPECT_EQ(bf.GetErrorDetail(), 0u);

    // Puts the archive file back under the stream before the archive is closed, then closes the
    // extra descriptors but not the stream's own.
    dup2(saved, fileno(bf.GetStream()));
    for (int fd : {fds[0], fds[1], saved, wronly}) close(fd);
}

// Lets a set number of allocations succeed and the next one fail, to reach error paths that
// otherwise need real memory exhaustion.
TEST(BigFileErrors, FailedAllocations)
{
    bftest::TempDir dir;
    BigFileWriter w;
    ASSERT_TRUE(w.AddFile("f", {1}));
    ASSERT_TRUE(w.Write(dir.Path("a.bfz")));
    const std::string path = dir.Path("a.bfz");
    // The 64 added characters make the name too long for a string's built-in buffer in the common
    // libraries, so copying it must allocate.
    const std::string longPath = path + std::string(64, '\0').replace(0, 64, 64, 'x');

    struct Case {
        long allowed;
        int32_t code;
        uint32_t detail;
    };
    // Init makes the lock, then the handle table, then the kind table.
    for (const Case c : {Case{0, BIGFILE_ERR_LOCK, 0}, Case{1, BIGFILE_ERR_MEMORY, 0}, Case{2, BIGFILE_ERR_MEMORY, 1}}) {
        BigFileArchive bf(4);
        bftest::FailAllocationsAfter(c.allowed);
        const int ok = bf.Init(BIGFILE_VERSION);
        // Allocation is restored before any check, because the test framework may need memory to
        // report a failure.
        bftest::StopFailingAllocations();
        EXPECT_FALSE(ok);
        EXPECT_EQ(bf.GetErrorCode(), c.code);
        EXPECT_EQ(bf.GetErrorDetail(), c.detail);
    }

    BigFileArchive bf(4);
    ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
    bftest::FailAllocationsAfter(0);
    const int opened = bf.Open(longPath.c_str());  // the name's copy fails
    bftest::StopFailingAllocations();
    EXPECT_FALSE(opened);
    // No file has the long name, so the memory code also shows that the name is copied before the
    // file is opened.
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_MEMORY);

    ASSERT_TRUE(bf.Open(path.c_str()));
    int slot = -1;
    bftest::FailAllocationsAfter(0);
    const int entry = bf.OpenEntry("f", &slot, BIGFILE_MODE_BINARY);
    bftest::StopFailingAllocations();
    EXPECT_FALSE(entry);
    EXPECT_EQ(bf.GetErrorCode(), BIGFILE_ERR_MEMORY);
    // A failed open must leave the current directory as it was and no slot taken.
    EXPECT_EQ(bf.GetCurrentDir(), bf.GetRootDir());
    EXPECT_EQ(bf.FindFreeSlot(), 0);
}

// Compares whole messages, with the detail printed in hexadecimal.
TEST(BigFileErrors, ErrorTexts)
{
    EXPECT_STREQ(BigFileTree::GetErrorText(BIGFILE_ERR_OPEN, 7), "BigFile Error -5100\tFile cannot be opened.(7).");
    // The buffer code ignores its detail and repeats the message made by the line above, so the
    // order of these two checks matters.
    EXPECT_STREQ(BigFileTree::GetErrorText(BIGFILE_ERR_BUFFER, 0), "BigFile Error -5100\tFile cannot be opened.(7).");
    EXPECT_STREQ(BigFileTree::GetErrorText(BIGFILE_ERR_UNDEFINED, 0x1f), "BigFile Error -5050\tUndefined error (1f).");
    EXPECT_STREQ(BigFileTree::GetErrorText(BIGFILE_ERR_FATAL, 2), "BigFile Error -5130\tFatal error (2).");
    // An unknown code gets a general text without the detail, and its number is padded to four
    // places.
    EXPECT_STREQ(BigFileTree::GetErrorText(-1, 2), "BigFile Error   -1\tUndefined error.");
    EXPECT_STREQ(BigFileTree::GetErrorText(BIGFILE_ERR_LOCK, 0),
                 "BigFile Error -5560\tcannot initialize critical section handle (0).");
}

}  // namespace
