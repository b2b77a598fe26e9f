/*
 * Builds axis-aligned boxes by seeding both corners with one point and widening them for each
 * further point, and tests points against them with the faces counted as inside.
 */
#include "RwBBox.h"

RwBBox *RwBBoxAddPoint(RwBBox *box, const RwVector3 *p)
{
    if (box->inf.x > p->x) box->inf.x = p->x;
    if (box->inf.y > p->y) box->inf.y = p->y;
    if (box->inf.z > p->z) box->inf.z = p->z;
    if (box->sup.x < p->x) box->sup.x = p->x;
    if (box->sup.y < p->y) box->sup.y = p->y;
    if (box->sup.z < p->z) box->sup.z = p->z;
    return box;
}

RwBBox *RwBBoxInitialize(RwBBox *box, const RwVector3 *p)
{
    box->sup = *p;
    box->inf = *p;
    return box;
}

RwBBox *RwBBoxCalculate(RwBBox *box, const RwVector3 *points, RwInt32 count)
{
    // Without points the box keeps its previous contents, which the caller must not take for a
    // result.
    if (count <= 0) return box;
    RwBBoxInitialize(box, &points[0]);
    for (RwInt32 i = 1; i < count; ++i) RwBBoxAddPoint(box, &points[i]);
    return box;
}

RwBool RwBBoxContainsPoint(const RwBBox *box, const RwVector3 *p)
{
    return box->inf.x <= p->x && p->x <= box->sup.x && box->inf.y <= p->y && p->y <= box->sup.y &&
           box->inf.z <= p->z && p->z <= box->sup.z;
}
