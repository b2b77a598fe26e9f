// The frame helpers and model walks the start-up and the engine wrapper call,
// until the game's helper files have them: the same rules, without the
// scratch matrices and tables of the real ones.
#include <cmath>
#include <cstring>

#include "RpClump.h"
#include "RpGeometry.h"
#include "RpMaterial.h"
#include "game/calls/GameHelpers.h"
#include "game/calls/Presentation.h"
#include "game/engine/NamePlugins.h"

// Aims frames, projects points, works out a far clip distance, tests materials for transparency
// and clears a render flag on atomics with certain names. The functions share no state and work
// from their arguments alone, so the cosine table has nothing to build.
void BuildCosineTable() {}

void FrameAimAt(RwFrame* frame, const RwVector3* point)
{
    if (!frame || !point) return;
    RwVector3 target = *point;
    // The point arrives in world space but the frame's matrix is relative to its parent, so a
    // child frame needs the point in parent space first.
    if (RwFrame* parent = RwFrameGetParent(frame)) {
        RwMatrix inverse;
        RwMatrixInvert(&inverse, RwFrameGetWorldMatrix(parent));
        RwVector3TransformPoints(&target, &target, 1, &inverse);
    }
    RwMatrix* m = RwFrameGetMatrix(frame);
    RwVector3 dir = {target.x - m->pos.x, target.y - m->pos.y, target.z - m->pos.z};
    // A point on the frame's own position gives no direction, so the frame stays as it was.
    if (dir.x == 0 && dir.y == 0 && dir.z == 0) return;
    auto cross = [](const RwVector3& a, const RwVector3& b) {
        return RwVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    RwVector3 up = m->up;
    RwVector3 right = cross(up, dir);
    // When up is parallel to the aim the cross product vanishes, and the old right axis takes
    // over. With right (1,0,0) and dir (0,2,0), up becomes (0,0,-2) and right (4,0,0).
    if (right.x == 0 && right.y == 0 && right.z == 0) {
        up = cross(dir, m->right);
        right = cross(up, dir);
    } else {
        up = cross(dir, right);
    }
    RwMatrix aimed = *m;
    aimed.right = right;
    aimed.up = up;
    aimed.at = dir;
    RwMatrix normal;
    RwMatrixOrthoNormalize(&normal, &aimed);
    RwFrameTransform(frame, &normal, rwCOMBINEREPLACE);
}

RwReal ComputeFarClipDistance(RwReal base, RwReal setting)
{
    // With base 1000, a setting of 0.25 gives 500, 0.5 gives 1000 and 1.0 gives 10000; results
    // under 100 are raised to 100.
    const RwReal d = setting <= 0.5f ? 2 * base * setting : (setting - 0.5f) * base * 20;
    return d < 100 ? 100 : d;
}

RwVector2 WorldToScreen(const RwVector3* point, const RwCamera* camera)
{
    RwVector3 v;
    RwVector3TransformPoints(&v, point, 1, &camera->viewMatrix);
    if (camera->projectionType != rwPERSPECTIVE) return RwVector2{v.x, v.y};
    const RwRaster* raster = camera->frameBuffer;
    return RwVector2{raster->width * v.x / v.z + raster->nOffsetX, raster->height * v.y / v.z + raster->nOffsetY};
}

RwInt32 IsMaterialTransparent(const RpMaterial* material)
{
    // Alpha decides first, so an untextured material can be transparent; an opaque colour still
    // counts when its texture names a mask.
    if (material->color.alpha < 255) return 1;
    return material->texture && material->texture->mask[0] ? 1 : 0;
}

void CheckClumpAtomics(RpClump* clump)
{
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic* atomic, void*) -> RpAtomic* {
            const char* name = RpAtomicGetName(atomic);
            // The lengths 7 and 9 make these prefix tests, so "emitter01" matches too.
            if (name && (std::strncmp(name, "emitter", 7) == 0 || std::strncmp(name, "dynalight", 9) == 0))
                RpAtomicSetExtInfosRender(atomic, 0);
            // The walk stops at a null return, so handing the atomic back is what reaches the rest
            // of the clump.
            return atomic;
        },
        nullptr);
}
