/*
 * Writes core objects into memory streams, reads them back, and feeds the readers damaged bytes
 * built by hand. A chunk starts with a 12-byte header of type, body length and version, which the
 * tests patch at offsets 0, 4 and 8. The fixture's frame plugin counts live frames, so a frame
 * list read that fails halfway must bring the count back to zero. Image resampling is checked here
 * as well, on colours whose averages can be worked out by hand.
 */
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// Counts live frames through a frame plugin, so that frames a failed read
// leaves behind show up.
RwInt32 gLiveFrames = 0;

class CoreChunksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        ASSERT_TRUE(RwEngineInit(nullptr, 0));
        // The plugin has to be registered after init and before open. Its constructor and
        // destructor callbacks keep the count, and return the object to signal success.
        RwFrameRegisterPlugin(
            4, 0xF00D, [](void *o, RwInt32, RwInt32) { ++gLiveFrames; return o; },
            [](void *o, RwInt32, RwInt32) { --gLiveFrames; return o; }, nullptr);
        static int window = 0;
        RwEngineOpenParams params{&window};
        ASSERT_TRUE(RwEngineOpen(&params) && RwEngineStart());
        // Counting starts from zero once the engine runs, whatever happened during its start.
        gLiveFrames = 0;
    }
    void TearDown() override { ResetEngine(); }

    // Closing the write stream hands its buffer over in mem. The bytes are copied into a vector
    // and the buffer is released with RwFree, so the caller has nothing to free.
    static std::vector<RwUInt8> Bytes(RwStream *s)
    {
        RwMemory mem{};
        RwStreamClose(s, &mem);
        std::vector<RwUInt8> bytes(mem.start, mem.start + mem.length);
        RwFree(mem.start);
        return bytes;
    }
    // The memory block points at the vector's own storage, so the vector must stay alive and keep
    // its size until the stream is closed. The caller supplies mem for the same reason.
    static RwStream *Reader(std::vector<RwUInt8> &bytes, RwMemory &mem)
    {
        mem = {bytes.data(), (RwUInt32)bytes.size()};
        return RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    }
    // Stores the value lowest byte first, whatever the host's byte order: 0x310 becomes 10 03 00
    // 00. The four bytes must already exist in the vector.
    static void Put32(std::vector<RwUInt8> &b, size_t at, RwUInt32 v)
    {
        for (int i = 0; i < 4; ++i) b[at + i] = (RwUInt8)(v >> (8 * i));
    }
};

TEST_F(CoreChunksTest, StringChunksArePaddedToFourBytes)
{
    struct Case {
        const char *text;
        RwUInt32 body;
    } cases[] = {{"stone", 8}, {"", 4}, {nullptr, 4}, {"abc", 4}, {"abcd", 8}};
    for (const Case &c : cases) {
        // The body is the text plus its terminator, rounded up to four: \"stone\" takes 6 and
        // becomes 8, \"abc\" takes exactly 4, \"abcd\" takes 5 and becomes 8. A null string is
        // written like an empty one.
        EXPECT_EQ(RwStringStreamGetSize(c.text), c.body);
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        ASSERT_NE(RwStringStreamWrite(c.text, s), nullptr);
        std::vector<RwUInt8> bytes = Bytes(s);
        ASSERT_EQ(bytes.size(), 12 + c.body);
        RwMemory mem;
        s = Reader(bytes, mem);
        // With no buffer given, the reader allocates the text and the caller frees it.
        RwChar *text = RwStringStreamRead(nullptr, s, 0);
        RwStreamClose(s, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text ? c.text : "");
        RwFree(text);
    }
}

TEST_F(CoreChunksTest, WideStringsKeepTheLowBytes)
{
    std::vector<RwUInt8> bytes(12);
    Put32(bytes, 0, 0x13);
    Put32(bytes, 4, 6);
    Put32(bytes, 8, 0x310);
    // Three 16-bit units, low byte first: 0x0041, 0x0142 and the terminator. Dropping the high
    // byte turns 0x0142 into 0x42, which is B.
    bytes.insert(bytes.end(), {'A', 0, 'B', 0x01, 0, 0});
    RwMemory mem;
    RwStream *s = Reader(bytes, mem);
    RwChar buffer[8];
    EXPECT_EQ(RwStringStreamRead(buffer, s, sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, "AB");
    RwStreamClose(s, nullptr);
}

TEST_F(CoreChunksTest, StringReadsAreBoundedAndTerminated)
{
    // An unterminated body is cut; a body too long for the buffer is refused;
    // a short body frees what was allocated (the leak checker watches).
    std::vector<RwUInt8> unterminated(12);
    Put32(unterminated, 0, 2);
    Put32(unterminated, 4, 4);
    Put32(unterminated, 8, 0x310);
    unterminated.insert(unterminated.end(), {'w', 'x', 'y', 'z'});
    RwMemory mem;
    RwStream *s = Reader(unterminated, mem);
    RwChar *text = RwStringStreamRead(nullptr, s, 0);
    RwStreamClose(s, nullptr);
    ASSERT_NE(text, nullptr);
    // The last byte of the body gives way to the terminator, so z is lost.
    EXPECT_STREQ(text, "wxy");
    RwFree(text);

    s = Reader(unterminated, mem);
    RwChar small[3] = {'k', 'k', 'k'};
    EXPECT_EQ(RwStringStreamRead(small, s, sizeof(small)), nullptr);
    // The refusal comes before anything is copied: four bytes do not fit in three, and the buffer
    // is left as it was.
    EXPECT_EQ(small[0], 'k');
    RwStreamClose(s, nullptr);

    for (RwUInt32 type : {2u, 0x13u}) {
        std::vector<RwUInt8> shortBody = unterminated;
        Put32(shortBody, 0, type);
        Put32(shortBody, 4, 400);
        // The header promises 400 bytes but 204 follow it, so the read runs dry partway through
        // the body, for plain and wide strings alike.
        shortBody.resize(12 + 200 + 4);
        s = Reader(shortBody, mem);
        EXPECT_EQ(RwStringStreamRead(nullptr, s, 0), nullptr) << type;
        RwStreamClose(s, nullptr);
    }
    // Clears what the short reads may have reported, so that the next error is the version's.
    TakeError();
    std::vector<RwUInt8> badVersion = unterminated;
    Put32(badVersion, 8, 0x400);
    s = Reader(badVersion, mem);
    EXPECT_EQ(RwStringStreamRead(nullptr, s, 0), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADVERSION);
    RwStreamClose(s, nullptr);
}

TEST_F(CoreChunksTest, FrameListKeepsParentsBeforeChildren)
{
    RwFrame *root = RwFrameCreate();
    RwFrame *a = RwFrameCreate(), *b = RwFrameCreate(), *c = RwFrameCreate();
    RwFrameAddChild(root, b);
    // A new child goes to the front of its parent's list, so a, added last, comes first.
    RwFrameAddChild(root, a);  // root's children: a, b
    RwFrameAddChild(a, c);
    const RwVector3 move = {1, 2, 3};
    RwFrameTranslate(c, &move, rwCOMBINEREPLACE);
    const RwVector3 scale = {2, 2, 2};
    RwFrameScale(b, &scale, rwCOMBINEREPLACE);

    RwFrameList list;
    ASSERT_NE(RwFrameListInitialize(&list, root), nullptr);
    ASSERT_EQ(list.numFrames, 4);
    EXPECT_EQ(list.frames[0], root);
    EXPECT_EQ(list.frames[1], a);
    EXPECT_EQ(list.frames[2], b);
    // The list runs level by level: c is a's child but follows b. A parent's index is therefore
    // lower than its child's, which lets a reader link each frame as it arrives.
    EXPECT_EQ(list.frames[3], c);
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_NE(RwFrameListStreamWrite(&list, s), nullptr);
    std::vector<RwUInt8> bytes = Bytes(s);
    EXPECT_EQ(bytes.size(), 12 + RwFrameListStreamGetSize(&list));
    RwFrameListDeinitialize(&list);
    // The list does not own its frames; releasing it leaves the hierarchy to be destroyed
    // separately.
    RwFrameDestroyHierarchy(root);
    ASSERT_EQ(gLiveFrames, 0);

    RwMemory mem;
    s = Reader(bytes, mem);
    ASSERT_TRUE(RwStreamFindChunk(s, rwID_FRAMELIST, nullptr, nullptr));
    ASSERT_NE(RwFrameListStreamRead(s, &list), nullptr);
    RwStreamClose(s, nullptr);
    ASSERT_EQ(list.numFrames, 4);
    RwFrame *r = list.frames[0];
    // Reading adds a and then b, and each goes to the front, so b ends up first.
    EXPECT_EQ(r->child, list.frames[2]);  // read back, the children come out reversed
    EXPECT_EQ(r->child->next, list.frames[1]);
    EXPECT_EQ(list.frames[3]->object.parent, list.frames[1]);
    EXPECT_FLOAT_EQ(RwFrameGetWorldMatrix(list.frames[3])->pos.z, 3.0f);
    // The scaled b comes back with all the masked bits clear, while a, which was not transformed,
    // has the two low ones set.
    EXPECT_EQ(list.frames[2]->modelling.flags & 0x20003u, 0u);
    EXPECT_EQ(list.frames[1]->modelling.flags & 0x20003u, 0x3u);
    RwFrameDestroyHierarchy(r);
    RwFrameListDeinitialize(&list);
    EXPECT_EQ(gLiveFrames, 0);
}

TEST_F(CoreChunksTest, FailedFrameListReadsFreeTheirFrames)
{
    RwFrame *root = RwFrameCreate();
    RwFrameAddChild(root, RwFrameCreate());
    RwFrameAddChild(root, RwFrameCreate());
    RwFrameList list;
    RwFrameListInitialize(&list, root);
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    RwFrameListStreamWrite(&list, s);
    const std::vector<RwUInt8> good = Bytes(s);
    RwFrameListDeinitialize(&list);
    RwFrameDestroyHierarchy(root);

    std::vector<std::vector<RwUInt8>> bad;
    // Cuts the data at 12, 17, 22 bytes and so on, from a bare outer header to just short of the
    // whole, so reads fail at many different points.
    for (size_t n = 12; n < good.size(); n += 5) bad.emplace_back(good.begin(), good.begin() + (long)n);
    std::vector<RwUInt8> forwardParent = good;
    // Records start at 28, after two headers of 12 and a count of 4. Each takes 56 bytes with the
    // parent index at 48, so this is byte 132.
    Put32(forwardParent, 28 + 56 + 48, 2);  // second record names the third as parent
    bad.push_back(forwardParent);
    std::vector<RwUInt8> hugeCount = good;
    // This count times 56 bytes per record does not fit in 32 bits.
    Put32(hugeCount, 24, 0x7FFFFFFF);
    bad.push_back(hugeCount);
    for (std::vector<RwUInt8> &bytes : bad) {
        RwMemory mem;
        s = Reader(bytes, mem);
        RwFrameList out = {nullptr, 0};
        if (RwStreamFindChunk(s, rwID_FRAMELIST, nullptr, nullptr)) {
            EXPECT_EQ(RwFrameListStreamRead(s, &out), nullptr) << bytes.size();
        }
        RwStreamClose(s, nullptr);
        EXPECT_EQ(gLiveFrames, 0) << bytes.size();
    }
}

// Makes a 32-bit image of one colour, which the caller destroys. Rows are reached through the
// stride, as they need not follow each other directly.
RwImage *Solid(RwInt32 w, RwInt32 h, RwRGBA colour)
{
    RwImage *image = RwImageCreate(w, h, 32);
    RwImageAllocatePixels(image);
    for (RwInt32 y = 0; y < h; ++y)
        for (RwInt32 x = 0; x < w; ++x) ((RwRGBA *)(void *)(image->cpPixels + y * image->stride))[x] = colour;
    return image;
}

TEST_F(CoreChunksTest, ResamplingAveragesTheCoveredArea)
{
    RwImage *one = Solid(5, 3, {10, 200, 77, 255});
    one->flags |= rwIMAGEGAMMACORRECTED;
    // Shrinking, stretching, a mix of both and the same size: averaging equal pixels must give
    // back the exact colour, with no rounding drift.
    for (auto size : {std::pair{1, 1}, std::pair{7, 2}, std::pair{16, 16}, std::pair{5, 3}}) {
        RwImage *out = RwImageCreateResample(one, size.first, size.second);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->flags & rwIMAGEGAMMACORRECTED);
        for (RwInt32 y = 0; y < out->height; ++y)
            for (RwInt32 x = 0; x < out->width; ++x) {
                const RwRGBA p = ((RwRGBA *)(void *)(out->cpPixels + y * out->stride))[x];
                // Packs red, green and blue into one number, so a single check covers all three.
                ASSERT_EQ(p.red + 256 * p.green + 65536 * p.blue, 10 + 256 * 200 + 65536 * 77) << x << "," << y;
            }
        RwImageDestroy(out);
    }
    RwImageDestroy(one);

    RwImage *pattern = Solid(3, 2, {0, 0, 0, 0});
    for (RwInt32 i = 0; i < 24; ++i) pattern->cpPixels[i] = (RwUInt8)(i * 10);
    RwImage *copy = RwImageCreateResample(pattern, 3, 2);
    // At the same size the result must match byte for byte. The values run from 0 to 230 and
    // differ, so a swapped pixel or channel would show.
    EXPECT_EQ(std::memcmp(copy->cpPixels, pattern->cpPixels, 24), 0);
    RwImageDestroy(copy);
    RwImage *half = Solid(2, 1, {0, 0, 0, 0});
    ((RwRGBA *)(void *)half->cpPixels)[1] = {255, 100, 0, 255};
    RwImage *avg = RwImageCreateResample(half, 1, 1);
    // The covered span ends one 16.16 step short of the second pixel's end.
    EXPECT_EQ(avg->cpPixels[0], 127);
    // The average of 0 and 100 falls just below 50 and is rounded to the nearest value, not cut to
    // 49. Red falls just below 127.5 and so becomes 127.
    EXPECT_EQ(avg->cpPixels[1], 50);
    RwImageDestroy(avg);
    RwImageDestroy(half);
    RwImageDestroy(pattern);
}

TEST_F(CoreChunksTest, StructPrefixReadsTwoBytesAndSkipsTheRest)
{
    std::vector<RwUInt8> bytes(12);
    Put32(bytes, 0, 1);
    Put32(bytes, 4, 8);
    Put32(bytes, 8, 0x310);
    bytes.insert(bytes.end(), {7, 9, 1, 1, 2, 2, 2, 2, 0xAB});
    RwMemory mem;
    RwStream *s = Reader(bytes, mem);
    RwStreamStructPrefix pair;
    RwUInt32 size = 0;
    ASSERT_EQ(RwStreamReadStructPrefix(s, &pair, &size), &pair);
    EXPECT_EQ(pair.first, 7);
    EXPECT_EQ(pair.second, 9);
    // The size includes the header: 12 + 8. The next byte read is 0xAB only if the six unused
    // bytes of the body were skipped.
    EXPECT_EQ(size, 20u);
    RwUInt8 next = 0;
    EXPECT_EQ(RwStreamRead(s, &next, 1), 1u);
    EXPECT_EQ(next, 0xAB);
    RwStreamClose(s, nullptr);
}

}  // namespace
