/*
 * Records each call's atomic and flag in order, then returns null.
 */
#include "PresentationDouble.h"

std::vector<std::pair<RpAtomic *, RwBool>> gExtInfosRenderCalls;

RpAtomicExtInfos *RpAtomicSetExtInfosRender(RpAtomic *atomic, RwBool on)
{
    gExtInfosRenderCalls.emplace_back(atomic, on);
    return nullptr;
}
