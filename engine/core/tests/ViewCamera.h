#pragma once
// A camera of its own frame drawing into colour and depth rasters of its own,
// for the tests that draw through a driver.
#include <gtest/gtest.h>

#include "rwcore.h"

struct ViewCamera {
    RwCamera *camera = nullptr;
    RwFrame *frame = nullptr;

    // On a started engine: rasters of w x h.
    bool CreateCamera(int w, int h)
    {
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        if (camera == nullptr || frame == nullptr) return false;
        camera->frameBuffer = RwRasterCreate(w, h, 0, rwRASTERTYPECAMERA);
        camera->zBuffer = RwRasterCreate(w, h, 0, rwRASTERTYPEZBUFFER);
        RwObjectSetFrame(&camera->object, frame);
        return camera->frameBuffer != nullptr && camera->zBuffer != nullptr;
    }
    // The camera with its rasters and frame, before the engine stops.
    void DestroyCamera()
    {
        if (camera != nullptr) {
            if (camera->frameBuffer != nullptr) RwRasterDestroy(camera->frameBuffer);
            if (camera->zBuffer != nullptr) RwRasterDestroy(camera->zBuffer);
            RwCameraDestroy(camera);
            camera = nullptr;
        }
        if (frame != nullptr) RwFrameDestroy(frame);
        frame = nullptr;
    }
    // Clears the camera to `background` and runs `draw` inside an update.
    template <class F> void DrawFrame(F draw, RwRGBA background = {0, 0, 0, 255})
    {
        ASSERT_EQ(RwCameraClear(camera, &background, 3), camera);
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        draw();
        ASSERT_EQ(RwCameraEndUpdate(camera), camera);
    }
};
