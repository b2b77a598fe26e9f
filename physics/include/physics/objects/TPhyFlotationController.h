#pragma once
// Hovering: each internal step the controller casts a ray from a point of the
// body, measures the distance to what it meets first and pulls the body toward
// a target height over it like a spring and damper, within separate limits
// for pulling down (adhesion) and pushing away (repulsion).
#include <cstdint>
#include <memory>

#include "physics/objects/TPhyController.h"
#include "physics/objects/TPhyParams.h"
#include "physkit/Body.h"

class TPhyObject;

// The last hit: its world normal, the body or track part met, the two further
// values the kit reports with a body hit (0 on the probe path) and the distance.
struct TPhyFlotationHit {
    float normal[3] = {};
    physkit::Body* body = nullptr;
    int32_t extra[2] = {};
    float distance = 0;
};

// A body's motion as the first of its rays found it in an internal step.
struct TPhyHoverMotion {
    uint64_t step = UINT64_MAX;
    physkit::Vec3 linear, angular, centre;
};

class TPhyFlotationController : public TPhyController {
public:
    // `values` gives the ray and the spring: its origin in body axes when
    // FlagPosOS is set, else in world axes (turned into body axes here).
    TPhyFlotationController(TPhyObject* owner, const TPhyFlotationParams& values, physkit::Body* body);

    int GetPriority() const override { return 470; }
    void Step(float dt, float invDt) override;
    // One ray: 1 for a hit on a part with a non-zero code, else 0.
    uint32_t Cast();

    uint32_t IsHit() const { return rayHit; }
    void SetMeasuredDistance(float d) { measuredDistance = d; }
    void SetRayDirection(const float d[3]);
    const float* GetRayDirection() const { return worldRayDirection; }
    // The world normal of the last hit; zero when the last cast missed.
    void GetHitNormal(float out[3]) const;
    // The target height stays as it is; the pod asks it anyway. 1.
    uint32_t SetHeight(float height);
    // The rays of one body damp the motion the body had before any of them
    // pushed in the step: taken one after another, each from the speed the
    // last one left, they would lean the body and the lean would drive it.
    void ShareMotionWith(const TPhyFlotationController& first) { motion = first.motion; }

    TPhyObject* owner;
    TPhyFlotationParams values;  // rayOrigin in body axes
    uint32_t rayHit = 1;
    float measuredDistance = 0;
    float targetHeight = 1.5f;
    float worldRayOrigin[3] = {};
    float worldRayDirection[3] = {};
    physkit::Body* lastHitBody = nullptr;
    int32_t lastPartKind = -1;
    TPhyFlotationHit hit;

private:
    // The speed of the point along the direction in the body's motion of this step.
    float SpeedAlong(physkit::Vec3 point, physkit::Vec3 direction);
    std::shared_ptr<TPhyHoverMotion> motion = std::make_shared<TPhyHoverMotion>();
};
