// The world library's default pipelines and the right-to-render stream data.
#include "WorldFixture.h"

namespace {

using namespace wt;

// Starts the engine on the null device for each test, with a small plugin registered under this
// id. Default pipelines are compared by the names of their nodes in order, then replaced and
// restored through the setters. The stream test writes an atomic without and then with a pipeline
// marked by this id, and reads the second one back. During that read TakeOwnership stores the
// atomic it is given in gOwned, which the test compares with the result.
constexpr RwUInt32 kOwner = 0x120;
// Shared between the callback and the stream test, which clears it before reading so that an old
// value cannot pass.
RpAtomic *gOwned = nullptr;

RwBool TakeOwnership(void *object, RwInt32, RwInt32)
{
    gOwned = (RpAtomic *)object;
    return TRUE;
}

// A plugin that owns pipelines and takes its atomics back when they are read.
RwBool AttachOwner()
{
    // Registers the id with no plugin space, as only the callback is wanted. The registration
    // comes first because the callback is attached to a plugin that already exists, and a negative
    // result from either call means failure.
    return RpAtomicRegisterPlugin(0, kOwner, nullptr, nullptr, nullptr) >= 0 &&
           RpAtomicSetStreamRenderOwnerCallBack(kOwner, TakeOwnership) >= 0;
}

class Pipelines : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWorldEngine(RwNullGetDevice, nullptr, AttachOwner));
        // Drops an error left over from startup, so that later checks see only what the test
        // itself caused.
        TakeError();
    }
    void TearDown() override { StopWorldEngine(); }
    static std::vector<std::string> Nodes(RxPipeline *p)
    {
        std::vector<std::string> names;
        for (RwUInt32 i = 0; i < p->numNodes; ++i) names.push_back(p->nodes[i].nodeDef->name);
        return names;
    }
};

TEST_F(Pipelines, TheDirect3D8PipelinesAreTheDefaultsOverTheGenericOnes)
{
    EXPECT_EQ(Nodes(RpAtomicGetDefaultPipeline()), (std::vector<std::string>{"nodeD3D8AtomicAllInOne.csl"}));
    EXPECT_EQ(Nodes(RpWorldSectorGetDefaultPipeline()), (std::vector<std::string>{"nodeD3D8WorldSectorAllInOne.csl"}));
    EXPECT_EQ(Nodes(RpAtomicGetGenericPipeline()),
              (std::vector<std::string>{"AtomicInstance.csl", "AtomicEnumerateLights.csl", "MaterialScatter.csl"}));
    EXPECT_EQ(Nodes(RpWorldSectorGetGenericPipeline()),
              (std::vector<std::string>{"WorldSectorInstance.csl", "WorldSectorEnumerateLights.csl", "MaterialScatter.csl"}));
    EXPECT_EQ(Nodes(RpMaterialGetDefaultPipeline()),
              (std::vector<std::string>{"Transform.csl", "CullTriangle.csl", "PreLight.csl", "Light.csl", "PostLight.csl",
                                        "ClipTriangle.csl", "SubmitTriangle.csl"}));
    EXPECT_EQ(RpMaterialGetDefaultPipeline(), RpMaterialGetGenericPipeline());

    RxPipeline *d3d8 = RpAtomicGetDefaultPipeline();
    RpAtomicSetDefaultPipeline(RpAtomicGetGenericPipeline());
    // Null means restore the default. While the Direct3D 8 pipeline exists that is the default;
    // once it is destroyed below, null selects the generic one.
    EXPECT_EQ(RpAtomicSetDefaultPipeline(nullptr), d3d8);
    RpMaterialSetDefaultPipeline(nullptr);
    EXPECT_EQ(RpMaterialGetDefaultPipeline(), RpMaterialGetGenericPipeline());
    RpD3D8AtomicPipelineDestroy();
    EXPECT_EQ(RpAtomicGetDefaultPipeline(), RpAtomicGetGenericPipeline());
    EXPECT_EQ(RpAtomicSetDefaultPipeline(nullptr), RpAtomicGetGenericPipeline());
}

TEST_F(Pipelines, MissingObjectsAreRefused)
{
    RxPipeline *out = nullptr;
    EXPECT_EQ(RpAtomicSetPipeline(nullptr, RpAtomicGetGenericPipeline()), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    EXPECT_EQ(RpWorldGetPipeline(nullptr, &out), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    EXPECT_EQ(RpMaterialSetPipeline(nullptr, nullptr), nullptr);
    EXPECT_EQ(RpWorldSectorSetPipeline(nullptr, nullptr), nullptr);
}

TEST_F(Pipelines, AnOwnedPipelineIsNamedInTheStreamAndItsOwnerCalledOnReading)
{
    RpMaterial *m = RpMaterialCreate();
    RpGeometry *g = MakeGrid(1, 0, m);
    RpMaterialDestroy(m);
    RpAtomic *a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    const Bytes plain = Written([&](RwStream *s) { RpAtomicStreamWrite(a, s); });
    // An atomic with no pipeline of its own writes no right-to-render chunk.
    EXPECT_EQ(FindHeader(plain, rwID_RIGHTTORENDER), SIZE_MAX);

    RxPipeline *owned = RxPipelineCreate();
    // The plugin id on the pipeline is what gets written as the owner; the pipeline itself has no
    // nodes.
    owned->pluginId = kOwner;
    RpAtomicSetPipeline(a, owned);
    const Bytes bytes = Written([&](RwStream *s) { RpAtomicStreamWrite(a, s); });
    const size_t at = FindHeader(bytes, rwID_RIGHTTORENDER);
    ASSERT_NE(at, SIZE_MAX);
    EXPECT_EQ(Get32(bytes, at + 4), 4u);
    EXPECT_EQ(Get32(bytes, at + 12), kOwner);
    // The atomic goes before the pipeline it refers to.
    RpAtomicDestroy(a);
    RxPipelineDestroy(owned);

    gOwned = nullptr;
    Reader r(bytes);
    RpAtomic *read = RpAtomicStreamRead(*r);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(gOwned, read);
    RpAtomicDestroy(read);
}

}  // namespace
