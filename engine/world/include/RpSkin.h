#pragma once
// Skinning: an atomic's vertices bent by up to four bones each. The bones'
// matrices come from an animation hierarchy, or from the skin's own simpler
// keyframe animation; the blended vertices are written into the geometry
// just before the atomic is drawn. Skins travel in their atomics' extension
// chunks; skin animations in files of their own.
#include "RpClump.h"
#include "RpHAnim.h"

#define rwID_SKINPLUGIN 0x116

// Matrices of the palette shared by every skinned atomic: the most bones a
// skin can use, since a vertex names its bones in bytes.
#define rpSKINPALETTESIZE 256
// Bones a vertex may have.
#define rpSKINMAXWEIGHTS 4
// Bytes of a stored skin keyframe.
#define rpSKINKEYFRAMESTREAMSIZE 36

enum RpSkinBoneFlag : RwUInt32 {
    rpSKINPOPPARENTMATRIX = 0x1,
    rpSKINPUSHPARENTMATRIX = 0x2,
};

// The weights of one vertex, used in order up to the first that is 0 or less.
typedef struct RpSkinVertexWeights {
    RwReal w0, w1, w2, w3;
} RpSkinVertexWeights;

typedef struct RpSkinBone {
    RwMatrix inverseBindMatrix; // from the skin's space into the bone's
    RwInt32 boneID;
    RwInt32 boneIndex;
    RwUInt32 flags;
    RwFrame *frame; // driven by the skin's own animation, or NULL
} RpSkinBone;

struct RpSkinAnimState;
struct RpSkinVertexData;

typedef struct RpSkin {
    RwInt32 numBones;
    RpSkinBone *bones;   // 16-byte aligned
    void *boneBlock;     // the allocation holding the bones
    RwInt32 numVertices; // the geometry's
    RpGeometry *geometry;
    struct RpSkinAnimState *animState;
    RpHAnimHierarchy *hierarchy;
    RwUInt32 *boneIndices;        // byte k of a vertex's word: the bone of weight k
    RpSkinVertexWeights *weights;
    RwVector3 *bindPose;          // positions, then normals when the geometry has them
    // The per-vertex arrays and bind pose, shared with the skins copied from
    // this one and freed with the last of them.
    struct RpSkinVertexData *vertexData;
} RpSkin;

// Skin animations.
typedef struct RpSkinKeyFrame {
    RtQuaternion q;
    RwVector3 t;
    RwReal time;
    struct RpSkinKeyFrame *prevFrame;
} RpSkinKeyFrame;

// One allocation: the record, then its keyframes in the block order of
// hierarchical animations (bones in place of nodes).
typedef struct RpSkinAnim {
    RwInt32 numFrames;
    RwInt32 flags;
    RwReal duration;
    RpSkinKeyFrame *keyFrames;
} RpSkinAnim;

typedef struct RpSkinAnimState *(*RpSkinAnimStateCallBack)(struct RpSkinAnimState *state, void *data);

// One allocation: the record, then three arrays of bone count keyframes
// (interpolated, earlier bracket, later bracket); the matrices are a block
// of their own.
typedef struct RpSkinAnimState {
    RwInt32 numBones;
    RpSkinAnim *animation;
    RwReal time;
    RpSkinKeyFrame *nextFrame; // NULL: found again by the next forward move
    RpSkinAnimStateCallBack timeCallBack;
    void *timeCallBackData;
    RwReal timeCallBackTime; // -1 when created
    RpSkinAnimStateCallBack wrapCallBack;
    void *wrapCallBackData;
    RwMatrix *matrices; // the skin's palette, 16-byte aligned
    void *matrixBlock;
} RpSkinAnimState;

// What RpSkinGetInterface fills.
typedef struct RpSkinInterface {
    RpSkin *(*atomicGetSkin)(RpAtomic *atomic);
    RwInt32 *engineDataOffset;
} RpSkinInterface;

// Plugin.
RwBool RpSkinPluginAttach(void);
void RpSkinGetInterface(RpSkinInterface *out);
// Records {0x116, 0x8000001b}, the plugin's "not available" report.
RwBool RpSkinReportUnavailable(void);

// Atomics.
RpSkin *RpSkinAtomicGetSkin(RpAtomic *atomic);
void RpSkinAtomicSetSkin(RpAtomic *atomic, RpSkin *skin);
RwBool RpSkinAtomicInstall(RpAtomic *atomic);
RpAtomic *RpSkinAtomicRender(RpAtomic *atomic);

// Skins.
RpSkin *RpSkinCreate(RpAtomic *atomic, RwInt32 numBones, const RpSkinVertexWeights *weights,
                     const RwUInt32 *boneIndices, const RwMatrix *inverseBindMatrices, const RwUInt32 *boneFlags);
RpSkin *RpSkinDestroy(RpSkin *skin);
RwBool RpSkinSetHierarchy(RpSkin *skin, RpHAnimHierarchy *hierarchy);
RpHAnimHierarchy *RpSkinGetHierarchy(RpSkin *skin);
RwBool RpSkinSetBoneFrame(RpSkin *skin, RwInt32 boneIndex, RwFrame *frame);
RwInt32 RpSkinFindBone(RpSkin *skin, RwInt32 boneID);
void RpSkinReleaseBindPose(RpSkin *skin);

// Skin animations and their states.
RpSkinAnim *RpSkinAnimCreate(RwInt32 numFrames, RwInt32 flags, RwReal duration);
RpSkinAnim *RpSkinAnimDestroy(RpSkinAnim *animation);
RpSkinAnim *RpSkinAnimLoad(const RwChar *fileName);
RwBool RpSkinAnimSave(RpSkinAnim *animation, const RwChar *fileName);
RpSkinAnim *RpSkinAnimReadFromStream(RwStream *stream);
// Writes the file form to a stream: the skin animation writer.
RwBool RpSkinAnimWriteToStream(RpSkinAnim *animation, RwStream *stream);
RwBool RpSkinAnimMakeRelative(RpSkinAnim *animation, RwInt32 numBones, RwReal time);

RpSkinAnimState *RpSkinAnimStateCreate(RwInt32 numBones);
RpSkinAnimState *RpSkinAnimStateDestroy(RpSkinAnimState *state);
RwBool RpSkinAnimStateSetAnimation(RpSkinAnimState *state, RpSkinAnim *animation);
RwBool RpSkinAnimStateAdvanceTime(RpSkinAnimState *state, RwReal seconds);
RwBool RpSkinAnimStateRewindTime(RpSkinAnimState *state, RwReal seconds);
RwBool RpSkinAnimStateSetTime(RpSkinAnimState *state, RwReal time);
RpSkinAnimState *RpSkinAnimStateSetTimeCallBack(RpSkinAnimState *state, RpSkinAnimStateCallBack callBack,
                                                RwReal time, void *data);
RpSkinAnimState *RpSkinAnimStateSetWrapCallBack(RpSkinAnimState *state, RpSkinAnimStateCallBack callBack,
                                                void *data);
RwBool RpSkinAnimStateBlend(RpSkinAnimState *out, RpSkinAnimState *in1, RpSkinAnimState *in2, RwReal factor);
void RpSkinKeyFrameInterpolate(RpSkinKeyFrame *out, RpSkinKeyFrame *a, RpSkinKeyFrame *b, RwReal time);
void RpSkinKeyFrameBlend(RpSkinKeyFrame *out, RpSkinKeyFrame *a, RpSkinKeyFrame *b, RwReal factor);
// The three keyframe arrays following a state (0 interpolated, 1 earlier
// bracket, 2 later bracket).
inline RpSkinKeyFrame *RpSkinAnimStateGetKeyFrames(const RpSkinAnimState *state, RwInt32 array)
{
    return (RpSkinKeyFrame *)(void *)(state + 1) + (size_t)array * (size_t)state->numBones;
}

RpSkinAnimState *RpSkinCreateAnimState(RpSkin *skin);
RpSkin *RpSkinDestroyAnimState(RpSkin *skin);
RwBool RpSkinSetAnimState(RpSkin *skin, RpSkinAnimState *state);
RpSkinAnimState *RpSkinGetAnimState(RpSkin *skin);
RwBool RpSkinSetAnimation(RpSkin *skin, RpSkinAnim *animation);
RwBool RpSkinAdvanceTime(RpSkin *skin, RwReal seconds);
RwBool RpSkinRewindTime(RpSkin *skin, RwReal seconds);
RwBool RpSkinUpdateMatrices(RpSkin *skin);
