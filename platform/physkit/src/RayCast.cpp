// Ray casts: the broadphase finds the bodies, each body tests its own ledges'
// triangles (front faces only, so a ray hits only where it enters).
#include <cmath>

#include "Internal.h"

namespace physkit {

namespace {

// Möller-Trumbore on a triangle facing the ray; the distance, or -1.
float HitTriangle(const float* t, Vec3 o, Vec3 d, float length)
{
    Vec3 p0{t[0], t[1], t[2]}, e1{t[3], t[4], t[5]}, e2{t[6], t[7], t[8]};
    Vec3 p = Cross(d, e2);
    float det = Dot(e1, p);
    if (!(det > 1e-12f)) return -1;
    float inv = 1 / det;
    Vec3 s = o - p0;
    float u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return -1;
    Vec3 q = Cross(s, e1);
    float v = Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return -1;
    float distance = Dot(e2, q) * inv;
    return distance >= 0 && distance <= length ? distance : -1;
}

struct LeafCollector : btDbvt::ICollide {
    std::vector<int>* leaves;
    void Process(const btDbvtNode* leaf) override { leaves->push_back(leaf->dataAsInt); }
};

}  // namespace

bool BodyImpl::RayTest(Vec3 from, Vec3 direction, float length, RayHitListener* listener) const
{
    if (!(length >= 0)) return false;
    const btTransform& core = rb->getWorldTransform();
    const btMatrix3x3& r = core.getBasis();
    // The ray in the core's axes.
    Vec3 o = FromBt((ToBt(from) - core.getOrigin()) * r);
    Vec3 d = FromBt(ToBt(direction) * r);
    auto report = [&](float distance, Vec3 localNormal, int ledge, int triangle) {
        if (!listener) return;
        RayHit hit;
        hit.point = from + direction * distance;
        hit.body = const_cast<BodyImpl*>(this);
        hit.extra[0] = ledge;
        hit.extra[1] = triangle;
        hit.distance = distance;
        hit.normal = localNormal;
        listener->OnHit(hit);
    };

    if (sphere) {
        float radius = sphere->getRadius();
        float b = Dot(o, d);
        float c = Dot(o, o) - radius * radius;
        if (c < 0 || b > 0) return false;  // starts inside, or points away
        float disc = b * b - c;
        if (disc < 0) return false;
        float distance = -b - std::sqrt(disc);
        if (distance > length) return false;
        report(distance, Normalized(o + d * distance), 0, -1);
        return true;
    }

    std::vector<int> candidates;
    const btDbvt* tree = surface->compound ? surface->compound->getDynamicAabbTree() : nullptr;
    if (tree && tree->m_root) {
        LeafCollector collector;
        collector.leaves = &candidates;
        Vec3 to = o + d * length;
        btDbvt::rayTest(tree->m_root, ToBt(o), ToBt(to), collector);
    } else {
        for (int i = 0; i < int(surface->ledges.size()); ++i) candidates.push_back(i);
    }
    bool any = false;
    for (int ledge : candidates) {
        const std::vector<float>& tris = surface->ledges[ledge].data;
        float best = -1;
        int bestTriangle = -1;
        for (size_t k = 0; k < tris.size(); k += 9) {
            float distance = HitTriangle(&tris[k], o, d, length);
            if (distance >= 0 && (best < 0 || distance < best)) best = distance, bestTriangle = int(k / 9);
        }
        if (best < 0) continue;
        const float* t = &tris[size_t(bestTriangle) * 9];
        Vec3 normal = Normalized(Cross(Vec3{t[3], t[4], t[5]}, Vec3{t[6], t[7], t[8]}));
        report(best, normal, ledge, bestTriangle);
        any = true;
    }
    return any;
}

namespace {

struct BroadphaseRay : btBroadphaseRayCallback {
    Vec3 from, direction;
    float length;
    RayHitListener* listener;
    bool any = false;
    bool process(const btBroadphaseProxy* proxy) override
    {
        BodyImpl* b = BodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (b && b->collision && !b->phantom) any |= b->RayTest(from, direction, length, listener);
        return true;
    }
};

}  // namespace

bool Environment::CastRay(Vec3 from, Vec3 direction, float length, RayHitListener* listener)
{
    EnvironmentImpl* e = Impl(this);
    direction = Normalized(direction);
    if (!(length >= 0) || Length(direction) == 0) return false;
    BroadphaseRay ray;
    ray.from = from;
    ray.direction = direction;
    ray.length = length;
    ray.listener = listener;
    btVector3 d = ToBt(direction);
    for (int i = 0; i < 3; ++i) {
        ray.m_rayDirectionInverse[i] = d[i] == 0 ? BT_LARGE_FLOAT : 1 / d[i];
        ray.m_signs[i] = ray.m_rayDirectionInverse[i] < 0;
    }
    ray.m_lambda_max = length;
    e->broadphase.rayTest(ToBt(from), ToBt(from + direction * length), ray);
    return ray.any;
}

}  // namespace physkit
