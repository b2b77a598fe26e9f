// A test double for the collision plugin's sector query, point queries only:
// the box walk down the sector tree with a box of zero size (left maximum at
// or below the point: right only; point below the right minimum: left only;
// otherwise left, then right), reporting each atomic sector reached. It is
// weak: wherever the collision library's own query is linked in, that one
// takes its place.
#include "../pvs/PvsCollisionCall.h"

__attribute__((weak)) RpWorld *RpCollisionWorldForEachSectorIntersection(RpWorld *world, RpCollisionQuery *query,
                                                   RpCollisionSectorCallBack callBack, void *data)
{
    if (query->type != rpCOLLISIONQUERYPOINT) return nullptr;
    const RwReal *p = &query->t.point.x;
    RpSector *stack[64];
    int top = 0;
    RpSector *s = world->rootSector;
    while (s != nullptr) {
        if (s->type >= 0) {
            const auto *plane = (const RpPlaneSector *)s;
            const RwReal at = p[plane->type / 4];
            if (plane->leftValue <= at) {
                s = plane->rightSubTree;
            } else if (at < plane->rightValue) {
                s = plane->leftSubTree;
            } else {
                if (top < 64) stack[top++] = plane->rightSubTree;
                s = plane->leftSubTree;
            }
            continue;
        }
        if (s->type == rpWORLDSECTORATOMIC && callBack(query, (RpWorldSector *)s, data) == nullptr) break;
        s = top > 0 ? stack[--top] : nullptr;
    }
    return world;
}
