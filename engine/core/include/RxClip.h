#pragma once
// Clipping of flagged triangles and lines against the six planes of the view
// volume in camera space, for the clip nodes of the triangle and line pipelines.
#include "RxPipeline.h"

// Filled from the current camera by the transform and clip nodes before they
// work; the clippers only read it.
typedef struct RxClipContext {
    RwReal zScale, zShift;
    RwReal nearClip, farClip;
    RwReal width, height;
    RwReal xOffset, yOffset;
    RwReal nearScreenZ, farScreenZ;
} RxClipContext;

RxClipContext *RxClipGetContext(void);

// Cluster indices of the clip nodes' definitions.
enum RxClipCluster : RwUInt32 {
    rxCLIPCLUSTERCAMSPACE = 0,
    rxCLIPCLUSTERSCRSPACE = 1,
    rxCLIPCLUSTERINDICES = 2,
    rxCLIPCLUSTERMESHSTATE = 3,
    rxCLIPCLUSTERRENDERSTATE = 4,
    rxCLIPCLUSTERINTERPOLANTS = 5, // triangles only
};

// Node calls: clip the packet's primitives, then dispatch through output 0
// when some remain and output 1 when none do. FALSE when memory ran out.
RwBool RxClipTriangles(RxPipelineNode *self, const RxExecutionParams *params, RwBool perspective);
RwBool RxClipLines(RxPipelineNode *self, const RxExecutionParams *params, RwBool perspective);
