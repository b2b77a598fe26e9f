// Materials and material tables: references, textures, and their chunks.
#include "WorldFixture.h"

namespace {

using namespace wt;

// Exercises the reference counts of materials and textures, the growth and lookup of material
// tables, and the stream forms of a list and of a single material. The stream tests write objects
// into a byte buffer or put a chunk together word by word, check words at fixed offsets, and read
// the bytes back through a Reader given the chunk's ID. Tables hold their own references to their
// materials, so the counts depend on the order in which creators, tables and textures let go.
class Materials : public WorldEngine {
protected:
    RwTexture *MakeTexture(const char *name)
    {
        // The new texture carries one reference, which belongs to the caller: a test that makes
        // one ends its use with RwTextureDestroy.
        RwTexture *t = RwTextureCreate(RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE));
        RwTextureSetName(t, name);
        return t;
    }
};

TEST_F(Materials, ReferencesAndTexturesAreCounted)
{
    RpMaterial *m = RpMaterialCreate();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->refCount, 1);
    EXPECT_EQ(m->color.alpha, 255);
    RwTexture *t = MakeTexture("wall");
    RpMaterialSetTexture(m, t);
    EXPECT_EQ(t->refCount, 2);
    RpMaterialSetTexture(m, t); // the same texture again changes nothing
    EXPECT_EQ(t->refCount, 2);

    RpMaterialTable a, b;
    RpMaterialListInitialize(&a);
    RpMaterialListInitialize(&b);
    EXPECT_EQ(RpMaterialListAppendMaterial(&a, m), 0);
    EXPECT_EQ(RpMaterialListAppendMaterial(&b, m), 0);
    // One reference from creation and one from each table make 3, so this call leaves 2 and m
    // stays valid for the checks below.
    RpMaterialDestroy(m); // the creator's reference
    EXPECT_EQ(m->refCount, 2);
    RpMaterialListDeinitialize(&a);
    EXPECT_EQ(m->refCount, 1);
    // Table b now holds the last reference to m, so the texture has to come off before b is
    // deinitialized and m goes with it.
    RpMaterialSetTexture(m, nullptr);
    EXPECT_EQ(m->texture, nullptr);
    EXPECT_EQ(t->refCount, 1);
    RpMaterialListDeinitialize(&b);
    RwTextureDestroy(t);
}

TEST_F(Materials, TableGrowsByTwentyAndFindsTheLastEqualEntry)
{
    RpMaterial *a = RpMaterialCreate(), *b = RpMaterialCreate();
    RpMaterialTable list;
    RpMaterialListInitialize(&list);
    // Entry 1 is b and the other nineteen are a, which fills the first block of 20 exactly; the
    // append after the loop is the 21st and brings the second block.
    for (int i = 0; i < 20; ++i) RpMaterialListAppendMaterial(&list, i == 1 ? b : a);
    EXPECT_EQ(list.space, 20);
    RpMaterialListAppendMaterial(&list, a);
    EXPECT_EQ(list.space, 40);
    // Material a sits at 0, at 2 to 19 and at 20, so the answer 20 shows that a search from the
    // front would not do.
    EXPECT_EQ(RpMaterialListFindMaterial(&list, a), 20);
    EXPECT_EQ(RpMaterialListFindMaterial(&list, b), 1);

    RpMaterialTable copy;
    ASSERT_NE(RpMaterialListCopy(&copy, &list), nullptr);
    // The copy takes over the capacity and not just the 21 entries in use; its spare slots are
    // expected to be null.
    EXPECT_EQ(copy.space, 40);
    EXPECT_EQ(copy.materials[39], nullptr);
    // Of the 21 entries one is b, so each of the two tables holds 20 references to a, and the
    // creator's makes 41.
    EXPECT_EQ(a->refCount, 1 + 2 * 20);
    RpMaterialListDeinitialize(&copy);
    RpMaterialListDeinitialize(&list);
    RpMaterialDestroy(a);
    RpMaterialDestroy(b);
}

TEST_F(Materials, ListChunkStoresEachMaterialOnceAndRewritesByteForByte)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    // The material chunk names its texture, and the reader looks the name up in the current
    // dictionary, which is how the read material gets t itself back.
    RwTextureDictionarySetCurrent(dict);
    RwTexture *t = MakeTexture("stone");
    RwTextureDictionaryAddTexture(dict, t);
    RpMaterial *a = RpMaterialCreate(), *b = RpMaterialCreate();
    a->color = RwRGBA{10, 20, 30, 128};
    a->surfaceProps = RwSurfaceProperties{0.25f, 0.5f, 0.75f};
    RpMaterialSetTexture(b, t);
    RpMaterialTable list;
    RpMaterialListInitialize(&list);
    for (RpMaterial *m : {a, a, b, a}) RpMaterialListAppendMaterial(&list, m);
    const Bytes bytes = Written([&](RwStream *s) { RpMaterialListStreamWrite(&list, s); });
    // The size function leaves out the list's own 12-byte header. The struct's header takes
    // another 12, so the count lies at 24 and the index words start at 28.
    ASSERT_EQ(bytes.size(), 12 + RpMaterialListStreamGetSize(&list));
    // N = 4, then -1, 0 (nearest earlier equal entry), -1, 1.
    EXPECT_EQ(Get32(bytes, 24), 4u);
    EXPECT_EQ(Get32(bytes, 28), 0xFFFFFFFFu);
    EXPECT_EQ(Get32(bytes, 32), 0u);
    EXPECT_EQ(Get32(bytes, 36), 0xFFFFFFFFu);
    EXPECT_EQ(Get32(bytes, 40), 1u);

    RpMaterialTable read;
    Reader r(bytes, rwID_MATLIST);
    ASSERT_NE(RpMaterialListReadFromStream(*r, &read), nullptr);
    ASSERT_EQ(read.numMaterials, 4);
    EXPECT_EQ(read.materials[0], read.materials[1]);
    EXPECT_EQ(read.materials[0], read.materials[3]);
    // Entries 0, 1 and 3 share one material with one reference each; a creation reference kept by
    // the reader would make 4.
    EXPECT_EQ(read.materials[0]->refCount, 3);
    EXPECT_EQ(read.materials[2]->texture, t);
    EXPECT_EQ(read.materials[0]->color.alpha, 128);
    EXPECT_FLOAT_EQ(read.materials[0]->surfaceProps.diffuse, 0.75f);
    EXPECT_EQ(Written([&](RwStream *s) { RpMaterialListStreamWrite(&read, s); }), bytes);
    RpMaterialListDeinitialize(&read);
    RpMaterialListDeinitialize(&list);
    RpMaterialDestroy(a);
    RpMaterialDestroy(b);
    RwTextureDestroy(t);
    RwTextureDictionaryDestroy(dict);
}

// A material-list chunk of hand-made index words and no materials.
Bytes ListChunk(std::initializer_list<RwUInt32> words)
{
    Bytes b;
    // A chunk's size leaves out its own header, so the list counts the struct's 12-byte header and
    // 4 bytes a word: {1, 0xFFFFFFFF} gives 20 here and 8 for the struct.
    PutHeader(b, rwID_MATLIST, 12 + 4 * (RwUInt32)words.size());
    PutHeader(b, rwID_STRUCT, 4 * (RwUInt32)words.size());
    for (RwUInt32 w : words) Put32(b, w);
    return b;
}

TEST_F(Materials, BadListsAreRefused)
{
    struct Case {
        const char *what;
        Bytes bytes;
        bool ok;
    };
    // An index of -1 calls for a material chunk, and one from 0 up must name an earlier entry, so
    // {1, 0} would make entry 0 refer to itself. {3, -1} promises three indices where the struct
    // holds one. The last case has valid indices, but the bytes end where its material should
    // begin.
    const Case cases[] = {
        {"empty list", ListChunk({0}), true},
        {"negative count", ListChunk({0xFFFFFFFEu}), false},
        {"count beyond the struct", ListChunk({3, 0xFFFFFFFFu}), false},
        {"index of a later entry", ListChunk({1, 0}), false},
        {"index other than -1 below zero", ListChunk({1, 0xFFFFFFF0u}), false},
        {"missing material chunk", ListChunk({1, 0xFFFFFFFFu}), false},
    };
    for (const Case &c : cases) {
        RpMaterialTable list;
        Reader r(c.bytes, rwID_MATLIST);
        const bool ok = RpMaterialListReadFromStream(*r, &list) != nullptr;
        EXPECT_EQ(ok, c.ok) << c.what;
        // The table is not initialized before the read, so it is looked at and released just when
        // the read succeeded.
        if (ok) {
            EXPECT_EQ(list.materials, nullptr) << c.what;
            RpMaterialListDeinitialize(&list);
        }
        TakeError();
    }
}

// A material chunk whose struct is `length` bytes of the standard record.
Bytes MaterialChunk(RwUInt32 length)
{
    Bytes b;
    // The body is the struct's header, its `length` bytes and the header of an empty extension.
    PutHeader(b, rwID_MATERIAL, 12 + length + 12);
    PutHeader(b, rwID_STRUCT, length);
    Put32(b, 0);
    // Stored low byte first as 10 20 40 80, which are red, green, blue and alpha.
    Put32(b, 0x80402010);
    Put32(b, 0);
    Put32(b, 0);
    for (RwReal v : {0.2f, 0.3f, 0.4f}) PutReal(b, v);
    while (b.size() < 24 + length) b.push_back(0xEE);
    // The full record is 28 bytes. A length of 16 cuts the three reals off again, while 40 keeps
    // 12 filler bytes, which a reader that did not skip them would take for the extension's
    // header.
    b.resize(24 + length);
    PutHeader(b, rwID_EXTENSION, 0);
    return b;
}

TEST_F(Materials, ShortStructsTakeTheDefaultsAndLongOnesSkipTheirExcess)
{
    const RwSurfaceProperties geometry{0.5f, 0.6f, 0.7f};
    for (RwUInt32 length : {16u, 28u, 40u}) {
        for (bool inGeometry : {false, true}) {
            if (inGeometry) RpMaterialSetDefaultSurfaceProperties(&geometry);
            Reader r(MaterialChunk(length), rwID_MATERIAL);
            RpMaterial *m = RpMaterialStreamRead(*r);
            // The defaults are shared state, so they are put back before the assertion can leave
            // the test.
            RpMaterialSetDefaultSurfaceProperties(nullptr);
            ASSERT_NE(m, nullptr) << length;
            EXPECT_EQ(m->color.red, 0x10);
            EXPECT_EQ(m->color.alpha, 0x80);
            // A 16-byte struct ends before the surface properties, so ambient is the default in
            // force, 0.5 or 1.0; the longer ones carry their own 0.2.
            const RwReal want = length <= 16 ? (inGeometry ? 0.5f : 1.0f) : 0.2f;
            EXPECT_FLOAT_EQ(m->surfaceProps.ambient, want) << length << " " << inGeometry;
            RpMaterialDestroy(m);
        }
    }
}

TEST_F(Materials, AMissingTextureLeavesTheMaterialUntextured)
{
    RwTexture *t = MakeTexture("nowhere");
    RpMaterial *m = RpMaterialCreate();
    RpMaterialSetTexture(m, t);
    const Bytes bytes = Written([&](RwStream *s) { RpMaterialStreamWrite(m, s); });
    // The material and then the texture are released before the read, so the name in the chunk no
    // longer has this texture to match.
    RpMaterialDestroy(m);
    RwTextureDestroy(t);
    Reader r(bytes, rwID_MATERIAL);
    RpMaterial *read = RpMaterialStreamRead(*r);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->texture, nullptr);
    RpMaterialDestroy(read);
}

}  // namespace
