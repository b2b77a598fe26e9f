// The render flag of the atomic extension, apart from the record's other calls
// so that a test can record the calls in its place.
#include "presentation/effects/AtomicExtInfos.h"

RpAtomicExtInfos* RpAtomicSetExtInfosRender(RpAtomic* atomic, RwBool on)
{
    RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
    if (ext) ext->flags = on ? (ext->flags | 1u) : (ext->flags & ~1u);
    return ext;
}
