#pragma once
// Frames: modelling and world matrices in a tree, with hierarchies queued for
// synchronisation when they move and brought up to date at most once a frame.
#include "RwMatrix.h"
#include "RwPlugin.h"
#include "RwTypes.h"

enum RwFramePrivateFlag : RwUInt8 {
    rwFRAMEPRIVATEHIERARCHYSYNCLTM = 0x01, // (root) world matrices out of date
    rwFRAMEPRIVATEHIERARCHYSYNCOBJ = 0x02, // (root) queued; objects must be told
    rwFRAMEPRIVATESUBTREESYNCLTM = 0x04,   // this frame's modelling matrix changed
    rwFRAMEPRIVATESUBTREESYNCOBJ = 0x08,   // this frame's objects must be told
    rwFRAMEPRIVATESTATIC = 0x10,           // memory owned by the caller (RwFrameInit)
};
#define rwFRAMEPRIVATEHIERARCHYSYNC (rwFRAMEPRIVATEHIERARCHYSYNCLTM | rwFRAMEPRIVATEHIERARCHYSYNCOBJ)

typedef struct RwFrame {
    RwObject object;
    RwLLLink inDirtyListLink;
    RwMatrix modelling;
    RwMatrix ltm;
    RwLinkList objectList;
    struct RwFrame *child;
    struct RwFrame *next;
    struct RwFrame *root;
} RwFrame;

struct RwObjectWithFrame;
typedef RwObjectWithFrame *(*RwObjectWithFrameSyncFunction)(RwObjectWithFrame *object);

// An object that hangs on a frame (camera, light, atomic).
typedef struct RwObjectWithFrame {
    RwObject object;
    RwLLLink lFrame;
    RwObjectWithFrameSyncFunction sync;
} RwObjectWithFrame;

// Attaches an object to a frame (null: detaches it) and marks the frame, so
// that the object's sync callback runs at the next synchronisation.
void RwObjectSetFrame(RwObjectWithFrame *object, RwFrame *frame);
// Unlinks an object from its frame's object list; its parent pointer stays.
void RwObjectReleaseFrame(RwObjectWithFrame *object);

typedef RwFrame *(*RwFrameCallBack)(RwFrame *frame, void *data);
typedef RwObject *(*RwObjectCallBack)(RwObject *object, void *data);

RwFrame *RwFrameCreate(void);
RwBool RwFrameInit(RwFrame *frame);
RwBool RwFrameDeInit(RwFrame *frame);
RwBool RwFrameDestroy(RwFrame *frame);
RwBool RwFrameDestroyHierarchy(RwFrame *frame);
RwFrame *RwFrameCloneHierarchy(RwFrame *root);
RwFrame *RwFrameCloneHierarchyRestoringRoots(RwFrame *root);

RwFrame *RwFrameAddChild(RwFrame *parent, RwFrame *child);
RwFrame *RwFrameRemoveChild(RwFrame *child);
RwFrame *RwFrameForEachChild(RwFrame *frame, RwFrameCallBack callBack, void *data);
RwFrame *RwFrameForAllObjects(RwFrame *frame, RwObjectCallBack callBack, void *data);
RwFrame *RwFrameGetRoot(const RwFrame *frame);
RwInt32 RwFrameCount(RwFrame *frame);
RwFrame *RwFrameUpdateHierarchyRoot(RwFrame *frame);
RwFrame *RwFrameGetParent(const RwFrame *frame);
RwMatrix *RwFrameGetMatrix(RwFrame *frame);

RwFrame *RwFrameTranslate(RwFrame *frame, const RwVector3 *v, RwOpCombineType op);
RwFrame *RwFrameScale(RwFrame *frame, const RwVector3 *v, RwOpCombineType op);
RwFrame *RwFrameRotate(RwFrame *frame, const RwVector3 *axis, RwReal angle, RwOpCombineType op);
RwFrame *RwFrameTransform(RwFrame *frame, const RwMatrix *m, RwOpCombineType op);
RwFrame *RwFrameOrthoNormalize(RwFrame *frame);
RwFrame *RwFrameSetIdentity(RwFrame *frame);

RwFrame *RwFrameMarkDirty(RwFrame *frame);
RwUInt32 RwFrameIsDirty(const RwFrame *frame);
RwMatrix *RwFrameGetWorldMatrix(RwFrame *frame);
void RwFrameSyncHierarchy(RwFrame *root);
RwBool RwFrameSyncDirty(void);
RwObject *RwFrameSyncObject(RwObject *object, void *data);

RwInt32 RwFrameRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwFrameRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB,
                                    RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RwFrameGetPluginOffset(RwUInt32 pluginID);
RwBool RwFrameSetStaticPluginsSize(RwInt32 size);
RwPluginRegistry *RwFrameGetPluginRegistry(void);

void *RwFrameModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwFrameModuleClose(void *instance, RwInt32 offset, RwInt32 size);
