/*
 * Checks how plugins extend an object: each registration reserves bytes behind the base struct,
 * and its callbacks later construct, copy, destroy and stream those bytes. The order matters
 * throughout: plugins are registered after RwEngineInit and before the engine opens, and an object
 * buffer is sized only when all of them are known. The stream tests write plugin data as
 * sub-chunks inside one extension chunk, then read, skip or damage the resulting bytes. Callbacks
 * leave their traces in gLog and gAlwaysRuns, which the fixture clears before each test.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// A registry of a small class whose plugins tests register freely.
struct Thing {
    RwInt32 value;
};

// Callback trace in call order: "c" or "d" followed by the plugin's offset, or "fail".
std::vector<std::string> gLog;

// Writes a non-zero value, so constructed data differs from the zeroed buffer that Object returns.
void *Construct(void *object, RwInt32 offset, RwInt32)
{
    gLog.push_back("c" + std::to_string(offset));
    *(RwInt32 *)((RwUInt8 *)object + offset) = 7;
    return object;
}
void *Destruct(void *object, RwInt32 offset, RwInt32)
{
    gLog.push_back("d" + std::to_string(offset));
    return object;
}
// Null is how a constructor reports failure to the registry.
void *FailConstruct(void *, RwInt32, RwInt32)
{
    gLog.push_back("fail");
    return nullptr;
}
void *Copy(void *dst, const void *src, RwInt32 offset, RwInt32 size)
{
    std::memcpy((RwUInt8 *)dst + offset, (const RwUInt8 *)src + offset, (size_t)size);
    return dst;
}

// Plugin data: a 32-bit value written as its own sub-chunk body.
RwStream *WriteValue(RwStream *stream, RwInt32, const void *object, RwInt32 offset, RwInt32)
{
    return RwStreamWriteInt32(stream, (const RwInt32 *)((const RwUInt8 *)object + offset), 4);
}
RwStream *ReadValue(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwInt32)
{
    // Rejecting other lengths keeps the read within the 4 bytes this plugin reserved; null makes
    // the whole extension read fail.
    if (length != 4) return nullptr;
    return RwStreamReadInt32(stream, (RwInt32 *)((RwUInt8 *)object + offset), 4);
}
RwInt32 ValueSize(const void *, RwInt32, RwInt32) { return 4; }
// A size of 0 means the plugin writes no sub-chunk at all, not an empty one.
RwInt32 NothingSize(const void *, RwInt32, RwInt32) { return 0; }
int gAlwaysRuns = 0;
RwBool Always(void *, RwInt32, RwInt32)
{
    ++gAlwaysRuns;
    return TRUE;
}

class PluginRegistry : public StartedEngine {
protected:
    RwPluginRegistry reg = rwPLUGINREGISTRYINIT(sizeof(Thing));
    // Does not call StartedEngine::SetUp, because that would leave no room for registrations. The
    // engine stays initialised but unopened until a test calls Open.
    void SetUp() override
    {
        ResetEngine();
        ASSERT_TRUE(RwEngineInit(nullptr, 0));  // registrations precede the open
        gLog.clear();
        gAlwaysRuns = 0;
    }
    // To be called after the test's last registration and before it uses a stream.
    void Open()
    {
        static int window;
        RwEngineOpenParams params{&window};
        ASSERT_TRUE(RwEngineOpen(&params));
        ASSERT_TRUE(RwEngineStart());
    }
    // Zeroed storage for one object. The size is read at the time of the call, so a plugin
    // registered afterwards would lie outside the buffer.
    std::vector<RwUInt8> Object() { return std::vector<RwUInt8>((size_t)reg.sizeOfStruct, 0); }
};

// Closing a memory stream opened for writing hands its buffer to the caller through mem. The bytes
// are copied out and the buffer is freed with RwFree; the stream is gone afterwards.
std::vector<RwUInt8> Written(RwStream *stream)
{
    RwMemory mem{};
    RwStreamClose(stream, &mem);
    std::vector<RwUInt8> bytes(mem.start, mem.start + mem.length);
    RwFree(mem.start);
    return bytes;
}

// Assembles a little-endian word. The top byte is cast first because a byte promotes to int, and
// shifting 0x80 or more by 24 would reach the sign bit.
RwUInt32 Word(const std::vector<RwUInt8> &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((RwUInt32)b[at + 3] << 24);
}

}  // namespace

TEST_F(PluginRegistry, OffsetsGrowByRoundedSizesAndRepeatIdsShareOne)
{
    const RwInt32 base = reg.sizeOfStruct;
    EXPECT_EQ(RwPluginRegistryAddPlugin(&reg, 5, 0x10, nullptr, nullptr, nullptr), base);
    // 5 bytes are rounded up to 8.
    EXPECT_EQ(reg.sizeOfStruct, base + 8);
    // Registering the same id again returns the first offset and reserves nothing more.
    EXPECT_EQ(RwPluginRegistryAddPlugin(&reg, 5, 0x10, nullptr, nullptr, nullptr), base);
    EXPECT_EQ(reg.sizeOfStruct, base + 8);
    EXPECT_EQ(RwPluginRegistryAddPlugin(&reg, 8, 0x11, nullptr, nullptr, nullptr), base + 8);
    EXPECT_EQ(RwPluginRegistryGetPluginOffset(&reg, 0x11), base + 8);
    EXPECT_EQ(RwPluginRegistryGetPluginOffset(&reg, 0x12), -1);
    // Stream callbacks can be added only to an id that is already registered.
    EXPECT_EQ(RwPluginRegistryAddPluginStream(&reg, 0x12, ReadValue, WriteValue, ValueSize), -1);
    // Refused here, where plugins are already registered, but accepted on the fresh registry of
    // the next test.
    EXPECT_FALSE(RwPluginRegistrySetStaticPluginsSize(&reg, 16));
}

TEST_F(PluginRegistry, StaticSizeCapsRegistrations)
{
    ASSERT_TRUE(RwPluginRegistrySetStaticPluginsSize(&reg, 8));
    EXPECT_GE(RwPluginRegistryAddPlugin(&reg, 8, 0x10, nullptr, nullptr, nullptr), 0);
    // The first plugin used up all 8 bytes of the fixed budget.
    EXPECT_EQ(RwPluginRegistryAddPlugin(&reg, 4, 0x11, nullptr, nullptr, nullptr), -1);
}

TEST_F(PluginRegistry, FailingConstructorUndoesTheEarlierOnes)
{
    const RwInt32 a = RwPluginRegistryAddPlugin(&reg, 4, 0x10, Construct, Destruct, nullptr);
    RwPluginRegistryAddPlugin(&reg, 4, 0x11, FailConstruct, Destruct, nullptr);
    const RwInt32 c = RwPluginRegistryAddPlugin(&reg, 4, 0x12, Construct, Destruct, nullptr);
    auto object = Object();
    EXPECT_EQ(RwPluginRegistryInitObject(&reg, object.data()), nullptr);
    // Only what was constructed is undone: the failing plugin gets no destructor call, and the
    // third constructor is never reached.
    EXPECT_EQ(gLog, (std::vector<std::string>{"c" + std::to_string(a), "fail", "d" + std::to_string(a)}));
    (void)c;
}

TEST_F(PluginRegistry, DestructsInReverseAndCopiesEveryPlugin)
{
    const RwInt32 a = RwPluginRegistryAddPlugin(&reg, 4, 0x10, Construct, Destruct, Copy);
    const RwInt32 b = RwPluginRegistryAddPlugin(&reg, 4, 0x11, Construct, Destruct, Copy);
    auto src = Object(), dst = Object();
    ASSERT_NE(RwPluginRegistryInitObject(&reg, src.data()), nullptr);
    *(RwInt32 *)(src.data() + b) = 42;
    RwPluginRegistryCopyObject(&reg, dst.data(), src.data());
    EXPECT_EQ(*(RwInt32 *)(dst.data() + b), 42);
    // Drops the constructor entries so that only the destruction order is compared.
    gLog.clear();
    RwPluginRegistryDeInitObject(&reg, src.data());
    EXPECT_EQ(gLog, (std::vector<std::string>{"d" + std::to_string(b), "d" + std::to_string(a)}));
}

TEST_F(PluginRegistry, ExtensionChunkRoundTripsThroughEveryStreamKind)
{
    const RwInt32 a = RwPluginRegistryAddPlugin(&reg, 4, 0x120, nullptr, nullptr, nullptr);
    const RwInt32 quiet = RwPluginRegistryAddPlugin(&reg, 4, 0x121, nullptr, nullptr, nullptr);
    const RwInt32 b = RwPluginRegistryAddPlugin(&reg, 4, 0x122, nullptr, nullptr, nullptr);
    RwPluginRegistryAddPluginStream(&reg, 0x120, ReadValue, WriteValue, ValueSize);
    // This plugin sits between the two that write, to show that it leaves no gap in the output.
    RwPluginRegistryAddPluginStream(&reg, 0x121, ReadValue, WriteValue, NothingSize);
    RwPluginRegistryAddPluginStream(&reg, 0x122, ReadValue, WriteValue, ValueSize);
    RwPluginRegistryAddStreamAlwaysCallBack(&reg, 0x121, Always);
    Open();
    (void)quiet;

    auto src = Object();
    *(RwInt32 *)(src.data() + a) = 0x11223344;
    *(RwInt32 *)(src.data() + b) = -5;
    // Two sub-chunks of a 12-byte header and 4 bytes of data each; the one of size 0 adds nothing.
    EXPECT_EQ(RwPluginRegistryGetStreamSize(&reg, src.data()), 32);

    RwStream *out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_NE(RwPluginRegistryWriteDataChunks(&reg, out, src.data()), nullptr);
    const std::vector<RwUInt8> bytes = Written(out);
    // The extension's own 12-byte header comes on top of those 32 bytes.
    ASSERT_EQ(bytes.size(), 44u);
    // A header is three words: the chunk id, the length of what follows and the 0x310 word.
    EXPECT_EQ(Word(bytes, 0), 3u);
    EXPECT_EQ(Word(bytes, 4), 32u);
    EXPECT_EQ(Word(bytes, 8), 0x310u);
    EXPECT_EQ(Word(bytes, 12), 0x120u);
    EXPECT_EQ(Word(bytes, 16), 4u);
    EXPECT_EQ(Word(bytes, 24), 0x11223344u);
    // 0x122 starts right after the data of 0x120 at 24 + 4, so 0x121 is absent.
    EXPECT_EQ(Word(bytes, 28), 0x122u);

    // RwMemory takes a non-const pointer, but here the stream is only read.
    RwMemory mem{const_cast<RwUInt8 *>(bytes.data()), (RwUInt32)bytes.size()};
    auto dst = Object();
    RwStream *in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    ASSERT_NE(RwPluginRegistryReadDataChunks(&reg, in, dst.data()), nullptr);
    RwStreamClose(in, nullptr);
    EXPECT_EQ(*(RwInt32 *)(dst.data() + a), 0x11223344);
    EXPECT_EQ(*(RwInt32 *)(dst.data() + b), -5);
    // The always callback of 0x121 ran even though the stream holds no sub-chunk for it.
    EXPECT_EQ(gAlwaysRuns, 1);

    in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    ASSERT_NE(RwPluginRegistrySkipDataChunks(&reg, in), nullptr);
    // Skipping ends exactly behind the extension, where a following chunk would start.
    EXPECT_EQ(in->Type.memory.position, (RwUInt32)bytes.size());
    RwStreamClose(in, nullptr);

    // The same object through a named file, then through caller functions.
    const std::string path = ::testing::TempDir() + "extension.chunk";
    RwStream *file = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, path.c_str());
    ASSERT_NE(RwPluginRegistryWriteDataChunks(&reg, file, src.data()), nullptr);
    ASSERT_TRUE(RwStreamClose(file, nullptr));
    auto fromFile = Object();
    file = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
    ASSERT_NE(RwPluginRegistryReadDataChunks(&reg, file, fromFile.data()), nullptr);
    RwStreamClose(file, nullptr);
    std::remove(path.c_str());
    EXPECT_EQ(*(RwInt32 *)(fromFile.data() + b), -5);

    std::vector<RwUInt8> sink;
    size_t at = 0;
    // State for the three functions below, which capture nothing and reach it through their first
    // argument. Writing appends to sink; reading and skipping advance at.
    struct Io {
        std::vector<RwUInt8> *sink;
        size_t *at;
    } io{&sink, &at};
    RwStreamCustom custom = {
        nullptr,
        [](void *d, void *buffer, RwUInt32 length) -> RwUInt32 {
            Io &io = *(Io *)d;
            // Limits the copy to what is left, so a read at the end returns a short count.
            const size_t n = std::min<size_t>(length, io.sink->size() - *io.at);
            std::memcpy(buffer, io.sink->data() + *io.at, n);
            *io.at += n;
            return (RwUInt32)n;
        },
        [](void *d, const void *buffer, RwUInt32 length) -> RwBool {
            Io &io = *(Io *)d;
            io.sink->insert(io.sink->end(), (const RwUInt8 *)buffer, (const RwUInt8 *)buffer + length);
            return TRUE;
        },
        [](void *d, RwUInt32 offset) -> RwBool {
            Io &io = *(Io *)d;
            // Compares with the remaining bytes and not with a sum, so a huge offset cannot wrap
            // around.
            if (offset > io.sink->size() - *io.at) return FALSE;
            *io.at += offset;
            return TRUE;
        },
        &io};
    RwStream *own = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMWRITE, &custom);
    ASSERT_NE(RwPluginRegistryWriteDataChunks(&reg, own, src.data()), nullptr);
    RwStreamClose(own, nullptr);
    // The bytes do not depend on the kind of stream.
    EXPECT_EQ(sink, bytes);
    auto fromCustom = Object();
    // The same functions serve for reading; writing did not move at, so it still stands at 0.
    own = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMREAD, &custom);
    ASSERT_NE(RwPluginRegistryReadDataChunks(&reg, own, fromCustom.data()), nullptr);
    RwStreamClose(own, nullptr);
    EXPECT_EQ(*(RwInt32 *)(fromCustom.data() + a), 0x11223344);
}

TEST_F(PluginRegistry, EmptyExtensionChunkAndUnknownSubChunks)
{
    const RwInt32 a = RwPluginRegistryAddPlugin(&reg, 4, 0x120, nullptr, nullptr, nullptr);
    RwPluginRegistryAddPluginStream(&reg, 0x120, ReadValue, WriteValue, NothingSize);
    RwPluginRegistryAddStreamAlwaysCallBack(&reg, 0x120, Always);
    Open();
    auto object = Object();
    RwStream *out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_NE(RwPluginRegistryWriteDataChunks(&reg, out, object.data()), nullptr);
    // The chunk is written even when nobody has data: id 3, length 0, then 0x310 with its low byte
    // first.
    EXPECT_EQ(Written(out), (std::vector<RwUInt8>{3, 0, 0, 0, 0, 0, 0, 0, 0x10, 3, 0, 0}));

    // An extension chunk naming a plugin nobody registered: skipped, always callbacks still run.
    out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const RwInt32 payload[2] = {1, 2};
    // 20 is the 12-byte header of the inner chunk plus its 8 bytes of data.
    RwStreamWriteChunkHeader(out, 3, 20, 0x310);
    RwStreamWriteChunkHeader(out, 0x999, 8, 0x310);
    RwStreamWriteInt32(out, payload, 8);
    const std::vector<RwUInt8> bytes = Written(out);
    RwMemory mem{const_cast<RwUInt8 *>(bytes.data()), (RwUInt32)bytes.size()};
    RwStream *in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    ASSERT_NE(RwPluginRegistryReadDataChunks(&reg, in, object.data()), nullptr);
    // The unknown sub-chunk was stepped over using its own length.
    EXPECT_EQ(in->Type.memory.position, (RwUInt32)bytes.size());
    EXPECT_EQ(gAlwaysRuns, 1);
    EXPECT_EQ(*(RwInt32 *)(object.data() + a), 0);
    RwStreamClose(in, nullptr);
}

TEST_F(PluginRegistry, SubChunksMayNotRunPastTheirExtension)
{
    RwPluginRegistryAddPlugin(&reg, 4, 0x120, nullptr, nullptr, nullptr);
    RwPluginRegistryAddPluginStream(&reg, 0x120, ReadValue, WriteValue, ValueSize);
    Open();
    struct Case {
        const char *name;
        RwUInt32 extensionLength;
        RwUInt32 subLength;
    };
    // In the first case 12 + 8 = 20 exceeds 16. In the second the length would be -16 as a signed
    // number, so a signed comparison would let it pass. In the third 6 bytes cannot hold a 12-byte
    // header.
    const Case cases[] = {
        {"sub-chunk longer than its extension", 16, 8},
        {"huge sub-chunk length", 16, 0xFFFFFFF0u},
        {"extension too short for a sub-chunk header", 6, 0},
    };
    for (const Case &c : cases) {
        RwStream *out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        RwStreamWriteChunkHeader(out, 3, c.extensionLength, 0x310);
        RwStreamWriteChunkHeader(out, 0x777, c.subLength, 0x310);
        // Bytes behind the headers, so the first and third cases fail on the declared lengths and
        // not because the data ran out.
        const RwInt32 filler[4] = {0, 0, 0, 0};
        RwStreamWriteInt32(out, filler, 16);
        const std::vector<RwUInt8> bytes = Written(out);
        RwMemory mem{const_cast<RwUInt8 *>(bytes.data()), (RwUInt32)bytes.size()};
        auto object = Object();
        // Discards any earlier error, so the one checked below comes from this read.
        TakeError();
        RwStream *in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        EXPECT_EQ(RwPluginRegistryReadDataChunks(&reg, in, object.data()), nullptr) << c.name;
        EXPECT_EQ(TakeError().errorCode, E_RW_READ) << c.name;
        RwStreamClose(in, nullptr);
        in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        EXPECT_EQ(RwPluginRegistrySkipDataChunks(&reg, in), nullptr) << c.name;
        RwStreamClose(in, nullptr);
    }
}

TEST_F(PluginRegistry, TruncatedExtensionChunksFail)
{
    const RwInt32 a = RwPluginRegistryAddPlugin(&reg, 4, 0x120, nullptr, nullptr, nullptr);
    RwPluginRegistryAddPluginStream(&reg, 0x120, ReadValue, WriteValue, ValueSize);
    Open();
    auto src = Object();
    *(RwInt32 *)(src.data() + a) = 99;
    RwStream *out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    RwPluginRegistryWriteDataChunks(&reg, out, src.data());
    const std::vector<RwUInt8> bytes = Written(out);
    ASSERT_EQ(bytes.size(), 28u);
    // The 28 bytes are two 12-byte headers and a 4-byte value. The cuts leave nothing, part of the
    // first header, that header alone, part of the second, both headers without the value, and all
    // but the last byte.
    for (RwUInt32 keep : {0u, 5u, 12u, 20u, 24u, 27u}) {
        RwMemory cut{const_cast<RwUInt8 *>(bytes.data()), keep};
        auto dst = Object();
        RwStream *in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &cut);
        EXPECT_EQ(RwPluginRegistryReadDataChunks(&reg, in, dst.data()), nullptr) << keep;
        RwStreamClose(in, nullptr);
        in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &cut);
        EXPECT_EQ(RwPluginRegistrySkipDataChunks(&reg, in), nullptr) << keep;
        RwStreamClose(in, nullptr);
        TakeError();
    }
}

TEST_F(PluginRegistry, RenderOwnerCallBack)
{
    RwPluginRegistryAddPlugin(&reg, 4, 0x10, nullptr, nullptr, nullptr);
    auto object = Object();
    EXPECT_EQ(RwPluginRegistryInvokeRenderOwnerCallBack(&reg, 0x10, object.data()), nullptr);
    RwPluginRegistryAddRenderOwnerCallBack(&reg, 0x10, Always);
    // A successful call returns the registry itself. Null covers both a plugin without this
    // callback and an id that is not registered.
    EXPECT_EQ(RwPluginRegistryInvokeRenderOwnerCallBack(&reg, 0x10, object.data()), &reg);
    EXPECT_EQ(RwPluginRegistryInvokeRenderOwnerCallBack(&reg, 0x11, object.data()), nullptr);
}

TEST_F(PluginRegistry, TermEmptiesEveryRegistry)
{
    RwPluginRegistryAddPlugin(&reg, 4, 0x10, nullptr, nullptr, nullptr);
    ASSERT_TRUE(RwEngineTerm());
    // Terminating the engine resets even this test-owned registry to its bare struct size.
    EXPECT_EQ(reg.sizeOfStruct, (RwInt32)sizeof(Thing));
    EXPECT_EQ(reg.firstRegEntry, nullptr);
    // Registration is refused once the engine is no longer initialised.
    EXPECT_EQ(RwPluginRegistryAddPlugin(&reg, 4, 0x10, nullptr, nullptr, nullptr), -1);
}
