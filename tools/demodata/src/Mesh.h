#pragma once
// Triangles gathered as quads with flat normals, texture coordinates and
// pre-lit colours, turned into an engine geometry or a world; and the convex
// prisms the collision files are made of.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "WorldBuild.h"
#include "colwriter/ColWriter.h"
#include "rpworld.h"

namespace demo {

inline RwVector3 operator+(RwVector3 a, RwVector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline RwVector3 operator-(RwVector3 a, RwVector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline RwVector3 operator*(RwVector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(RwVector3 a, RwVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline RwVector3 Cross(RwVector3 a, RwVector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline RwVector3 Normalized(RwVector3 a)
{
    const float length = std::sqrt(Dot(a, a));
    return length > 0 ? a * (1.0f / length) : a;
}

struct MeshVertex {
    RwVector3 position;
    RwVector3 normal;
    RwTexCoords uv;
    RwRGBA colour;
};

struct MeshTriangle {
    RwUInt16 v[3];
    RwInt32 material;
};

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;

    // A flat quad of corners in order round its edge, turned to face `facing`
    // (its front is the side cross(b - a, c - a) points to).
    void Quad(std::array<RwVector3, 4> corners, std::array<RwTexCoords, 4> uvs, RwVector3 facing, RwRGBA colour,
              RwInt32 material);
    // The six faces of a hexahedron given as a bottom ring and the top ring
    // above it, each facing away from its centre, with texture coordinates
    // scaled from the edge lengths.
    void Block(std::array<RwVector3, 4> bottom, std::array<RwVector3, 4> top, float texelsPerUnit, RwRGBA colour,
               RwInt32 material);
};

// The geometry of the mesh with the format's data; the materials are
// indexed by the triangles' material numbers. Null on failure.
RpGeometry* MeshGeometry(const Mesh& mesh, const std::vector<RpMaterial*>& materials, RwUInt32 format);
// A named atomic of the geometry on a new frame under `parent`, added to the
// clump; the caller's reference to the geometry is released. The new frame.
RwFrame* AddClumpPart(RpClump* clump, RwFrame* parent, RpGeometry* geometry, const char* name);
// The input of the world builder for the mesh.
WorldBuildInput MeshWorld(const Mesh& mesh, const std::vector<RpMaterial*>& materials, RwUInt32 flags);

inline physkit::Vec3 KitVector(RwVector3 v) { return {v.x, v.y, v.z}; }
// A convex ledge of a bottom ring and the top ring above it, its triangles
// anticlockwise seen from outside.
col::Ledge PrismLedge(const std::array<RwVector3, 4>& bottom, const std::array<RwVector3, 4>& top);

}  // namespace demo
