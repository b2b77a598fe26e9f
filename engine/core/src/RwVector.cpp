/*
 * Gives fast table-based square roots, vector lengths and normalization built on them, and
 * transforms of vector arrays by a matrix. Opening the module stores its offset, sets the
 * transform pointers and builds the two root tables in the module's block of the engine instance.
 * The roots and the public transforms read that block through Data(), so they work only between
 * open and close. The roots are approximate, as the tables keep 11 mantissa bits of the argument.
 */
#include <cmath>
#include <cstring>

#include "RwEngine.h"
#include "RwMatrix.h"

namespace {

RwInt32 gVectorOffset = 0;
RwInt32 gVectorOpenCount = 0;

constexpr RwInt32 kTableEntries = 4096;
constexpr RwInt32 kTableBytes = kTableEntries * (RwInt32)sizeof(RwUInt32);

RwVectorModuleData &Data() { return *RWENGINEMODULE(gVectorOffset, RwVectorModuleData); }

RwUInt32 Bits(RwReal x)
{
    RwUInt32 b;
    std::memcpy(&b, &x, 4);
    return b;
}

RwReal FromBits(RwUInt32 b)
{
    RwReal x;
    std::memcpy(&x, &b, 4);
    return x;
}

RwUInt32 FloatBits(double value) { return Bits((RwReal)value); }

// Entries are indexed by the lowest exponent bit and the top 11 mantissa bits;
// the exponent is halved separately at lookup.
void BuildSqrtTable(RwUInt32 *t)
{
    // The upper half serves odd biased exponents, with arguments from 1 up to 2. The constant
    // taken off is half the exponent bits of 1.0, which RwSqrt adds back: for 1.0 the entry is
    // 0x3F800000 - 0x1FC00000, and adding 0x1FC00000 restores 1.0.
    for (RwInt32 k = 0; k < 2048; ++k) t[2048 + k] = FloatBits(std::sqrt(1.0 + k / 2048.0)) - 0x1FC00000u;
    // The lower half serves even biased exponents, with arguments from 2 up to 4, so half the
    // exponent bits of 2.0 are taken off instead.
    for (RwInt32 k = 0; k < 2048; ++k) t[k] = FloatBits(std::sqrt(2.0 + k / 1024.0)) - 0x20000000u;
}

void BuildInvSqrtTable(RwUInt32 *t)
{
    for (RwInt32 k = 0; k < 2048; ++k)
        t[2048 + k] = FloatBits(1.0 / std::sqrt(1.0 + k / 2048.0)) - 0x20000000u;
    for (RwInt32 k = 0; k < 2048; ++k) t[k] = FloatBits(1.0 / std::sqrt(2.0 + k / 1024.0)) - 0x1FC00000u;
}

RwVector3 *DefaultTransformPoints(RwVector3 *dst, const RwVector3 *src, RwInt32 count, const RwMatrix *m)
{
    for (RwInt32 i = 0; i < count; ++i) {
        // A copy, so that `dst` and `src` may be the same array.
        const RwVector3 s = src[i];
        dst[i].x = s.x * m->right.x + s.y * m->up.x + s.z * m->at.x + m->pos.x;
        dst[i].y = s.x * m->right.y + s.y * m->up.y + s.z * m->at.y + m->pos.y;
        dst[i].z = s.x * m->right.z + s.y * m->up.z + s.z * m->at.z + m->pos.z;
    }
    return dst;
}

// The same as for points but without `pos`, so directions are turned and scaled but not moved.
RwVector3 *DefaultTransformVectors(RwVector3 *dst, const RwVector3 *src, RwInt32 count, const RwMatrix *m)
{
    for (RwInt32 i = 0; i < count; ++i) {
        const RwVector3 s = src[i];
        dst[i].x = s.x * m->right.x + s.y * m->up.x + s.z * m->at.x;
        dst[i].y = s.x * m->right.y + s.y * m->up.y + s.z * m->at.y;
        dst[i].z = s.x * m->right.z + s.y * m->up.z + s.z * m->at.z;
    }
    return dst;
}

}  // namespace

void *RwVectorModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    gVectorOffset = offset;
    RwVectorModuleData &d = *(RwVectorModuleData *)(void *)((RwUInt8 *)instance + offset);
    d.transformPoints = DefaultTransformPoints;
    d.transformVectors = DefaultTransformVectors;
    d.sqrtTable = (RwUInt32 *)RwMalloc(kTableBytes);
    // Set to null before anything can fail, so that the close can tell which tables were made.
    d.invSqrtTable = nullptr;
    if (d.sqrtTable == nullptr) {
        RwErrorReport(E_RW_NOMEM, kTableBytes);
        return nullptr;
    }
    BuildSqrtTable(d.sqrtTable);
    d.invSqrtTable = (RwUInt32 *)RwMalloc(kTableBytes);
    if (d.invSqrtTable == nullptr) {
        RwErrorReport(E_RW_NOMEM, kTableBytes);
        return nullptr;
    }
    BuildInvSqrtTable(d.invSqrtTable);
    ++gVectorOpenCount;
    return instance;
}

void *RwVectorModuleClose(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    RwVectorModuleData &d = *(RwVectorModuleData *)(void *)((RwUInt8 *)instance + offset);
    if (d.invSqrtTable) RwFree(d.invSqrtTable);
    d.invSqrtTable = nullptr;
    if (d.sqrtTable) RwFree(d.sqrtTable);
    d.sqrtTable = nullptr;
    --gVectorOpenCount;
    return instance;
}

RwInt32 RwVectorModuleGetOpenCount(void) { return gVectorOpenCount; }

RwReal RwSqrt(RwReal x)
{
    const RwUInt32 b = Bits(x);
    if (b == 0) return 0.0f;
    // Rounds to the nearest table step. A carry out of the mantissa moves on into the exponent,
    // and both the index and the exponent are taken from the rounded bits, so they still agree.
    const RwUInt32 rounded = b + 0x800;
    const RwUInt32 i = (rounded & 0x00FFFFFF) >> 12;
    // For 4.0 the index is 2048 and the halved exponent bits are 0x20400000; with the entry
    // 0x1FC00000 that makes 0x40000000, which is 2.0.
    return FromBits(Data().sqrtTable[i] + ((rounded & 0x7F800000) >> 1));
}

RwReal RwInvSqrt(RwReal x)
{
    const RwUInt32 b = Bits(x);
    // Zero gives 0 and not infinity, so normalizing a zero vector yields zeros.
    if (b == 0) return 0.0f;
    const RwUInt32 rounded = b + 0x800;
    const RwUInt32 i = (rounded & 0x00FFFFFF) >> 12;
    // Inverting the exponent bits negates the exponent: 4.0 gives 0x1F800000 + 0x1F800000 =
    // 0x3F000000, which is 0.5.
    return FromBits(Data().invSqrtTable[i] + ((~rounded & 0x7F800000) >> 1));
}

RwReal RwVector3Length(const RwVector3 *v) { return RwSqrt(v->x * v->x + v->y * v->y + v->z * v->z); }
RwReal RwVector2Length(const RwVector2 *v) { return RwSqrt(v->x * v->x + v->y * v->y); }

RwReal RwVector3Normalize(RwVector3 *dst, const RwVector3 *src)
{
    const RwReal sq = src->x * src->x + src->y * src->y + src->z * src->z;
    const RwReal length = RwSqrt(sq);
    const RwReal recip = RwInvSqrt(sq);
    // The error is reported but the work goes on: `recip` is 0 too, so `dst` becomes a zero vector
    // and 0 is returned.
    if (length == 0.0f) RwErrorReport(E_RW_ZEROLENGTH);
    dst->x = src->x * recip;
    dst->y = src->y * recip;
    dst->z = src->z * recip;
    return length;
}

RwReal RwVector2Normalize(RwVector2 *dst, const RwVector2 *src)
{
    const RwReal sq = src->x * src->x + src->y * src->y;
    const RwReal length = RwSqrt(sq);
    const RwReal recip = RwInvSqrt(sq);
    if (length == 0.0f) RwErrorReport(E_RW_ZEROLENGTH);
    dst->x = src->x * recip;
    dst->y = src->y * recip;
    return length;
}

// Returns the reciprocal of the length, not the length, and reports nothing for a zero vector,
// where it returns 0.
RwReal RwVector3NormalizeUnchecked(RwVector3 *dst, const RwVector3 *src)
{
    const RwReal recip = RwInvSqrt(src->x * src->x + src->y * src->y + src->z * src->z);
    dst->x = src->x * recip;
    dst->y = src->y * recip;
    dst->z = src->z * recip;
    return recip;
}

RwVector3 *RwVector3TransformPoints(RwVector3 *dst, const RwVector3 *src, RwInt32 count,
                                    const RwMatrix *matrix)
{
    return Data().transformPoints(dst, src, count, matrix);
}

RwVector3 *RwVector3TransformVectors(RwVector3 *dst, const RwVector3 *src, RwInt32 count,
                                     const RwMatrix *matrix)
{
    return Data().transformVectors(dst, src, count, matrix);
}

// Looks at the low byte only: 0x10A gives 'a'. Values of 0 and above 15 in that byte give the zero
// character.
RwChar RwHexDigit(RwInt32 value)
{
    const RwInt32 low = value & 0xFF;
    return (low >= 1 && low <= 15) ? "0123456789abcdef"[low] : 0;
}
