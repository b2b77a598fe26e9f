/*
 * Builds and combines 4x3 matrices whose rows right, up, at and pos act on row vectors, so a
 * product a x b applies a first and b second. Each matrix carries flag bits that say whether it is
 * the identity or orthonormal, and multiply, invert and combine use them to take shorter paths.
 * Functions that change rows must therefore also correct the flags. The module block in the engine
 * instance holds the matrix free list, the shortcut switch and a replaceable multiply function, so
 * the module has to be open before most of these calls.
 */
#include "RwMatrix.h"

#include <cmath>
#include <initializer_list>

#include "RwEngine.h"

namespace {

RwInt32 gMatrixOffset = 0;
RwInt32 gMatrixOpenCount = 0;

constexpr RwUInt32 kIdentity = rwMATRIXINTERNALIDENTITY;
constexpr RwUInt32 kOrthoNormal = rwMATRIXTYPEORTHONORMAL;
constexpr RwReal kDegToRad = 0.0174532924f;
constexpr RwReal kRadToDeg = 57.2957763671875f;

RwMatrixModuleData &Data() { return *RWENGINEMODULE(gMatrixOffset, RwMatrixModuleData); }
bool Shortcut() { return (Data().shortcutFlags & kIdentity) != 0; }
// The bit on the matrix counts only while the module-wide shortcut is on; with it off, even a
// flagged identity goes through the full arithmetic.
bool IsIdentity(const RwMatrix *m) { return Shortcut() && (m->flags & kIdentity); }

RwVector3 Add(const RwVector3 &a, const RwVector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RwVector3 Scaled(const RwVector3 &a, RwReal s) { return {a.x * s, a.y * s, a.z * s}; }
RwReal Dot(const RwVector3 &a, const RwVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RwVector3 Cross(const RwVector3 &a, const RwVector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
RwVector3 Normalised(const RwVector3 &v) { return Scaled(v, RwInvSqrt(Dot(v, v))); }

// v.x * right + v.y * up + v.z * at of m.
RwVector3 Rotated(const RwVector3 &v, const RwMatrix &m)
{
    return Add(Add(Scaled(m.right, v.x), Scaled(m.up, v.y)), Scaled(m.at, v.z));
}

// dst = a x b, the rows and position only.
void Product(RwMatrix &dst, const RwMatrix &a, const RwMatrix &b)
{
    // Each row of dst is written while b is still being read, so dst must not be b. It may be a,
    // since a row of a is not needed again once its result is stored.
    dst.right = Rotated(a.right, b);
    dst.up = Rotated(a.up, b);
    dst.at = Rotated(a.at, b);
    dst.pos = Add(Rotated(a.pos, b), b.pos);
}

void CopyRows(RwMatrix &dst, const RwMatrix &src)
{
    dst.right = src.right;
    dst.up = src.up;
    dst.at = src.at;
    dst.pos = src.pos;
}

bool BadCombine(RwOpCombineType op)
{
    // Callers test this before they touch the matrix, so a bad op leaves it unchanged and yields
    // null.
    if (op == rwCOMBINEREPLACE || op == rwCOMBINEPRECONCAT || op == rwCOMBINEPOSTCONCAT) return false;
    RwErrorReport(E_RW_INVALIDPARAM, "Invalid combination type");
    return true;
}

// Rows of adj(a): inverse * det for the 3x3 rotation part.
void Adjugate(RwMatrix &dst, const RwMatrix &a, RwReal &det)
{
    // The cross products are the columns of the adjugate, hence the transposed store below. For
    // rows (2,0,0), (0,4,0), (0,0,5) they are (20,0,0), (0,10,0), (0,0,8) and det is 40, so
    // dividing gives 0.5, 0.25 and 0.2. All reads finish before dst is written, so dst may be a.
    const RwVector3 c0 = Cross(a.up, a.at);
    const RwVector3 c1 = Cross(a.at, a.right);
    const RwVector3 c2 = Cross(a.right, a.up);
    det = Dot(a.right, c0);
    dst.right = {c0.x, c1.x, c2.x};
    dst.up = {c0.y, c1.y, c2.y};
    dst.at = {c0.z, c1.z, c2.z};
}

// Combines the rotation r (pos 0) into m by op; flags lose the identity bit.
RwMatrix *CombineRotation(RwMatrix *m, const RwMatrix &r, RwOpCombineType op)
{
    const RwUInt32 flags = m->flags;
    if (op == rwCOMBINEREPLACE || IsIdentity(m)) {
        CopyRows(*m, r);
    } else {
        // Product reads its inputs while writing m, so it works from a copy.
        const RwMatrix old = *m;
        if (op == rwCOMBINEPRECONCAT)
            Product(*m, r, old);
        else
            Product(*m, old, r);
    }
    // The type bits stay as they were: a rotation keeps an orthonormal matrix orthonormal.
    m->flags = flags & ~kIdentity;
    return m;
}

}  // namespace

void *RwMatrixModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    gMatrixOffset = offset;
    RwMatrixModuleData &d = *(RwMatrixModuleData *)(void *)((RwUInt8 *)instance + offset);
    d.freeList = RwFreeListCreate(sizeof(RwMatrix), 50, 4);
    if (d.freeList == nullptr) return nullptr;
    d.shortcutFlags = kIdentity;
    d.multiply = RwMatrixMultiply;
    ++gMatrixOpenCount;
    return instance;
}

void *RwMatrixModuleClose(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    RwMatrixModuleData &d = *(RwMatrixModuleData *)(void *)((RwUInt8 *)instance + offset);
    if (d.freeList) RwFreeListDestroy(d.freeList);
    d.freeList = nullptr;
    --gMatrixOpenCount;
    return instance;
}

RwInt32 RwMatrixModuleGetOpenCount(void) { return gMatrixOpenCount; }

RwMatrix *RwMatrixSetIdentity(RwMatrix *m)
{
    m->right = {1, 0, 0};
    m->up = {0, 1, 0};
    m->at = {0, 0, 1};
    m->pos = {0, 0, 0};
    m->flags = kIdentity | kOrthoNormal;
    return m;
}

RwMatrix *RwMatrixCreate(void)
{
    RwMatrix *m = (RwMatrix *)RwFreeListAllocEntry(Data().freeList);
    if (m == nullptr) return nullptr;
    // Free list entries are not cleared, so the padding is zeroed here and RwMatrixSetIdentity
    // fills in the rest.
    m->pad1 = m->pad2 = m->pad3 = 0;
    return RwMatrixSetIdentity(m);
}

RwBool RwMatrixDestroy(RwMatrix *matrix)
{
    RwFreeListFreeEntry(Data().freeList, matrix);
    return TRUE;
}

RwMatrix *RwMatrixMultiply(RwMatrix *dst, const RwMatrix *a, const RwMatrix *b)
{
    // The identity cases copy the other operand whole, its flags included.
    if (IsIdentity(a)) {
        *dst = *b;
    } else if (IsIdentity(b)) {
        *dst = *a;
    } else {
        Product(*dst, *a, *b);
        // A property holds for the product only if both inputs have it, as with two orthonormal
        // matrices.
        dst->flags = a->flags & b->flags;
    }
    return dst;
}

RwMatrix *RwMatrixInvert(RwMatrix *dst, const RwMatrix *src)
{
    if (IsIdentity(src)) {
        *dst = *src;
    } else if ((src->flags & kOrthoNormal) == kOrthoNormal) {
        // The inverse of an orthonormal rotation is its transpose, so no division is needed. src
        // is read after dst->right is written, so the two must be different matrices here. For a
        // quarter turn with right (0,1,0), up (-1,0,0) and pos (5,0,0), the new pos is (0,5,0).
        dst->right = {src->right.x, src->up.x, src->at.x};
        dst->up = {src->right.y, src->up.y, src->at.y};
        dst->at = {src->right.z, src->up.z, src->at.z};
        dst->pos = {-Dot(src->pos, src->right), -Dot(src->pos, src->up), -Dot(src->pos, src->at)};
        dst->flags = (dst->flags | kOrthoNormal) & ~kIdentity;
    } else {
        RwReal det;
        Adjugate(*dst, *src, det);
        // A singular matrix skips the division and keeps the plain adjugate rows; the return value
        // does not show it.
        if (det != 0.0f) {
            const RwReal inv = 1.0f / det;
            dst->right = Scaled(dst->right, inv);
            dst->up = Scaled(dst->up, inv);
            dst->at = Scaled(dst->at, inv);
        }
        // This uses the finished inverse rows, so it has to come after the scaling.
        dst->pos = Scaled(Rotated(src->pos, *dst), -1.0f);
        // Nothing here establishes unit or perpendicular rows: drop those hints
        // together with the identity bit.
        dst->flags &= ~(kIdentity | kOrthoNormal);
    }
    return dst;
}

RwMatrix *RwMatrixOrthoNormalize(RwMatrix *dst, const RwMatrix *src)
{
    if (dst != src) CopyRows(*dst, *src);
    RwReal recip[3];
    RwVector3 *rows[3] = {&dst->right, &dst->up, &dst->at};
    for (int i = 0; i < 3; ++i) {
        // The reciprocal length is kept because it also tells below whether the row had a usable
        // direction.
        recip[i] = RwInvSqrt(Dot(*rows[i], *rows[i]));
        *rows[i] = Scaled(*rows[i], recip[i]);
    }
    enum Pair { RightUp, UpAt, AtRight } pair;
    // The negated comparison also catches NaN. When one row is unusable, the pair made of the
    // other two is taken.
    if (!(recip[0] > 0.0f)) {
        pair = UpAt;
    } else if (!(recip[1] > 0.0f)) {
        pair = AtRight;
    } else if (!(recip[2] > 0.0f)) {
        pair = RightUp;
    } else {
        const RwReal ru = std::fabs(Dot(dst->right, dst->up));
        const RwReal ar = std::fabs(Dot(dst->right, dst->at));
        const RwReal ua = std::fabs(Dot(dst->up, dst->at));
        // The pair closest to perpendicular has the smallest absolute dot product. With ru 0.1, ar
        // 0.3 and ua 0.05 the choice moves from RightUp to UpAt; on a tie the earlier choice
        // stays.
        pair = RightUp;
        RwReal best = ru;
        if (ar < best) {
            pair = AtRight;
            best = ar;
        }
        if (ua < best) pair = UpAt;
    }
    switch (pair) {
    case RightUp:
        // The third axis comes first, from the chosen pair, and then one of the pair is rebuilt
        // from the other two. Here right keeps its direction and up gives way. In all three cases
        // at ends up as right x up, so a mirrored input comes out unmirrored.
        dst->at = Normalised(Cross(dst->right, dst->up));
        dst->up = Normalised(Cross(dst->at, dst->right));
        break;
    case UpAt:
        dst->right = Normalised(Cross(dst->up, dst->at));
        dst->at = Normalised(Cross(dst->right, dst->up));
        break;
    case AtRight:
        dst->up = Normalised(Cross(dst->at, dst->right));
        dst->right = Normalised(Cross(dst->up, dst->at));
        break;
    }
    dst->flags = (dst->flags | kOrthoNormal) & ~kIdentity;
    return dst;
}

RwMatrix *RwMatrixRotateUnitAxis(RwMatrix *matrix, const RwVector3 *unitAxis, RwReal oneMinusCos,
                                 RwReal sine, RwOpCombineType op)
{
    if (BadCombine(op)) return nullptr;
    // The axis must already have unit length; it is not checked. The diagonal 1 - (1 - x*x) * C
    // equals cos + x*x * C. For axis (0,0,1) and 90 degrees, C and s are both 1, which gives right
    // (0,1,0) and up (-1,0,0).
    const RwReal x = unitAxis->x, y = unitAxis->y, z = unitAxis->z;
    const RwReal C = oneMinusCos, s = sine;
    RwMatrix r;
    r.right = {1 - (1 - x * x) * C, x * y * C + s * z, x * z * C - s * y};
    r.up = {x * y * C - s * z, 1 - (1 - y * y) * C, y * z * C + s * x};
    r.at = {x * z * C + s * y, y * z * C - s * x, 1 - (1 - z * z) * C};
    r.pos = {0, 0, 0};
    return CombineRotation(matrix, r, op);
}

RwMatrix *RwMatrixRotate(RwMatrix *matrix, const RwVector3 *axis, RwReal angle, RwOpCombineType op)
{
    if (BadCombine(op)) return nullptr;
    // The angle is in degrees.
    const RwReal radians = angle * kDegToRad;
    const RwVector3 unit = Normalised(*axis);
    return RwMatrixRotateUnitAxis(matrix, &unit, 1.0f - std::cos(radians), std::sin(radians), op);
}

RwMatrix *RwMatrixScale(RwMatrix *m, const RwVector3 *s, RwOpCombineType op)
{
    if (BadCombine(op)) return nullptr;
    switch (op) {
    case rwCOMBINEREPLACE:
        m->right = {s->x, 0, 0};
        m->up = {0, s->y, 0};
        m->at = {0, 0, s->z};
        m->pos = {0, 0, 0};
        break;
    case rwCOMBINEPRECONCAT:
        // Scaling before m multiplies whole rows and leaves pos alone.
        m->right = Scaled(m->right, s->x);
        m->up = Scaled(m->up, s->y);
        m->at = Scaled(m->at, s->z);
        break;
    case rwCOMBINEPOSTCONCAT:
        // Scaling after m multiplies columns, so pos takes part: (1,2,3) scaled by 2 becomes
        // (2,4,6).
        for (RwVector3 *row : {&m->right, &m->up, &m->at, &m->pos}) {
            row->x *= s->x;
            row->y *= s->y;
            row->z *= s->z;
        }
        break;
    }
    m->flags &= ~(kIdentity | kOrthoNormal);
    return m;
}

RwMatrix *RwMatrixTranslate(RwMatrix *m, const RwVector3 *v, RwOpCombineType op)
{
    if (BadCombine(op)) return nullptr;
    switch (op) {
    case rwCOMBINEREPLACE:
        m->right = {1, 0, 0};
        m->up = {0, 1, 0};
        m->at = {0, 0, 1};
        m->pos = *v;
        // Unit rows make the result orthonormal, but the identity bit is dropped even when v is
        // zero.
        m->flags = (m->flags | kOrthoNormal) & ~kIdentity;
        return m;
    case rwCOMBINEPRECONCAT:
        // A translation applied before m is turned and scaled by m's rows; one applied after m is
        // added as it stands.
        m->pos = Add(m->pos, Rotated(*v, *m));
        break;
    case rwCOMBINEPOSTCONCAT:
        m->pos = Add(m->pos, *v);
        break;
    }
    // The rows did not change, so the type bits still hold.
    m->flags &= ~kIdentity;
    return m;
}

RwMatrix *RwMatrixTransform(RwMatrix *m, const RwMatrix *t, RwOpCombineType op)
{
    if (BadCombine(op)) return nullptr;
    // Replacing takes the flags of t along with its rows, unlike the other two ops.
    if (op == rwCOMBINEREPLACE) {
        *m = *t;
        return m;
    }
    const RwUInt32 flags = m->flags;
    const bool pre = op == rwCOMBINEPRECONCAT;
    // An identity t leaves the rows as they are, so its branches are empty, but the flags are
    // still cleared at the end.
    if (pre && IsIdentity(t)) {
    } else if (IsIdentity(m)) {
        CopyRows(*m, *t);
    } else if (!pre && IsIdentity(t)) {
    } else {
        const RwMatrix old = *m;
        if (pre)
            Product(*m, *t, old);
        else
            Product(*m, old, *t);
    }
    // With the type bits gone, RwMatrixInvert takes its general path until RwMatrixUpdateFlags
    // restores them.
    m->flags = flags & ~(kIdentity | kOrthoNormal);
    return m;
}

const RwMatrix *RwMatrixQueryRotation(const RwMatrix *m, RwVector3 *unitAxis, RwReal *angle,
                                      RwVector3 *center)
{
    const RwReal m00 = m->right.x, m01 = m->right.y, m02 = m->right.z;
    const RwReal m10 = m->up.x, m11 = m->up.y, m12 = m->up.z;
    const RwReal m20 = m->at.x, m21 = m->at.y, m22 = m->at.z;
    // For a rotation, v is the axis times 2 sin and c is 2 cos, and atan2 cancels the factor 2. A
    // quarter turn about z gives s = 2 and c = 0, hence 90 degrees. As s is never negative, the
    // angle lies between 0 and 180.
    const RwVector3 v = {m12 - m21, m20 - m02, m01 - m10};
    const RwReal s = RwVector3Length(&v);
    const RwReal c = m00 + m11 + m22 - 1.0f;
    *unitAxis = s > 0.0f ? Scaled(v, 1.0f / s) : RwVector3{0, 0, 0};
    *angle = (RwReal)std::atan2(s, c) * kRadToDeg;
    // Near 180 degrees v shrinks to nothing and gives no direction, so the axis is taken from the
    // symmetric part instead. The largest diagonal element picks a column that cannot vanish: a
    // half turn about x gives w = (4,0,0). The test on c keeps out angles near zero, where s is
    // small too.
    if (s <= 0.01f && c <= 0.0f) {
        RwVector3 w;
        if (m22 >= m11 && m22 >= m00)
            w = {m20 + m02, m21 + m12, 2 * (m22 + 1)};
        else if (m11 >= m00)
            w = {m10 + m01, 2 * (m11 + 1), m21 + m12};
        else
            w = {2 * (m00 + 1), m10 + m01, m20 + m02};
        *unitAxis = Normalised(w);
    }
    // The fixed point c of the motion: c * (I - rotation) = pos.
    RwMatrix n;
    n.right = {1 - m00, -m01, -m02};
    n.up = {-m10, 1 - m11, -m12};
    n.at = {-m20, -m21, 1 - m22};
    RwMatrix adj;
    RwReal det;
    Adjugate(adj, n, det);
    RwVector3 p = Rotated(m->pos, adj);
    // The system is solved as pos * adj / det, and the division is left out when det is zero.
    if (det != 0.0f) p = Scaled(p, 1.0f / det);
    *center = p;
    return m;
}

RwMatrix *RwMatrixUpdateFlags(RwMatrix *m, RwReal tolerance)
{
    auto sq = [](RwReal x) { return x * x; };
    // Both sums add squared errors, so tolerance is compared with squares. One row of length 1.01
    // has a squared length of 1.0201 and adds about 0.0004.
    const RwReal normality =
        sq(Dot(m->right, m->right) - 1) + sq(Dot(m->up, m->up) - 1) + sq(Dot(m->at, m->at) - 1);
    const RwReal orthogonality =
        sq(Dot(m->right, m->up)) + sq(Dot(m->right, m->at)) + sq(Dot(m->up, m->at));
    RwUInt32 flags = m->flags & ~(kIdentity | kOrthoNormal);
    if (normality <= tolerance) flags |= rwMATRIXTYPENORMAL;
    if (orthogonality <= tolerance) flags |= rwMATRIXTYPEORTHOGONAL;
    // Identity is tested only once both type bits are set, and pos counts as well, so a pure
    // translation does not qualify.
    if ((flags & kOrthoNormal) == kOrthoNormal) {
        const RwReal identity = sq(m->right.x - 1) + sq(m->right.y) + sq(m->right.z) + sq(m->up.x) +
                                sq(m->up.y - 1) + sq(m->up.z) + sq(m->at.x) + sq(m->at.y) +
                                sq(m->at.z - 1) + sq(m->pos.x) + sq(m->pos.y) + sq(m->pos.z);
        if (identity <= tolerance) flags |= kIdentity;
    }
    m->flags = flags;
    return m;
}

RwMatrix *RwMatrixMarkModified(RwMatrix *m)
{
    // Call this after editing rows by hand; stale bits would send multiply and invert down the
    // wrong short path.
    m->flags &= ~(kIdentity | kOrthoNormal);
    return m;
}

RwReal RwMatrixDeterminant(const RwMatrix *m)
{
    // This is right . (up x at): 1 for a rotation, -1 for a mirrored one. pos plays no part.
    return m->right.x * (m->up.y * m->at.z - m->up.z * m->at.y) +
           m->right.y * (m->up.z * m->at.x - m->up.x * m->at.z) +
           m->right.z * (m->up.x * m->at.y - m->up.y * m->at.x);
}

RwBool RwMatrixSetShortcutFlags(RwUInt32 flags)
{
    // The whole word is replaced, so passing 0 turns the identity shortcuts off.
    Data().shortcutFlags = flags;
    return TRUE;
}

RwBool RwMatrixSetProductFunction(RwMatrixMultiplyFunction multiply)
{
    // Null brings back the default. The functions here call Product directly and do not go through
    // this pointer.
    Data().multiply = multiply ? multiply : RwMatrixMultiply;
    return TRUE;
}
