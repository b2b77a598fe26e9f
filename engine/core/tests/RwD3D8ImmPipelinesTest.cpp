// Immediate mode 3D through the driver's own pipelines, on the recording back end.
#include <vector>

#include "D3D8Fixture.h"
#include "RwD3D8.h"
#include "RwD3D8ImmPipelines.h"
#include "RwRaster.h"
#include "d3d8/D3D8Backend.h"

namespace {

// Draws immediate mode 3D batches inside a camera update and checks which device calls they turn
// into. The fixture opens the update on a small camera raster and prepares a grid of twelve
// vertices; a test transforms them once and may then render several index lists from that one
// transform. The number of indices decides the path a batch takes to the device, and the teardown
// closes the transform before the camera update.
class D3D8ImmTest : public D3D8Driver {
protected:
    void SetUp() override
    {
        D3D8Driver::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartRecorded());
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        camera->frameBuffer = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA);
        RwObjectSetFrame(&camera->object, frame);
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        for (int i = 0; i < 12; ++i)
            vertices.push_back(RwImm3DVertex{{(RwReal)(i % 3), (RwReal)(i / 3), 5}, {0, 0, 1}, 0xFF00FF00u, 0, 0});
        // Drops the calls made by the setup, so that the tests count only their own.
        d3d8rec::clearCalls();
    }
    void TearDown() override
    {
        RwImm3DEnd();
        RwCameraEndUpdate(camera);
        // The raster is reached through the camera, so it has to go first.
        RwRasterDestroy(camera->frameBuffer);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
        D3D8Driver::TearDown();
    }
    RwCamera *camera = nullptr;
    RwFrame *frame = nullptr;
    std::vector<RwImm3DVertex> vertices;
};

TEST_F(D3D8ImmTest, TheDriversPipelinesAreCurrent)
{
    // Passing null selects the default pipeline for triangle lists, which must be the driver's and
    // not the generic one.
    RxPipeline *render = RwImm3DSetRenderPipeline(nullptr, rwPRIMTYPETRILIST);
    ASSERT_NE(render, nullptr);
    EXPECT_NE(render, RwImm3DGetGenericRenderPipeline(rwPRIMTYPETRILIST));
    EXPECT_NE(RxPipelineFindNodeByName(render, "nodeD3D8SubmitNoLight.csl", nullptr, nullptr), nullptr);
    EXPECT_NE(RwImm3DGetTransformPipeline(), RwImm3DGetGenericTransformPipeline());
}

TEST_F(D3D8ImmTest, BatchesGoToTheDeviceUntransformedWithTheirWorldMatrix)
{
    RwMatrix world;
    RwMatrixSetIdentity(&world);
    world.pos = {1, 2, 3};
    // RwMatrixSetIdentity marks the matrix as an identity; the mark must go once pos is set, or
    // the translation could be skipped.
    world.flags = 0;
    ASSERT_NE(RwImm3DTransform(vertices.data(), 12, &world, rwIM3D_NOCLIP), nullptr);
    RxVertexIndex tri[3] = {0, 1, 3};
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, tri, 3));
    auto transforms = d3d8rec::callsOf("SetTransform");
    ASSERT_FALSE(transforms.empty());
    EXPECT_EQ(transforms.back().args[0], (uint64_t)D3DTS_WORLD);
    auto draws = d3d8rec::callsOf("DrawPrimitive"); // three indices: de-indexed
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[2], 1u);
    bool clippingOff = false;
    // The last value sent wins; rwIM3D_NOCLIP must leave clipping at 0.
    for (const D3D8Call &c : d3d8rec::callsOf("SetRenderState"))
        if (c.args[0] == D3DRS_CLIPPING) clippingOff = c.args[1] == 0;
    EXPECT_TRUE(clippingOff);

    // Many indices go through the index ring; too many for it fall back to main memory.
    std::vector<RxVertexIndex> strip(12);
    for (int i = 0; i < 12; ++i) strip[i] = (RxVertexIndex)i;
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, strip.data(), 12));
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), 1u);
    std::vector<RxVertexIndex> huge(10002, 0);
    // Unlike the 2D path, which refuses a list too long for the ring, this one must still succeed.
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPELINELIST, huge.data(), 10002));
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitiveUP"), 1u);
}

}  // namespace
