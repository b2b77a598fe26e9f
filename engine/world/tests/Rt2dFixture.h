#pragma once
// The 2D toolkit on a device without a display: render states are logged,
// immediate-mode batches are captured as the toolkit hands them over (vertices
// in 2D space, matrix, flags, primitive and indices), and the texture sizes
// the device offers are chosen by the test. The toolkit is open for a camera
// with a 640 x 480 frame raster and a 4:3 view window, inside its update.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "Rt2d.h"
#include "RwIm3D.h"
#include "rwcore.h"

struct CapturedBatch {
    std::vector<RwImm3DVertex> vertices;
    RwMatrix matrix;
    RwUInt32 flags;
    RwInt32 primType = 0;
    std::vector<RxVertexIndex> indices;
};

struct CaptureDevice {
    static inline std::vector<CapturedBatch> batches;
    static inline std::vector<std::pair<RwInt32, void *>> states;
    // Size the device gives a texture of an image: the image's own by default.
    static inline std::function<void(RwInt32 &w, RwInt32 &h)> textureSize;
    static inline RwDevice device;
    // The last image copied into a raster, as 32-bit pixels (other depths: empty).
    struct SetImage {
        RwRaster *raster = nullptr;
        RwInt32 width = 0, height = 0;
        std::vector<RwRGBA> pixels;
    };
    static inline std::vector<SetImage> images;

    static RwBool RenderStateSet(RwInt32 state, void *value)
    {
        states.emplace_back(state, value);
        return TRUE;
    }
    static RwBool System(RwInt32 request, void *out, void *inOut, RwInt32 in)
    {
        if (request != rwDEVICESYSTEMREGISTER) return RwNullSystem(request, out, inOut, in);
        *(RwDevice *)out = device;
        return TRUE;
    }
    static RwDevice *Get()
    {
        device = *RwNullGetDevice();
        device.system = System;
        device.renderStateSet = RenderStateSet;
        return &device;
    }
    static RwBool FindRasterFormat(void *rasterOut, void *imageIn, RwInt32 flags)
    {
        RwRaster *raster = (RwRaster *)rasterOut;
        const RwImage *image = (const RwImage *)imageIn;
        raster->width = image->width;
        raster->height = image->height;
        if (textureSize) textureSize(raster->width, raster->height);
        raster->depth = 32;
        raster->cType = (RwUInt8)(flags & rwRASTERTYPEMASK);
        raster->cFormat = rwRASTERFORMAT8888 >> 8;
        return TRUE;
    }
    static RwBool RasterSetImage(void *rasterOut, void *imageIn, RwInt32)
    {
        const RwImage *image = (const RwImage *)imageIn;
        SetImage set{(RwRaster *)rasterOut, image->width, image->height, {}};
        if (image->depth == 32)
            for (RwInt32 y = 0; y < image->height; ++y) {
                const RwRGBA *row = (const RwRGBA *)(const void *)(image->cpPixels + (size_t)y * image->stride);
                set.pixels.insert(set.pixels.end(), row, row + image->width);
            }
        images.push_back(std::move(set));
        return TRUE;
    }
    static RwBool TransformBody(RxPipelineNode *, const RxExecutionParams *params)
    {
        const RwImm3DState *s = (const RwImm3DState *)params->data;
        CapturedBatch b;
        b.vertices.assign(s->vertices, s->vertices + s->numVertices);
        b.matrix = *s->matrix;
        b.flags = s->flags;
        batches.push_back(std::move(b));
        return TRUE;
    }
    static RwBool RenderBody(RxPipelineNode *, const RxExecutionParams *params)
    {
        const RwImm3DState *s = RwImm3DStateFromRenderData(params->data);
        if (batches.empty()) return FALSE;
        batches.back().primType = s->primType;
        batches.back().indices.assign(s->indices, s->indices + s->numIndices);
        return TRUE;
    }
    // The textures the toolkit set, in order (render state 1).
    static std::vector<void *> RastersSet()
    {
        std::vector<void *> rasters;
        for (auto &[state, value] : states)
            if (state == rwRENDERSTATETEXTURERASTER) rasters.push_back(value);
        return rasters;
    }
};

// A one-node pipeline whose node runs `body`.
inline RxPipeline *CapturePipeline(RxNodeDefinition *definition)
{
    RxPipeline *pipeline = RxPipelineCreate();
    if (pipeline == nullptr || !RxPipelineLock(pipeline) ||
        !RxPipelineAddFragment(pipeline, nullptr, definition, nullptr) || !RxPipelineUnlock(pipeline)) {
        RxPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

class Rt2dTest : public ::testing::Test {
protected:
    static constexpr RwInt32 kW = 640, kH = 480;

    void SetUp() override
    {
        CaptureDevice::batches.clear();
        CaptureDevice::states.clear();
        CaptureDevice::textureSize = nullptr;
        CaptureDevice::images.clear();
        RwEngineSetDeviceGetFunction(CaptureDevice::Get);
        static int window = 0;
        RwEngineOpenParams params{&window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        RWSRCGLOBAL(stdFunc).slot[rwSTANDARDIMAGEFINDRASTERFORMAT] = CaptureDevice::FindRasterFormat;
        RWSRCGLOBAL(stdFunc).slot[rwSTANDARDRASTERSETIMAGE] = CaptureDevice::RasterSetImage;
        transformNode.name = "CaptureTransform";
        transformNode.nodeBody = CaptureDevice::TransformBody;
        renderNode.name = "CaptureRender";
        renderNode.nodeBody = CaptureDevice::RenderBody;
        transform = CapturePipeline(&transformNode);
        render = CapturePipeline(&renderNode);
        ASSERT_TRUE(transform && render);
        RwImm3DSetTransformPipeline(transform);
        RwImm3DSetRenderPipeline(render, rwPRIMTYPETRILIST);
        RwImm3DSetRenderPipeline(render, rwPRIMTYPETRISTRIP);

        camera = RwCameraCreate();
        frame = RwFrameCreate();
        ASSERT_TRUE(camera && frame);
        camera->frameBuffer = RwRasterCreate(kW, kH, 0, rwRASTERTYPECAMERA);
        ASSERT_NE(camera->frameBuffer, nullptr);
        const RwVector2 window2 = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &window2);
        RwObjectSetFrame(&camera->object, frame);
        ASSERT_TRUE(Rt2dOpen(camera));
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    }
    void TearDown() override
    {
        RwCameraEndUpdate(camera);
        Rt2dClose();
        RwImm3DSetTransformPipeline(nullptr);
        RwImm3DSetRenderPipeline(nullptr, rwPRIMTYPETRILIST);
        RwImm3DSetRenderPipeline(nullptr, rwPRIMTYPETRISTRIP);
        RxPipelineDestroy(transform);
        RxPipelineDestroy(render);
        RwRasterDestroy(camera->frameBuffer);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
    }
    // Where a 2D point lands on the 640 x 480 screen (y down), through the
    // toolkit's 2D-to-camera matrix and a camera at the origin looking along z.
    static RwVector2 Screen(const RwMatrix &m, RwReal x, RwReal y)
    {
        RwVector3 p = {x, y, 1.0f};
        RwVector3TransformPoints(&p, &p, 1, &m);
        return {(0.5f - p.x / (2 * 0.5f * p.z)) * kW, (0.5f - p.y / (2 * 0.375f * p.z)) * kH};
    }

    RxNodeDefinition transformNode{}, renderNode{};
    RxPipeline *transform = nullptr, *render = nullptr;
    RwCamera *camera = nullptr;
    RwFrame *frame = nullptr;
};
