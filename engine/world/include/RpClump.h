/*
 * Declares the objects that place geometry in a scene. An atomic points at one geometry and takes
 * its placement from the frame in its header, while a clump chains its atomics in a list and holds
 * the root frame as its object parent. Derived data such as the world sphere is cached in the
 * atomic and marked stale by flag bits, so it should be read through its accessor. Atomics are
 * streamed either on their own or with a frame list and a geometry list supplied by the caller.
 * Plugins can add data and stream callbacks to both types.
 */
#pragma once
// Atomics (a geometry placed by a frame) and clumps (atomics under one frame
// hierarchy): creation, cloning, rendering, bounding spheres, the clump module
// and the clump (0x10) and atomic (0x14) chunks.
#include "RpGeometry.h"
#include "RpWorldTypes.h"

// These values go into the type field of the object header and tell the two kinds apart when only
// an RwObject is at hand.
#define rpATOMIC 1
#define rpCLUMP 2

// The values are bits and combine: an atomic that is both rendered and collision tested has 0x01 |
// 0x04 = 0x05.
enum RpAtomicFlag : RwUInt8 {
    rpATOMICCOLLISIONTEST = 0x01,
    rpATOMICRENDER = 0x04,
};

// Private flag: the world bounding sphere is stale.
#define rpATOMICPRIVATEWORLDBOUNDDIRTY 0x01

// Interpolation flags: instanced positions stale, local sphere stale.
enum RpMorphInterpolationFlag : RwUInt32 {
    rpINTERPOLATORDIRTYINSTANCE = 0x01,
    rpINTERPOLATORDIRTYSPHERE = 0x02,
};

typedef struct RpMorphInterpolation {
    RwUInt32 flags;
    RwInt16 startMorphTarget;
    RwInt16 endMorphTarget;
    RwReal time; // duration
    RwReal recipTime;
    RwReal position;
} RpMorphInterpolation;

// The callback types below name both structs before they are defined, and an atomic points back at
// its clump.
struct RpAtomic;
struct RpClump;
typedef struct RpAtomic *(*RpAtomicRenderCallBack)(struct RpAtomic *atomic);
typedef struct RpAtomic *(*RpAtomicCallBack)(struct RpAtomic *atomic, void *data);
typedef struct RpClump *(*RpClumpCallBack)(struct RpClump *clump, void *data);

// The header must stay the first member: that gives it the atomic's own address, so a pointer can
// be cast between RpAtomic and the RwObjectWithFrame that RpAtomicFrameSyncCallBack takes.
typedef struct RpAtomic {
    RwObjectWithFrame object; // type 1, flags, private flags, frame
    RwResEntry *repEntry;
    RpGeometry *geometry;
    RwSphere boundingSphere;
    // Current only while rpATOMICPRIVATEWORLDBOUNDDIRTY is clear; go through
    // RpAtomicGetWorldBoundingSphere instead of reading it directly.
    RwSphere worldBoundingSphere;
    struct RpClump *clump;
    // The link is embedded in the atomic, so an atomic can be in one clump's list at a time, the
    // one its clump pointer names.
    RwLLLink inClumpLink;
    RpAtomicRenderCallBack renderCallBack;
    RpMorphInterpolation interpolator;
    // A 16-bit tag wraps from 65535 to 0, so compare it for equality and not for order.
    RwUInt16 renderFrame;
    RwUInt16 pad;
    RwLinkList llWorldSectorsInAtomic; // sector ties
    RxPipeline *pipeline;
} RpAtomic;

// The header is a plain RwObject, not the RwObjectWithFrame an atomic has, so the root frame is
// held as a bare parent pointer.
typedef struct RpClump {
    RwObject object; // type 2; parent: the root frame
    RwLinkList atomicList;
    RwLLLink inWorldLink;
    RpClumpCallBack callback;
    RwUInt16 renderFrame; // visit tag of the cameras' clump walks
    RwUInt16 pad;
} RpClump;

typedef struct RpGeometryList {
    RpGeometry **geometries;
    RwInt32 numGeoms;
} RpGeometryList;

// Gathers what writing an atomic needs behind one pointer. Both lists are const to the writer,
// while status can be changed through the context.
typedef struct RpAtomicStreamWriteContext {
    RwStream *stream;
    const RwFrameList *frameList;
    const RpGeometryList *geomList;
    RwBool status;
} RpAtomicStreamWriteContext;

// The clump chunk's struct as RpClumpChunkInfoRead gives it.
typedef struct RpClumpChunkInfo {
    RwInt32 numAtomics;
} RpClumpChunkInfo;

// The parent sits two levels down because RwObjectWithFrame wraps an RwObject. The result is null
// for an atomic without a frame; the atomic itself must not be null.
inline RwFrame *RpAtomicGetFrame(const RpAtomic *atomic) { return (RwFrame *)atomic->object.object.parent; }
inline RwFrame *RpClumpGetFrame(const RpClump *clump) { return (RwFrame *)clump->object.parent; }
// Only stores the pointer: the previous frame is not destroyed, and the frames of the clump's
// atomics are not touched.
inline RpClump *RpClumpSetFrame(RpClump *clump, RwFrame *frame)
{
    clump->object.parent = frame;
    return clump;
}

// These two have the same shape as the engine open and close callbacks that a plugin hands to
// RwEngineRegisterPlugin.
void *RpClumpModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpClumpModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RpClumpModuleGetOpenCount(void);

RpAtomic *RpAtomicCreate(void);
RwBool RpAtomicDestroy(RpAtomic *atomic);
RpAtomic *RpAtomicClone(RpAtomic *atomic);
RpClump *RpClumpCreate(void);
RwBool RpClumpDestroy(RpClump *clump);
RpClump *RpClumpClone(RpClump *clump);
RpClump *RpClumpCreateVolume(const RwVector3 *position, RwReal radius);

RpClump *RpClumpAddAtomic(RpClump *clump, RpAtomic *atomic);
RpAtomic *RpAtomicSetFrame(RpAtomic *atomic, RwFrame *frame);
RpAtomic *RpAtomicSetGeometry(RpAtomic *atomic, RpGeometry *geometry, RwUInt32 flags);
RwInt32 RpClumpCountAtomics(RpClump *clump);
RpClump *RpClumpForEachAtomic(RpClump *clump, RpAtomicCallBack callBack, void *data);
RpClump *RpClumpSetCallBack(RpClump *clump, RpClumpCallBack callBack);
RpClumpCallBack RpClumpGetCallBack(const RpClump *clump);

RpClump *RpClumpRender(RpClump *clump);
RpAtomic *RpAtomicRenderDefault(RpAtomic *atomic);
void RpAtomicUpdateBoundingSphere(RpAtomic *atomic);
const RwSphere *RpAtomicGetWorldBoundingSphere(RpAtomic *atomic);
RwObjectWithFrame *RpAtomicFrameSyncCallBack(RwObjectWithFrame *object);
RpAtomic *RpAtomicSetPipeline(RpAtomic *atomic, RxPipeline *pipeline);
// The pipeline comes back through the second argument; the return value is an atomic pointer.
RpAtomic *RpAtomicGetPipeline(RpAtomic *atomic, RxPipeline **pipeline);

RwInt32 RpAtomicRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpAtomicRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB,
                                     RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpAtomicSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RpAtomicSetStreamRenderOwnerCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB);
RwInt32 RpAtomicGetPluginOffset(RwUInt32 pluginID);
RwBool RpAtomicValidatePlugins(void);
RwPluginRegistry *RpAtomicGetPluginRegistry(void);
RwInt32 RpClumpRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpClumpRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB,
                                    RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpClumpSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RpClumpGetPluginOffset(RwUInt32 pluginID);
RwBool RpClumpValidatePlugins(void);

// Streams.
RpClump *RpClumpReadFromStream(RwStream *stream);
const RpClump *RpClumpStreamWrite(const RpClump *clump, RwStream *stream);
RwUInt32 RpClumpStreamGetSize(const RpClump *clump);
RpClumpChunkInfo *RpClumpChunkInfoRead(RwStream *stream, RpClumpChunkInfo *info, RwInt32 *bytesRead);
// This form needs the caller's frame and geometry lists, whereas RpAtomicStreamRead takes nothing
// but the stream.
RpAtomic *RpAtomicStreamReadChunk(RwStream *stream, const RwFrameList *frameList, const RpGeometryList *geomList);
RpAtomic *RpAtomicStreamRead(RwStream *stream);
const RpAtomic *RpAtomicStreamWriteChunk(const RpAtomic *atomic, RpAtomicStreamWriteContext *context);
const RpAtomic *RpAtomicStreamWrite(const RpAtomic *atomic, RwStream *stream);
RwUInt32 RpAtomicStreamGetSize(const RpAtomic *atomic);
RwUInt32 RpAtomicStreamGetSizeNoGeometry(const RpAtomic *atomic);
// The caller provides the list struct and ends its use with RpGeometryListDeinitialize.
RpGeometryList *RpGeometryListInitializeFromClump(RpGeometryList *list, const RpClump *clump);
RpGeometryList *RpGeometryListDeinitialize(RpGeometryList *list);
