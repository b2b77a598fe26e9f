#pragma once
// An environment with materials and helpers to build bodies from ledges made by
// the .COL writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "colwriter/ColWriter.h"
#include "physkit/Body.h"
#include "physkit/Controller.h"
#include "physkit/Drive.h"
#include "physkit/Environment.h"
#include "physkit/Listeners.h"

namespace kittest {

using namespace physkit;

// A compact surface in a 16-byte aligned buffer, with its manager.
class Surface {
public:
    explicit Surface(const std::vector<col::Ledge>& ledges)
    {
        std::vector<uint8_t> bytes = col::BuildSurface(ledges);
        size_ = bytes.size();
        buffer_ = std::aligned_alloc(16, size_);
        std::memcpy(buffer_, bytes.data(), size_);
        manager_ = SurfaceManager::Create(buffer_, size_);
    }
    ~Surface()
    {
        delete manager_;
        std::free(buffer_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    SurfaceManager* Manager() const { return manager_; }

private:
    void* buffer_;
    size_t size_;
    SurfaceManager* manager_;
};

class KitFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnvironmentTemplate t;
        env_ = CreateEnvironment(t);
        ASSERT_NE(env_, nullptr);
    }
    void TearDown() override { delete env_; }

    RigidTemplate Rigid(const char* name, float mass, bool immobile = false)
    {
        RigidTemplate r;
        r.name = name;
        r.mass = mass;
        r.immobile = immobile;
        r.material = &material_;
        return r;
    }

    // A body made of the ledges, placed at `position`; the surface lives with the fixture.
    Body* Polygon(const std::vector<col::Ledge>& ledges, const RigidTemplate& r, Vec3 position, Quat q = {})
    {
        surfaces_.push_back(std::make_unique<Surface>(ledges));
        return env_->CreatePolygonBody(surfaces_.back()->Manager(), r, q, position);
    }
    Body* Cube(const char* name, float half, float mass, Vec3 position, bool immobile = false)
    {
        return Polygon({col::Box({}, {half, half, half})}, Rigid(name, mass, immobile), position);
    }
    Body* Sphere(const char* name, float radius, float mass, Vec3 position, bool immobile = false)
    {
        return env_->CreateSphereBody(radius, Rigid(name, mass, immobile), {}, position);
    }

    // Simulates `seconds` more, one internal step at a time, calling after(time).
    template <class Fn>
    void Run(double seconds, Fn&& after)
    {
        const uint64_t steps = uint64_t(seconds / env_->GetStep() + 0.5);
        for (uint64_t i = 0; i < steps; ++i) {
            double t = double(env_->GetStepCount() + 1) * env_->GetStep();
            env_->SimulateUntil({float(int(t)), float(t - int(t))});
            after(t);
        }
    }
    void Run(double seconds)
    {
        Run(seconds, [](double) {});
    }

    // An object (a listener, say) that lives until the environment is gone.
    template <class T>
    T& Keep()
    {
        kept_.push_back(std::make_shared<T>());
        return *static_cast<T*>(kept_.back().get());
    }

    Vec3 Position(Body* b)
    {
        Vec3 p;
        b->GetPose(nullptr, &p);
        return p;
    }

    std::vector<std::shared_ptr<void>> kept_;
    Environment* env_ = nullptr;
    Material material_{0.5f, 0.0f};
    std::vector<std::unique_ptr<Surface>> surfaces_;
};

}  // namespace kittest
