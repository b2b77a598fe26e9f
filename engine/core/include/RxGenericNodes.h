#pragma once
// The generic back end of triangle pipelines: transform, cull, clip, submit.
#include "RxPipeline.h"

RxNodeDefinition *RxNodeDefinitionGetTransform(void);
RxNodeDefinition *RxNodeDefinitionGetCullTriangle(void);
RxNodeDefinition *RxNodeDefinitionGetClipTriangle(void);
RxNodeDefinition *RxNodeDefinitionGetSubmitTriangle(void);

// The cluster of interest `index` of the node running on `packet`, or null
// when the pipeline gave it no slot.
RxCluster *RxPacketGetNodeCluster(RxPacket *packet, RwUInt32 index);

// Fills the clip context from the current camera and its frame buffer; the
// clip nodes also take the device's z-buffer range.
void RxClipContextFromCamera(RwBool withScreenZ);
