/*
 * Declares the data model of the render pipelines and the calls that build and run them. A
 * pipeline is a graph of nodes, each an instance of a node definition that lists the clusters it
 * works on and its outputs. A locked pipeline is edited by adding and connecting nodes; unlocking
 * yields the compiled tables that map each node's clusters to packet slots. During execution a
 * node body fetches the packet, opens clusters in it, changes their arrays and dispatches the
 * packet through one of its outputs to the next node. Editing calls therefore belong between lock
 * and unlock, and packet calls inside a node body.
 */
#pragma once
// Render pipelines: node and cluster definitions, pipelines and their nodes, the
// compiled per-node tables, packets and clusters, and the operations to edit,
// compile and run them.
#include "RwMatrix.h"
#include "RwRenderState.h"
#include "RwSurfaceProperties.h"
#include "RwTypes.h"
#include "RxHeap.h"

struct RwRaster;
struct RwTexture;
struct RxPipeline;
struct RxPipelineNode;
struct RxNodeDefinition;

// Pipeline use outside a started engine.
#define E_RX_ENGINENOTSTARTED ((RwInt32)0x80000018)

// Pipeline errors, stored with the core's id.
enum RxErrorCode : RwInt32 {
    E_RX_CYCLICPIPELINE = 0x1c,
    E_RX_INVALIDATEDREQUIREMENT = 0x1d,
    E_RX_CLUSTERLISTEDTWICE = 0x1e,
    E_RX_NULLCLUSTEROFINTEREST = 0x1f,
    E_RX_COMPILEFAILED = 0x20,
    E_RX_NODEWITHOUTINPUT = 0x22,
    E_RX_INVALIDENTRYPOINT = 0x24,
    E_RX_TOOMANYCLUSTERSOFINTEREST = 0x28,
    E_RX_TOOMANYOUTPUTS = 0x29,
    E_RX_UNLOCKEDPIPE = 0x33,
};

#define RXNODEMAXCLUSTERSOFINTEREST 32
#define RXNODEMAXOUTPUTS 32
#define RXPIPELINEMAXCLUSTERSLOTS 32
// All bits set, so it can never be mistaken for a real node index.
#define RXNODEOUTPUTUNCONNECTED 0xFFFFFFFFu
// Marks a cluster that has no slot in the packet. Test for it before using a slot number as an
// index.
#define RXNOSLOT 0xFFFFFFFFu

// A cluster type; its identity is its address.
typedef struct RxClusterDefinition {
    // A label only. Two definitions with equal names are still different clusters, so compare
    // definition pointers, and keep a definition alive as long as a pipeline refers to it.
    const RwChar *name;
    RwUInt32 defaultStride;
    RwUInt32 defaultAttributes;
    const RwChar *attributeSet;
} RxClusterDefinition;

typedef struct RxClusterRef {
    RxClusterDefinition *clusterDef;
    RwUInt32 forcePresent; // keep a slot here even when no other node needs the cluster
    RwUInt32 reserved;
} RxClusterRef;

typedef RwUInt32 RxClusterRequirement;
// The fixed underlying type keeps these values interchangeable with the 32-bit words of the
// inputRequirements array.
enum : RxClusterRequirement { rxCLREQ_DONTWANT = 0, rxCLREQ_REQUIRED = 1, rxCLREQ_OPTIONAL = 2 };

typedef RwUInt32 RxClusterOutputState;
enum : RxClusterOutputState { rxCLVALID_NOCHANGE = 0, rxCLVALID_VALID = 1, rxCLVALID_INVALID = 2 };

typedef struct RxNodeOutput {
    const RwChar *name;
    RxClusterOutputState *outputClusters; // one per cluster of interest
    // One state for the clusters that the node does not list among its clusters of interest.
    RxClusterOutputState allOtherClusters;
} RxNodeOutput;

typedef struct RxExecutionParams {
    void *data;
    RxHeap *heap;
} RxExecutionParams;

// A body fetches its packet, does its work and hands the packet on, as RxClipTriangles does. FALSE
// reports a failure such as memory running out; having no packet to work on is not a failure.
typedef RwBool (*RxNodeBodyFn)(struct RxPipelineNode *self, const RxExecutionParams *params);
typedef RwBool (*RxNodeInitFn)(struct RxNodeDefinition *self);
typedef void (*RxNodeTermFn)(struct RxNodeDefinition *self);
typedef RwBool (*RxPipelineNodeInitFn)(struct RxPipelineNode *self);
typedef void (*RxPipelineNodeTermFn)(struct RxPipelineNode *self);
typedef RwBool (*RxPipelineNodeConfigFn)(struct RxPipelineNode *self, struct RxPipeline *pipeline);
typedef RwUInt32 (*RxConfigMsgHandlerFn)(struct RxPipelineNode *self, RwUInt32 msg, RwUInt32 intParam,
                                         void *ptrParam);

typedef struct RxNodeDefinition {
    const RwChar *name;
    RxNodeBodyFn nodeBody;
    RxNodeInitFn nodeInit;
    RxNodeTermFn nodeTerm;
    RxPipelineNodeInitFn pipelineNodeInit;
    RxPipelineNodeTermFn pipelineNodeTerm;
    RxPipelineNodeConfigFn pipelineNodeConfig;
    RxConfigMsgHandlerFn configMsgHandler;
    // Length of clustersOfInterest, of inputRequirements and of each output's outputClusters, so
    // all of them have to grow together. Code shared by several definitions can test it:
    // RxClipTriangles opens cluster 5 only when this is above 5.
    RwUInt32 numClustersOfInterest;
    RxClusterRef *clustersOfInterest;
    RxClusterRequirement *inputRequirements;
    // Length of outputs, at most RXNODEMAXOUTPUTS.
    RwUInt32 numOutputs;
    RxNodeOutput *outputs;
    RwUInt32 pipelineNodePrivateDataSize;
    RwUInt32 editable;       // 1: a copy the engine made and frees
    RwInt32 referenceCount;  // nodes of unlocked pipelines that use it
} RxNodeDefinition;

typedef struct RxPipelineCluster {
    RxClusterDefinition *clusterDef;
    RwUInt32 creationAttributes;
} RxPipelineCluster;

typedef struct RxPipelineNodeEditRecord {
    RwUInt32 numInputs;
    RwUInt32 numInputsVisited;
    struct rxCompileRecord *compileRecord; // only while compiling
    void *initializationData;
    RwUInt32 initializationDataSize;
} RxPipelineNodeEditRecord;

typedef struct RxPipelineNode {
    // Check for null before reading through it while walking the node array.
    RxNodeDefinition *nodeDef; // null: a deleted node
    RwUInt32 numOutputs;
    // Indices and not pointers: they survive a move of the node array, but not a reordering of it.
    // An open output holds RXNODEOUTPUTUNCONNECTED.
    RwUInt32 *outputs;         // connected node index per output
    RxPipelineCluster **slotClusterRefs;
    RwUInt32 *slotsContinue;   // word 0: all present clusters; 1 + s: slot s
    void *privateData;
    // Goes from the node's own cluster index to a packet slot. If entry 4 holds 7, the node's
    // cluster 4 is clusters[7] of the packet; RXNOSLOT means the cluster is absent.
    RwUInt32 *inputToClusterSlot;
    RxPipelineNodeEditRecord *topSortData;
} RxPipelineNode;

typedef struct RxPipelineInputRequirement {
    RxClusterDefinition *clusterDef;
    RxClusterRequirement requirement;
    RwUInt32 slotIndex;
} RxPipelineInputRequirement;

enum RxClusterFlag : RwUInt16 {
    rxCLFLAGS_CLUSTERVALID = 0x1,
    rxCLFLAGS_EXTERNAL = 0x2,
    rxCLFLAGS_MODIFIED = 0x8,
};

// A typed array travelling in a packet. The slot stays put while the storage behind it can be
// replaced, so code should hold on to the cluster and an element index instead of an element
// pointer.
typedef struct RxCluster {
    RwUInt16 flags;
    // Bytes from one element to the next, at most 65535.
    RwUInt16 stride;
    void *data;
    // A working cursor into data. After a resize it has to be set again from data, because the
    // array may have moved.
    void *currentData;
    RwUInt32 numAlloced;
    // Elements filled, never to exceed numAlloced. The clippers append by raising this count, so
    // they secure the room before they start on a primitive.
    RwUInt32 numUsed;
    RxPipelineCluster *clusterRef;
    RwUInt32 attributes;
} RxCluster;

// Carries the clusters from node to node. The table pointers have to be those of the node now
// running, since node code indexes them with its own cluster numbers.
typedef struct RxPacket {
    RwUInt16 flags;
    RwUInt16 numClusters;
    struct RxPipeline *pipeline;
    RwUInt32 *inputToClusterSlot;
    RwUInt32 *slotsContinue;
    RxPipelineCluster **slotClusterRefs;
    // Declared with one element but allocated with numClusters, so sizeof(RxPacket) is not the
    // size of a packet.
    RxCluster clusters[1]; // numClusters of them
} RxPacket;

// A packet takes this plus numClusters * sizeof(RxCluster). With 8-byte pointers the header is 40
// bytes and a cluster 48, so five clusters make 40 + 240 = 280 bytes.
#define rxPACKETHEADERSIZE offsetof(RxPacket, clusters)

typedef RwUInt32 RxPacketState;
enum : RxPacketState {
    rxPKST_PACKETLESS = 0,
    rxPKST_UNUSED = 1, // destroyed
    rxPKST_INUSE = 2,
    rxPKST_PENDING = 3,
};

typedef struct RxPipeline {
    // The editing calls below apply while this is set.
    RwBool locked;
    RwUInt32 numNodes;
    RxPipelineNode *nodes;
    void *nodeBlock;
    RwUInt32 packetNumClusterSlots;
    RxPacketState packetState;
    RxPacket *packet;
    RwUInt32 numInputRequirements;
    RxPipelineInputRequirement *inputRequirements;
    void *compiledBlock;
    // Index into nodes of the node where execution begins.
    RwUInt32 entryPoint;
    RwUInt32 pluginId;
} RxPipeline;

// Clip flags of camera-space vertices.
enum RxClipFlags : RwUInt8 {
    // Each axis has a low and a high bit, so one byte describes a vertex against all six planes:
    // left of the volume and before the near plane gives 0x01 | 0x10 = 0x11. When the AND over a
    // primitive is not zero, all its vertices are outside one common plane; when the OR is zero,
    // it is entirely inside.
    rxCLIPXLO = 0x01,
    rxCLIPXHI = 0x02,
    rxCLIPX = 0x03,
    rxCLIPYLO = 0x04,
    rxCLIPYHI = 0x08,
    rxCLIPY = 0x0C,
    rxCLIPZLO = 0x10,
    rxCLIPZHI = 0x20,
    rxCLIPZ = 0x30,
    rxCLIPMASK = 0x3F,
};

typedef struct RwImm3DVertex {
    RwVector3 objVertex;
    RwVector3 objNormal;
    RwUInt32 color; // 0xAARRGGBB
    RwReal u, v;
} RwImm3DVertex;
typedef RwImm3DVertex RxObjSpace3DVertex;

typedef struct RxCamSpace3DVertex {
    RwVector3 cameraVertex;
    RwUInt8 clipFlags;
    // Fills the gap after the flag byte so that the floats behind it stay aligned.
    RwUInt8 pad[3];
    RwReal col[4]; // red, green, blue, alpha, 0 to 255
    RwReal u, v;
} RxCamSpace3DVertex;

typedef struct RwImm2DVertex {
    RwReal x, y, z;
    // The clippers store 1 / z here for perspective views and 1 for parallel ones.
    RwReal recipZ;
    RwUInt32 emissiveColor; // 0xAARRGGBB
    RwReal u, v;
} RwImm2DVertex;
typedef RwImm2DVertex RxScrSpace2DVertex;

// Tells a later node how to fill other vertex attributes for a vertex made by clipping. For {10,
// 3, 5, 0, 0.25} and an attribute of 100 at vertex 3 and 200 at vertex 5, vertex 10 gets 100 +
// 0.25 * 100 = 125. A parent may itself come from an earlier record, so records have to be applied
// in order.
typedef struct RxInterpolant {
    RwUInt16 originalVert;
    RwUInt16 parentVert1; // outside the clipping plane
    RwUInt16 parentVert2; // inside it
    RwUInt16 pad;
    RwReal interp;        // new = outer + t * (inner - outer)
} RxInterpolant;

// Sixteen bits: indices reach 65535, and vertices added by clipping use up the same range.
typedef RwUInt16 RxVertexIndex;

enum RxMeshStateFlag : RwUInt32 {
    rxGEOMETRY_TEXTURED = 0x4,
    rxGEOMETRY_PRELIT = 0x8,
    rxGEOMETRY_VERTEXCOLORS = 0x100,
};

typedef struct RxMeshState {
    RwUInt32 flags;
    void *sourceObject;
    RwMatrix obj2World;
    RwMatrix obj2Cam;
    RwSurfaceProperties surfaceProperties;
    struct RwTexture *texture;
    RwRGBA matCol;
    struct RxPipeline *pipeline;
    RwInt32 primType;
    // Primitives, not indices: a triangle uses three entries of the index cluster and a line two.
    // The clippers rewrite it from the number of indices left.
    RwUInt32 numElements;
    // After clipping this also counts the added vertices and those no primitive uses any longer.
    RwUInt32 numVertices;
    // OR of the vertices' clip flags. Zero lets the clippers skip their whole loop, so it must not
    // be zero while a vertex has a flag set.
    RwInt32 clipFlagsOr;
    RwInt32 clipFlagsAnd;
    void *spare[2];
} RxMeshState;

enum RxRenderStateFlag : RwUInt32 {
    rxRENDERSTATEFLAG_TEXTUREPERSPECTIVE = 0x1,
    rxRENDERSTATEFLAG_ZTEST = 0x2,
    rxRENDERSTATEFLAG_ZWRITE = 0x4,
    rxRENDERSTATEFLAG_VERTEXALPHA = 0x8,
    rxRENDERSTATEFLAG_ALPHAPRIMITIVEBUFFER = 0x20,
};

// The state a packet's primitives are drawn with. A node whose packet has no such cluster, or an
// empty one, can fall back on the module's default vector, as the clippers do.
typedef struct RxRenderStateVector {
    RwUInt32 flags;
    RwShadeMode shadeMode;
    RwBlendFunction srcBlend;
    RwBlendFunction destBlend;
    struct RwRaster *textureRaster;
    RwTextureAddressMode addressModeU;
    RwTextureAddressMode addressModeV;
    RwTextureFilterMode filterMode;
    RwUInt32 borderColor;
    RwInt32 fogType;
    RwUInt32 fogColor;
    RwUInt32 fogTable;
} RxRenderStateVector;

// The pipeline module's data in the engine instance.
#define rxMAXDEFAULTPIPELINES 11
typedef struct RxPipelineModuleData {
    RxRenderStateVector defaultRenderStateVector;
    RxPipeline *defaultPipelines[rxMAXDEFAULTPIPELINES];
} RxPipelineModuleData;

// The standard cluster definitions.
extern RxClusterDefinition RxClObjSpace3DVertices;
extern RxClusterDefinition RxClCamSpace3DVertices;
extern RxClusterDefinition RxClScrSpace2DVertices;
extern RxClusterDefinition RxClInterpolants;
extern RxClusterDefinition RxClMeshState;
extern RxClusterDefinition RxClRenderState;
extern RxClusterDefinition RxClIndices;
extern RxClusterDefinition RxClScatter;
extern RxClusterDefinition RxClTriPlanes;
extern RxClusterDefinition RxClUVs;
extern RxClusterDefinition RxClVSteps;
extern RxClusterDefinition RxClRGBAs;
extern RxClusterDefinition RxClCamNorms;

// Module.
void *RxPipelineModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RxPipelineModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RwPipelineModuleGetOpenCount(void);
RxHeap *RxHeapGetGlobalHeap(void);
RxPipelineModuleData *RxPipelineModuleGetData(void);
RxRenderStateVector *RxRenderStateVectorGetDefaultRenderStateVector(void);

// Pipelines.
RxPipeline *RxPipelineCreate(void);
void RxPipelineDestroy(RxPipeline *pipeline);
RxPipeline *RxPipelineLock(RxPipeline *pipeline);
RxPipeline *RxPipelineUnlock(RxPipeline *pipeline);
RxPipeline *RxPipelineClone(RxPipeline *pipeline);

// Editing a locked pipeline.
RxPipeline *RxPipelineAddFragment(RxPipeline *pipeline, RwUInt32 *firstIndex, RxNodeDefinition *nodeDef0, ...);
RxPipeline *RxPipelineReplaceNode(RxPipeline *pipeline, RxPipelineNode *node, RxNodeDefinition *nodeDef);
RxPipeline *RxPipelineDeleteNode(RxPipeline *pipeline, RxPipelineNode *node);
// The output is stored as a node index, so the node has to belong to the same pipeline. The output
// pointer is the one that RxPipelineNodeFindOutputByName or RxPipelineNodeFindOutputByIndex
// returns.
RxPipeline *RxPipelineConnectOutputToInput(RxPipeline *pipeline, RwUInt32 *output, RxPipelineNode *node);
RxPipeline *RxPipelineDisconnectOutput(RxPipeline *pipeline, RwUInt32 *output, RxPipelineNode *node);
RxPipeline *RxPipelineSetEntryNode(RxPipeline *pipeline, RxPipelineNode *node);
RxPipelineNode *RxPipelineGetEntryNode(RxPipeline *pipeline);
RxPipelineNode *RxPipelineFindNodeByIndex(RxPipeline *pipeline, RwUInt32 index);
RxPipelineNode *RxPipelineFindNodeByName(RxPipeline *pipeline, const RwChar *name, RxPipelineNode *start,
                                         RwUInt32 *result);
RwUInt32 *RxPipelineNodeFindOutputByName(RxPipelineNode *node, const RwChar *name);
RwUInt32 *RxPipelineNodeFindOutputByIndex(RxPipelineNode *node, RwUInt32 index);
RxPipelineNode *RxPipelineNodeGetInput(RxPipelineNode *node);
RxPipeline *RxPipelineInsertNodeBetween(RxPipeline *pipeline, RxPipelineNode *from, RxPipelineNode *to,
                                        RxNodeDefinition *nodeDef);

// Node definitions of nodes, initialisation data and messages.
RxPipeline *RxPipelineNodeRequestCluster(RxPipeline *pipeline, RxPipelineNode *node,
                                         RxClusterDefinition *cluster);
RxPipeline *RxPipelineNodeReplaceCluster(RxPipeline *pipeline, RxPipelineNode *node,
                                         RxClusterDefinition *oldCluster, RxClusterDefinition *newCluster);
RxNodeDefinition *RxPipelineNodeAddClusterOfInterest(RxPipelineNode *node, RxClusterDefinition *cluster);
void *RxPipelineNodeCreateInitData(RxPipelineNode *node, RwUInt32 size);
void *RxPipelineNodeGetInitData(RxPipelineNode *node);
RwUInt32 RxPipelineNodeSendConfigMsg(RxPipelineNode *node, RwUInt32 msg, RwUInt32 intParam, void *ptrParam);
typedef RxPipelineNode *(*RxPipelineNodeOutputCallBack)(RxPipelineNode *node, RxPipelineNode *connected,
                                                        void *data);
RxPipelineNode *RxPipelineNodeForAllConnectedOutputs(RxPipelineNode *node, RxPipeline *pipeline,
                                                     RxPipelineNodeOutputCallBack callBack, void *data);

// Execution.
RxPipeline *RxPipelineExecute(RxPipeline *pipeline, void *data, RwBool heapReset);
RxPipeline *RxPipelineGetCurrent(void);
RwBool RxPipelineGetExitCode(void);
void RxPipelineSetExitCode(RwBool code);

// Packets.
RxPacket *RxPacketCreate(RxPipelineNode *node);
// Can return null when there is no packet for the node; the clip nodes then return TRUE without
// doing anything.
RxPacket *RxPacketFetch(RxPipelineNode *node);
RxPipelineNode *RxPacketDispatch(RxPipeline *pipeline, RxPipelineNode *node, RwUInt32 output);
void RxPacketDispatchToPipeline(RxPipeline *pipeline, RxPipeline *other);
void RxPacketDestroy(RxPacket *packet);
// Takes a packet slot, not a node's cluster index, and checks nothing: map the index through
// inputToClusterSlot and rule out RXNOSLOT first.
inline RxCluster *RxPacketGetCluster(RxPacket *packet, RwUInt32 slot) { return &packet->clusters[0] + slot; }
// The node body protocol's hand-on step: dispatch through `output` and run the
// node found there, then destroy the packet if nobody downstream did.
RwBool RxPacketDispatchAndRun(RxPipelineNode *self, const RxExecutionParams *params, RwUInt32 output);
// Hands the packet to another pipeline and runs it to the end, as the current
// pipeline for that time.
RwBool RxPacketRunPipeline(RxPipeline *other, const RxExecutionParams *params);

// Clusters.
RxCluster *RxPacketOpenClusterForWrite(RxPacket *packet, RwUInt32 clusterIndex, RxPipelineNode *node);
RxCluster *RxClusterInitializeData(RxCluster *cluster, RwUInt32 numElements, RwUInt16 stride);
// Keeps the elements but may move them, so pointers into the old array must be computed again.
// Null means that the memory could not be had.
RxCluster *RxClusterResizeData(RxCluster *cluster, RwUInt32 numElements);
RxCluster *RxClusterSetExternalData(RxCluster *cluster, void *data, RwUInt16 stride, RwUInt32 numElements);
RxCluster *RxClusterSetData(RxCluster *cluster, void *data, RwUInt16 stride, RwUInt32 numElements);
RwUInt32 RxClusterDestroyData(RxCluster *cluster);
RxCluster *RxClusterSetStride(RxCluster *cluster, RwUInt16 stride);
RwUInt32 RxClusterGetAttributes(RxCluster *cluster);
RxCluster *RxClusterSetAttributes(RxCluster *cluster, RwUInt32 attributes);
RxPipelineCluster *RxPipelineNodeGetPipelineCluster(RxPipelineNode *node, RwUInt32 clusterIndex);
RwUInt32 RxPipelineClusterGetCreationAttributes(RxPipelineCluster *cluster);
RxPipelineCluster *RxPipelineClusterSetCreationAttributes(RxPipelineCluster *cluster, RwUInt32 attributes);

// Render state vectors.
RxRenderStateVector *RxRenderStateVectorCreate(RwBool current);
void RxRenderStateVectorDestroy(RxRenderStateVector *vector);
RxRenderStateVector *RxRenderStateVectorLoadDriverState(RxRenderStateVector *vector);
RxRenderStateVector *RxRenderStateVectorSetDefaultRenderStateVector(RxRenderStateVector *vector);
