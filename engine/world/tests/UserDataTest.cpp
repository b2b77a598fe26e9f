// User-data arrays of the three formats on frames, geometries and world
// sectors: written with their objects, read back and rewritten byte for
// byte; copies; and sub-chunks whose counts and lengths do not hold.
#include <string>

#include "WorldBuild.h"
#include "WorldPluginsFixture.h"

namespace {

using namespace wt;

// One array's name, format and contents. At most one of the three vectors is filled, the one that
// matches the format, so code can loop over all three and only the right loop does anything.
struct Sample {
    const char *name;
    RpUserDataFormat format;
    std::vector<RwInt32> ints;
    std::vector<RwReal> reals;
    std::vector<const char *> texts;
};

// The set covers the edge cases as well as the formats: an unnamed array, an array with no
// elements, and a null text next to an empty one, which must stay distinct. The reals are exact in
// binary, so they can be compared without a tolerance.
const Sample kSamples[] = {
    {"ids", rpINTUSERDATA, {7, -1, 1 << 30}, {}, {}},
    {nullptr, rpREALUSERDATA, {}, {0.5f, -2.25f}, {}},
    {"names", rpSTRINGUSERDATA, {}, {}, {"ab", nullptr, "", "jumper path.spl"}},
    {"none", rpINTUSERDATA, {}, {}, {}},
};

// Adding the sizes is enough because at most one vector is filled: "names" gives 0 + 0 + 4 = 4,
// and "none" gives 0.
RwInt32 Count(const Sample &s) { return (RwInt32)(s.ints.size() + s.reals.size() + s.texts.size()); }

// Appends the samples through `add` (name, format, count) -> index, and
// `get` (index) -> array.
template <class Add, class Get> void Fill(Add add, Get get)
{
    // Indices must run 0, 1, 2, 3, so the object passed in must have no arrays yet.
    RwInt32 expected = 0;
    for (const Sample &s : kSamples) {
        const RwInt32 index = add(s.name, s.format, Count(s));
        // A failed assertion here returns from Fill alone; the calling test carries on.
        ASSERT_EQ(index, expected++);
        // The array is looked up again by index after each add, so no array pointer is held across
        // the next add.
        RpUserDataArray *a = get(index);
        for (size_t i = 0; i < s.ints.size(); ++i) RpUserDataArraySetInt(a, (RwInt32)i, s.ints[i]);
        for (size_t i = 0; i < s.reals.size(); ++i) RpUserDataArraySetReal(a, (RwInt32)i, s.reals[i]);
        for (size_t i = 0; i < s.texts.size(); ++i) RpUserDataArraySetString(a, (RwInt32)i, s.texts[i]);
    }
}

template <class Get> void ExpectSamples(RwInt32 count, Get get)
{
    // Checked before any lookup, so the loop cannot index past kSamples when the count is wrong.
    ASSERT_EQ(count, (RwInt32)std::size(kSamples));
    for (RwInt32 k = 0; k < count; ++k) {
        const Sample &s = kSamples[k];
        const RpUserDataArray *a = get(k);
        ASSERT_NE(a, nullptr);
        // An unnamed array must come back with a null name, not with an empty string.
        if (s.name == nullptr)
            EXPECT_EQ(RpUserDataArrayGetName(a), nullptr);
        else
            EXPECT_STREQ(RpUserDataArrayGetName(a), s.name);
        EXPECT_EQ(RpUserDataArrayGetFormat(a), s.format);
        // The element loops below run to the sample's own sizes, so a shorter array has to stop
        // the check here.
        ASSERT_EQ(RpUserDataArrayGetCount(a), Count(s));
        for (size_t i = 0; i < s.ints.size(); ++i) EXPECT_EQ(RpUserDataArrayGetInt(a, (RwInt32)i), s.ints[i]);
        for (size_t i = 0; i < s.reals.size(); ++i) EXPECT_EQ(RpUserDataArrayGetReal(a, (RwInt32)i), s.reals[i]);
        for (size_t i = 0; i < s.texts.size(); ++i) {
            // For a string array the element pointer is the text itself, which is null where no
            // text was set.
            const auto *text = (const char *)RpUserDataArrayGetElement(a, (RwInt32)i);
            if (s.texts[i] == nullptr)
                EXPECT_EQ(text, nullptr) << k << "," << i;
            else
                EXPECT_STREQ(text, s.texts[i]) << k << "," << i;
        }
    }
}

class UserData : public WorldPluginsEngine {};

// A clump of a root frame and a child frame holding one atomic.
RpClump *MakeClump()
{
    // The caller owns the result and frees it with RpClumpDestroy, which takes the atomic and both
    // frames with it.
    RpClump *clump = RpClumpCreate();
    RwFrame *root = RwFrameCreate(), *child = RwFrameCreate();
    RwFrameAddChild(root, child);
    // Moved frames: an identity matrix's private flag does not survive the frame list.
    const RwVector3 step{1, 2, 3};
    RwFrameTranslate(root, &step, rwCOMBINEREPLACE);
    RwFrameTranslate(child, &step, rwCOMBINEREPLACE);
    RpClumpSetFrame(clump, root);
    RpAtomic *atomic = RpAtomicCreate();
    // With n = 2 the grid has 3 x 3 = 9 vertices and 2 * 2 * 2 = 8 triangles.
    RpGeometry *g = MakeGrid(2, rpGEOMETRYPOSITIONS);
    RpAtomicSetGeometry(atomic, g, 0);
    // The atomic holds its own reference by now; this drops the one from creation, so the geometry
    // dies with the atomic.
    RpGeometryDestroy(g);
    RpAtomicSetFrame(atomic, child);
    RpClumpAddAtomic(clump, atomic);
    return clump;
}

RpAtomic *FirstAtomic(RpClump *clump)
{
    // Stays null when the clump has no atomics.
    RpAtomic *first = nullptr;
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic *a, void *data) -> RpAtomic * {
            *(RpAtomic **)data = a;
            // A null return ends the walk, so later atomics cannot overwrite the first.
            return nullptr;
        },
        &first);
    return first;
}

TEST_F(UserData, FramesAndGeometriesOfAClumpReadBackAndRewriteByteForByte)
{
    RpClump *clump = MakeClump();
    // MakeClump hands back only the clump, so the child frame is reached through the atomic
    // attached to it.
    RwFrame *child = RpAtomicGetFrame(FirstAtomic(clump));
    RpGeometry *geometry = FirstAtomic(clump)->geometry;
    Fill([&](const char *n, RpUserDataFormat f, RwInt32 c) { return RpUserDataFrameAddArray(child, n, f, c); },
         [&](RwInt32 i) { return RpUserDataFrameGetArray(child, i); });
    Fill([&](const char *n, RpUserDataFormat f, RwInt32 c) { return RpUserDataGeometryAddArray(geometry, n, f, c); },
         [&](RwInt32 i) { return RpUserDataGeometryGetArray(geometry, i); });
    const Bytes bytes = Written([&](RwStream *s) { RpClumpStreamWrite(clump, s); });
    // The original goes before the read, so what is checked below can come only from the bytes.
    RpClumpDestroy(clump);
    // The root frame comes first and has no arrays: a sub-chunk holding a count of 0.
    EXPECT_EQ(SubChunkBody(bytes, rwID_USERDATAPLUGIN), (Bytes{0, 0, 0, 0}));

    // The reader stops just after the clump's chunk header, which is where RpClumpReadFromStream
    // has to start.
    Reader reader(bytes, rwID_CLUMP);
    RpClump *read = RpClumpReadFromStream(*reader);
    ASSERT_NE(read, nullptr);
    RpAtomic *atomic = FirstAtomic(read);
    const RwFrame *frame = RpAtomicGetFrame(atomic);
    EXPECT_EQ(RpUserDataFrameGetArrayCount(RwFrameGetRoot(frame)), 0);
    ExpectSamples(RpUserDataFrameGetArrayCount(frame), [&](RwInt32 i) { return RpUserDataFrameGetArray(frame, i); });
    ExpectSamples(RpUserDataGeometryGetArrayCount(atomic->geometry),
                  [&](RwInt32 i) { return RpUserDataGeometryGetArray(atomic->geometry, i); });
    // With four samples the valid indices are 0 to 3; one past the end and a negative index both
    // give null.
    EXPECT_EQ(RpUserDataFrameGetArray(frame, (RwInt32)std::size(kSamples)), nullptr);
    EXPECT_EQ(RpUserDataFrameGetArray(frame, -1), nullptr);
    // Writing the clump that was read catches anything lost or reordered that the accessors do not
    // show.
    EXPECT_EQ(Written([&](RwStream *s) { RpClumpStreamWrite(read, s); }), bytes);
    RpClumpDestroy(read);
}

TEST_F(UserData, WorldSectorsReadBackAndRewriteByteForByte)
{
    WorldBuildInput in;
    in.flags = 0;
    // Two vertices per column, four columns: i = 5 gives x = 5 / 2 = 2 and y = 5 % 2 = 1.
    for (int i = 0; i < 8; ++i) in.positions.push_back(RwVector3{(RwReal)(i / 2), (RwReal)(i % 2), 0});
    // The bound lets i be 0, 2 and 4, which makes three quads of two triangles each; i = 0 gives
    // (0, 1, 2) and (1, 3, 2).
    for (RwUInt16 i = 0; i + 3 < 8; i += 2) {
        in.triangles.push_back({{i, (RwUInt16)(i + 1), (RwUInt16)(i + 2)}, 0});
        in.triangles.push_back({{(RwUInt16)(i + 1), (RwUInt16)(i + 3), (RwUInt16)(i + 2)}, 0});
    }
    // Six triangles do not fit a limit of two, so the build has to split the world into several
    // sectors.
    in.maxSectorTriangles = 2;
    RpMaterial *material = RpMaterialCreate();
    in.materials = {material};
    RpWorld *world = WorldBuildCreate(in);
    ASSERT_NE(world, nullptr);
    std::vector<RpWorldSector *> sectors;
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *s, void *data) {
            ((std::vector<RpWorldSector *> *)data)->push_back(s);
            // Returning the sector keeps the walk going; null would stop it.
            return s;
        },
        &sectors);
    ASSERT_GE(sectors.size(), 2u);
    // The second sector is filled and the first left bare, so the read must also put the arrays
    // back on the right sector. Both walks are taken to visit the sectors in the same order.
    RpWorldSector *sector = sectors[1];
    Fill([&](const char *n, RpUserDataFormat f, RwInt32 c) { return RpUserDataWorldSectorAddArray(sector, n, f, c); },
         [&](RwInt32 i) { return RpUserDataWorldSectorGetArray(sector, i); });
    const Bytes bytes = Written([&](RwStream *s) { RpWorldStreamWrite(world, s); });
    RpWorldDestroy(world);
    RpMaterialDestroy(material);

    Reader reader(bytes, rwID_WORLD);
    RpWorld *read = RpWorldReadFromStream(*reader);
    ASSERT_NE(read, nullptr);
    // The old pointers belong to the destroyed world, and the callback appends, so the list must
    // be emptied first.
    sectors.clear();
    RpWorldForEachWorldSector(
        read,
        [](RpWorldSector *s, void *data) {
            ((std::vector<RpWorldSector *> *)data)->push_back(s);
            return s;
        },
        &sectors);
    EXPECT_EQ(RpUserDataWorldSectorGetArrayCount(sectors[0]), 0);
    ExpectSamples(RpUserDataWorldSectorGetArrayCount(sectors[1]),
                  [&](RwInt32 i) { return RpUserDataWorldSectorGetArray(sectors[1], i); });
    EXPECT_EQ(Written([&](RwStream *s) { RpWorldStreamWrite(read, s); }), bytes);
    RpWorldDestroy(read);
}

TEST_F(UserData, AStringArrayIsStoredAsLengthsWithTheirZerosAndANullAsLengthZero)
{
    RwFrame *frame = RwFrameCreate();
    const RwInt32 index = RpUserDataFrameAddArray(frame, "s", rpSTRINGUSERDATA, 2);
    RpUserDataArray *a = RpUserDataFrameGetArray(frame, index);
    EXPECT_EQ(RpUserDataArrayGetElement(a, 1), nullptr); // new elements start empty
    RpUserDataArraySetString(a, 0, "xyz");
    RpUserDataArraySetString(a, 0, "ab"); // the text it replaces is released
    // Writes the frame's plugin data by itself, without a frame list or clump around it.
    const Bytes bytes = Written([&](RwStream *s) { RwPluginRegistryWriteDataChunks(RwFrameGetPluginRegistry(), s, frame); });
    Bytes want;
    // The expected body starts with one array and a name length of 2, which counts the zero after
    // "s".
    for (RwUInt32 v : {1u, 2u}) Put32(want, v);
    want.insert(want.end(), {'s', 0});
    // Format 3 is the string format, followed by 2 elements and the first text's length: "ab" and
    // its zero make 3.
    for (RwUInt32 v : {3u, 2u, 3u}) Put32(want, v);
    want.insert(want.end(), {'a', 'b', 0});
    // The second element was never set, so it is a bare length of 0 with no bytes after it. An
    // empty text would still store its zero.
    Put32(want, 0);
    EXPECT_EQ(SubChunkBody(bytes, rwID_USERDATAPLUGIN), want);
    RwFrameDestroy(frame);
}

TEST_F(UserData, FormatSizesAndElementsAsPointers)
{
    EXPECT_EQ(RpUserDataGetFormatSize(rpNAUSERDATAFORMAT), 0);
    EXPECT_EQ(RpUserDataGetFormatSize(rpINTUSERDATA), 4);
    EXPECT_EQ(RpUserDataGetFormatSize(rpREALUSERDATA), 4);
    // A string element is held as a pointer, so its size follows the platform, unlike the fixed 4
    // bytes of the numbers.
    EXPECT_EQ(RpUserDataGetFormatSize(rpSTRINGUSERDATA), (RwInt32)sizeof(char *));
    EXPECT_EQ(RpUserDataGetFormatSize((RpUserDataFormat)4), 0);
    RwFrame *frame = RwFrameCreate();
    const RwInt32 ints = RpUserDataFrameAddArray(frame, nullptr, rpINTUSERDATA, 1);
    RpUserDataArraySetInt(RpUserDataFrameGetArray(frame, ints), 0, -2);
    // The integer's 32 bits become the pointer value without sign extension: -2 gives 0xFFFFFFFE,
    // with the upper half zero where pointers have 64 bits.
    EXPECT_EQ(RpUserDataArrayGetElement(RpUserDataFrameGetArray(frame, ints), 0), (void *)(uintptr_t)0xFFFFFFFEu);
    // An array of an unknown format has elements of no size.
    EXPECT_EQ(RpUserDataFrameAddArray(frame, "odd", (RpUserDataFormat)4, 3), 1);
    // A negative count is refused with -1 and adds nothing, so the count below stays at the two
    // arrays added before.
    EXPECT_EQ(RpUserDataFrameAddArray(frame, "negative", rpINTUSERDATA, -1), -1);
    EXPECT_EQ(RpUserDataFrameGetArrayCount(frame), 2);
    RwFrameDestroy(frame);
}

TEST_F(UserData, ACopyReplacesTheDestinationsArraysWithDuplicates)
{
    RwFrame *source = RwFrameCreate(), *destination = RwFrameCreate(), *empty = RwFrameCreate();
    Fill([&](const char *n, RpUserDataFormat f, RwInt32 c) { return RpUserDataFrameAddArray(source, n, f, c); },
         [&](RwInt32 i) { return RpUserDataFrameGetArray(source, i); });
    // Gives the destination an array with a text of its own, so that the copy has something to
    // replace.
    RpUserDataFrameAddArray(destination, "old", rpSTRINGUSERDATA, 1);
    RpUserDataArraySetString(RpUserDataFrameGetArray(destination, 0), 0, "text");
    RwPluginRegistry *registry = RwFrameGetPluginRegistry();
    RwPluginRegistryCopyObject(registry, destination, source);
    RwFrameDestroy(source); // the copy owns its own texts
    ExpectSamples(RpUserDataFrameGetArrayCount(destination), [&](RwInt32 i) { return RpUserDataFrameGetArray(destination, i); });
    // Copying from a frame without arrays must still clear the destination, not leave its old
    // arrays in place.
    RwPluginRegistryCopyObject(registry, destination, empty);
    EXPECT_EQ(RpUserDataFrameGetArrayCount(destination), 0);
    EXPECT_EQ(RpUserDataFrameGetArray(destination, 0), nullptr);
    RwFrameDestroy(destination);
    RwFrameDestroy(empty);
}

// An extension chunk holding one user-data sub-chunk with `body`.
Bytes Extension(const Bytes &body)
{
    Bytes b;
    // The outer length includes the inner 12-byte header: a 4-byte body gives an outer length of
    // 16 and an inner length of 4.
    PutHeader(b, rwCHUNKEXTENSION, (RwUInt32)body.size() + 12);
    PutHeader(b, rwID_USERDATAPLUGIN, (RwUInt32)body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The tail is a std::string, not a C string, so that it can carry zero bytes, as
// std::string("ok\0", 3) does.
Bytes Words(std::initializer_list<RwUInt32> words, const std::string &tail = "")
{
    Bytes b;
    for (RwUInt32 w : words) Put32(b, w);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Takes the left side by value and appends to that copy, so neither operand changes.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(UserData, SubChunksWhoseCountsOrLengthsDoNotHoldFailTheRead)
{
    // Each body runs: array count, then per array a name length, name, format, element count and
    // elements. "Integers past the end" promises 3 integers but holds 2, 8 bytes of 12. The reals
    // case asks for 0x40000000 elements of 4 bytes, a size that wraps to 0 in 32 bits, so a check
    // on the wrapped product would let it through. The last two cases fail only after a text has
    // been read, so there is partial data to release.
    const struct {
        const char *what;
        Bytes body;
    } cases[] = {
        {"negative array count", Words({0xFFFFFFFFu})},
        {"more arrays than bytes", Words({2, 0, 1, 0})},
        {"name past the end", Words({1, 100, 1, 0})},
        {"unknown format", Words({1, 0, 4, 0})},
        {"negative element count", Words({1, 0, 1, 0xFFFFFFFFu})},
        {"integers past the end", Words({1, 0, 1, 3, 5, 6})},
        {"reals past the end", Words({1, 0, 2, 0x40000000u, 0})},
        {"text past the end", Words({1, 0, 3, 2, 3}, std::string("ok\0", 3)) + Words({50}, "short")},
        {"second array short", Words({2, 0, 3, 1, 3}, std::string("ok\0", 3)) + Words({0, 3})},
    };
    for (const auto &c : cases) {
        // A new frame for each case keeps leftovers of one failed read out of the next.
        RwFrame *frame = RwFrameCreate();
        // No chunk type is given, so the stream stays at the extension header, which the registry
        // reads itself.
        Reader reader(Extension(c.body));
        EXPECT_EQ(RwPluginRegistryReadDataChunks(RwFrameGetPluginRegistry(), *reader, frame), nullptr) << c.what;
        RwFrameDestroy(frame); // releases what the read made, nothing else
    }
    TakeError();
}

TEST_F(UserData, NamesAndTextsReadWithoutTheirZeroStillEnd)
{
    RwFrame *frame = RwFrameCreate();
    // The name length is 2 for "ab" and the text length 3 for "xyz", neither counting a zero. The
    // string comparisons below hold only if the read ends both itself.
    Reader reader(Extension(Words({1, 2}, "ab") + Words({3, 1, 3}, "xyz")));
    ASSERT_NE(RwPluginRegistryReadDataChunks(RwFrameGetPluginRegistry(), *reader, frame), nullptr);
    const RpUserDataArray *a = RpUserDataFrameGetArray(frame, 0);
    EXPECT_STREQ(RpUserDataArrayGetName(a), "ab");
    EXPECT_STREQ((const char *)RpUserDataArrayGetElement(a, 0), "xyz");
    RwFrameDestroy(frame);
}

}  // namespace
