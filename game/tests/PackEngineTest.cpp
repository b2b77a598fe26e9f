// The pack file system installed as the engine's file functions: the engine's
// streams read archive members first and the disk after.
#include <cstring>
#include <string>
#include <vector>

#include "PackFixture.h"
#include "game/core/TIniFile.h"
#include "rwcore.h"

namespace {

// Each test runs against a started engine on the null device, with the engine's own file function
// table redirected to a fresh pack file system. The table belongs to the engine and gFileInterface
// only borrows it; the pack file system and its archives belong to the fixture, which frees them
// in TearDown.
class PackEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so that the address handed to the engine stays valid after SetUp returns.
        static int window = 0;
        RwEngineOpenParams params{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);  // no display: the null device
        ASSERT_TRUE(RwEngineInit(nullptr, 0));
        ASSERT_TRUE(RwEngineOpen(&params));
        ASSERT_TRUE(RwEngineStart());
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        // Overwriting the entries of the engine's own table sends RwStream calls and the game's
        // gFileInterface calls down the same route.
        PackInstallFileFunctions(gFileInterface);
    }
    void TearDown() override
    {
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        // The slot lists live inside the pack file system, so the archives have to go before it
        // does.
        for (TPackArchive* a : gTPackFileSystem->baseArchives) delete a;
        for (TPackArchive* a : gTPackFileSystem->priorityArchives) delete a;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
    }

    static std::string ReadStream(const char* path)
    {
        RwStream* s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path);
        if (!s) return "<none>";
        std::string out;
        char buf[64];
        RwUInt32 n;
        while ((n = RwStreamRead(s, buf, sizeof buf)) > 0) out.append(buf, n);
        RwStreamClose(s, nullptr);
        return out;
    }

    TestDir dir_;
};

// Bytes of two chunks as the engine writes them: a string chunk, then a struct
// chunk holding two 32-bit words.
std::string ChunkFile()
{
    RwStream* s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, "chunks.bin");
    EXPECT_NE(s, nullptr);
    // The 8 is the payload length and must equal the bytes written next, because a chunk walker
    // adds it to find the following header.
    RwStreamWriteChunkHeader(s, rwID_STRING, 8, 0x310);
    RwStreamWrite(s, "pod name", 8);
    RwStreamWriteChunkHeader(s, rwID_STRUCT, 8, 0x310);
    const RwInt32 words[2] = {1234, -5};
    RwStreamWriteInt32(s, words, sizeof words);
    RwStreamClose(s, nullptr);
    return TestDir::Read("chunks.bin");
}

}  // namespace

TEST_F(PackEngineTest, StreamsReadMembersFirstAndTheDiskAfter)
{
    std::string chunks = ChunkFile();
    // Two 12-byte headers and two 8-byte payloads: 24 + 16 = 40 bytes.
    ASSERT_EQ(chunks.size(), 2u * 12 + 16);
    bfz::BfzWriter w;
    w.Add("PODS\\vul\\vul.dff", chunks, bfz::Storage::Stored);
    w.Add("PODS\\vul\\big.dff", chunks + std::string(10000, 'c'), bfz::Storage::Compressed);
    ASSERT_TRUE(w.WriteFile("DATA.BFZ"));
    ASSERT_EQ(gTPackFileSystem->AddArchive("DATA.BFZ", 0), 1);
    // The disk copy differs from the member of the same path, so getting the chunks back shows
    // that the archive wins.
    TestDir::Write("PODS/vul/vul.dff", "disk copy");
    TestDir::Write("PODS/vul/only.txt", "disk only");

    EXPECT_EQ(ReadStream("pods\\VUL\\vul.dff"), chunks);
    EXPECT_EQ(ReadStream("PODS\\vul\\big.dff"), chunks + std::string(10000, 'c'));
    EXPECT_EQ(ReadStream("PODS\\vul\\only.txt"), "disk only");
    EXPECT_EQ(ReadStream("PODS\\vul\\none.dff"), "<none>");
    EXPECT_TRUE(RwEngineGetFileFunctions()->exists("pods\\vul\\big.dff"));

    // The chunk walker skips the first chunk by seeking in the member.
    for (const char* path : {"PODS\\vul\\vul.dff", "PODS\\vul\\big.dff"}) {
        RwStream* s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path);
        ASSERT_NE(s, nullptr);
        RwUInt32 length = 0, version = 0;
        // The string chunk takes 12 + 8 = 20 bytes and the struct header 12 more, so the stream is
        // left at byte 32, on the first word.
        ASSERT_TRUE(RwStreamFindChunk(s, rwID_STRUCT, &length, &version)) << path;
        EXPECT_EQ(length, 8u);
        EXPECT_EQ(version, 0x310u);
        RwInt32 words[2] = {};
        ASSERT_NE(RwStreamReadInt32(s, words, sizeof words), nullptr);
        EXPECT_EQ(words[0], 1234);
        EXPECT_EQ(words[1], -5);
        RwStreamClose(s, nullptr);
    }
}

TEST_F(PackEngineTest, ParameterFilesAndLinesReadThroughTheEnginesTable)
{
    bfz::BfzWriter w;
    w.Add("Game.ini", "Volume 80\r\n\"Pod Name\" \"Big Red\"\r\n");
    ASSERT_TRUE(w.WriteFile("LOC.BFZ"));
    ASSERT_EQ(gTPackFileSystem->AddArchive("LOC.BFZ", 1), 1);
    // The disk says 20, so the 80 expected below can only come from the member.
    TestDir::Write("Game.ini", "Volume 20\r\n");

    TIniFile ini;
    ASSERT_EQ(ini.Load("GAME.INI"), 1);
    float volume;
    const char* name;
    EXPECT_EQ(ini.GetValue("Volume", &volume, nullptr), 1);
    EXPECT_FLOAT_EQ(volume, 80);
    EXPECT_EQ(ini.GetValue("Pod Name", nullptr, &name), 1);
    EXPECT_STREQ(name, "Big Red");

    RwFileFunctions* f = RwEngineGetFileFunctions();
    void* h = f->open("game.ini", "rb");
    ASSERT_NE(h, nullptr);
    char line[32];
    ASSERT_NE(f->gets(line, sizeof line, h), nullptr);
    EXPECT_STREQ(line, "Volume 80\n");
    // The line came back with a single LF, but the position counts the member's raw bytes: 9 for
    // the text and 2 for CR LF.
    EXPECT_EQ(f->tell(h), 11);
    EXPECT_EQ(f->close(h), 0);
}
