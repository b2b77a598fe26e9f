// What the pod effects read of a pod before the pods give it: nothing, so
// sparks, damage effects and shadows find no pod to act on.
#include "presentation/calls/Race.h"

bool PodGetEffectView(const TEntity*, TPodEffectView*) { return false; }
