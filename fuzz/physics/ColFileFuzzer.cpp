// Feeds arbitrary bytes to the collision-file reader, then builds a body from
// every part it accepts and casts rays at it, so the kit reads each surface.
#include <cstdint>
#include <string>

#include "physics/objects/CollisionFile.h"
#include "physkit/Environment.h"
#include "physkit/Listeners.h"

namespace {

struct Count : physkit::RayHitListener {
    int hits = 0;
    void OnHit(const physkit::RayHit&) override { ++hits; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPhyColFile file;
    std::string error;
    if (ParseCollisionFile(data, size, "fuzz.col", &file, &error) != kColRead) return 0;
    physkit::Environment* env = physkit::CreateEnvironment({});
    physkit::Material material(0.5f, 0);
    physkit::RigidTemplate t;
    t.immobile = true;
    t.material = &material;
    for (size_t i = 0; i < file.parts.size() && i < 4; ++i) {
        const TPhyColPart& p = file.parts[i];
        physkit::SurfaceManager* m = physkit::SurfaceManager::Create(p.surface, p.header.surfaceSize);
        if (!m) __builtin_trap();  // the reader accepted it, so the kit must too
        physkit::Body* b = env->CreatePolygonBody(m, t, {}, {0, 0, 0});
        Count count;
        for (physkit::Vec3 d : {physkit::Vec3{0, 0, -1}, physkit::Vec3{1, 0, 0}, physkit::Vec3{0, -1, 0}})
            env->CastRay(d * -100.0f, d, 200, &count);
        delete b;
        delete m;
    }
    delete env;
    return 0;
}
