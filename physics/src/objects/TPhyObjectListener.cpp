/*
 * Owns the part holders and moves parts between two states, with and without a body.
 * EnsureObjectsNear gives bodies to nearby holders that have none, and ReleaseObject stores a
 * body's pose in its holder before deleting it. The holder's body pointer tells the state, so code
 * that drops a body has to clear it, or the part would not be loaded again.
 */
#include "physics/objects/TPhyObjectListener.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/core/Trace.h"
#include "physics/objects/TPhyManager.h"

namespace {

// The streaming settings the registry asks for: distances and counts.
constexpr int32_t kSettings[4] = {10, 40, 1000, 40};
// A part streamed in is an immobile body this heavy.
constexpr float kStreamedMass = 0.05f;
constexpr uint32_t kMaxParts = 0xFFFF;

}  // namespace

TPhyObjectListener::TPhyObjectListener() { std::memcpy(settings_, kSettings, sizeof settings_); }

TPhyObjectListener::~TPhyObjectListener() { RemoveAllParts(); }

// On 1 the registry owns the holder and will delete it; on 0 the caller keeps it.
uint32_t TPhyObjectListener::AddPart(TPhyPartHolder* holder)
{
    if (count == capacity) {
        if (capacity == kMaxParts) return 0;
        // Doubles, within what the 16-bit count can reach.
        uint32_t grown = capacity ? std::min<uint32_t>(2u * capacity, kMaxParts) : 16;
        auto** bigger = new (std::nothrow) TPhyPartHolder*[grown];
        if (!bigger) return 0;
        if (count) std::memcpy(bigger, parts, count * sizeof *parts);
        delete[] parts;
        parts = bigger;
        capacity = uint16_t(grown);
    }
    parts[count++] = holder;
    return 1;
}

uint32_t TPhyObjectListener::RemovePart(const char* name)
{
    // Runs from the end, so of several parts with the same name the last one added goes.
    for (int i = int(count) - 1; i >= 0; --i) {
        if (std::strcmp(parts[i]->name, name) != 0) continue;
        delete parts[i];
        std::memmove(parts + i, parts + i + 1, (count - 1 - i) * sizeof *parts);
        --count;
        return 1;
    }
    return 0;
}

void TPhyObjectListener::RemoveAllParts()
{
    while (count) delete parts[--count];
    delete[] parts;
    parts = nullptr;
    capacity = 0;
}

int TPhyObjectListener::EnsureObjectsNear(physkit::Body* requester, physkit::Vec3 centre, float radius)
{
    physkit::Environment* env = requester ? requester->GetEnvironment() : gTPhyManager ? gTPhyManager->environment : nullptr;
    int i = int(count) - 1;
    for (; env && i >= 0; --i) {
        TPhyPartHolder* h = parts[i];
        physkit::Vec3 c{h->position[0] + h->centreOffset[0], h->position[1] + h->centreOffset[1],
                        h->position[2] + h->centreOffset[2]};
        physkit::Vec3 d = c - centre;
        float reach = radius + h->radius;
        // Squares are compared to avoid a root. With a radius of 10 and a part radius of 5, parts
        // up to 15 away are loaded.
        if (physkit::Dot(d, d) > reach * reach || h->body) continue;
        physkit::RigidTemplate t;
        t.name = h->name;
        t.material = h->material;
        t.mass = kStreamedMass;
        t.immobile = true;
        physkit::Quat q{h->orientation[0], h->orientation[1], h->orientation[2], h->orientation[3]};
        physkit::Body* body =
            env->CreatePolygonBody(h->surfaceManager, t, q, {h->position[0], h->position[1], h->position[2]});
        if (!body) continue;
        h->body = body;
        // The info outlives the body and is handed to each new one.
        body->SetClientData(h->info);
        body->EnsureInSimulation();
        body->EnableCollision(true);
        TraceInfo("--- On load ---%s", body->GetName());
    }
    // A full pass ends at -1; without an environment nothing is tried and count - 1 comes back.
    return i;
}

void TPhyObjectListener::ReleaseObject(physkit::Body* body)
{
    TraceInfo("--- On delete ---%s", body->GetName());
    auto* info = static_cast<TPhyPartInfo*>(body->GetClientData());
    // A body without a holder could not be made again, so it stays in the simulation, as does one
    // named "Pod".
    if (!info || !info->holder || std::strcmp(body->GetName(), "Pod") == 0) {
        body->EnsureInSimulation();
        return;
    }
    TPhyPartHolder* h = info->holder;
    physkit::Quat q;
    physkit::Vec3 p;
    body->GetPose(&q, &p);
    h->orientation[0] = q.x, h->orientation[1] = q.y, h->orientation[2] = q.z, h->orientation[3] = q.w;
    h->position[0] = p.x, h->position[1] = p.y, h->position[2] = p.z;
    h->body = nullptr;
    delete body;
}

void* TPhyObjectListener::OnObjectDeleted(physkit::Body* body)
{
    auto* info = static_cast<TPhyPartInfo*>(body->GetClientData());
    if (!info || !info->holder) return nullptr;
    info->holder->body = nullptr;
    return info->holder;
}

const int32_t* TPhyObjectListener::GetSettings() { return settings_; }
