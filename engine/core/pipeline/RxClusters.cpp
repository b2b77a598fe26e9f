// The standard cluster types; nodes identify them by address.
#include "RxPipeline.h"

// Defines the shared cluster descriptors through which pipeline nodes name the data they exchange,
// such as vertices, indices, mesh state and render state. Node tables list them by pointer, so a
// copy of a definition would count as a different cluster. The assertions at the end hold the
// vertex layouts to fixed sizes at compile time.
RxClusterDefinition RxClObjSpace3DVertices = {"RxObjSpace3DVertices.csl", 0, 0, nullptr};
RxClusterDefinition RxClCamSpace3DVertices = {"RxCamSpace3DVertices.csl", 0, 0, nullptr};
RxClusterDefinition RxClScrSpace2DVertices = {"RxScrSpace2DVertices.csl", 0, 0, nullptr};
RxClusterDefinition RxClInterpolants = {"RxInterpolants.csl", 0, 0, nullptr};
RxClusterDefinition RxClMeshState = {"MeshState.csl", 0, 0, nullptr};
RxClusterDefinition RxClRenderState = {"RenderState.csl", 0, 0, nullptr};
RxClusterDefinition RxClIndices = {"Indices.csl", 0, 0, nullptr};
RxClusterDefinition RxClScatter = {"RxScatter.csl", 0, 0, nullptr};
RxClusterDefinition RxClTriPlanes = {"RxTriPlanes.csl", 0, 0, nullptr};
RxClusterDefinition RxClUVs = {"RxUVs.csl", 0, 0, nullptr};
RxClusterDefinition RxClVSteps = {"RxVSteps.csl", 0, 0, nullptr};
RxClusterDefinition RxClRGBAs = {"RGBAs.csl", 0, 0, nullptr};
RxClusterDefinition RxClCamNorms = {"CamNorms.csl", 0, 0, nullptr};

static_assert(sizeof(RxObjSpace3DVertex) == 36, "immediate-mode vertices are 36 bytes");
static_assert(sizeof(RxCamSpace3DVertex) == 40, "camera-space vertices are 40 bytes");
// The submit node casts these vertices to RwImm2DVertex, so this layout cannot change on its own.
static_assert(sizeof(RxScrSpace2DVertex) == 28, "screen-space vertices are 28 bytes");
static_assert(sizeof(RxInterpolant) == 12, "interpolants are 12 bytes");
