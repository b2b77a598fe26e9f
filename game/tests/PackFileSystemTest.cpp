/*
 * Exercises the pack file system through the function table the game reads with, from the name key
 * up to damaged archives. A typical test builds an archive with BfzWriter, mounts it as a base or
 * priority archive and opens paths through gFileInterface. A path whose key matches a member is
 * answered by the archive, otherwise by the disk, so some tests put different content in both
 * places to see which one answered. Tests that patch or inspect raw bytes rely on the layout: a
 * 4-byte count, then 20-byte entries that begin with offset, stored size and full size.
 */
#include <cstring>
#include <string>

#include "PackFixture.h"
#include "game/pack/PackNameKey.h"

namespace {

// The bytes step by 7 from the seed and wrap at 256. As 7 is odd, the pattern repeats only after
// 256 bytes, so data read from a wrong offset differs unless the shift is a multiple of 256.
std::string Bytes(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
    return s;
}

}  // namespace

using PackFileSystemTest = PackFixture;

TEST(PackNameKeyTest, IsTheCrc32OfTheName)
{
    // With no input, the initial and final inversions of the CRC cancel out and leave 0.
    EXPECT_EQ(PackNameKey(""), 0u);
    EXPECT_EQ(PackNameKey("123456789"), 0xCBF43926u);  // the CRC-32 check value
    // The writer's key ignores case: the mixed-case name gets the key of its upper-case form.
    EXPECT_EQ(bfz::MemberKey("textes\\Textes.txt"), PackNameKey("TEXTES\\TEXTES.TXT"));
}

TEST_F(PackFileSystemTest, StoredAndCompressedMembersReadWhole)
{
    bfz::BfzWriter w;
    std::string big = std::string(5000, 'x') + Bytes(3000, 1);
    w.Add("DATA\\plain.bin", Bytes(2048, 3), bfz::Storage::Stored);
    w.Add("DATA\\packed.txt", big, bfz::Storage::Compressed);
    w.Add("DATA\\empty.bin", std::string(), bfz::Storage::Stored);
    std::vector<uint8_t> bytes = w.Build();
    // The compressed member really is compressed.
    uint32_t stored, size;
    // Skips the count (4) and the first entry (20) to reach the second entry, packed.txt, whose
    // stored size is at +4 and full size at +8.
    std::memcpy(&stored, bytes.data() + 4 + 20 + 4, 4);
    std::memcpy(&size, bytes.data() + 4 + 20 + 8, 4);
    EXPECT_LT(stored, size);
    Mount(w, "a.bfz");

    EXPECT_EQ(Slurp("DATA\\plain.bin"), Bytes(2048, 3));
    EXPECT_EQ(Slurp("DATA\\packed.txt"), big);

    // Buffers are whole 2048-byte blocks with room beyond the size (ASan checks the last byte).
    for (auto [path, bytes] : {std::pair{"DATA\\plain.bin", 4096}, {"DATA\\empty.bin", 2048}, {"DATA\\packed.txt", 8192}}) {
        TPackFile* h = gTPackFileSystem->Open(path, "rb");
        ASSERT_NE(h, nullptr) << path;
        // The sizes follow size / 2048 + 1 blocks: 2048 bytes take two blocks, an empty member
        // one, and 8000 bytes four, or 8192. A member that fills its last block exactly therefore
        // still has a spare one.
        h->data[bytes - 1] = 0;
        gTPackFileSystem->Close(h);
    }

    void* f = gFileInterface->open("DATA\\empty.bin", "rb");
    ASSERT_NE(f, nullptr);
    // An empty member is at its end before any read, unlike a C stream, whose feof turns true only
    // after a read has failed.
    EXPECT_TRUE(gFileInterface->eof(f));
    char c;
    EXPECT_EQ(gFileInterface->read(&c, 1, 1, f), 0u);
    EXPECT_EQ(PackFileGetSize(f), 0u);
    gFileInterface->close(f);
}

TEST_F(PackFileSystemTest, KeysAreUpperCasedButSeparatorsAreKept)
{
    bfz::BfzWriter w;
    w.Add("TEXTES\\Textes.txt", "member");
    Mount(w, "a.bfz");
    // Same name, other content: the text returned tells which side answered.
    TestDir::Write("TEXTES/Textes.txt", "disk");

    EXPECT_EQ(Slurp("textes\\textes.TXT"), "member");
    EXPECT_EQ(Slurp("TEXTES\\TEXTES.TXT"), "member");
    // '/' keys a different name: the disk file answers.
    EXPECT_EQ(Slurp("TEXTES/Textes.txt"), "disk");
    EXPECT_EQ(gFileInterface->exists("textes\\textes.txt"), 1);
    EXPECT_EQ(gFileInterface->exists("TEXTES\\nothing.txt"), 0);
}

TEST_F(PackFileSystemTest, FirstOfTwoEqualKeysAndArchiveOrderDecide)
{
    bfz::BfzWriter main;
    main.Add("A.TXT", "main-first");
    // Both entries carry the same key, and a lookup has to settle on the earlier one.
    main.Add("A.TXT", "main-second");
    main.Add("B.TXT", "main");
    main.Add("C.TXT", "main");
    bfz::BfzWriter data1;
    data1.Add("B.TXT", "data1");
    data1.Add("C.TXT", "data1");
    bfz::BfzWriter loc;
    loc.Add("C.TXT", "loc");

    // Start-up order: DATA1 then the main archive as base, LOC as priority.
    Mount(data1, "DATA1.BFZ", 0);
    Mount(main, "DATA.BFZ", 0);
    Mount(loc, "LOC.BFZ", 1);

    // B.TXT comes from DATA1 because it was mounted before the main archive. C.TXT is in all
    // three, and the priority archive wins although it was mounted last.
    EXPECT_EQ(Slurp("a.txt"), "main-first");
    EXPECT_EQ(Slurp("b.txt"), "data1");
    EXPECT_EQ(Slurp("c.txt"), "loc");
}

TEST_F(PackFileSystemTest, ArchivesThatCannotBeReadAreNotAdded)
{
    EXPECT_EQ(gTPackFileSystem->AddArchive("missing.bfz", 0), 0);
    // An archive without members is still a valid one, so each of these mounts succeeds and uses
    // up a priority slot.
    for (int i = 0; i < kPackSlots; ++i) Mount(bfz::BfzWriter{}, std::string("p") + std::to_string(i) + ".bfz", 1);
    // This archive is written properly, which leaves the full list as the reason for the 0 below.
    ASSERT_TRUE(bfz::BfzWriter{}.WriteFile("ninth.bfz"));
    EXPECT_EQ(gTPackFileSystem->AddArchive("ninth.bfz", 1), 0) << "a full slot list takes no more";
}

TEST_F(PackFileSystemTest, DiskFilesPassThroughWithTheCallersMode)
{
    TestDir::Write("SAVE/notes.txt", "abc");
    EXPECT_EQ(gFileInterface->exists("save\\NOTES.TXT"), 1);

    // The append mode has to reach the disk unchanged: with "wb" the file would end up as "def"
    // instead of "abcdef".
    void* f = gFileInterface->open("Save\\notes.txt", "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(gFileInterface->write("def", 1, 3, f), 3u);
    EXPECT_EQ(gFileInterface->close(f), 0);
    EXPECT_EQ(TestDir::Read("SAVE/notes.txt"), "abcdef");

    f = gFileInterface->open("SAVE\\notes.txt", "rb");
    char c;
    // Moves the position off 0, so that the tell after the size query can show the rewind.
    gFileInterface->read(&c, 1, 1, f);
    EXPECT_EQ(PackFileGetSize(f), 6u);
    EXPECT_EQ(gFileInterface->tell(f), 0) << "the size query rewinds a disk file";
    gFileInterface->close(f);

    EXPECT_EQ(gFileInterface->open("SAVE\\none.txt", "rb"), nullptr);
}

TEST_F(PackFileSystemTest, MembersCannotBeWritten)
{
    bfz::BfzWriter w;
    w.Add("M.TXT", "member");
    Mount(w, "a.bfz");
    // A write mode does not keep a member from opening or send the call to the disk. The handle
    // then takes no data: write reports 0 items and puts reports EOF, while flush still succeeds.
    void* f = gFileInterface->open("M.TXT", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(gFileInterface->write("x", 1, 1, f), 0u);
    EXPECT_EQ(gFileInterface->flush(f), 0);
    EXPECT_EQ(gFileInterface->puts("x", f), EOF);
    gFileInterface->close(f);
    EXPECT_EQ(Slurp("M.TXT"), "member");
}

TEST_F(PackFileSystemTest, LineReadsSeeksAndTellOnMembers)
{
    bfz::BfzWriter w;
    w.Add("L.TXT", "one\r\ntwo\r\n\r\nlast");
    Mount(w, "a.bfz");
    void* f = gFileInterface->open("L.TXT", "rb");
    ASSERT_NE(f, nullptr);
    char line[64];
    // The last line has no line end and still counts as a line; only the call after it returns
    // null.
    const char* expected[] = {"one\n", "two\n", "\n", "last"};
    for (const char* e : expected) {
        ASSERT_NE(gFileInterface->gets(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, e);
    }
    EXPECT_EQ(gFileInterface->gets(line, sizeof line, f), nullptr);

    // A line longer than the buffer comes in pieces; the position follows.
    gFileInterface->seek(f, 0, SEEK_SET);
    // A size of 3 leaves room for two characters and the terminator.
    ASSERT_NE(gFileInterface->gets(line, 3, f), nullptr);
    EXPECT_STREQ(line, "on");
    EXPECT_EQ(gFileInterface->tell(f), 2);
    // A CR that ends a chunk stays.
    ASSERT_NE(gFileInterface->gets(line, 3, f), nullptr);
    // This piece holds bytes 2 and 3, and the LF at byte 4 falls into the next one. CR LF is
    // joined only when both fit in the same piece.
    EXPECT_STREQ(line, "e\r");
    ASSERT_NE(gFileInterface->gets(line, 3, f), nullptr);
    EXPECT_STREQ(line, "\n");
    EXPECT_EQ(gFileInterface->tell(f), 5);

    // The member has 16 bytes, so this lands on byte 12, where "last" begins. Of the 8 bytes asked
    // for next, only 4 remain.
    EXPECT_EQ(gFileInterface->seek(f, -4, SEEK_END), 0);
    char buf[8] = {};
    EXPECT_EQ(gFileInterface->read(buf, 1, 8, f), 4u);
    EXPECT_STREQ(buf, "last");
    gFileInterface->seek(f, 0, SEEK_END);
    EXPECT_TRUE(gFileInterface->eof(f));
    EXPECT_EQ(gFileInterface->read(buf, 1, 1, f), 0u);
    // Seeks are not bounded; reads past the end deliver nothing.
    EXPECT_EQ(gFileInterface->seek(f, 1000, SEEK_CUR), 0);
    EXPECT_EQ(gFileInterface->read(buf, 1, 1, f), 0u);
    EXPECT_EQ(gFileInterface->gets(line, sizeof line, f), nullptr);
    // From 1016 this takes the position far below zero, where a read must deliver nothing instead
    // of reaching in front of the data.
    gFileInterface->seek(f, -1000000, SEEK_CUR);
    EXPECT_EQ(gFileInterface->read(buf, 1, 1, f), 0u);
    gFileInterface->close(f);
}

TEST_F(PackFileSystemTest, TextModeDiskFilesReadLikeMembers)
{
    // Holds CR LF pairs and one CR without an LF, which has to survive because it ends no line.
    const std::string text = "one\r\ntwo\r\nlone\rcr\r\n";
    bfz::BfzWriter w;
    w.Add("M.TXT", text);
    Mount(w, "a.bfz");
    TestDir::Write("D.TXT", text);

    for (const char* path : {"M.TXT", "D.TXT"}) {
        void* f = gFileInterface->open(path, "rt");
        ASSERT_NE(f, nullptr) << path;
        std::string lines;
        char line[64];
        while (gFileInterface->gets(line, sizeof line, f)) lines += line;
        EXPECT_EQ(lines, "one\ntwo\nlone\rcr\n") << path;
        gFileInterface->close(f);
    }
    // Block reads of a text-mode disk file drop the CR of each CR LF, even
    // across the reader's chunks; binary mode keeps every byte.
    void* f = gFileInterface->open("D.TXT", "r");
    std::string got;
    // The first four raw bytes are "one" and its CR, with the LF still to come, so small reads
    // test pairs that are split.
    char buf[4];
    size_t n;
    while ((n = gFileInterface->read(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
    gFileInterface->close(f);
    EXPECT_EQ(got, "one\ntwo\nlone\rcr\n");
    EXPECT_EQ(Slurp("D.TXT", "rb"), text);

    // Text-mode writes put CR LF on the disk.
    f = gFileInterface->open("W.TXT", "w");
    // Each LF grows to CR LF, so the 4 characters become 6 bytes on the disk.
    EXPECT_EQ(gFileInterface->puts("a\nb\n", f), 0);
    gFileInterface->close(f);
    EXPECT_EQ(TestDir::Read("W.TXT"), "a\r\nb\r\n");
}

TEST_F(PackFileSystemTest, OverlongPathsNeverMatchACutOffMember)
{
    // If the lookup cut the 256-character path below to 255, its key would equal this member's and
    // the wrong file would open.
    std::string longPath(255, 'A');
    bfz::BfzWriter w;
    w.Add(longPath, "cut");
    Mount(w, "a.bfz");
    EXPECT_EQ(Slurp((longPath).c_str()), "cut");
    std::string longer = longPath + "B";
    EXPECT_EQ(gFileInterface->exists(longer.c_str()), 0);
    EXPECT_EQ(gFileInterface->open(longer.c_str(), "rb"), nullptr);
}

namespace {

// Stores v with its lowest byte first, as the archive's numbers are: 0x10000000 becomes 00 00 00
// 10. The four bytes must already exist in s.
void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

TEST_F(PackFileSystemTest, DamagedArchivesAreRefused)
{
    bfz::BfzWriter w;
    w.Add("A.TXT", "hello");
    std::vector<uint8_t> v = w.Build();
    std::string good(v.begin(), v.end());

    // Each case breaks the loading at another point: no count, 3 of its 4 bytes, a count whose
    // 20-byte entries would need over 5 GB (more than 32 bits can hold), and 10 bytes of a 20-byte
    // entry.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"short count", good.substr(0, 3)},
        {"count beyond the file", [&] { std::string s = good; Put32(s, 0, 0x10000000); return s; }()},
        {"truncated directory", good.substr(0, 4 + 10)},
    };
    for (const Case& c : cases) {
        TestDir::Write("bad.bfz", c.bytes);
        EXPECT_EQ(gTPackFileSystem->AddArchive("bad.bfz", 0), 0) << c.what;
    }
}

TEST_F(PackFileSystemTest, DamagedMembersDoNotOpen)
{
    bfz::BfzWriter w;
    w.Add("OUT.TXT", "0123456789", bfz::Storage::Stored);
    w.Add("BAD.TXT", std::string(4000, 'z'), bfz::Storage::Compressed);
    w.Add("HUGE.TXT", std::string(4000, 'y'), bfz::Storage::Compressed);
    w.Add("OK.TXT", "fine", bfz::Storage::Stored);
    std::vector<uint8_t> v = w.Build();
    std::string s(v.begin(), v.end());
    // The 10 stored bytes now start 5 before the end of the archive, so they would run 5 bytes
    // past it.
    Put32(s, 4 + 0 * 20, static_cast<uint32_t>(s.size() - 5));  // runs past the end
    uint32_t badOffset;
    std::memcpy(&badOffset, s.data() + 4 + 1 * 20, 4);
    // The directory entry stays plausible, so this damage shows only when the member is inflated.
    // That is why mounting reports 2 unreadable members and not 3.
    s[badOffset + 4] ^= 0x55;                      // corrupt deflate data
    // Deflate expands by a factor of about 1032 at most, so a few stored bytes can never give
    // almost 4 GiB, and the directory alone proves the damage.
    Put32(s, 4 + 2 * 20 + 8, 0xFFFFFFF0u);         // a size deflate cannot reach
    TestDir::Write("a.bfz", s);
    testing::internal::CaptureStderr();
    ASSERT_EQ(gTPackFileSystem->AddArchive("a.bfz", 0), 1);
    // The player learns at once that members cannot be read, and which ones
    // as the game asks for them: once each, however often it asks, on
    // standard error and in a message box (written there without a display).
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kolvanta3: a.bfz is damaged: 2 of its 4 members cannot be read\n"
              "MessageBox [Kolvanta3] a.bfz is damaged: 2 of its 4 members cannot be read\n");

    testing::internal::CaptureStderr();
    // The second round must add nothing to the captured text, while the intact member keeps
    // opening.
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(gFileInterface->open("OUT.TXT", "rb"), nullptr);
        EXPECT_EQ(gFileInterface->open("bad.txt", "rb"), nullptr);
        EXPECT_EQ(gFileInterface->open("HUGE.TXT", "rb"), nullptr);
        EXPECT_EQ(Slurp("OK.TXT"), "fine");
    }
    std::string told;
    // The message repeats the name as the caller spelled it, hence the lower-case bad.txt although
    // the member was added as BAD.TXT.
    for (const char* member : {"OUT.TXT", "bad.txt", "HUGE.TXT"}) {
        const std::string text = std::string("a.bfz: the member ") + member + " is damaged\n";
        told += "kolvanta3: " + text + "MessageBox [Kolvanta3] " + text;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
}
