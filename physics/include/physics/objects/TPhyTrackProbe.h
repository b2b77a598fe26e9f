#pragma once
// The track probe, which finds the track part under a segment through the
// engine's collision world and the hit triangle's material name, and the small
// geometry shared by the physical objects: engine matrices to and from the
// kit's poses, a ray against a sphere, and the computer pilot's roll.
#include <cstdint>

#include "RpCollision.h"
#include "physkit/Body.h"

class TEntity;

// What a probe found: the part is a body of the track object.
struct TPhyProbeHit {
    float fraction = 0;  // along the segment, 0 to 1
    float normal[3] = {};
    uint32_t code = 1;  // the part's code; 1 when no part is found
    uint32_t kind = 6;  // the part's kind; 6 when no part is found
    physkit::Body* part = nullptr;
};

// A probe segment: from the origin along the direction for the length.
struct TPhyProbeSegment {
    float origin[3];
    uint32_t spare0;
    float direction[3];
    uint32_t spare1;
    float length;
};

class TPhyTrackProbe {
public:
    explicit TPhyTrackProbe(RpWorld* world);
    // Its records point at its own corners.
    TPhyTrackProbe(const TPhyTrackProbe&) = delete;
    TPhyTrackProbe& operator=(const TPhyTrackProbe&) = delete;

    void Reset();
    // 1 when the segment meets a triangle whose material names a part of the
    // current track object; `flag` is not used.
    uint32_t Test(const float start[3], const float end[3], TPhyProbeHit* out, uint32_t flag);

    static constexpr int kRecent = 4;

    RpWorld* world;
    // The last triangles a full world search found, and their sectors.
    RpCollisionTriangleHit recent[kRecent] = {};
    RpWorldSector* sectors[kRecent] = {};
    // Each record's own copy of its three corners: the query's hit record
    // points at corners it keeps for itself and overwrites on the next hit.
    RwVector3 corners[kRecent][3] = {};
    uint32_t count = 0;
    uint32_t next = 0;
    // The record of the probe's own last hit, tried first by the next test (-1: none).
    int32_t last = -1;
};

// 1 when the probe's test along the segment finds a part.
uint32_t ProbeAlong(TPhyTrackProbe* probe, const TPhyProbeSegment* segment, TPhyProbeHit* out, uint32_t flag);

// The matrix of the rotation (qx, qy, qz, qw) at (x, y, z), orthogonal; w is ignored.
void PoseToMatrix(float x, float y, float z, float w, float qx, float qy, float qz, float qw, RwMatrix* m);
// The normalised quaternion (x, y, z, w) of the matrix's rotation.
void MatrixToQuaternion(float q[4], const RwMatrix* m);
// The kit's pose as an engine matrix, and back.
void PoseToMatrix(physkit::Quat q, physkit::Vec3 p, RwMatrix* m);
physkit::Quat MatrixQuat(const RwMatrix* m);
physkit::Vec3 MatrixPos(const RwMatrix* m);

// Where the ray from o along d meets the sphere (c, r), times scale; 0 when it
// misses, moves away from it, or meets it past d's length.
float RaySphere(float cx, float cy, float cz, float r, float ox, float oy, float oz, float dx, float dy, float dz,
                float scale);

// {direction x, y, z, a spare word, angle in degrees}.
struct TPhyRollParams {
    float direction[3];
    uint32_t spare;
    float angle;
};

// Turns the pod about its forward axis, by at most the angle, until its up axis
// points away from the direction, through the computer pilot's two drag
// controllers. 0 for an entity without a pod or a zero direction.
uint32_t RollPodTowards(TEntity* entity, const TPhyRollParams* params);

// Turns the pod at once so that its up axis points against the direction taken
// across its forward axis, keeping the speeds of its main body and hull. 0
// (traced) while the pod's airborne flag is set, or without a pod or direction.
uint32_t ReorientPod(TEntity* entity, const float direction[3]);
