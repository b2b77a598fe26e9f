/*
 * Finds which physics part of the track a line segment strikes, and keeps pose, ray and
 * pod-turning helpers beside that. A probe casts through the shared gRay globals, turns the
 * triangle struck into a material name and asks the current track for the part with that material.
 * It stores triangles it has hit and offers them to its next cast. The pod functions build a new
 * frame around the pod's at axis, either as a target for its drag controllers or as an immediate
 * move.
 */
#include "physics/objects/TPhyTrackProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "RtQuat.h"
#include "game/core/Trace.h"
#include "game/engine/NamePlugins.h"
#include "physics/calls/GameCore.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"

using physkit::Quat;
using physkit::Vec3;

namespace {

Vec3 V(const RwVector3& v) { return {v.x, v.y, v.z}; }
RwVector3 R(Vec3 v) { return {v.x, v.y, v.z}; }

// The material of a sector's polygon, or null for an index out of range.
RpMaterial* PolygonMaterial(RpWorld* world, const RpWorldSector* sector, RwInt32 polygon)
{
    if (!world || !sector || polygon < 0 || polygon >= sector->numPolygons || !sector->polygons) return nullptr;
    // A polygon's matIndex counts from its sector's window in the world's material list: base 4
    // and matIndex 2 give material 6.
    RwInt32 index = RwInt32(sector->matListWindowBase) + sector->polygons[polygon].matIndex;
    if (index >= RpWorldGetNumMaterials(world)) return nullptr;
    return RpWorldGetMaterial(world, index);
}

}  // namespace

TPhyTrackProbe::TPhyTrackProbe(RpWorld* w) : world(w) {}

void TPhyTrackProbe::Reset()
{
    count = 0;
    next = 0;
    last = -1;
}

uint32_t TPhyTrackProbe::Test(const float start[3], const float end[3], TPhyProbeHit* out, uint32_t)
{
    // These defaults stand for a miss and for a triangle that leads to no part. The fraction and
    // normal are not written then, so read them only after a return of 1.
    out->part = nullptr;
    out->code = 1;
    out->kind = 6;

    // The probe's own last triangle goes first; its recent ones make the list.
    gRayWorld = world;
    gRayHitTriangle = last >= 0 ? &recent[last] : nullptr;
    RwInt32 listed =
        IntersectSegmentTriangles(start[0], start[1], start[2], end[0], end[1], end[2], recent, RwInt32(count));
    const bool hit = gRayHit && gRayHitTriangle;
    // Copied by value, because the shared pointer is cleared just below and may point into recent,
    // whose slots are rewritten further down.
    const RpCollisionTriangleHit triangle = hit ? *gRayHitTriangle : RpCollisionTriangleHit{};
    const RwInt32 kind = gRayHitKind;
    // The shared record never keeps pointing into this probe, which may go first.
    gRayHitTriangle = nullptr;
    if (!hit) return 0;
    RpWorldSector* sector = kind == 2                                      ? gRayHitSector
                            : kind == 1 && listed >= 0 && listed < kRecent ? sectors[listed]
                            : last >= 0                                    ? sectors[last]
                                                                           : nullptr;

    const char* materialName = RpMaterialGetName(PolygonMaterial(world, sector, triangle.index));
    TPhyTrack* track = CurrentTrackPhysics();
    if (!materialName || !track) return 0;
    physkit::Body* part = track->FindPartOfMaterial(materialName);
    if (!part) return 0;

    const auto* info = static_cast<const TPhyPartInfo*>(part->GetClientData());
    out->part = part;
    out->code = info ? info->code : 0;
    out->kind = info ? info->kind : 0;
    out->fraction = gRayHitFraction;
    out->normal[0] = triangle.normal.x, out->normal[1] = triangle.normal.y, out->normal[2] = triangle.normal.z;

    if (kind == 2) {
        // Slots fill in order up to kRecent. After that next walks round them, so slot 0 is
        // replaced first, then slot 1.
        uint32_t slot = count < kRecent ? count++ : std::exchange(next, (next + 1) % kRecent);
        recent[slot] = triangle;
        for (int c = 0; c < 3; ++c) {
            // The triangle holds pointers to its corners, so they are copied and the pointers
            // turned to the copies; the entry then no longer depends on the world's vertex
            // storage.
            if (triangle.vertices[c]) corners[slot][c] = *triangle.vertices[c];
            recent[slot].vertices[c] = &corners[slot][c];
        }
        sectors[slot] = sector;
        last = int32_t(slot);
    } else if (kind == 1) {
        last = listed;
    }
    return 1;
}

uint32_t ProbeAlong(TPhyTrackProbe* probe, const TPhyProbeSegment* s, TPhyProbeHit* out, uint32_t flag)
{
    const float end[3] = {s->origin[0] + s->direction[0] * s->length, s->origin[1] + s->direction[1] * s->length,
                          s->origin[2] + s->direction[2] * s->length};
    return probe->Test(s->origin, end, out, flag) > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- poses

void PoseToMatrix(float x, float y, float z, float, float qx, float qy, float qz, float qw, RwMatrix* m)
{
    float n = qx * qx + qy * qy + qz * qz + qw * qw;
    // Dividing by the squared length lets a quaternion of any nonzero size give a pure rotation:
    // (0, 0, 1, 1) has n = 2 and s = 1, so right becomes (0, 1, 0), a quarter turn about z. A zero
    // quaternion gives the identity.
    float s = n > 0 ? 2 / n : 0;
    m->right = {1 - s * (qy * qy + qz * qz), s * (qx * qy + qz * qw), s * (qx * qz - qy * qw)};
    m->up = {s * (qx * qy - qz * qw), 1 - s * (qx * qx + qz * qz), s * (qy * qz + qx * qw)};
    m->at = {s * (qx * qz + qy * qw), s * (qy * qz - qx * qw), 1 - s * (qx * qx + qy * qy)};
    m->pos = {x, y, z};
    m->flags = rwMATRIXTYPEORTHOGONAL;
}

void PoseToMatrix(Quat q, Vec3 p, RwMatrix* m) { PoseToMatrix(p.x, p.y, p.z, 0, q.x, q.y, q.z, q.w, m); }

void MatrixToQuaternion(float q[4], const RwMatrix* m)
{
    RtQuaternion r{0, 0, 0, 1};
    RtQuatSetFromMatrix(&r, m);
    float n = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    if (n >= 1e-10f) {
        float l = std::sqrt(n);
        r = {r.x / l, r.y / l, r.z / l, r.w / l};
    }
    q[0] = r.x, q[1] = r.y, q[2] = r.z, q[3] = r.w;
}

Quat MatrixQuat(const RwMatrix* m)
{
    float q[4];
    MatrixToQuaternion(q, m);
    return physkit::Normalized(Quat{q[0], q[1], q[2], q[3]});
}

Vec3 MatrixPos(const RwMatrix* m) { return V(m->pos); }

// ---------------------------------------------------------------- rays and pods

float RaySphere(float cx, float cy, float cz, float r, float ox, float oy, float oz, float dx, float dy, float dz,
                float scale)
{
    Vec3 w{cx - ox, cy - oy, cz - oz};
    Vec3 d{dx, dy, dz};
    // b is the distance along the ray to the point nearest the centre, which holds only for a
    // direction of unit length.
    float b = physkit::Dot(d, w);
    float c2 = physkit::Dot(w, w);
    float r2 = r * r;
    if (b < 1e-5f && c2 > r2) return 0;
    if (c2 - b * b > r2) return 0;
    float s = std::sqrt(r2 - (c2 - b * b));
    // From outside the near crossing counts, from inside the far one. Centre (0.5, 0, 0), radius
    // 0.1, origin 0 and direction x give b = 0.5, s = 0.1 and t = 0.4, returned as 4 with a scale
    // of 10.
    float t = c2 <= r2 ? b + s : b - s;
    return t <= 1 ? t * scale : 0;
}

namespace {

TPhyPod* PodOf(TEntity* entity)
{
    TPhyObject* o = entity ? EntityGetPhysics(entity) : nullptr;
    return o && o->IsPod() ? static_cast<TPhyPod*>(o) : nullptr;
}

}  // namespace

uint32_t RollPodTowards(TEntity* entity, const TPhyRollParams* params)
{
    TPhyPod* pod = PodOf(entity);
    Vec3 d{params->direction[0], params->direction[1], params->direction[2]};
    if (!pod || physkit::Length(d) == 0) return 0;
    float angle = params->angle;
    // 725.5 becomes 5; 360 becomes 0, which the next line raises to 1.
    if (angle >= 360) angle = std::fmod(std::trunc(angle), 360.0f);
    if (angle < 1) angle = 1;

    RwMatrix m;
    pod->GetMatrix(&m);
    d = physkit::Normalized(d);
    Vec3 right = V(m.right), up = V(m.up), at = V(m.at);
    float a = physkit::Dot(right, d);
    float c, s;
    // The roll aims up away from d. If the step's sine covers right's share of d, up goes straight
    // there; otherwise it turns by angle. With right on x, up on y and d = (0.6, -0.8, 0), 45
    // degrees gives (-0.6, 0.8, 0), while 10 degrees gives about (-0.17, 0.98, 0).
    if (SinDeg(angle) >= std::fabs(a)) {
        c = -physkit::Dot(up, d);
        s = -a;
    } else {
        if (-a <= 0) angle = -angle;
        c = CosDeg(angle);
        s = SinDeg(angle);
    }
    Vec3 newUp = physkit::Normalized(up * c + right * s);
    m.up = R(newUp);
    // up x at keeps the frame a rotation (at x up would mirror it).
    m.right = R(physkit::Cross(newUp, at));

    pod->CreatePilotDrags();
    Quat q = MatrixQuat(&m);
    for (TPhyDragController* drag : {pod->pilotDragMain, pod->pilotDragHull}) {
        if (!drag) continue;
        drag->enabled = 1;
        drag->SetTargetOrientation(q);
    }
    return 1;
}

uint32_t ReorientPod(TEntity* entity, const float direction[3])
{
    TPhyPod* pod = PodOf(entity);
    if (!pod || !direction) return 0;
    if (pod->airborne) {
        TraceInfo("Gogo");
        return 0;
    }
    RwMatrix m;
    pod->GetMatrix(&m);
    Vec3 at = physkit::Normalized(V(m.at));
    Vec3 d{direction[0], direction[1], direction[2]};
    // Taking out the part of d along at leaves at unchanged, so the pod only rolls. A d that is
    // zero or parallel to at leaves nothing to aim by and is refused.
    Vec3 across = d - at * physkit::Dot(d, at);
    if (physkit::Length(across) == 0) return 0;
    Vec3 up = physkit::Normalized(-across);
    m.up = R(up);
    m.right = R(physkit::Cross(up, at));
    const Quat q = MatrixQuat(&m);
    const Vec3 p = MatrixPos(&m);
    // Moving keeps the bodies' speeds.
    for (physkit::Body* b : {pod->MainBody(), pod->hull})
        if (b) b->MoveTo(q, p);
    return 1;
}
