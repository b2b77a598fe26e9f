#pragma once
// Hierarchical animation: a tree of frames driven by keyframe animations. Each
// frame carries a node id; one frame (the hierarchy's parent frame) owns the
// hierarchy, whose nodes are bound to the frames by id. Keyframe schemes say
// how keyframes are laid out, interpolated and stored; scheme 1 holds a
// rotation quaternion and a translation. Animations travel in chunk 0x1B, the
// hierarchies in their frames' extension chunks.
#include "RtQuat.h"
#include "rwcore.h"

#define rwID_HANIMPLUGIN 0x11E
#define rwID_HANIMANIMATION 0x1B

// The version word of the frame extension and of the animation chunk.
#define rpHANIMSTREAMVERSION 0x100
// Schemes the registry holds at most.
#define rpHANIMMAXSCHEMES 16
// Matrices of the matrix update's stack; slot 0 holds the starting parent.
#define rpHANIMSTACKSIZE 32
// The scheme of RpHAnimQTKeyFrame and the size of its stored keyframe.
#define rpHANIMSTDKEYFRAMETYPEID 1
#define rpHANIMQTKEYFRAMESTREAMSIZE 36
// Largest keyframe a hierarchy read from a stream may reserve room for.
#define rpHANIMMAXKEYFRAMESIZE 1024

enum RpHAnimHierarchyFlag : RwUInt32 {
    rpHANIMHIERARCHYSUBHIERARCHY = 0x1,
    rpHANIMHIERARCHYNOMATRICES = 0x2,
    rpHANIMHIERARCHYUPDATEMODELLINGMATRICES = 0x1000,
    rpHANIMHIERARCHYUPDATELTMS = 0x2000,
    rpHANIMHIERARCHYLOCALSPACEMATRICES = 0x4000,
};

enum RpHAnimNodeFlag : RwUInt32 {
    rpHANIMPOPPARENTMATRIX = 0x1,  // the walk returns to the last pushed parent after this node
    rpHANIMPUSHPARENTMATRIX = 0x2, // the parent is saved before this node
};

// Errors recorded as {0x11E, code}.
enum RpHAnimErrorCode : RwInt32 {
    E_RP_HANIM_SCHEMEREGISTERED = 0,
    E_RP_HANIM_TOOMANYSCHEMES = 1,
    E_RP_HANIM_SCHEMENOTREGISTERED = 2,
};

struct RpHAnimHierarchy;
struct RpHAnimAnimation;

// The two fields every scheme's keyframe begins with.
typedef struct RpHAnimKeyFrameHeader {
    void *prevFrame; // previous keyframe of the same node in the block
    RwReal time;
} RpHAnimKeyFrameHeader;

// Scheme 1's keyframe.
typedef struct RpHAnimQTKeyFrame {
    struct RpHAnimQTKeyFrame *prevFrame;
    RwReal time;
    RtQuaternion q;
    RwVector3 t;
} RpHAnimQTKeyFrame;

typedef void (*RpHAnimKeyFrameToMatrixCallBack)(RwMatrix *matrix, void *keyFrame);
typedef void (*RpHAnimKeyFrameBlendCallBack)(void *out, void *in1, void *in2, RwReal factor);
typedef void (*RpHAnimKeyFrameInterpolateCallBack)(void *out, void *in1, void *in2, RwReal time);
typedef void (*RpHAnimKeyFrameComposeCallBack)(void *out, void *in1, void *in2);
typedef void (*RpHAnimKeyFrameMakeRelativeCallBack)(void *keyFrame, void *base);
typedef struct RpHAnimAnimation *(*RpHAnimKeyFrameStreamReadCallBack)(RwStream *stream,
                                                                      struct RpHAnimAnimation *animation);
typedef RwBool (*RpHAnimKeyFrameStreamWriteCallBack)(struct RpHAnimAnimation *animation, RwStream *stream);
typedef RwInt32 (*RpHAnimKeyFrameStreamGetSizeCallBack)(struct RpHAnimAnimation *animation);

// A keyframe scheme, registered by copy. A keyframe begins with
// RpHAnimKeyFrameHeader; its size is that of the scheme's C record.
typedef struct RpHAnimKeyFrameScheme {
    RwInt32 id;
    RwInt32 keyFrameSize;
    RpHAnimKeyFrameToMatrixCallBack keyFrameToMatrixCB;
    RpHAnimKeyFrameBlendCallBack blendCB;
    RpHAnimKeyFrameInterpolateCallBack interpolateCB;
    RpHAnimKeyFrameComposeCallBack composeCB;
    RpHAnimKeyFrameMakeRelativeCallBack makeRelativeCB;
    RpHAnimKeyFrameStreamReadCallBack streamReadCB;
    RpHAnimKeyFrameStreamWriteCallBack streamWriteCB;
    RpHAnimKeyFrameStreamGetSizeCallBack streamGetSizeCB;
} RpHAnimKeyFrameScheme;

// Keyframes 0 to n-1 of the block are the first keyframes of nodes 0 to n-1,
// keyframes n to 2n-1 their second ones; every later keyframe follows in the
// order of its previous keyframe's time (ties by node index). Each node's last
// keyframe has the duration as its time.
typedef struct RpHAnimAnimation {
    RpHAnimKeyFrameScheme *scheme;
    RwInt32 numFrames;
    RwUInt32 flags;
    RwReal duration;
    void *keyFrames;
} RpHAnimAnimation;

typedef struct RpHAnimNode {
    RwInt32 nodeID;
    RwInt32 nodeIndex;
    RwUInt32 flags;
    RwFrame *frame;
} RpHAnimNode;

typedef struct RpHAnimHierarchy *(*RpHAnimHierarchyCallBack)(struct RpHAnimHierarchy *hierarchy, void *data);

// A hierarchy; its three keyframe arrays (interpolated, earlier bracket,
// later bracket) follow it in the same allocation. Each array has one slot a
// node, slots stepped by the current keyframe size; an array reserves
// max(maxKeyFrameSize, sizeof(RpHAnimQTKeyFrame)) bytes a slot, since
// maxKeyFrameSize keeps the figure given or stored (36 for scheme 1 in files).
typedef struct RpHAnimHierarchy {
    RwUInt32 flags;
    RwInt32 numNodes;
    RpHAnimAnimation *currentAnim;
    RwReal currentTime;
    void *nextFrame; // NULL: found again by the next forward move
    RpHAnimHierarchyCallBack timeCallBack;
    void *timeCallBackData;
    RwReal timeCallBackTime; // -1 when created
    RpHAnimHierarchyCallBack wrapCallBack;
    void *wrapCallBackData;
    RwMatrix *pMatrixArray;        // 16-byte aligned; NULL with no matrices
    void *pMatrixArrayUnaligned;   // the block freed; NULL for a subtree hierarchy
    RpHAnimNode *pNodeInfo;
    RwFrame *parentFrame;
    RwInt32 maxKeyFrameSize;
    RwInt32 currentKeyFrameSize;
    RpHAnimKeyFrameToMatrixCallBack keyFrameToMatrixCB;
    RpHAnimKeyFrameBlendCallBack blendCB;
    RpHAnimKeyFrameInterpolateCallBack interpolateCB;
    RpHAnimKeyFrameComposeCallBack composeCB;
    struct RpHAnimHierarchy *parentHierarchy; // itself when it owns its nodes
    RwInt32 offsetInParent;
} RpHAnimHierarchy;

// The extension every frame carries.
typedef struct RpHAnimFrameData {
    RwInt32 id;                   // -1 on a new frame
    RpHAnimHierarchy *hierarchy;  // set on the hierarchy's parent frame
} RpHAnimFrameData;

// Bytes an array of a hierarchy reserves a slot: maxKeyFrameSize, at least a
// scheme-1 keyframe, rounded to keep every array aligned for pointers.
inline RwInt32 RpHAnimKeyFrameSlotSize(RwInt32 maxKeyFrameSize)
{
    const RwInt32 least = (RwInt32)sizeof(RpHAnimQTKeyFrame);
    const RwInt32 size = maxKeyFrameSize > least ? maxKeyFrameSize : least;
    return (size + 7) & ~7;
}
// The first slot of one of a hierarchy's arrays: 0 interpolated, 1 the
// earlier bracket, 2 the later bracket.
inline void *RpHAnimHierarchyGetKeyFrames(const RpHAnimHierarchy *hierarchy, RwInt32 array)
{
    return (RwUInt8 *)(void *)(hierarchy + 1) +
           (size_t)array * (size_t)hierarchy->numNodes * (size_t)RpHAnimKeyFrameSlotSize(hierarchy->maxKeyFrameSize);
}

// Plugin.
RwBool RpHAnimPluginAttach(void);

// Frame extension.
RwBool RpHAnimFrameSetNodeId(RwFrame *frame, RwInt32 id);
RwInt32 RpHAnimFrameGetNodeId(RwFrame *frame);
RwBool RpHAnimFrameSetHierarchy(RwFrame *frame, RpHAnimHierarchy *hierarchy);
RpHAnimHierarchy *RpHAnimFrameGetHierarchy(RwFrame *frame);

// Hierarchies.
RpHAnimHierarchy *RpHAnimHierarchyCreate(RwInt32 numNodes, const RwUInt32 *nodeFlags, const RwInt32 *nodeIDs,
                                         RwUInt32 flags, RwInt32 maxKeyFrameSize);
RpHAnimHierarchy *RpHAnimHierarchyDestroy(RpHAnimHierarchy *hierarchy);
RpHAnimHierarchy *RpHAnimHierarchyCreateForSubtree(RpHAnimHierarchy *hierarchy, RwInt32 startNode, RwUInt32 flags,
                                                   RwInt32 maxKeyFrameSize);
RpHAnimHierarchy *RpHAnimHierarchyDuplicate(RpHAnimHierarchy *hierarchy, RwUInt32 flags, RwInt32 maxKeyFrameSize);
RwMatrix *RpHAnimHierarchyGetMatrices(RpHAnimHierarchy *hierarchy);
RwInt32 RpHAnimHierarchyFindNodeIndex(RpHAnimHierarchy *hierarchy, RwInt32 nodeID);
RpHAnimHierarchy *RpHAnimHierarchyBindFrames(RpHAnimHierarchy *hierarchy);
RpHAnimHierarchy *RpHAnimHierarchyBindNodeFrame(RpHAnimHierarchy *hierarchy, RwInt32 nodeIndex);
void RpHAnimHierarchyUnbindNodeFrame(RpHAnimHierarchy *hierarchy, RwInt32 nodeIndex);
RpHAnimHierarchy *RpHAnimHierarchyUnbindFrames(RpHAnimHierarchy *hierarchy);

// Keyframe schemes.
RwBool RpHAnimKeyFrameSchemeRegister(const RpHAnimKeyFrameScheme *scheme);
RpHAnimKeyFrameScheme *RpHAnimKeyFrameSchemeFind(RwInt32 id);
RwBool RpHAnimHierarchyUseKeyFrameScheme(RpHAnimHierarchy *hierarchy, RwInt32 schemeID);

// Animations.
RpHAnimAnimation *RpHAnimAnimationCreate(RwInt32 schemeID, RwInt32 numFrames, RwUInt32 flags, RwReal duration);
RpHAnimAnimation *RpHAnimAnimationDestroy(RpHAnimAnimation *animation);
RpHAnimAnimation *RpHAnimAnimationReadFromStream(RwStream *stream);
RwBool RpHAnimAnimationWriteToStream(RpHAnimAnimation *animation, RwStream *stream);
RwInt32 RpHAnimAnimationStreamSize(RpHAnimAnimation *animation);
RpHAnimAnimation *RpHAnimAnimationLoad(const RwChar *fileName);
RwBool RpHAnimAnimationSave(RpHAnimAnimation *animation, const RwChar *fileName);
RwBool RpHAnimAnimationMakeRelative(RpHAnimAnimation *animation, RwInt32 numNodes, RwReal time);

// Scheme 1.
void RpHAnimQTKeyFrameToMatrix(RwMatrix *matrix, void *keyFrame);
void RpHAnimQTKeyFrameInterpolate(void *out, void *in1, void *in2, RwReal time);
void RpHAnimQTKeyFrameBlend(void *out, void *in1, void *in2, RwReal factor);
void RpHAnimQTKeyFrameCompose(void *out, void *in1, void *in2);
void RpHAnimQTKeyFrameMakeRelative(void *keyFrame, void *base);
RpHAnimAnimation *RpHAnimQTKeyFrameRead(RwStream *stream, RpHAnimAnimation *animation);
RwBool RpHAnimQTKeyFrameWrite(RpHAnimAnimation *animation, RwStream *stream);
RwInt32 RpHAnimQTKeyFrameStreamSize(RpHAnimAnimation *animation);

// Playback.
RwBool RpHAnimHierarchySetAnimation(RpHAnimHierarchy *hierarchy, RpHAnimAnimation *animation);
RwBool RpHAnimHierarchyAdvanceTime(RpHAnimHierarchy *hierarchy, RwReal seconds);
RwBool RpHAnimHierarchyAdvanceTimeQT(RpHAnimHierarchy *hierarchy, RwReal seconds);
RwBool RpHAnimHierarchyRewindTime(RpHAnimHierarchy *hierarchy, RwReal seconds);
RwBool RpHAnimHierarchySetTime(RpHAnimHierarchy *hierarchy, RwReal time);
RpHAnimHierarchy *RpHAnimHierarchySetTimeCallBack(RpHAnimHierarchy *hierarchy, RpHAnimHierarchyCallBack callBack,
                                                  RwReal time, void *data);
RpHAnimHierarchy *RpHAnimHierarchySetWrapCallBack(RpHAnimHierarchy *hierarchy, RpHAnimHierarchyCallBack callBack,
                                                  void *data);
RwBool RpHAnimHierarchyBlend(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2, RwReal factor);
RwBool RpHAnimHierarchyCompose(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2);
RwBool RpHAnimHierarchyBlendPart(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2, RwReal factor);
RwBool RpHAnimHierarchyComposePart(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2);
RwBool RpHAnimHierarchyCopyPose(RpHAnimHierarchy *dst, RpHAnimHierarchy *src);
RwBool RpHAnimHierarchyUpdateMatrices(RpHAnimHierarchy *hierarchy);
