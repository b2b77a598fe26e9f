#pragma once
// The compact surface: the kit's stored form of a set of convex polyhedra
// ("ledges") under a bounding-sphere tree, read in place from a buffer aligned
// on 16 bytes. All numbers are little-endian; every offset is in bytes and
// relative to the record that holds it.
//
//   surface header (36 bytes): mass centre (3 floats), rotation inertia per
//     unit mass (3 floats), upper-limit radius (float), a word whose low byte is
//     the maximum deviation factor, the offset from the surface to the root node.
//   node (28 bytes): offset to the right child (0 for a leaf), offset to a ledge
//     (a leaf's own; optional at inner nodes), sphere centre and radius, three
//     box half-extents in units of radius * 0.004, one spare byte. The left
//     child of an inner node follows it directly.
//   ledge (16 bytes, then the triangles; 16-byte aligned): offset to its point
//     array, a spare word, flags and size, signed 16-bit triangle count.
//   triangle (16 bytes): header word (index in the ledge, pierce triangle,
//     material), then three edges; an edge holds its start point's index and a
//     signed count of 4-byte words to the opposite edge of the neighbouring
//     triangle. The points of a triangle, in edge order, run anticlockwise seen
//     from outside the ledge. A flat ledge holds each face twice, once per side.
//   point (16 bytes): x, y, z and a spare float.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace physkit::surface {

constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kNodeSize = 28;
constexpr uint32_t kLedgeHeaderSize = 16;
constexpr uint32_t kTriangleSize = 16;
constexpr uint32_t kPointSize = 16;
// A surface buffer starts on this boundary, and so does every ledge in it.
constexpr uint32_t kAlignment = 16;
// Node box half-extents are stored in units of radius * kBoxUnit.
constexpr float kBoxUnit = 0.004f;

template <class T>
T Load(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void Store(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

struct Header {
    float massCentre[3];
    float rotationInertia[3];
    float radius;
    uint32_t deviation;  // bits 0-7: maximum deviation factor
    int32_t rootOffset;
};

struct Node {
    int32_t rightOffset;
    int32_t ledgeOffset;
    float centre[3];
    float radius;
    uint8_t box[3];
};

struct LedgeHeader {
    int32_t pointOffset;
    uint32_t spare;
    uint32_t flagsAndSize;
    int16_t triangleCount;
};

Header ReadHeader(const uint8_t* surface);
void WriteHeader(uint8_t* surface, const Header& h);
Node ReadNode(const uint8_t* node);
void WriteNode(uint8_t* node, const Node& n);
LedgeHeader ReadLedge(const uint8_t* ledge);
void WriteLedge(uint8_t* ledge, const LedgeHeader& l);

// Triangle header and edge words.
constexpr uint32_t TriangleWord(uint32_t index, uint32_t pierce, uint32_t material)
{
    return (index & 0xFFF) | (pierce & 0xFFF) << 12 | (material & 0x7F) << 24;
}
constexpr uint32_t TriangleIndex(uint32_t word) { return word & 0xFFF; }
constexpr uint32_t TrianglePierce(uint32_t word) { return word >> 12 & 0xFFF; }
constexpr uint32_t EdgeWord(uint32_t startPoint, int32_t oppositeWords)
{
    return (startPoint & 0xFFFF) | (static_cast<uint32_t>(oppositeWords) & 0x7FFF) << 16;
}
constexpr uint32_t EdgeStartPoint(uint32_t word) { return word & 0xFFFF; }
// The signed 15-bit count of 4-byte words from an edge to its opposite.
constexpr int32_t EdgeOpposite(uint32_t word)
{
    int32_t v = static_cast<int32_t>(word >> 16 & 0x7FFF);
    return v >= 0x4000 ? v - 0x8000 : v;
}

// Checks every count, offset and index of the surface against its size: the
// tree's nodes (no more than fit, so no loop), every ledge they name, its
// triangles, their point and opposite-edge indices, and that every number the
// kit computes with is finite. False with a short description of the first
// fault in *fault.
bool CheckSurface(const void* surface, size_t size, std::string* fault);

// The offsets from the surface start of the leaf ledges of a checked surface,
// in the order of the tree walk from the root: at an inner node first the
// subtree that follows it, then its right child.
std::vector<uint32_t> CollectLedges(const void* surface);

}  // namespace physkit::surface
