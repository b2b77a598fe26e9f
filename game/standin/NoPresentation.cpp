// Until the presentation library exists: no atomic carries the extension.
#include "game/calls/Presentation.h"

RpAtomicExtInfos *RpAtomicSetExtInfosRender(RpAtomic *, RwBool) { return nullptr; }
