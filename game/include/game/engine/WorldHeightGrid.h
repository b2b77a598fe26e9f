#pragma once
// A world's triangles seen from above: a grid over x and z whose cells hold
// the lowest and highest y of the parts of the triangles over them. A segment
// that passes every cell it crosses above or below that band meets no
// triangle of the world, which a ray query can tell without walking the
// world's collision trees: most of the pods' side rays pass over open road.
// Where a segment reaches into a cell's band, the cell's own triangles are
// asked: a segment that stays clear of each one's plane, or crosses the plane
// clear of the triangle, meets none of them (most of the side rays that run
// along a wall or stop short of it, and the hover rays of a pod in the air),
// which saves the walk of the trees that would have found nothing.
// It is built once from the world's polygons, which do not move afterwards
// (nor do the collision trees built from them).
#include <cstdint>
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
    WorldHeightGrid() = default;  // unusable: every segment is walked
    // A cell's band, in steps of 1 / inverseStep_ above base_ (its low
    // end rounded down, its high end up, a step more each way), and where
    // its triangles are listed: from cellTriangles_[first] up to the next
    // cell's first. Eight bytes, read at once.
    struct Band {
        int16_t low, high;
        uint32_t first;
    };
    // A triangle's box and how far beyond its edges the walk's test may
    // hit it: asked first, apart from the rest, which few segments reach.
    struct Box {
        RwReal low[3], high[3];
        RwReal slack;
        // The question it was last asked for, so that a segment asks a
        // triangle that reaches into several of its cells once. Ray
        // queries run on one thread, whose answers they share.
        uint32_t asked;
    };
    // Its plane and the inward normals of its edges, all of unit length;
    // `always` when it is too thin for them to be trusted.
    struct Triangle {
        double normal[3], offset;
        double edgeNormal[3][3], edgeOffset[3];
        bool always;
    };
    // The cells a triangle reaches into, its edges widened by `slack`.
    struct Cells {
        int i0, i1, j0, j1;
        RwReal slack;
    };
    Cells CellsOf(const RwVector3& a, const RwVector3& b, const RwVector3& c) const;
    // A height in the bands' steps, rounded down (away < 0) or up, a step
    // further, and held to their range.
    int Step(RwReal y, int away) const;
    static Triangle Describe(const RwVector3& a, const RwVector3& b, const RwVector3& c, Box* box);
    // Whether the segment may meet the triangle, its tolerances included.
    static bool MayMeet(const Triangle& t, RwReal triangleSlack, const RwVector3& start, const RwVector3& end,
                        RwReal slack);

    bool usable_ = false;
    RwReal x0_ = 0, z0_ = 0, cell_ = 0, inverseCell_ = 0;
    int nx_ = 0, nz_ = 0;
    // One band a cell, and one more that ends the last cell's list.
    std::vector<Band> bands_;
    mutable std::vector<Box> boxes_;
    std::vector<Triangle> triangles_;
    // The triangles reaching into each cell, cell after cell.
    std::vector<uint32_t> cellTriangles_;
    double base_ = 0, inverseStep_ = 1;
    mutable uint32_t question_ = 0;
};
