// Modules whose services arrive later: they keep their place in the open order
// and count their opens.
#include "RwCoreModules.h"

namespace {
RwInt32 gCameraOpens = 0;
RwInt32 gPipelineOpens = 0;
RwInt32 gIm3DOpens = 0;
}  // namespace

#define RW_COUNTING_MODULE(name, counter)                                                    \
    void *name##ModuleOpen(void *instance, RwInt32, RwInt32) { ++counter; return instance; } \
    void *name##ModuleClose(void *instance, RwInt32, RwInt32) { --counter; return instance; } \
    RwInt32 name##ModuleGetOpenCount(void) { return counter; }

RW_COUNTING_MODULE(RwCamera, gCameraOpens)
RW_COUNTING_MODULE(RwPipeline, gPipelineOpens)
RW_COUNTING_MODULE(RwIm3D, gIm3DOpens)
