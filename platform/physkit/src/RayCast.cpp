// Ray casts: the broadphase finds the bodies, each body walks its triangle tree
// (front faces only, so a ray hits only where it enters).
#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace physkit {

namespace {

// The nearest hit of a ray on each ledge, from the triangles the tree hands out.
struct MeshRay final : btNodeOverlapCallback {
    struct Hit {
        int ledge;
        int triangle;
        float distance;
        bool back;
        int mesh;  // the mesh triangle
    };
    const MeshTriangle* triangles;
    Vec3 o, d;
    float length;
    // Rays seldom hit more than a few ledges; more go to the overflow.
    static constexpr int kInline = 8;
    Hit inlineHits[kInline];
    int count = 0;
    std::vector<Hit> overflow;

    Hit& At(int i) { return i < kInline ? inlineHits[i] : overflow[size_t(i - kInline)]; }

    // Möller-Trumbore, taking the side the ray comes from: the face itself when
    // it faces the ray, its other side when the ledge holds that.
    void processNode(int, int index) override
    {
        const MeshTriangle& t = triangles[index];
        Vec3 p0{t.p0[0], t.p0[1], t.p0[2]}, e1{t.e1[0], t.e1[1], t.e1[2]}, e2{t.e2[0], t.e2[1], t.e2[2]};
        Vec3 p = Cross(d, e2);
        float det = Dot(e1, p);
        const bool back = det < -1e-12f;
        if (!(det > 1e-12f) && !(back && t.back >= 0)) return;
        float inv = 1 / det;
        Vec3 s = o - p0;
        float u = Dot(s, p) * inv;
        if (u < 0 || u > 1) return;
        Vec3 q = Cross(s, e1);
        float v = Dot(d, q) * inv;
        if (v < 0 || u + v > 1) return;
        float distance = Dot(e2, q) * inv;
        if (!(distance >= 0 && distance <= length)) return;
        const int triangle = back ? t.back : t.front;
        int i = 0;
        while (i < count && At(i).ledge != t.ledge) ++i;
        if (i == count) {
            if (count++ >= kInline) overflow.emplace_back();
        } else if (!(distance < At(i).distance || (distance == At(i).distance && triangle < At(i).triangle))) {
            return;
        }
        Hit& h = At(i);
        h.ledge = t.ledge;
        h.triangle = triangle;
        h.distance = distance;
        h.back = back;
        h.mesh = index;
    }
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

    MeshRay ray;
    ray.triangles = surface->triangles.data();
    ray.o = o;
    ray.d = d;
    ray.length = length;
    if (!surface->triangles.empty()) surface->rayTree->WalkRay(ray, o, d, length);
    for (int i = 0; i < ray.count; ++i) {
        const MeshRay::Hit& h = ray.At(i);
        const MeshTriangle& t = surface->triangles[size_t(h.mesh)];
        Vec3 normal = Normalized(Cross(Vec3{t.e1[0], t.e1[1], t.e1[2]}, Vec3{t.e2[0], t.e2[1], t.e2[2]}));
        report(h.distance, h.back ? normal * -1.0f : normal, h.ledge, h.triangle);
    }
    return ray.count > 0;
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
        if (b && !b->phantom) any |= b->RayTest(from, direction, length, listener);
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
