// Model files loaded from an archive with their textures and markers, atomics
// found by name, clumps in and out of worlds, textures given and scrolled,
// textures loaded into dictionaries, and transparent materials.
#include <filesystem>
#include <string>

#include "GameEngineFixture.h"
#include "PresentationDouble.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "WorldBuild.h"
#include "d3d8/D3D8Backend.h"
#include "game/engine/ModelWalks.h"

namespace {

// Textures need a device that keeps rasters: the recording Direct3D 8 back end.
class ModelWalks : public GameEngine {
protected:
    // The back end has to be chosen before Start opens the device, and the PNG format is
    // registered once the engine runs. The render calls are a global record, emptied here so that
    // tests can count their own.
    void SetUp() override
    {
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        ASSERT_TRUE(Start(RwD3D8GetDevice, nullptr));
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        gExtInfosRenderCalls.clear();
    }
    void TearDown() override
    {
        // Clumps need a running engine to be destroyed, so they go before Stop; the back end is
        // switched back only after it.
        for (RpClump *c : clumps) RpClumpDestroy(c);
        Stop();
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }

    RwTexture *NewTexture(const char *name, const char *mask = "")
    {
        // The 4 x 4 size tells this raster from the 8 x 8 images that Png makes. The caller holds
        // the creation reference: it drops it with RwTextureDestroy or hands the texture to a
        // dictionary.
        RwTexture *t = RwTextureCreate(RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE));
        RwTextureSetName(t, name);
        RwTextureSetMaskName(t, mask);
        return t;
    }
    // A geometry of one triangle per material, each with texture coordinates.
    static RpGeometry *Triangles(const std::vector<RpMaterial *> &materials)
    {
        const RwInt32 n = (RwInt32)materials.size();
        // Vertices are not shared: triangle i owns 3i to 3i + 2, so material 1 covers vertices 3,
        // 4 and 5. The geometry is created locked, and the unlock at the end returns it ready for
        // use.
        RpGeometry *g = RpGeometryCreate(3 * n, n, rpGEOMETRYTEXTURED);
        for (RwInt32 i = 0; i < n; ++i) {
            for (RwInt32 k = 0; k < 3; ++k) {
                g->morphTarget[0].verts[3 * i + k] = {(RwReal)k, (RwReal)(k == 2), (RwReal)i};
                // Vertex k of triangle i gets u = 0, 0.5 or 1 and v = i, a pattern that the
                // scrolling test works out again from the vertex number.
                g->texCoords[0][3 * i + k] = {(RwReal)k * 0.5f, (RwReal)i};
            }
            RpGeometryTriangleSetVertexIndices(g, &g->triangles[i], (RwUInt16)(3 * i), (RwUInt16)(3 * i + 1),
                                               (RwUInt16)(3 * i + 2));
            RpGeometryTriangleSetMaterial(g, &g->triangles[i], materials[i]);
        }
        RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
        return RpGeometryUnlock(g);
    }
    RpClump *NewClump()
    {
        RpClump *c = RpClumpCreate();
        RpClumpSetFrame(c, RwFrameCreate());
        // TearDown destroys what is in this list, so a test must not destroy a clump it got here.
        clumps.push_back(c);
        return c;
    }
    // An atomic on a frame of its own below the clump's; null name: nameless.
    static RpAtomic *Add(RpClump *clump, const char *name, RpGeometry *g)
    {
        RwFrame *f = RwFrameCreate();
        RwFrameAddChild(RpClumpGetFrame(clump), f);
        RpAtomic *a = RpAtomicCreate();
        RpAtomicSetFrame(a, f);
        if (g != nullptr) {
            RpAtomicSetGeometry(a, g, 0);
            // RpAtomicSetGeometry takes a reference of its own, so the creation reference is
            // dropped and the atomic alone keeps the geometry. That lets callers pass the result
            // of Triangles straight in.
            RpGeometryDestroy(g);
        }
        if (name != nullptr) NameAtomic(a, name);
        RpClumpAddAtomic(clump, a);
        return a;
    }
    static RpAtomic *Named(RpClump *clump, const char *name)
    {
        for (RpAtomic *a : AtomicsOf(clump))
            if (RpAtomicGetName(a) != nullptr && std::string(RpAtomicGetName(a)) == name) return a;
        return nullptr;
    }
    // A solid PNG written by the engine's writer, as file bytes.
    static std::string Png(RwRGBA colour)
    {
        RwImage *image = RwImageCreate(8, 8, 32);
        RwImageAllocatePixels(image);
        for (RwInt32 y = 0; y < 8; ++y)
            for (RwInt32 x = 0; x < 8; ++x) std::memcpy(image->cpPixels + y * image->stride + 4 * x, &colour, 4);
        // The writer takes a file name, so the bytes go by way of the disk. The file is removed
        // again, so a later load can find the picture only where a test puts it.
        EXPECT_NE(RtPNGImageWrite(image, "solid.png"), nullptr);
        RwImageDestroy(image);
        std::string bytes = TestDir::Read("solid.png");
        std::filesystem::remove("solid.png");
        return bytes;
    }
    static std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }

    // The pod model: a textured hull, two markers, an atomic named like a
    // part of "emitter", a nameless one and two wings; in an archive with the
    // hull's texture under the model's textures folder.
    RpClump *PodModel()
    {
        RpClump *c = NewClump();
        RpMaterial *plain = RpMaterialCreate(), *skin = RpMaterialCreate();
        RwTexture *hull = NewTexture("hull");
        RpMaterialSetTexture(skin, hull);
        RwTextureDestroy(hull);
        const char *names[] = {"hull", "emitter_smoke", "dynalight01", "emitte", nullptr, "wing", "wing"};
        // Only the atomic called hull gets the textured material; the null name is tested first
        // because a std::string cannot be made from null.
        for (const char *name : names) Add(c, name, Triangles({name && std::string(name) == "hull" ? skin : plain}));
        RpMaterialDestroy(plain);
        RpMaterialDestroy(skin);
        return c;
    }
    void MountPod()
    {
        // PodModel keeps the clump for TearDown; here it only serves to write the file's bytes.
        // The texture goes in as its own entry, since the model's stream carries just the
        // texture's name.
        RpClump *model = PodModel();
        bfz::BfzWriter w;
        w.Add("PODS\\vul\\vul.dff", Text(Written([&](RwStream *s) { RpClumpStreamWrite(model, s); })));
        w.Add("PODS\\vul\\textures\\hull.png", Png({200, 40, 40, 255}));
        Mount(w, "DATA.BFZ");
    }

    std::vector<RpClump *> clumps;
};

TEST_F(ModelWalks, AModelLoadsFromTheArchiveWithItsTexturesAndItsMarkersHidden)
{
    MountPod();
    RpClump *clump = LoadClumpFile("vul.dff", "PODS\\vul\\");
    ASSERT_NE(clump, nullptr);
    clumps.push_back(clump);
    // LoadClumpFile leaves the image path at the model's textures folder, whereas LoadTexture puts
    // the old path back.
    EXPECT_STREQ(RwImageGetPath(), "PODS\\vul\\textures\\");
    ASSERT_EQ(AtomicsOf(clump).size(), 7u);
    RwTexture *texture = Named(clump, "hull")->geometry->matList.materials[0]->texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "hull");
    EXPECT_EQ(texture->raster->width, 8); // the archive's image, not the 4 x 4 one it was written with

    // Only the two markers lose their render flag.
    ASSERT_EQ(gExtInfosRenderCalls.size(), 2u);
    for (const auto &[atomic, on] : gExtInfosRenderCalls) {
        EXPECT_EQ(on, 0);
        EXPECT_TRUE(atomic == Named(clump, "emitter_smoke") || atomic == Named(clump, "dynalight01"));
    }

    // Only the other atomics join a world, nameless and "emitte" included.
    const RwBBox bounds{{100, 100, 100}, {-100, -100, -100}};
    RpWorld *world = RpWorldCreate(&bounds);
    AddClumpToWorld(world, clump);
    for (RpAtomic *a : AtomicsOf(clump)) {
        const char *name = RpAtomicGetName(a);
        // Matching is by the two marker names in full, so emitte, which is only the start of one,
        // counts as an ordinary atomic.
        const bool marker = name && (std::string(name) == "emitter_smoke" || std::string(name) == "dynalight01");
        EXPECT_EQ(RpAtomicGetWorld(a), marker ? nullptr : world) << (name ? name : "(nameless)");
    }
    // Removal takes each atomic from its own world and leaves markers alone.
    RpAtomic *marker = Named(clump, "dynalight01");
    RpWorldAddAtomic(world, marker);
    RemoveClumpFromWorld(nullptr, clump);
    for (RpAtomic *a : AtomicsOf(clump)) EXPECT_EQ(RpAtomicGetWorld(a), a == marker ? world : nullptr);
    // The marker is still in the world, and its clump lives on until TearDown, so it is taken out
    // before the world is destroyed.
    RpWorldRemoveAtomic(world, marker);
    RpWorldDestroy(world);
}

TEST_F(ModelWalks, AtomicsAreFoundByTheirExactNameFirstInTheClumpsOrder)
{
    MountPod();
    RpClump *clump = LoadClumpFile("vul.dff", "PODS\\vul\\");
    ASSERT_NE(clump, nullptr);
    clumps.push_back(clump);
    RpAtomic *firstWing = nullptr, *secondWing = nullptr;
    // The conditional picks the variable to assign: the first wing met fills firstWing, and once
    // that is set the next goes to secondWing.
    for (RpAtomic *a : AtomicsOf(clump))
        if (RpAtomicGetName(a) && std::string(RpAtomicGetName(a)) == "wing") (firstWing ? secondWing : firstWing) = a;
    ASSERT_TRUE(firstWing && secondWing);
    EXPECT_EQ(GetAtomicByName(clump, "wing"), firstWing);
    EXPECT_EQ(GetFrameOfAtomicByName(clump, "wing"), RpAtomicGetFrame(firstWing));
    EXPECT_NE(GetAtomicByName(clump, "emitter_smoke"), nullptr);
    for (const char *absent : {"WING", "win", "wings", ""}) {
        EXPECT_EQ(GetAtomicByName(clump, absent), nullptr) << absent;
        EXPECT_EQ(GetFrameOfAtomicByName(clump, absent), nullptr) << absent;
    }
    EXPECT_EQ(GetAtomicByName(nullptr, "wing"), nullptr);
    EXPECT_EQ(GetAtomicByName(clump, nullptr), nullptr);
}

TEST_F(ModelWalks, AModelThatCannotBeReadGivesNoClump)
{
    RpClump *model = PodModel();
    const Bytes whole = Written([&](RwStream *s) { RpClumpStreamWrite(model, s); });
    bfz::BfzWriter w;
    // The first half keeps the clump's opening header but ends before its data does, so reading
    // has to fail part of the way through.
    w.Add("M\\half.dff", Text(Bytes(whole.begin(), whole.begin() + (long)whole.size() / 2)));
    // A well-formed chunk of four bytes, but a bare struct and no clump, so the file opens and the
    // search for a clump finds nothing.
    w.Add("M\\other.dff", Text(Written([](RwStream *s) {
              RwStreamWriteChunkHeader(s, rwID_STRUCT, 4, rwLIBRARYVERSION);
              RwStreamWrite(s, "abcd", 4);
          })));
    Mount(w, "M.BFZ");
    const std::string longFolder(250, 'd');
    struct Case {
        const char *file, *folder;
    } cases[] = {{"none.dff", "M\\"},          {"half.dff", "M\\"},  {"other.dff", "M\\"},
                 {"x.dff", longFolder.c_str()}, {nullptr, "M\\"},     {"half.dff", nullptr}};
    for (const Case &c : cases) EXPECT_EQ(LoadClumpFile(c.file, c.folder), nullptr) << (c.file ? c.file : "null");
    EXPECT_TRUE(gExtInfosRenderCalls.empty());
}

TEST_F(ModelWalks, TexturesLoadIntoADictionaryOnce)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    RwTexture *sky = NewTexture("sky");
    RwTextureDictionaryAddTexture(dict, sky);
    // Nearest differs from the linear filter that a freshly loaded texture gets, so a reload or a
    // reset would show.
    sky->filterMode = rwFILTERNEAREST;
    TestDir::Write("TEX/ground.png", Png({10, 200, 10, 255}));
    const std::string path = "SAVED\\" + std::string(180, 'p') + "\\"; // longer than 127 characters
    RwImageSetPath(path.c_str());
    // Mipmapping is on beforehand to show that LoadTexture turns it off, even when it finds the
    // texture in the dictionary.
    RwTextureSetMipmapping(1);

    // Already there: no disk read (there is no file), the filter mode kept.
    EXPECT_EQ(LoadTexture("TEX\\", "SKY", dict), sky);
    EXPECT_EQ(sky->filterMode, rwFILTERNEAREST);
    EXPECT_EQ(RwImageGetPath(), path);
    EXPECT_FALSE(RwTextureGetMipmapping());

    // Not in the dictionary yet, so this one is read from the folder, added and set to linear
    // filtering; the image path is back afterwards.
    RwTexture *ground = LoadTexture("TEX\\", "ground", dict);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dict, "ground"), ground);
    EXPECT_EQ(ground->filterMode, rwFILTERLINEAR);
    EXPECT_EQ(RwImageGetPath(), path);

    EXPECT_EQ(LoadTexture("TEX\\", "none", dict), nullptr);
    EXPECT_EQ(RwImageGetPath(), path);
    EXPECT_EQ(LoadTexture(nullptr, "sky", dict), nullptr);
    EXPECT_EQ(LoadTexture("TEX\\", nullptr, dict), nullptr);
    EXPECT_EQ(LoadTexture("TEX\\", "sky", nullptr), nullptr);
    RwTextureDictionaryDestroy(dict);
}

TEST_F(ModelWalks, ClumpsTakeOneTextureAndScrollTheirCoordinates)
{
    RpClump *clump = NewClump();
    RpMaterial *a = RpMaterialCreate(), *b = RpMaterialCreate();
    // Material a is shared by both atomics, and the third has no geometry, so the walks have to
    // step over it and still return 1.
    RpAtomic *two = Add(clump, "two", Triangles({a, b}));
    RpAtomic *one = Add(clump, "one", Triangles({a}));
    Add(clump, "bare", nullptr);
    RpMaterialDestroy(a);
    RpMaterialDestroy(b);

    RwTexture *t = NewTexture("decal");
    ASSERT_EQ(SetClumpTexture(clump, t), 1);
    for (RpAtomic *atomic : {two, one})
        for (RwInt32 i = 0; i < atomic->geometry->matList.numMaterials; ++i)
            EXPECT_EQ(atomic->geometry->matList.materials[i]->texture, t);
    EXPECT_EQ(SetClumpTexture(nullptr, t), 0);
    EXPECT_EQ(SetClumpTexture(clump, nullptr), 0);
    RwTextureDestroy(t);

    const RwTexCoords before = two->geometry->texCoords[0][4];
    ASSERT_EQ(ScrollClumpUV(clump, 0.25f, -0.5f), 1);
    for (RpAtomic *atomic : {two, one})
        for (RwInt32 v = 0; v < atomic->geometry->numVertices; ++v) {
            // Undoes the numbering of Triangles: vertex 4 has k = 1 and i = 1, so its coordinates
            // go from (0.5, 1) to (0.75, 0.5).
            const RwInt32 k = v % 3, i = v / 3;
            EXPECT_FLOAT_EQ(atomic->geometry->texCoords[0][v].u, k * 0.5f + 0.25f);
            EXPECT_FLOAT_EQ(atomic->geometry->texCoords[0][v].v, i - 0.5f);
        }
    EXPECT_NE(two->geometry->texCoords[0][4].u, before.u);
    EXPECT_EQ(ScrollClumpUV(nullptr, 1, 1), 0);
}

TEST_F(ModelWalks, MaterialsAreTransparentByAlphaOrByAMask)
{
    RpMaterial *m = RpMaterialCreate();
    RwTexture *plain = NewTexture("plain"), *masked = NewTexture("leaf", "leafm");
    // An alpha of 254 is already transparent. With a full alpha a texture alone changes nothing;
    // one with a mask name does.
    struct Case {
        RwUInt8 alpha;
        RwTexture *texture;
        RwBool want;
    } cases[] = {{255, nullptr, 0}, {254, nullptr, 1}, {0, nullptr, 1}, {255, plain, 0}, {255, masked, 1}};
    for (const Case &c : cases) {
        SetRGBA(&m->color, 1, 2, 3, c.alpha);
        RpMaterialSetTexture(m, c.texture);
        EXPECT_EQ(IsMaterialTransparent(m), c.want) << (int)c.alpha;
    }
    EXPECT_EQ(m->color.red, 1);
    EXPECT_EQ(m->color.green, 2);
    EXPECT_EQ(m->color.blue, 3);
    SetRGBA(nullptr, 1, 2, 3, 4);
    EXPECT_EQ(IsMaterialTransparent(nullptr), 0);
    RpMaterialDestroy(m);
    RwTextureDestroy(plain);
    RwTextureDestroy(masked);
}

// A world is opaque only when no material, texture format or prelit colour
// lets anything behind show through.
TEST_F(ModelWalks, AWorldIsOpaqueOnlyWithNothingToSeeThrough)
{
    // Each of the last five rows departs in one thing from an opaque world: material alpha, a
    // texture format with alpha bits or a palette, or one prelit alpha.
    struct Case {
        RwUInt8 materialAlpha;
        RwInt32 textureFormat; // 0: no texture
        RwUInt8 preLitAlpha;
        RwBool want;
    } cases[] = {
        {255, 0, 255, 1},
        {255, rwRASTERFORMAT888, 255, 1},
        {255, rwRASTERFORMAT565, 255, 1},
        {254, 0, 255, 0},
        {255, rwRASTERFORMAT8888, 255, 0},
        {255, rwRASTERFORMAT1555, 255, 0},
        {255, rwRASTERFORMAT888 | rwRASTERFORMATPAL8, 255, 0},
        {255, 0, 128, 0},
    };
    for (const Case &c : cases) {
        RpMaterial *m = RpMaterialCreate();
        SetRGBA(&m->color, 255, 255, 255, c.materialAlpha);
        if (c.textureFormat) {
            RwTexture *t = RwTextureCreate(RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | c.textureFormat));
            ASSERT_NE(t, nullptr);
            // cFormat keeps the format without its low eight bits. The check makes sure that the
            // raster got the format asked for, or the row would test another one.
            ASSERT_EQ((RwInt32)t->raster->cFormat << 8, c.textureFormat);
            RpMaterialSetTexture(m, t);
            RwTextureDestroy(t);
        }
        WorldBuildInput in;
        for (int i = 0; i < 3; ++i) {
            in.positions.push_back(RwVector3{(RwReal)i, (RwReal)(i % 2), 0});
            in.normals.push_back(RwVector3{0, 0, 1});
            // Only the third vertex takes the row's alpha, so one vertex of three is enough to
            // make the world see-through.
            in.preLit.push_back(RwRGBA{255, 255, 255, i == 2 ? c.preLitAlpha : (RwUInt8)255});
            in.texCoords[0].push_back(RwTexCoords{0, 0});
        }
        in.triangles.push_back({{0, 1, 2}, 0});
        in.materials = {m};
        RpWorld *world = WorldBuildCreate(in);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(IsWorldOpaque(world), c.want) << (int)c.materialAlpha << " " << c.textureFormat << " "
                                                << (int)c.preLitAlpha;
        RpWorldDestroy(world);
        RpMaterialDestroy(m);
    }
    EXPECT_EQ(IsWorldOpaque(nullptr), 0);
}

}  // namespace
