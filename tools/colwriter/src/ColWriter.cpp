/*
 * Builds collision files from convex ledges. The shape helpers make ledges with the winding that
 * the rest relies on. For each part, ColWriter::Build calls BuildSurface, where SurfaceBuilder
 * first fixes the offset of every block and then fills in header, ledges and tree. Links inside a
 * surface are relative offsets, so its bytes can be placed anywhere in the file.
 */
#include "colwriter/ColWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "physkit/CompactSurface.h"

namespace col {

using namespace physkit::surface;
using physkit::Cross;
using physkit::Dot;
using physkit::Length;

// The bits of a corner's index choose its side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
// at +x, -y, +z. One negative half size would mirror the box and turn its faces inward.
Ledge Box(Vec3 c, Vec3 h)
{
    Ledge l;
    for (int i = 0; i < 8; ++i)
        l.points.push_back({c.x + (i & 1 ? h.x : -h.x), c.y + (i & 2 ? h.y : -h.y), c.z + (i & 4 ? h.z : -h.z)});
    // Two triangles a face, anticlockwise seen from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        l.triangles.push_back({f[0], f[1], f[2]});
        l.triangles.push_back({f[0], f[2], f[3]});
    }
    return l;
}

Ledge Tetrahedron(Vec3 a, Vec3 b, Vec3 c, Vec3 d)
{
    Ledge l{{a, b, c, d}, {}};
    // Turn each face so that the fourth point lies behind it.
    const int faces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
    // The fourth number is the corner not on the face. If the normal points towards it, two
    // corners are swapped, so the points may be given in any order.
    for (const auto& f : faces) {
        Vec3 n = Cross(l.points[f[1]] - l.points[f[0]], l.points[f[2]] - l.points[f[0]]);
        if (Dot(n, l.points[f[3]] - l.points[f[0]]) > 0)
            l.triangles.push_back({f[0], f[2], f[1]});
        else
            l.triangles.push_back({f[0], f[1], f[2]});
    }
    return l;
}

Ledge FlatTriangle(Vec3 a, Vec3 b, Vec3 c) { return {{a, b, c}, {{0, 1, 2}, {0, 2, 1}}}; }

// All four triangles share the diagonal between points 0 and 2; OppositeEdges sorts out which
// belong together.
Ledge FlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d)
{
    return {{a, b, c, d}, {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}}};
}

namespace {

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
uint32_t Align16(size_t n) { return uint32_t((n + 15) & ~size_t{15}); }

// Starts inside out, so that the first point sets both corners. With no points it stays infinite,
// and callers must not write it.
struct Bounds {
    Vec3 lo{INFINITY, INFINITY, INFINITY};
    Vec3 hi{-INFINITY, -INFINITY, -INFINITY};
    void Add(Vec3 p)
    {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vec3 Centre() const { return (lo + hi) * 0.5f; }
};

// Mass centre and rotation inertia per unit mass of the solid ledges (uniform
// density); point masses on every point when the ledges have no volume.
void MassProperties(const std::vector<Ledge>& ledges, Vec3* centre, Vec3* inertia)
{
    double volume = 0, first[3] = {0, 0, 0}, second[3][3] = {};
    for (const Ledge& l : ledges) {
        // The average of the ledge's points is the apex of one tetrahedron per triangle; together
        // these fill the convex ledge. In a flat ledge the apex lies in the plane and the volumes
        // come to about zero.
        Vec3 g;
        for (Vec3 p : l.points) g += p;
        g = g * (1.0f / float(l.points.size()));
        for (const auto& t : l.triangles) {
            Vec3 p[4] = {g, l.points[t[0]], l.points[t[1]], l.points[t[2]]};
            double v = Dot(p[1] - g, Cross(p[2] - g, p[3] - g)) / 6.0;
            double s[3] = {0, 0, 0};
            for (Vec3 q : p) s[0] += q.x, s[1] += q.y, s[2] += q.z;
            volume += v;
            // A tetrahedron's centre is the mean of its four corners, s / 4, weighted here by its
            // volume.
            for (int i = 0; i < 3; ++i) first[i] += v * s[i] / 4;
            // Covariance of a tetrahedron: V/20 (sum of p p^T + s s^T).
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    double sum = s[i] * s[j];
                    for (Vec3 q : p) {
                        const float c[3] = {q.x, q.y, q.z};
                        sum += double(c[i]) * c[j];
                    }
                    second[i][j] += v / 20 * sum;
                }
        }
    }
    // Below this the ledges count as flat and dividing by the volume would be meaningless, so the
    // points are used instead.
    if (volume > 1e-9) {
        double c[3] = {first[0] / volume, first[1] / volume, first[2] / volume};
        double cov[3][3];
        // Moves the second moments from the origin to the mass centre. The inertia about an axis
        // is the sum of the variances along the other two: a cube of half size 1 has 1/3 on each
        // axis, so 2/3 about each.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] = second[i][j] / volume - c[i] * c[j];
        *centre = {float(c[0]), float(c[1]), float(c[2])};
        *inertia = {float(cov[1][1] + cov[2][2]), float(cov[0][0] + cov[2][2]), float(cov[0][0] + cov[1][1])};
        return;
    }
    // Every point weighs the same, and one listed by several ledges counts once for each.
    Vec3 sum;
    int n = 0;
    for (const Ledge& l : ledges)
        for (Vec3 p : l.points) sum += p, ++n;
    *centre = sum * (1.0f / float(n));
    Vec3 s;
    for (const Ledge& l : ledges)
        for (Vec3 p : l.points) {
            Vec3 d = p - *centre;
            s += Vec3{d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y};
        }
    *inertia = s * (1.0f / float(n));
}

// Good for one Build: the offset lists grow with each call and the output is moved out. It keeps a
// reference, so the ledges must outlive it.
class SurfaceBuilder {
public:
    explicit SurfaceBuilder(const std::vector<Ledge>& ledges) : ledges_(ledges) {}

    std::vector<uint8_t> Build()
    {
        // Header, then each ledge's triangles followed by its points, then the tree.
        uint32_t at = Align16(kHeaderSize);
        // A first pass that just adds up sizes. The offsets must be known before anything is
        // written, because header, ledges and tree refer to one another.
        for (const Ledge& l : ledges_) {
            ledgeAt_.push_back(at);
            at += kLedgeHeaderSize + kTriangleSize * uint32_t(l.triangles.size());
            pointsAt_.push_back(at);
            at += kPointSize * uint32_t(l.points.size());
        }
        const uint32_t treeAt = at;
        // A binary tree with n leaves has 2n - 1 nodes, 5 for three ledges. With no ledges this
        // would wrap round, which is why BuildSurface returns early.
        at += kNodeSize * uint32_t(2 * ledges_.size() - 1);
        // Filled with zeros, which also supplies the padding at the end.
        out_.assign(Align16(at), 0);

        Vec3 centre, inertia;
        MassProperties(ledges_, &centre, &inertia);
        // This radius is measured from the mass centre, while each tree node measures its own from
        // the middle of its box.
        float radius = 0;
        for (const Ledge& l : ledges_)
            for (Vec3 p : l.points) radius = std::max(radius, Length(p - centre));
        WriteHeader(out_.data(), {{centre.x, centre.y, centre.z}, {inertia.x, inertia.y, inertia.z}, radius, 0,
                                  int32_t(treeAt)});
        for (size_t i = 0; i < ledges_.size(); ++i) WriteLedgeAt(i);
        uint32_t next = treeAt;
        WriteTree(0, ledges_.size(), &next);
        return std::move(out_);
    }

private:
    void WriteLedgeAt(size_t index)
    {
        const Ledge& l = ledges_[index];
        const uint32_t at = ledgeAt_[index];
        const uint32_t first = at + kLedgeHeaderSize;
        // The points offset counts from the ledge's own header. The size, shifted above the low
        // byte, covers the header and triangles but not the points.
        WriteLedge(out_.data() + at, {int32_t(pointsAt_[index] - at), 0,
                                      uint32_t(kLedgeHeaderSize + kTriangleSize * l.triangles.size()) << 8,
                                      int16_t(l.triangles.size())});
        const std::vector<uint32_t> opposite = OppositeEdges(l);
        for (size_t t = 0; t < l.triangles.size(); ++t) {
            uint8_t* p = out_.data() + first + t * kTriangleSize;
            Store(p, TriangleWord(uint32_t(t), Pierce(l, t), 0));
            for (uint32_t e = 0; e < 3; ++e) {
                const uint32_t self = uint32_t(3 * t + e), other = opposite[self];
                // Distance in words from this edge to its partner, negative when the partner comes
                // earlier. An edge without a partner gets 0.
                const int32_t words = other == self ? 0 : int32_t(EdgeAt(other)) - int32_t(EdgeAt(self));
                Store(p + 4 + 4 * e, EdgeWord(uint32_t(l.triangles[t][e]), words));
            }
        }
        for (size_t i = 0; i < l.points.size(); ++i) {
            uint8_t* p = out_.data() + pointsAt_[index] + i * kPointSize;
            Store(p, l.points[i].x);
            Store(p + 4, l.points[i].y);
            Store(p + 8, l.points[i].z);
        }
    }

    // Edge 3t + e is edge e of triangle t; its offset in words from the
    // ledge's first triangle.
    static uint32_t EdgeAt(uint32_t edge) { return edge / 3 * (kTriangleSize / 4) + 1 + edge % 3; }

    // For each edge, the edge that runs the other way between the same two
    // points, paired both ways; an edge without one is its own. Where more
    // than two triangles share an edge (the diagonal of a flat two-sided
    // quad), each is paired with the one facing most nearly the same way, so
    // that each side of a flat ledge is a surface of its own.
    static std::vector<uint32_t> OppositeEdges(const Ledge& l)
    {
        const uint32_t edges = uint32_t(3 * l.triangles.size());
        std::multimap<std::pair<int, int>, uint32_t> byPoints;
        for (uint32_t i = 0; i < edges; ++i) {
            const auto& tri = l.triangles[i / 3];
            // Keyed by start and end point in the triangle's own direction, so that looking up the
            // reversed pair finds the neighbours.
            byPoints.insert({{tri[i % 3], tri[(i % 3 + 1) % 3]}, i});
        }
        std::vector<uint32_t> opposite(edges);
        std::vector<bool> paired(edges, false);
        for (uint32_t i = 0; i < edges; ++i) opposite[i] = i;
        for (uint32_t i = 0; i < edges; ++i) {
            if (paired[i]) continue;
            const auto& tri = l.triangles[i / 3];
            const Vec3 n = Normal(l, i / 3);
            uint32_t best = i;
            // Lower than any product of two unit normals, so the first usable candidate is taken.
            float closest = -2;
            auto [from, to] = byPoints.equal_range({tri[(i % 3 + 1) % 3], tri[i % 3]});
            for (auto it = from; it != to; ++it) {
                const uint32_t j = it->second;
                const float d = Dot(n, Normal(l, j / 3));
                // In a flat quad, edge 2-0 of the first triangle finds 0-2 in the second, with
                // product 1, and in the third, on the back, with product -1. It takes the second
                // and so stays on its own side.
                if (!paired[j] && j / 3 != i / 3 && d > closest) closest = d, best = j;
            }
            if (best == i) continue;
            opposite[i] = best, opposite[best] = i;
            // Marking both ends keeps the pairing mutual: the partner is skipped when its turn
            // comes.
            paired[i] = paired[best] = true;
        }
        return opposite;
    }

    // Points outward, given the anticlockwise winding. The pairing and Pierce both compare these
    // directions.
    static Vec3 Normal(const Ledge& l, size_t t)
    {
        const auto& tri = l.triangles[t];
        return physkit::Normalized(Cross(l.points[tri[1]] - l.points[tri[0]], l.points[tri[2]] - l.points[tri[0]]));
    }

    // The triangle facing most nearly the other way.
    static uint32_t Pierce(const Ledge& l, size_t t)
    {
        Vec3 n = Normal(l, t);
        // Stands when there is no other triangle. On a tie the lowest index wins: a box has two
        // triangles on the opposite face, and the first is kept.
        uint32_t best = uint32_t(t);
        float lowest = 2;
        for (size_t i = 0; i < l.triangles.size(); ++i) {
            float d = Dot(n, Normal(l, i));
            if (i != t && d < lowest) lowest = d, best = uint32_t(i);
        }
        return best;
    }

    // Writes the node of ledges [begin, end) at *next, then its subtrees.
    void WriteTree(size_t begin, size_t end, uint32_t* next)
    {
        // The node's place is taken before its children claim theirs, so the left child directly
        // follows its parent and just the right one needs an offset.
        const uint32_t at = *next;
        *next += kNodeSize;
        Bounds b;
        for (size_t i = begin; i < end; ++i)
            for (Vec3 p : ledges_[i].points) b.Add(p);
        Vec3 c = b.Centre();
        float radius = 0;
        for (size_t i = begin; i < end; ++i)
            for (Vec3 p : ledges_[i].points) radius = std::max(radius, Length(p - c));
        Node n{};
        n.centre[0] = c.x, n.centre[1] = c.y, n.centre[2] = c.z;
        n.radius = radius;
        const float half[3] = {b.hi.x - c.x, b.hi.y - c.y, b.hi.z - c.z};
        // Half sizes are stored in steps of radius * kBoxUnit, rounded up so that rounding does
        // not shrink the box, and capped to fit a byte. A radius of 0, when the points coincide,
        // would divide by zero.
        for (int i = 0; i < 3; ++i)
            n.box[i] = radius > 0 ? uint8_t(std::min(255.0f, std::ceil(half[i] / (radius * kBoxUnit)))) : 0;
        if (end - begin == 1) {
            // Negative, since the ledges lie before the tree.
            n.ledgeOffset = int32_t(ledgeAt_[begin]) - int32_t(at);
        } else {
            // Three ledges split into one and two. Halving the range without sorting keeps the
            // leaves in ledge order.
            size_t middle = begin + (end - begin) / 2;
            WriteTree(begin, middle, next);
            // Must be read between the two calls: the left subtree has moved the cursor to where
            // the right child's node will go.
            n.rightOffset = int32_t(*next) - int32_t(at);
            WriteTree(middle, end, next);
        }
        // Written last, once the offset of the right child is known.
        WriteNode(out_.data() + at, n);
    }

    const std::vector<Ledge>& ledges_;
    std::vector<uint32_t> ledgeAt_;
    std::vector<uint32_t> pointsAt_;
    std::vector<uint8_t> out_;
};

// Appends by resize and copy: GCC 12 warns falsely on small vector inserts.
void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t n)
{
    const size_t at = out.size();
    out.resize(at + n);
    // An empty surface may hand over a null pointer, which memcpy must not get even for zero
    // bytes.
    if (n) std::memcpy(out.data() + at, bytes, n);
}

// Copies the value's bytes as they lie in memory, so it suits plain numbers and follows the host's
// byte order.
template <class T>
void Put(std::vector<uint8_t>& out, T value)
{
    PutBytes(out, &value, sizeof value);
}

// Chosen over the template for a Vec3, and writes exactly three coordinates whatever the type's
// layout.
void Put(std::vector<uint8_t>& out, Vec3 v)
{
    Put(out, v.x);
    Put(out, v.y);
    Put(out, v.z);
}

}  // namespace

std::vector<uint8_t> BuildSurface(const std::vector<Ledge>& ledges)
{
    if (ledges.empty()) return {};
    return SurfaceBuilder(ledges).Build();
}

std::vector<uint8_t> ColWriter::Build() const
{
    std::vector<uint8_t> out;
    Put(out, uint32_t(parts_.size()));
    // With a single part the header follows the count directly.
    if (parts_.size() > 1) {
        // 14 bytes in all; copying at most 13 keeps the closing zero.
        char id[sizeof kExportIdentifier] = {};
        std::memcpy(id, identifier_.data(), std::min(identifier_.size(), sizeof id - 1));
        PutBytes(out, id, sizeof id);
    }
    for (const Part& part : parts_) {
        // Built ahead of the header, which ends with its size.
        std::vector<uint8_t> surface = BuildSurface(part.ledges);
        Bounds bounds;
        for (const Ledge& l : part.ledges)
            for (Vec3 p : l.points) bounds.Add(p);
        // A part without ledges gets a box of zeros instead of the infinite starting bounds.
        Bounds box = part.ledges.empty() ? Bounds{Vec3{}, Vec3{}} : bounds;
        Put(out, part.code);
        Put(out, part.kind);
        char name[256] = {};
        // Longer names are cut to 255 characters, so that the field ends in a zero.
        std::memcpy(name, part.name.data(), std::min(part.name.size(), sizeof name - 1));
        PutBytes(out, name, sizeof name);
        // Six vectors of 12 bytes make 72; with code, kind, the 256-byte name and the size that is
        // 4 + 4 + 256 + 72 + 4 = 340, which must match kPartHeaderSize.
        for (Vec3 v : {part.position, part.right, part.up, part.at, box.lo, box.hi}) Put(out, v);
        Put(out, uint32_t(surface.size()));
        PutBytes(out, surface.data(), surface.size());
    }
    return out;
}

bool ColWriter::WriteFile(const std::string& path) const
{
    std::vector<uint8_t> bytes = Build();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first so that it runs even after a short write, and its own failure counts,
    // since buffered bytes may reach the disk just then.
    return std::fclose(f) == 0 && whole;
}

}  // namespace col
