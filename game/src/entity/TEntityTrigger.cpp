/*
 * Implements box and sphere volumes that tell whether an entity is inside, has entered, has left
 * or has swept through during its last step. The constructor allocates the frame and matrices, and
 * InitTrigger must then succeed before the tests mean anything, since it sets the kind, the bounds
 * and the inverse matrix. A box is kept in the trigger's own space, so points go through
 * inverseMatrix before they are compared, while a sphere keeps a world-space centre and needs no
 * matrix. UpdateInvLtm refreshes the matrix from the frame and keeps the preceding one in
 * oldInverseMatrix.
 */
#include "game/entity/TEntityTrigger.h"

#include <cmath>
#include <new>

#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "RtLine.h"

// Yields null both for a null entity and for one of another type, so callers can test the result
// instead of checking the type first.
TEntityTrigger* AsTrigger(TEntity* entity)
{
    return entity && entity->type == kEntityTrigger ? entity->TriggerObject() : nullptr;
}
const TEntityTrigger* AsTrigger(const TEntity* entity) { return AsTrigger(const_cast<TEntity*>(entity)); }

TEntityTrigger::TEntityTrigger(uint8_t entityType, const char* entityName, const char* entityModel,
                               const char* entityScript, uint16_t entityFlags)
    : TEntity(entityType, entityName, entityModel, entityScript, entityFlags)
{
    visible = 1;
    isStatic = 1;
    // A failed allocation is not reported here: InitTrigger returns 0 when either matrix is null,
    // and UpdateInvLtm does so when the frame is null.
    frame = RwFrameCreate();
    if (frame) RwFrameSetIdentity(frame);
    inverseMatrix = RwMatrixCreate();
    oldInverseMatrix = RwMatrixCreate();
    segmentTest = 0;
}

TEntityTrigger::~TEntityTrigger()
{
    if (frame) RwFrameDestroy(frame);
    if (inverseMatrix) RwMatrixDestroy(inverseMatrix);
    if (oldInverseMatrix) RwMatrixDestroy(oldInverseMatrix);
}

// For a box, size holds three full edge lengths; for a sphere only size[0] is read, as the radius.
// Returns 1 on success and 0 on failure, and a failure partway leaves the fields set so far as
// they are. Calling it again reuses the bounds already allocated.
int TEntityTrigger::InitTrigger(uint8_t triggerKind, const float* size, const RwMatrix* ltm)
{
    kind = triggerKind;
    if (!ltm) {
        TraceError("In TEntityTrigger::InitTrigger(...): ltm is NULL for %s !\n", name);
        return 0;
    }
    if (frame) RwFrameTransform(frame, ltm, rwCOMBINEREPLACE);
    // All three stored positions start equal, so the trigger begins with no apparent movement.
    position[0] = position[1] = position[2] = ltm->pos;
    if (kind == kTriggerBox) {
        const RwVector3 half = {size[0] * 0.5f, size[1] * 0.5f, size[2] * 0.5f};
        if (!boundingBox) boundingBox = new (std::nothrow) RwBBox;
        if (!boundingBox) {
            TraceError("In TEntityTrigger::InitTrigger(...): Bounding-box not created for %s !\n", name);
            return 0;
        }
        boundingBox->sup = half;
        boundingBox->inf = {-half.x, -half.y, -half.z};
        if (!boundingSphere) boundingSphere = new (std::nothrow) RwSphere;
        if (!boundingSphere) {
            TraceError("In TEntityTrigger::InitTrigger(...): Bounding-sphere not created for %s !\n", name);
            return 0;
        }
        boundingSphere->center = position[0];
        // The distance from the centre to a corner, so the sphere encloses the box however it is
        // rotated. Edges of 4, 2 and 4 give half extents 2, 1 and 2, and a radius of 3.
        boundingSphere->radius = RwVector3Length(&boundingBox->inf);
    } else if (kind == kTriggerSphere) {
        if (!boundingSphere) boundingSphere = new (std::nothrow) RwSphere;
        if (!boundingSphere) {
            TraceError("In TEntityTrigger::InitTrigger(...): Bounding-sphere not created for %s !\n", name);
            return 0;
        }
        boundingSphere->center = position[0];
        boundingSphere->radius = size[0];
    } else {
        return 0;
    }
    if (!inverseMatrix) {
        TraceError("ERROR in TEntityTrigger::InitTrigger(...): inverseMatrix was not allocated for %s !\n", name);
        return 0;
    }
    if (!RwMatrixInvert(inverseMatrix, ltm)) {
        TraceError("ERROR in TEntityTrigger::InitTrigger(...): inverseMatrix can't be compute for %s !\n", name);
        return 0;
    }
    if (!oldInverseMatrix) {
        TraceError("ERROR in TEntityTrigger::InitTrigger(...): oldInvLTM was not allocated for %s !\n", name);
        return 0;
    }
    *oldInverseMatrix = *inverseMatrix;
    return 1;
}

// The index k picks the moment tested: HasEntityEntered and HasEntityLeft use 1 for the previous
// one and 0 for the current one. An unknown kind contains nothing.
bool TEntityTrigger::IsEntityInside(TEntity* entity, int k)
{
    if (kind == kTriggerBox) return IsEntityIn(entity, k, 1);
    if (kind == kTriggerSphere) return IsEntityIn(entity, k, 0);
    return false;
}

// Catches an entity fast enough to cross the volume between two ticks, which the test of its
// current position alone would miss. Without via points there is a single straight leg.
bool TEntityTrigger::HasEntityPassed(TEntity* entity, const RwVector3* via, int viaCount)
{
    if (IsEntityInside(entity, 0)) return true;
    // Entities that are neither pods nor have a physics object get only the test of their current
    // position.
    if (!entity || (entity->type != kEntityPod && !entity->phys)) return false;
    // The entity's last step, from its previous position through the points
    // it went by to its current one, leg by leg, against the volume grown by
    // the entity's half size.
    const int legs = (via && viaCount > 0 ? viaCount : 0) + 1;
    // Two via points make three legs: position[1] to via[0], via[0] to via[1], then via[1] to
    // position[0].
    const auto point = [&](int k) {
        return k == 0 ? entity->position[1] : k == legs ? entity->position[0] : via[k - 1];
    };
    for (int k = 0; k < legs; ++k)
        if (IsLegThrough(point(k), point(k + 1), entity->HalfSize())) return true;
    return false;
}

bool TEntityTrigger::IsLegThrough(const RwVector3& from, const RwVector3& to, float h)
{
    if (kind == kTriggerBox && boundingBox && inverseMatrix) {
        RwBBox grown = *boundingBox;
        grown.sup = {grown.sup.x + h, grown.sup.y + h, grown.sup.z + h};
        grown.inf = {grown.inf.x - h, grown.inf.y - h, grown.inf.z - h};
        const RwVector3 ends[2] = {from, to};
        RwVector3 local[2];
        // Both ends move into the trigger's space, where the box is aligned with the axes, so a
        // rotated trigger needs no special case.
        RwVector3TransformPoints(local, ends, 2, inverseMatrix);
        RwLine step = {local[0], local[1]};
        return RtLineClipToBox(&step, &grown) != nullptr;
    }
    if (kind == kTriggerSphere && boundingSphere) {
        const RwLine step = {from, to};
        const RwSphere sphere = {boundingSphere->center, boundingSphere->radius + h};
        const RwReal at = RtLineIntersectSphere(&step, &sphere);
        // The hit is a fraction of the leg, so 0.4 lies on it, while 1.4 is beyond its end and
        // does not count.
        return at >= 0 && at <= 1;
    }
    return false;
}

bool TEntityTrigger::HasEntityEntered(TEntity* entity) { return !IsEntityInside(entity, 1) && IsEntityInside(entity, 0); }

bool TEntityTrigger::HasEntityLeft(TEntity* entity) { return IsEntityInside(entity, 1) && !IsEntityInside(entity, 0); }

bool TEntityTrigger::IsVertexIn(const RwVector3* point)
{
    if (kind == kTriggerBox) {
        if (!boundingBox) {
            TraceError("Error in TEntityTrigger::IsVertexIn(...): boundingBox is NULL !\n");
            return false;
        }
        if (!inverseMatrix) {
            TraceError("Error in TEntityTrigger::IsVertexIn(...): inverseMatrix is NULL !\n");
            return false;
        }
        RwVector3 local;
        RwVector3TransformPoints(&local, point, 1, inverseMatrix);
        return RwBBoxContainsPoint(boundingBox, &local);
    }
    if (kind == kTriggerSphere) {
        if (!boundingSphere) {
            TraceError("Error in TEntityTrigger::IsVertexIn(...): boundingSphere is NULL !\n");
            return false;
        }
        const RwVector3& c = boundingSphere->center;
        const float dx = point->x - c.x, dy = point->y - c.y, dz = point->z - c.z;
        // A point exactly on the surface counts as inside.
        return std::sqrt(dx * dx + dy * dy + dz * dz) <= boundingSphere->radius;
    }
    TraceError("Error in TEntityTrigger::IsVertexIn(...): bad trigger type !\n");
    return false;
}

int TEntityTrigger::UpdateInvLtm()
{
    if (!inverseMatrix) {
        TraceError("ERROR in TEntityTrigger::UpdateInvLtm(): inverseMatrix was not allocated for %s !\n", name);
        return 0;
    }
    // The copy must come before the inversion below overwrites inverseMatrix, or the preceding
    // transform would be lost.
    if (oldInverseMatrix) *oldInverseMatrix = *inverseMatrix;
    const RwMatrix* ltm = frame ? GetFrameLTM(frame) : nullptr;
    if (!ltm || !RwMatrixInvert(inverseMatrix, ltm)) {
        TraceError("ERROR in TEntityTrigger::UpdateInvLtm(): inverseMatrix can't be compute for %s !\n", name);
        return 0;
    }
    return 1;
}
