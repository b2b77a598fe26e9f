#pragma once
// Cameras: a viewpoint on a frame with its projection, view window, clip
// distances and depth mapping; the view matrix and frustum follow the frame.
#include "RwBBox.h"
#include "RwFrame.h"
#include "RwMatrix.h"
#include "RwPlugin.h"
#include "RwTypes.h"

struct RwRaster;

#define rwCAMERA 4

enum RwCameraProjection : RwUInt32 {
    rwNACAMERAPROJECTION = 0,
    rwPERSPECTIVE = 1,
    rwPARALLEL = 2,
};

enum RwFrustumTestResult : RwInt32 {
    rwSPHEREOUTSIDE = 0,
    rwSPHEREBOUNDARY = 1,
    rwSPHEREINSIDE = 2,
};

typedef struct RwPlane {
    RwVector3 normal; // out of the frustum
    RwReal distance;  // normal . p on the plane
} RwPlane;

typedef struct RwFrustumPlane {
    RwPlane plane;
    RwUInt8 closestX, closestY, closestZ; // 1 where that normal component's sign bit is clear
    RwUInt8 pad;
} RwFrustumPlane;

struct RwCamera;
typedef RwCamera *(*RwCameraBeginUpdateFunc)(RwCamera *camera);
typedef RwCamera *(*RwCameraEndUpdateFunc)(RwCamera *camera);

typedef struct RwCamera {
    RwObjectWithFrame object;
    RwCameraProjection projectionType;
    RwCameraBeginUpdateFunc beginUpdate;
    RwCameraEndUpdateFunc endUpdate;
    RwMatrix viewMatrix;
    struct RwRaster *frameBuffer;
    struct RwRaster *zBuffer;
    RwVector2 viewWindow;
    RwVector2 recipViewWindow;
    RwVector2 viewOffset;
    RwReal nearPlane;
    RwReal farPlane;
    RwReal fogPlane;
    RwReal zScale;
    RwReal zShift;
    RwUInt16 renderFrame; // visit tag of the world library's clump walks
    RwFrustumPlane frustumPlanes[6]; // far, near, -R, +U, +R, -U
    RwBBox frustumBoundBox;
    RwVector3 frustumCorners[8];     // 0-3 near, 4-7 far
} RwCamera;

RwCamera *RwCameraCreate(void);
RwCamera *RwCameraClone(RwCamera *camera);
RwBool RwCameraDestroy(RwCamera *camera);
RwCamera *RwCameraBeginUpdate(RwCamera *camera);
RwCamera *RwCameraEndUpdate(RwCamera *camera);
RwCamera *RwCameraBeginUpdateCallBack(RwCamera *camera);
RwCamera *RwCameraEndUpdateCallBack(RwCamera *camera);
RwObjectWithFrame *RwCameraFrameSync(RwObjectWithFrame *object);
RwCamera *RwCameraSetProjection(RwCamera *camera, RwCameraProjection projection);
RwCamera *RwCameraSetViewWindow(RwCamera *camera, const RwVector2 *viewWindow);
RwCamera *RwCameraSetViewOffset(RwCamera *camera, const RwVector2 *offset);
RwCamera *RwCameraSetNearClipPlane(RwCamera *camera, RwReal nearClip);
RwCamera *RwCameraSetFarClipPlane(RwCamera *camera, RwReal farClip);
RwFrustumTestResult RwCameraFrustumTestSphere(const RwCamera *camera, const RwSphere *sphere);
RwCamera *RwCameraClear(RwCamera *camera, RwRGBA *colour, RwInt32 clearMode);
RwCamera *RwCameraShowRaster(RwCamera *camera, void *deviceWindow, RwUInt32 flags);
RwInt32 RwCameraRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwCameraGetPluginOffset(RwUInt32 pluginID);

inline RwFrame *RwCameraGetFrame(const RwCamera *camera) { return (RwFrame *)camera->object.object.parent; }
