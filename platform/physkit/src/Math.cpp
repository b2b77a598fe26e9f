// Conversions between the kit's poses and Bullet's.
#include "Internal.h"

namespace physkit {

Quat QuatFromMatrix(const Matrix& m)
{
    // Rows are the images of the axes: the rotation's columns.
    btMatrix3x3 r(m.right.x, m.up.x, m.at.x, m.right.y, m.up.y, m.at.y, m.right.z, m.up.z, m.at.z);
    btQuaternion q;
    r.getRotation(q);
    return Normalized(FromBt(q));
}

Matrix FromBt(const btTransform& t)
{
    const btMatrix3x3& r = t.getBasis();
    return {FromBt(r.getColumn(0)), FromBt(r.getColumn(1)), FromBt(r.getColumn(2)), FromBt(t.getOrigin())};
}

}  // namespace physkit
