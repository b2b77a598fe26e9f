#pragma once
// Walks over a world's sector tree: down the left child of each plane sector,
// right children kept on a fixed stack. Trees read from streams are at most
// rpWORLDMAXDEPTH plane sectors deep, so the stack never fills; a walk that
// met a deeper tree would leave out what did not fit rather than overrun.
#include "RpWorld.h"

#define rpWORLDWALKSTACK 64
#define rpWORLDMAXDEPTH (rpWORLDWALKSTACK - 1)

inline bool rpSectorIsPlane(const RpSector *s) { return s->type >= 0; }

// Calls f(atomic sector) for every atomic sector in depth-first order, left
// before right, until f answers false. Answers whether the walk ran to the end.
template <class F> bool rpForEachAtomicSector(RpSector *root, F f)
{
    RpSector *stack[rpWORLDWALKSTACK];
    int top = 0;
    RpSector *s = root;
    for (;;) {
        while (s != nullptr && rpSectorIsPlane(s)) {
            auto *plane = (RpPlaneSector *)s;
            if (top < rpWORLDWALKSTACK) stack[top++] = plane->rightSubTree;
            s = plane->leftSubTree;
        }
        if (s != nullptr && s->type == rpWORLDSECTORATOMIC && !f((RpWorldSector *)s)) return false;
        if (top == 0) return true;
        s = stack[--top];
    }
}

// The world that holds a sector during a stream read, and the mesh build
// shared by creation and reading.
RpWorld *rpWorldBuildSectorMesh(RpWorld *world, RpWorldSector *sector);
