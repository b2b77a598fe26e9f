#pragma once
// Shared by the pipeline editor, its compiler and the standard nodes.
#include "RxPipeline.h"

// Orders the nodes so that every node follows the nodes feeding it and drops
// deleted nodes. FALSE after recording the error.
RwBool rxPipelineSortNodes(RxPipeline *pipeline);
// Builds the compiled block; 0 on success, else the recorded error code.
RwInt32 rxPipelineCompile(RxPipeline *pipeline);
// Frees a node's edit record, initialisation data, outputs and, when no
// unlocked pipeline uses it, an editable definition.
void rxPipelineNodeRelease(RxPipelineNode *node);

// The render-state vector a submit node's packet carries (its cluster 3), or
// the module's default when the packet has none.
const RxRenderStateVector *rxPacketRenderStateVector(RxPacket *packet);
// Sends a vector's texture raster with its filter and address modes (only the
// cleared raster when it has none).
void rxRenderStateVectorSubmitTexture(const RxRenderStateVector *rs);
