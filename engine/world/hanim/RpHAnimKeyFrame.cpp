// Keyframe schemes: the registry, and scheme 1 (a rotation quaternion and a
// translation) with its matrix, interpolation, blend, composition, relative
// form and stored records of 36 bytes.
#include "hanim/HAnimInternal.h"
#include "hanim/QuatLerp.h"
#include "hanim/StreamWords.h"

namespace {

// Rotations at least this close are interpolated linearly.
constexpr RwReal kLinearFrom = 0.999f;
// Time, rotation and translation: the floats of a stored record before its link.
constexpr RwUInt32 kStoredReals = 8;

RpHAnimQTKeyFrame *QT(void *keyFrame) { return (RpHAnimQTKeyFrame *)keyFrame; }

}  // namespace

RwBool RpHAnimKeyFrameSchemeRegister(const RpHAnimKeyFrameScheme *scheme)
{
    RpHAnimModuleState &m = rpHAnimModule();
    if (m.numSchemes >= rpHANIMMAXSCHEMES) {
        rpHAnimReport(E_RP_HANIM_TOOMANYSCHEMES);
        return FALSE;
    }
    for (RwInt32 i = 0; i < m.numSchemes; ++i) {
        if (m.schemes[i].id == scheme->id) {
            rpHAnimReport(E_RP_HANIM_SCHEMEREGISTERED);
            return FALSE;
        }
    }
    // Keyframes begin with a link and a time and lie one after another in
    // blocks and slots, so a size must hold both and keep the links aligned.
    if (scheme->keyFrameSize < (RwInt32)sizeof(RpHAnimKeyFrameHeader) ||
        scheme->keyFrameSize > rpHANIMMAXKEYFRAMESIZE || scheme->keyFrameSize % (RwInt32)alignof(void *) != 0) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return FALSE;
    }
    m.schemes[m.numSchemes++] = *scheme;
    return TRUE;
}

RpHAnimKeyFrameScheme *RpHAnimKeyFrameSchemeFind(RwInt32 id)
{
    RpHAnimModuleState &m = rpHAnimModule();
    for (RwInt32 i = 0; i < m.numSchemes; ++i)
        if (m.schemes[i].id == id) return &m.schemes[i];
    rpHAnimReport(E_RP_HANIM_SCHEMENOTREGISTERED);
    return nullptr;
}

RwBool RpHAnimHierarchyUseKeyFrameScheme(RpHAnimHierarchy *hierarchy, RwInt32 schemeID)
{
    const RpHAnimKeyFrameScheme *s = RpHAnimKeyFrameSchemeFind(schemeID);
    if (s == nullptr) return FALSE;
    hierarchy->keyFrameToMatrixCB = s->keyFrameToMatrixCB;
    hierarchy->blendCB = s->blendCB;
    hierarchy->interpolateCB = s->interpolateCB;
    hierarchy->composeCB = s->composeCB;
    return TRUE;
}

void RpHAnimQTKeyFrameToMatrix(RwMatrix *matrix, void *keyFrame)
{
    const RpHAnimQTKeyFrame &k = *QT(keyFrame);
    const RwReal x = k.q.x, y = k.q.y, z = k.q.z, w = k.q.w;
    matrix->right = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
    matrix->up = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
    matrix->at = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    matrix->pos = k.t;
    matrix->flags = rwMATRIXTYPEORTHONORMAL;
}

void RpHAnimQTKeyFrameInterpolate(void *out, void *in1, void *in2, RwReal time)
{
    RpHAnimQTKeyFrame *o = QT(out), *a = QT(in1), *b = QT(in2);
    const RwReal u = rpHAnimFraction(time, a->time, b->time);
    rpHAnimQuatLerp(&o->q, &o->t, &a->q, &b->q, &a->t, &b->t, u, kLinearFrom);
    o->time = time;
}

void RpHAnimQTKeyFrameBlend(void *out, void *in1, void *in2, RwReal factor)
{
    RpHAnimQTKeyFrame *o = QT(out), *a = QT(in1), *b = QT(in2);
    rpHAnimQuatLerp(&o->q, &o->t, &a->q, &b->q, &a->t, &b->t, factor, kLinearFrom);
}

void RpHAnimQTKeyFrameCompose(void *out, void *in1, void *in2)
{
    RpHAnimQTKeyFrame *o = QT(out);
    const RpHAnimQTKeyFrame *a = QT(in1), *b = QT(in2);
    o->q = rpHAnimQuatMultiply(a->q, b->q);
    o->t = RwVector3{a->t.x + b->t.x, a->t.y + b->t.y, a->t.z + b->t.z};
}

void RpHAnimQTKeyFrameMakeRelative(void *keyFrame, void *base)
{
    RpHAnimQTKeyFrame *k = QT(keyFrame);
    const RpHAnimQTKeyFrame *b = QT(base);
    k->q = rpHAnimQuatMultiply(rpHAnimQuatInverse(b->q), k->q);
    k->t = RwVector3{k->t.x - b->t.x, k->t.y - b->t.y, k->t.z - b->t.z};
}

RpHAnimAnimation *RpHAnimQTKeyFrameRead(RwStream *stream, RpHAnimAnimation *animation)
{
    const RwInt32 n = animation->numFrames;
    auto *frames = (RpHAnimQTKeyFrame *)RwMalloc(sizeof(RpHAnimQTKeyFrame) * (size_t)(n > 0 ? n : 1));
    if (frames == nullptr) {
        rpHAnimReportNoMemory();
        return nullptr;
    }
    animation->keyFrames = frames;
    for (RwInt32 i = 0; i < n; ++i) {
        RwReal reals[kStoredReals];
        RwUInt32 previous = 0;
        if (!rpReadReals(stream, reals, kStoredReals) || !rpReadWords(stream, &previous, 1)) return nullptr;
        // A link must name a keyframe of this block.
        const RwUInt32 index = previous / rpHANIMQTKEYFRAMESTREAMSIZE;
        if (index >= (RwUInt32)n) {
            RwErrorReport(E_RW_READ);
            return nullptr;
        }
        frames[i] = RpHAnimQTKeyFrame{&frames[index], reals[0], {reals[1], reals[2], reals[3], reals[4]},
                                      {reals[5], reals[6], reals[7]}};
    }
    return animation;
}

RwBool RpHAnimQTKeyFrameWrite(RpHAnimAnimation *animation, RwStream *stream)
{
    const auto *frames = (const RpHAnimQTKeyFrame *)animation->keyFrames;
    for (RwInt32 i = 0; i < animation->numFrames; ++i) {
        const RpHAnimQTKeyFrame &k = frames[i];
        const RwReal reals[kStoredReals] = {k.time, k.q.x, k.q.y, k.q.z, k.q.w, k.t.x, k.t.y, k.t.z};
        // A keyframe without a link into the block stores keyframe 0.
        const uintptr_t at = (uintptr_t)k.prevFrame, first = (uintptr_t)frames;
        const uintptr_t index = at >= first ? (at - first) / sizeof(RpHAnimQTKeyFrame) : 0;
        const RwUInt32 previous =
            index < (uintptr_t)animation->numFrames ? (RwUInt32)index * rpHANIMQTKEYFRAMESTREAMSIZE : 0;
        if (!rpWriteReals(stream, reals, kStoredReals) || !rpWriteWords(stream, &previous, 1)) return FALSE;
    }
    return TRUE;
}

RwInt32 RpHAnimQTKeyFrameStreamSize(RpHAnimAnimation *animation)
{
    // Counts read from a stream may not fit the product: it saturates.
    const int64_t size = (int64_t)rpHANIMQTKEYFRAMESTREAMSIZE * animation->numFrames;
    return size > INT32_MAX ? INT32_MAX : (RwInt32)size;
}
