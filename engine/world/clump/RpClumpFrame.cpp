// The clump's frame as a function, for the callers that reach it through a
// seam without the clump's layout (the script side); the engine's own code
// uses the header's inline copy, which this one matches.
#include "rwcore.h"

struct RpClump;

// A clump begins with its object header, whose parent is the clump's frame.
RwFrame *RpClumpGetFrame(const RpClump *clump) { return (RwFrame *)((const RwObject *)clump)->parent; }
