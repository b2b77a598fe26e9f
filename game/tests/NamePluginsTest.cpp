// The atomic-name and material-name plugins: names that travel in the engine's
// streams and follow their objects through copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WrittenBytes.h"
#include "game/engine/NamePlugins.h"
#include "rpworld.h"

namespace {

using Bytes = std::vector<RwUInt8>;

// Reads four bytes, lowest first: 06 00 00 00 gives 6. The top byte is made unsigned before the
// shift, which could overflow an int. at + 3 has to lie inside the vector.
RwUInt32 Word(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (RwUInt32)b[at + 3] << 24; }

// The offset of the sub-chunk header of `id`, or SIZE_MAX.
size_t SubChunk(const Bytes &b, RwUInt32 id)
{
    // A chunk header is three words: id, size, version. Every byte offset is tried, and id and
    // version must both match, so that a lone id inside other data is not taken for a header.
    for (size_t i = 0; i + 12 <= b.size(); ++i)
        if (Word(b, i) == id && Word(b, i + 8) == rwLIBRARYVERSION) return i;
    return SIZE_MAX;
}

void SetName(void *object, RwInt32 offset, const char *name)
{
    // The plugin keeps a char pointer at this offset in the object. Whatever it held is
    // overwritten, so this is for objects without a name; the copy is left to the object.
    char *&slot = *(char **)(void *)((RwUInt8 *)object + offset);
    slot = (char *)std::malloc(std::strlen(name) + 1);
    std::strcpy(slot, name);
}

class NamePlugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int window = 0;
        RwEngineOpenParams params{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        // Plugins have to be attached between RwEngineInit and RwEngineOpen, because their data is
        // laid out as part of each object. The chain stops at the first step that fails.
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpAtomicNamePluginAttach() &&
                    RpMaterialNamePluginAttach() && RwEngineOpen(&params) && RwEngineStart());
        material = RpMaterialCreate();
        geometry = RpGeometryCreate(3, 1, 0);
        RpGeometryTriangleSetVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
        RpGeometryTriangleSetMaterial(geometry, &geometry->triangles[0], material);
        RpGeometryUnlock(geometry);
    }
    void TearDown() override
    {
        RpGeometryDestroy(geometry);
        RpMaterialDestroy(material);
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
    }
    RpAtomic *NewAtomic()
    {
        RpAtomic *a = RpAtomicCreate();
        // Atomics made here share the one geometry, so a name given to the fixture's material is
        // written with each of them.
        RpAtomicSetGeometry(a, geometry, 0);
        return a;
    }
    RpMaterial *material = nullptr;
    RpGeometry *geometry = nullptr;
};

TEST_F(NamePlugins, NamesTravelWithTheirZeroAndAreAbsentWithoutOne)
{
    ASSERT_GT(gAtomicNameOffset, 0);
    RpAtomic *a = NewAtomic();
    EXPECT_EQ(RpAtomicGetName(a), nullptr);
    const Bytes unnamed = Written([&](RwStream *s) { RpAtomicStreamWrite(a, s); });
    EXPECT_EQ(SubChunk(unnamed, rwID_ATOMICNAMEPLUGIN), SIZE_MAX);
    SetName(a, gAtomicNameOffset, "pylon");
    SetName(material, gMaterialNameOffset, "ice");
    const Bytes named = Written([&](RwStream *s) { RpAtomicStreamWrite(a, s); });
    RpAtomicDestroy(a);
    const size_t at = SubChunk(named, rwID_ATOMICNAMEPLUGIN);
    ASSERT_NE(at, SIZE_MAX);
    // The size word follows the id: five letters and the zero make 6. The data starts after the 12
    // bytes of the header.
    EXPECT_EQ(Word(named, at + 4), 6u);
    EXPECT_EQ(std::string((const char *)&named[at + 12], 6), std::string("pylon\0", 6));

    for (const Bytes *bytes : {&unnamed, &named}) {
        RwMemory m{const_cast<RwUInt8 *>(bytes->data()), (RwUInt32)bytes->size()};
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &m);
        RpAtomic *read = RpAtomicStreamRead(s);
        RwStreamClose(s, nullptr);
        ASSERT_NE(read, nullptr);
        if (bytes == &named) {
            EXPECT_STREQ(RpAtomicGetName(read), "pylon");
            EXPECT_STREQ(RpMaterialGetName(read->geometry->matList.materials[0]), "ice");
        } else {
            EXPECT_EQ(RpAtomicGetName(read), nullptr);
        }
        RpAtomicDestroy(read);
    }
}

TEST_F(NamePlugins, ANameStoredWithoutItsZeroStillEnds)
{
    RpAtomic *a = NewAtomic();
    SetName(a, gAtomicNameOffset, "gate");
    Bytes bytes = Written([&](RwStream *s) { RpAtomicStreamWrite(a, s); });
    RpAtomicDestroy(a);
    const size_t at = SubChunk(bytes, rwID_ATOMICNAMEPLUGIN);
    // Bytes 0 to 3 of the data are gate and byte 4 is the zero. The size stays 5, so the reader
    // gets five letters with no end and has to add one.
    bytes[at + 12 + 4] = 'X'; // the zero overwritten
    RwMemory m{bytes.data(), (RwUInt32)bytes.size()};
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &m);
    RpAtomic *read = RpAtomicStreamRead(s);
    RwStreamClose(s, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(RpAtomicGetName(read), "gateX");
    RpAtomicDestroy(read);
}

TEST_F(NamePlugins, ClonesOwnTheirCopyOfTheName)
{
    RpClump *clump = RpClumpCreate();
    RwFrame *frame = RwFrameCreate();
    RpClumpSetFrame(clump, frame);
    RpAtomic *a = NewAtomic();
    RpAtomicSetFrame(a, frame);
    SetName(a, gAtomicNameOffset, "launcher");
    RpClumpAddAtomic(clump, a);
    RpClump *clone = RpClumpClone(clump);
    ASSERT_NE(clone, nullptr);
    RpAtomic *copy = nullptr;
    RpClumpForEachAtomic(clone, [](RpAtomic *x, void *d) {
        *(RpAtomic **)d = x;
        return x;
    }, &copy);
    EXPECT_STREQ(RpAtomicGetName(copy), "launcher");
    EXPECT_NE(RpAtomicGetName(copy), RpAtomicGetName(a));
    // Destroying the original first shows that the clone's name does not lie in the original's
    // memory.
    RpClumpDestroy(clump);
    EXPECT_STREQ(RpAtomicGetName(copy), "launcher");
    RpClumpDestroy(clone);
}

}  // namespace
