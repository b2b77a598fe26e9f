#pragma once
// A world's triangles seen from above: a grid over x and z whose cells hold
// the lowest and highest y of the triangles that reach into them. A segment
// that passes every cell it crosses above or below that band meets no
// triangle of the world, which a ray query can tell without walking the
// world's collision trees: most of the pods' side rays pass over open road.
// It is built once from the world's polygons, which do not move afterwards
// (nor do the collision trees built from them).
#include <vector>

#include "RpWorld.h"

class WorldHeightGrid {
public:
    explicit WorldHeightGrid(const RpWorld* world);

    // True only when the segment cannot meet a triangle of the world (a
    // triangle test's tolerance included); false when it may, or when the
    // grid cannot tell (a segment or world too large, or not finite).
    bool Clear(const RwVector3& start, const RwVector3& end) const;

private:
    struct Band {
        RwReal low, high;
    };
    // Widens the bands of the cells the triangle reaches into; false when
    // they are more than `cover` has left.
    bool Mark(const RwVector3& a, const RwVector3& b, const RwVector3& c, size_t* cover);

    bool usable_ = false;
    RwReal x0_ = 0, z0_ = 0, cell_ = 0, inverseCell_ = 0;
    int nx_ = 0, nz_ = 0;
    std::vector<Band> bands_;
};
