#pragma once
// Writes collision files (.COL): a 32-bit part count, the export identifier
// "IdExport v2.0" when there are several parts, then per part a 340-byte header
// {code, kind, name[256], position, right, up and at rows, box minimum and
// maximum, surface size} and its compact surface. Each part's geometry is a
// list of convex ledges; the writer builds the compact surface (points,
// triangles with their neighbours, the bounding-sphere tree, mass centre and
// rotation inertia) as the physics kit reads it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "physkit/Math.h"

namespace col {

using physkit::Vec3;

// One convex polyhedron: its points and its triangles, anticlockwise seen from
// outside. A flat ledge lists each face once per side.
struct Ledge {
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> triangles;
};

Ledge Box(Vec3 centre, Vec3 half);
Ledge Tetrahedron(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
// A flat two-sided triangle or quad (points in order round its edge).
Ledge FlatTriangle(Vec3 a, Vec3 b, Vec3 c);
Ledge FlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d);

// The compact surface of the ledges, padded to 16 bytes; the tree's leaves keep
// the ledges' order. Empty when there are no ledges.
std::vector<uint8_t> BuildSurface(const std::vector<Ledge>& ledges);

struct Part {
    uint32_t code = 1;
    uint32_t kind = 0;
    std::string name;
    Vec3 position;
    Vec3 right{1, 0, 0}, up{0, 1, 0}, at{0, 0, 1};
    std::vector<Ledge> ledges;
};

constexpr char kExportIdentifier[] = "IdExport v2.0";
constexpr size_t kPartHeaderSize = 340;

class ColWriter {
public:
    void Add(Part part) { parts_.push_back(std::move(part)); }
    // Replaces the identifier written before the parts (13 characters and a zero
    // are written, cut or padded), for files the exporter never makes.
    void SetIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    std::vector<uint8_t> Build() const;
    // False when the file cannot be written whole.
    bool WriteFile(const std::string& path) const;

private:
    std::vector<Part> parts_;
    std::string identifier_ = kExportIdentifier;
};

}  // namespace col
