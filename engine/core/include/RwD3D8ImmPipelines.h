#pragma once
// The Direct3D 8 driver's immediate-mode pipelines: the device transforms the
// caller's vertices itself, with the batch's object-to-world matrix.
#include "RxPipeline.h"

RwBool RwD3D8ImmCreateTransformPipeline(RxPipeline **slot);
void RwD3D8ImmDestroyTransformPipeline(RxPipeline **slot);
RwBool RwD3D8ImmCreateRenderPipelines(RxPipeline **slots);
void RwD3D8ImmDestroyRenderPipelines(RxPipeline **slots);
RxNodeDefinition *RxNodeDefinitionGetD3D8ImmStash(void);
RxNodeDefinition *RxNodeDefinitionGetD3D8SubmitNoLight(void);

// Whether the engine runs on this driver, so that its pipelines apply.
RwBool RwD3D8DriverInUse(void);
