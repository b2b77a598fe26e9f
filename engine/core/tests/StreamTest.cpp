/*
 * Exercises streams over memory, named files, caller-opened files and custom callbacks, together
 * with the chunk headers, typed transfers and file functions used with them. The usual path is to
 * write through one stream, collect its bytes on close and read them back through a second one.
 * Failing calls are followed by a look at the recorded error, so both the return value and its
 * cause are pinned. The helpers that write and expect two chunks go together: a change to the
 * layout in one has to be made in the other.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

class Streams : public StartedEngine {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        StartedEngine::SetUp();
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("rwstream-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        TakeError();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        StartedEngine::TearDown();
    }
    std::string Path(const char *name) { return (dir / name).string(); }
};

// A custom stream over a byte vector, the way a caller plugs in its own storage.
struct VectorStream {
    std::vector<RwUInt8> bytes;
    // Moved by Read and Skip only. Write appends at the end, so an object just written can be read
    // from its start without a rewind.
    size_t position = 0;
    bool closed = false;

    static RwBool Close(void *d)
    {
        ((VectorStream *)d)->closed = true;
        return TRUE;
    }
    static RwUInt32 Read(void *d, void *buffer, RwUInt32 length)
    {
        VectorStream &s = *(VectorStream *)d;
        // Read and Skip both keep position within the size, so this subtraction cannot wrap. At
        // the end n is 0, and the short count tells the stream so.
        const size_t n = std::min<size_t>(length, s.bytes.size() - s.position);
        std::memcpy(buffer, s.bytes.data() + s.position, n);
        s.position += n;
        return (RwUInt32)n;
    }
    static RwBool Write(void *d, const void *buffer, RwUInt32 length)
    {
        VectorStream &s = *(VectorStream *)d;
        s.bytes.insert(s.bytes.end(), (const RwUInt8 *)buffer, (const RwUInt8 *)buffer + length);
        return TRUE;
    }
    static RwBool Skip(void *d, RwUInt32 offset)
    {
        VectorStream &s = *(VectorStream *)d;
        // Compares with what is left instead of adding to position, and refuses the whole skip
        // without moving.
        if (offset > s.bytes.size() - s.position) return FALSE;
        s.position += offset;
        return TRUE;
    }
    // The result carries this object's address as its data pointer, so the VectorStream must stay
    // in place until the stream is closed.
    RwStreamCustom Custom() { return {Close, Read, Write, Skip, this}; }
};

// Writes: texture chunk (type 6, 8-byte body) then a dictionary chunk (0x16) with an int body.
void WriteTwoChunks(RwStream *s)
{
    // The stream comes to 36 bytes: a 12-byte header and 8-byte body, then a 12-byte header and
    // 4-byte body.
    const RwInt32 body[2] = {1, 2};
    ASSERT_NE(RwStreamWriteChunkHeader(s, rwID_TEXTURE, 8, 0x310), nullptr);
    ASSERT_NE(RwStreamWriteInt32(s, body, 8), nullptr);
    ASSERT_NE(RwStreamWriteChunkHeader(s, rwID_TEXDICTIONARY, 4, 0x310), nullptr);
    const RwInt32 value = -77;
    ASSERT_NE(RwStreamWriteInt32(s, &value, 4), nullptr);
}

void ExpectTwoChunks(RwStream *s)
{
    RwUInt32 length = 0, version = 0;
    // The texture chunk lies first, so the search has to step over its header and body, then stop
    // at the start of the dictionary's body.
    ASSERT_TRUE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, &length, &version));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(version, 0x310u);
    RwInt32 value = 0;
    ASSERT_NE(RwStreamReadInt32(s, &value, 4), nullptr);
    EXPECT_EQ(value, -77);
    // Nothing follows the second chunk, so another search fails. Null is accepted for the length
    // and version.
    EXPECT_FALSE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr));
}

// A typed stream call over untyped bytes, so that one table covers them all.
template <typename T, RwStream *(*Call)(RwStream *, T *, RwUInt32), typename Bytes>
RwStream *Typed(RwStream *s, Bytes *data, RwUInt32 n)
{
    // Call is a template argument, so each instance is a real function with untyped pointers.
    // Casting the typed functions to one pointer type and calling through that would be undefined.
    // The count stays in bytes.
    return Call(s, (T *)data, n);
}

// Closes a memory stream opened for writing and takes its buffer over. The bytes are copied out
// before the engine's block is given back with RwFree, so callers own an ordinary vector.
std::vector<RwUInt8> CloseMemory(RwStream *s)
{
    RwMemory mem{};
    EXPECT_TRUE(RwStreamClose(s, &mem));
    std::vector<RwUInt8> bytes(mem.start, mem.start + mem.length);
    RwFree(mem.start);
    return bytes;
}

}  // namespace

TEST_F(Streams, MemoryStreamsGrowBy512AndHandTheirBufferOver)
{
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const RwUInt8 one = 9;
    ASSERT_NE(RwStreamWrite(s, &one, 1), nullptr);
    EXPECT_EQ(s->Type.memory.nSize, 512u);
    std::vector<RwUInt8> big(600, 0xAB);
    ASSERT_NE(RwStreamWrite(s, big.data(), 600), nullptr);
    // The 601 bytes do not fit in 512, and the block grows by the size of the request: 512 + 600 =
    // 1112. Another step of 512 would have given 1024.
    EXPECT_EQ(s->Type.memory.nSize, 1112u);
    // 601 + 99 = 700 bytes still fit in 1112, and the size returned on close is the bytes written,
    // not the room allocated.
    ASSERT_NE(RwStreamWrite(s, big.data(), 99), nullptr);
    const std::vector<RwUInt8> bytes = CloseMemory(s);
    EXPECT_EQ(bytes.size(), 700u);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[699], 0xAB);
}

TEST_F(Streams, MemoryReadsAndSkipsStopAtTheEnd)
{
    RwUInt8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RwMemory mem{data, 8};
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    ASSERT_NE(RwStreamSkip(s, 4), nullptr);
    RwUInt8 buffer[10] = {};
    // Four of the eight bytes are left after the skip. The read delivers those, returns their
    // count and still records the end of the stream.
    EXPECT_EQ(RwStreamRead(s, buffer, 10), 4u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(s->Type.memory.position, 8u);
    RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, E_RW_ENDOFSTREAM);
    // A skip of nothing succeeds even at the very end.
    EXPECT_NE(RwStreamSkip(s, 0), nullptr);
    RwStreamClose(s, nullptr);

    // A skip past the end, and one whose length would wrap a 32-bit position.
    for (RwUInt32 skip : {9u, 0xFFFFFFFEu}) {
        s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        // From position 3, a skip of 9 would reach 12, past the 8 bytes. A skip of 0xFFFFFFFE
        // would wrap to 1 in 32 bits and pass a plain comparison with the size.
        ASSERT_NE(RwStreamSkip(s, 3), nullptr);
        EXPECT_EQ(RwStreamSkip(s, skip), nullptr) << skip;
        // A failed skip leaves the position at the end, so the stream is opened afresh for each
        // case.
        EXPECT_EQ(s->Type.memory.position, 8u) << skip;
        EXPECT_EQ(TakeError().errorCode, E_RW_ENDOFSTREAM);
        RwStreamClose(s, nullptr);
    }
}

TEST_F(Streams, AppendContinuesAnEngineBuffer)
{
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const RwInt16 shorts[2] = {0x1234, -2};
    RwStreamWriteInt16(s, shorts, 4);
    RwMemory mem{};
    RwStreamClose(s, &mem);
    // The block handed over by the first close goes back in to be extended. Only the block from
    // the last close is freed.
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMAPPEND, &mem);
    const RwReal real = 1.5f;
    RwStreamWriteReal(s, &real, 4);
    const std::vector<RwUInt8> bytes = CloseMemory(s);
    // Little-endian throughout: 0x1234 gives 34 12, -2 is 0xFFFE and gives FE FF, and 1.5f is
    // 0x3FC00000 and gives 00 00 C0 3F.
    EXPECT_EQ(bytes, (std::vector<RwUInt8>{0x34, 0x12, 0xFE, 0xFF, 0x00, 0x00, 0xC0, 0x3F}));
}

TEST_F(Streams, EveryKindRoundTripsChunks)
{
    // Memory.
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    WriteTwoChunks(s);
    std::vector<RwUInt8> bytes = CloseMemory(s);
    ASSERT_EQ(bytes.size(), 36u);
    // The read stream works on the vector's own storage, so bytes must stay alive and unchanged
    // until it is closed.
    RwMemory mem{bytes.data(), (RwUInt32)bytes.size()};
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    ExpectTwoChunks(s);
    RwStreamClose(s, nullptr);

    // File by name (written with "wb", read with "rb").
    const std::string path = Path("two.chunks");
    s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, path.c_str());
    ASSERT_NE(s, nullptr);
    WriteTwoChunks(s);
    ASSERT_TRUE(RwStreamClose(s, nullptr));
    // Measured after the close, when buffered output has reached the disk.
    EXPECT_EQ(std::filesystem::file_size(path), 36u);
    s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
    ExpectTwoChunks(s);
    RwStreamClose(s, nullptr);

    // A file the caller opened through the file functions.
    RwFileFunctions *files = RwEngineGetFileFunctions();
    void *handle = files->open(path.c_str(), "rb");
    ASSERT_NE(handle, nullptr);
    s = RwStreamOpen(rwSTREAMFILE, rwSTREAMREAD, handle);
    ExpectTwoChunks(s);
    RwStreamClose(s, nullptr);
    // The handle remains the caller's after the stream over it is closed, so it is closed
    // separately.
    files->close(handle);

    // Custom.
    VectorStream vs;
    RwStreamCustom custom = vs.Custom();
    s = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMWRITE, &custom);
    WriteTwoChunks(s);
    RwStreamClose(s, nullptr);
    EXPECT_TRUE(vs.closed);
    // The memory stream's bytes serve as the reference: a custom stream must receive exactly the
    // same ones.
    EXPECT_EQ(vs.bytes, bytes);
    s = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMREAD, &custom);
    ExpectTwoChunks(s);
    RwStreamClose(s, nullptr);
}

TEST_F(Streams, FindChunkRejectsBadVersionsAndTruncation)
{
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    // The type matches what is searched for, so only the version can make the search fail.
    RwStreamWriteChunkHeader(s, rwID_TEXDICTIONARY, 0, 0x300);
    std::vector<RwUInt8> bytes = CloseMemory(s);
    RwMemory mem{bytes.data(), (RwUInt32)bytes.size()};
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    EXPECT_FALSE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr));
    EXPECT_EQ(TakeError().errorCode, E_RW_BADVERSION);
    RwStreamClose(s, nullptr);

    struct Case {
        const char *name;
        size_t keep;  // bytes of the two-chunk stream left
    };
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    WriteTwoChunks(s);
    bytes = CloseMemory(s);
    // The cuts fall at each stage of the walk. 6 is half of the first 12-byte header, 15 leaves 3
    // of the 8 body bytes, and 28 is the first chunk's 20 bytes plus 8 of the second header.
    for (const Case &c : {Case{"empty", 0}, Case{"half a header", 6}, Case{"first body cut", 15},
                          Case{"second header cut", 28}}) {
        RwMemory cut{bytes.data(), (RwUInt32)c.keep};
        s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &cut);
        EXPECT_FALSE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr)) << c.name;
        const RwInt32 code = TakeError().errorCode;
        // Either code will do: the test pins that truncation is reported, not which layer reports
        // it first.
        EXPECT_TRUE(code == E_RW_READ || code == E_RW_ENDOFSTREAM) << c.name;
        RwStreamClose(s, nullptr);
    }

    // An oversized first body: the skip stops at the end rather than wrapping.
    bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xFF;
    // Bytes 4 to 7 hold the first chunk's length, now 0xFFFFFFFF. Added to position 12 it would
    // wrap to 11, back inside the first header. The record is also refilled because bytes was
    // assigned anew since it was last set.
    mem = {bytes.data(), (RwUInt32)bytes.size()};
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    EXPECT_FALSE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr));
    EXPECT_EQ(s->Type.memory.position, (RwUInt32)bytes.size());
    RwStreamClose(s, nullptr);
}

TEST_F(Streams, ChunkHeaderInfoAndComplexTypes)
{
    for (RwUInt32 t : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 14u, 15u, 16u, 18u, 20u, 26u})
        EXPECT_TRUE(RwChunkTypeIsComplex(t)) << t;
    // Includes the gaps between complex types, such as 12 and 13 between 11 and 14, so a simple
    // range check would not pass.
    for (RwUInt32 t : {0u, 1u, 2u, 3u, 4u, 12u, 13u, 17u, 19u, 21u, 25u, 27u, 0x253F2FEu})
        EXPECT_FALSE(RwChunkTypeIsComplex(t)) << t;
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    // Only the header is written, although it announces 0x1234 bytes. Reading a header does not
    // depend on its body being there.
    RwStreamWriteChunkHeader(s, 14, 0x1234, 0x305);
    std::vector<RwUInt8> bytes = CloseMemory(s);
    RwMemory mem{bytes.data(), (RwUInt32)bytes.size()};
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RwChunkHeaderInfo info{};
    ASSERT_NE(RwStreamReadChunkHeaderInfo(s, &info), nullptr);
    EXPECT_EQ(info.type, 14u);
    EXPECT_EQ(info.length, 0x1234u);
    EXPECT_EQ(info.version, 0x305u);
    EXPECT_TRUE(info.isComplex);
    // With no body behind the header, the second read finds the stream empty.
    EXPECT_EQ(RwStreamReadChunkHeaderInfo(s, &info), nullptr);
    const RwInt32 code = TakeError().errorCode;  // the read's own end-of-data report comes first
    EXPECT_TRUE(code == E_RW_READ || code == E_RW_ENDOFSTREAM);
    RwStreamClose(s, nullptr);
}

TEST_F(Streams, TypedReadsFailOnlyWhenNothingArrives)
{
    // One whole int32 of value 1, then two bytes of a second one.
    RwUInt8 data[6] = {1, 0, 0, 0, 2, 0};
    RwMemory mem{data, 6};
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RwInt32 values[2] = {0, 0};
    EXPECT_NE(RwStreamReadInt32(s, values, 8), nullptr);  // partial: error 5 stands
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(TakeError().errorCode, E_RW_ENDOFSTREAM);
    RwReal real;
    // Nothing is left for this read, so it returns null where the partial one above returned the
    // stream.
    EXPECT_EQ(RwStreamReadReal(s, &real, 4), nullptr);
    RwStreamClose(s, nullptr);
}

// Every byte asked for is written, a trailing partial element included, and
// read back without touching the bytes that follow. The caller's buffers are
// exactly the byte count long, so reading a whole last element would overrun.
TEST_F(Streams, TypedWritesAndReadsKeepAPartialLastElement)
{
    using Writer = RwStream *(*)(RwStream *, const void *, RwUInt32);
    using Reader = RwStream *(*)(RwStream *, void *, RwUInt32);
    const Writer int32W = Typed<const RwInt32, RwStreamWriteInt32>, int16W = Typed<const RwInt16, RwStreamWriteInt16>,
                 realW = Typed<const RwReal, RwStreamWriteReal>;
    const Reader int32R = Typed<RwInt32, RwStreamReadInt32>, int16R = Typed<RwInt16, RwStreamReadInt16>,
                 realR = Typed<RwReal, RwStreamReadReal>;
    struct Case {
        const char *name;
        Writer write;
        Reader read;
        RwUInt32 bytes;
    };
    // Apart from the whole case, each count ends inside an element: 6 is 4 + 2, 262 is 65 int32s
    // and 2 bytes, 5 is two int16s and 1 byte, and 7 is 4 + 3.
    const Case cases[] = {
        {"int32 whole", int32W, int32R, 8},
        {"int32 and 2 bytes", int32W, int32R, 6},
        {"3 bytes of an int32", int32W, int32R, 3},
        {"int32s past the staging buffer and 2 bytes", int32W, int32R, 262},
        {"int16 and 1 byte", int16W, int16R, 5},
        {"real and 3 bytes", realW, realR, 7},
    };
    constexpr RwUInt8 kAfter = 0xEE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RwUInt8> source(c.bytes);
        // 37 is odd, so the pattern repeats only after 256 bytes and neighbours always differ. A
        // swapped, lost or doubled byte shows up.
        for (RwUInt32 i = 0; i < c.bytes; ++i) source[i] = (RwUInt8)(i * 37 + 1);
        RwStream *out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        ASSERT_EQ(c.write(out, source.data(), c.bytes), out);
        ASSERT_NE(RwStreamWrite(out, &kAfter, 1), nullptr);
        std::vector<RwUInt8> stored = CloseMemory(out);
        std::vector<RwUInt8> expected = source;  // this machine is little-endian
        expected.push_back(kAfter);
        EXPECT_EQ(stored, expected);

        RwMemory mem{stored.data(), (RwUInt32)stored.size()};
        RwStream *in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        std::vector<RwUInt8> back(c.bytes);
        ASSERT_EQ(c.read(in, back.data(), c.bytes), in);
        EXPECT_EQ(back, source);
        RwUInt8 next = 0;
        // The marker must be the next byte, which proves the typed read consumed c.bytes and did
        // not round up to a whole element.
        EXPECT_EQ(RwStreamRead(in, &next, 1), 1u);
        EXPECT_EQ(next, kAfter);
        RwStreamClose(in, nullptr);
    }
    // Every read ended exactly where its data did, so none may have recorded an end of stream.
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
}

TEST_F(Streams, OpenFailuresReportTheirCause)
{
    RwMemory mem{nullptr, 0};
    EXPECT_EQ(RwStreamOpen(rwSTREAMMEMORY, (RwStreamAccessType)7, &mem), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADACCESS);
    EXPECT_EQ(RwStreamOpen((RwStreamType)9, rwSTREAMREAD, &mem), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADSTREAMTYPE);
    EXPECT_EQ(RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, Path("missing.bin").c_str()), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADOPEN);
    // Named files resolve the way the game spells them.
    std::filesystem::create_directories(dir / "Textures");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine opens it.
    std::ofstream(dir / "Textures" / "Wood.bin") << "x";
    // Separators and letter case both differ from the names on disk. On a case-sensitive file
    // system the open succeeds only if the engine resolves them.
    const std::string spelt = dir.string() + "\\TEXTURES\\wood.BIN";
    RwStream *s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, spelt.c_str());
    ASSERT_NE(s, nullptr);
    RwStreamClose(s, nullptr);
}

TEST_F(Streams, TextModeReadsCrLfAsLf)
{
    const std::string path = Path("lines.txt");
    // Binary mode keeps the CR LF pairs exactly as spelt here.
    std::ofstream(path, std::ios::binary) << "first\r\nsecond\r\n\r\nlast";
    RwFileFunctions *files = RwEngineGetFileFunctions();
    EXPECT_TRUE(files->exists(path.c_str()));
    EXPECT_FALSE(files->exists(Path("nothing.txt").c_str()));

    void *text = files->open(path.c_str(), "rt");
    char line[64];
    std::vector<std::string> lines;
    while (files->gets(line, sizeof line, text)) lines.push_back(line);
    // The last line has no line feed and comes back without one. An empty line is still a line of
    // its own.
    EXPECT_EQ(lines, (std::vector<std::string>{"first\n", "second\n", "\n", "last"}));
    EXPECT_NE(files->eof(text), 0);
    files->close(text);

    // A CR LF pair split by the buffer still reads as one line feed.
    text = files->open(path.c_str(), "r");
    // Seven bytes hold the five letters, one line feed and the terminator. The CR would take the
    // line feed's place if it were counted, leaving the LF for the next call.
    char small[7];
    ASSERT_NE(files->gets(small, sizeof small, text), nullptr);
    EXPECT_STREQ(small, "first\n");
    char all[64] = {};
    const size_t n = files->read(all, 1, 5, text);
    EXPECT_EQ(std::string(all, n), "secon");
    // The nine bytes left in the file become seven, since each of the two CR LF pairs shrinks to
    // one character. The count returned is of converted characters.
    const size_t rest = files->read(all, 1, sizeof all, text);
    EXPECT_EQ(std::string(all, rest), "d\n\nlast");
    files->close(text);

    void *binary = files->open(path.c_str(), "rb");
    ASSERT_NE(files->gets(line, sizeof line, binary), nullptr);
    // Binary mode leaves the pair alone.
    EXPECT_STREQ(line, "first\r\n");
    files->close(binary);
}
