/*
 * Lets a pair of bodies collide only if they are two different bodies, both carry part records and
 * at least one is a pod part.
 */
#include "physics/objects/TPhyCollisionFilter.h"

#include "physics/objects/TPhyObjectListener.h"

namespace {

constexpr uint32_t kPodPart = 6;

}  // namespace

uint32_t TPhyCollisionFilter::CheckPair(physkit::Body* a, physkit::Body* b)
{
    if (a == b) return 0;
    auto* ia = static_cast<const TPhyPartInfo*>(a->GetClientData());
    auto* ib = static_cast<const TPhyPartInfo*>(b->GetClientData());
    if (!ia || !ib) return 0;
    return ia->kind == kPodPart || ib->kind == kPodPart ? 1 : 0;
}
