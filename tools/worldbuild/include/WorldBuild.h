#pragma once
// A world built in memory from a triangle soup: the triangles are split along
// the longest axis of their box until each atomic sector holds at most a
// given number of them. Write it with RpWorldStreamWrite.
#include <vector>

#include "rpworld.h"

struct WorldBuildTriangle {
    RwUInt16 v[3];
    RwInt32 material; // index into the materials, -1: none
};

struct WorldBuildInput {
    RwUInt32 flags = rpWORLDTEXTURED | rpWORLDNORMALS | rpWORLDPRELIT | rpWORLDLIGHT;
    std::vector<RwVector3> positions;
    std::vector<RwVector3> normals;     // with rpWORLDNORMALS
    std::vector<RwRGBA> preLit;         // with rpWORLDPRELIT
    std::vector<RwTexCoords> texCoords[2]; // one set per texture flag
    std::vector<WorldBuildTriangle> triangles;
    std::vector<RpMaterial *> materials; // the world takes a reference of each
    RwInt32 maxSectorTriangles = 64;
};

// The world, or null when memory runs out. Its sectors are allocated one by
// one (not a block), as RpWorldCreate's are.
RpWorld *WorldBuildCreate(const WorldBuildInput &input);
