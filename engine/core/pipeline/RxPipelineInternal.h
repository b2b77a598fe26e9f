#pragma once
// Shared by the pipeline editor and its compiler.
#include "RxPipeline.h"

// Orders the nodes so that every node follows the nodes feeding it and drops
// deleted nodes. FALSE after recording the error.
RwBool rxPipelineSortNodes(RxPipeline *pipeline);
// Builds the compiled block; 0 on success, else the recorded error code.
RwInt32 rxPipelineCompile(RxPipeline *pipeline);
// Frees a node's edit record, initialisation data, outputs and, when no
// unlocked pipeline uses it, an editable definition.
void rxPipelineNodeRelease(RxPipelineNode *node);
