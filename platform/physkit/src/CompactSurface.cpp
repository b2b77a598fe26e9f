/*
 * Reads and writes the records of a packed collision surface at fixed byte offsets, and decides
 * whether a block of bytes can be walked as one. A header leads to a binary tree of nodes, whose
 * leaves lead to ledges of triangles, whose edges index an array of points. The root's offset
 * counts from the surface's start, node and ledge offsets from the record that holds them.
 * CheckSurface follows these links with bounds tests before each read. CollectLedges walks the
 * same tree without such tests, so it needs a surface that CheckSurface has accepted.
 */
#include "physkit/CompactSurface.h"

#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace physkit::surface {

// The offsets here and in WriteHeader describe one 36-byte layout and must change together.
Header ReadHeader(const uint8_t* s)
{
    Header h;
    for (int i = 0; i < 3; ++i) {
        h.massCentre[i] = Load<float>(s + 4 * i);
        h.rotationInertia[i] = Load<float>(s + 12 + 4 * i);
    }
    h.radius = Load<float>(s + 24);
    h.deviation = Load<uint32_t>(s + 28);
    h.rootOffset = Load<int32_t>(s + 32);
    return h;
}

void WriteHeader(uint8_t* s, const Header& h)
{
    for (int i = 0; i < 3; ++i) {
        Store(s + 4 * i, h.massCentre[i]);
        Store(s + 12 + 4 * i, h.rotationInertia[i]);
    }
    Store(s + 24, h.radius);
    Store(s + 28, h.deviation);
    Store(s + 32, h.rootOffset);
}

Node ReadNode(const uint8_t* at)
{
    Node n;
    n.rightOffset = Load<int32_t>(at);
    n.ledgeOffset = Load<int32_t>(at + 4);
    for (int i = 0; i < 3; ++i) n.centre[i] = Load<float>(at + 8 + 4 * i);
    n.radius = Load<float>(at + 20);
    for (int i = 0; i < 3; ++i) n.box[i] = at[24 + i];
    return n;
}

void WriteNode(uint8_t* at, const Node& n)
{
    Store(at, n.rightOffset);
    Store(at + 4, n.ledgeOffset);
    for (int i = 0; i < 3; ++i) Store(at + 8 + 4 * i, n.centre[i]);
    Store(at + 20, n.radius);
    for (int i = 0; i < 3; ++i) at[24 + i] = n.box[i];
    // ReadNode ignores this byte; writing it leaves no part of the 28-byte record unset.
    at[27] = 0;
}

LedgeHeader ReadLedge(const uint8_t* at)
{
    LedgeHeader l;
    l.pointOffset = Load<int32_t>(at);
    l.spare = Load<uint32_t>(at + 4);
    l.flagsAndSize = Load<uint32_t>(at + 8);
    l.triangleCount = Load<int16_t>(at + 12);
    return l;
}

void WriteLedge(uint8_t* at, const LedgeHeader& l)
{
    Store(at, l.pointOffset);
    Store(at + 4, l.spare);
    Store(at + 8, l.flagsAndSize);
    Store(at + 12, l.triangleCount);
    Store(at + 14, uint16_t{0});
}

namespace {

class Checker {
public:
    Checker(const uint8_t* s, size_t size, std::string* fault) : s_(s), size_(int64_t(size)), fault_(fault) {}

    bool Run()
    {
        // Ledge alignment is tested later as an offset from the surface's start, which says
        // something about addresses only if the start is aligned too.
        if (reinterpret_cast<uintptr_t>(s_) % kAlignment) return Fail("surface not aligned on 16 bytes");
        if (size_ < kHeaderSize) return Fail("surface shorter than its header");
        // Offsets are stored as signed 32-bit numbers, and CollectLedges adds them up in that
        // width.
        if (size_ > INT32_MAX) return Fail("surface larger than 2 GiB");
        Header h = ReadHeader(s_);
        if (!Finite(h.massCentre, 3) || !Finite(h.rotationInertia, 3) || !std::isfinite(h.radius))
            return Fail("surface header holds a number that is not finite");
        if (!Near(h.massCentre)) return Fail("surface's mass centre lies beyond the farthest a surface reaches");

        // Every node visited must be another 28 bytes of the surface, so a loop or a
        // shared subtree runs out of room and is refused.
        const int64_t maxNodes = size_ / kNodeSize;
        int64_t visited = 0;
        // Positions are held in 64 bits so that adding a hostile or damaged 32-bit offset cannot
        // overflow before the bounds test. The explicit stack keeps a deep tree off the call
        // stack.
        std::vector<int64_t> pending{h.rootOffset};
        while (!pending.empty()) {
            int64_t at = pending.back();
            pending.pop_back();
            if (at < 0 || at % 4 || at + kNodeSize > size_) return Fail("tree node outside the surface", at);
            // For example, a surface of 280 bytes has room for 280 / 28 = 10 nodes, so an eleventh
            // visit ends the walk.
            if (++visited > maxNodes) return Fail("tree has more nodes than the surface holds");
            Node n = ReadNode(s_ + at);
            if (!Finite(n.centre, 3) || !std::isfinite(n.radius)) return Fail("tree node holds a number that is not finite", at);
            // A right offset of zero marks a leaf, which must have a ledge. On an inner node a
            // ledge is optional, but it is checked as well when present.
            if (n.rightOffset == 0) {
                if (n.ledgeOffset == 0) return Fail("tree leaf without a ledge", at);
                if (!CheckLedge(at + n.ledgeOffset)) return false;
                continue;
            }
            if (n.ledgeOffset != 0 && !CheckLedge(at + n.ledgeOffset)) return false;
            pending.push_back(at + n.rightOffset);
            // The left child has no offset of its own: it directly follows its parent. A node at
            // byte 48 with a right offset of 84 has its children at 76 and 132.
            pending.push_back(at + kNodeSize);
        }
        return true;
    }

private:
    bool Fail(const char* what, int64_t at = -1)
    {
        if (fault_) {
            *fault_ = what;
            if (at >= 0) *fault_ += " at byte " + std::to_string(at);
        }
        return false;
    }

    // Coordinates far beyond any track (a thousand kilometres) are refused:
    // the trees quantize the surface's extent widened by a margin of a metre,
    // which must still widen it (at 2e14 a float's step is 16 million metres,
    // and a flat surface there had no extent at all to divide by).
    static bool Near(const float* v)
    {
        constexpr float kFarthest = 1e6f;
        return std::fabs(v[0]) <= kFarthest && std::fabs(v[1]) <= kFarthest && std::fabs(v[2]) <= kFarthest;
    }

    static bool Finite(const float* v, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    }

    bool CheckLedge(int64_t at)
    {
        if (at < 0 || at % kAlignment || at + kLedgeHeaderSize > size_) return Fail("ledge outside the surface", at);
        // Several nodes may share a ledge. One already seen has passed, since any failure ends the
        // whole run.
        if (!checked_.insert(at).second) return true;
        LedgeHeader l = ReadLedge(s_ + at);
        if (l.triangleCount <= 0) return Fail("ledge without triangles", at);
        const int64_t first = at + kLedgeHeaderSize;
        const int64_t end = first + int64_t{l.triangleCount} * kTriangleSize;
        if (end > size_) return Fail("ledge triangles run past the surface", at);
        // Counted from the ledge's own start, not from the surface's or from the offset field.
        const int64_t points = at + l.pointOffset;
        if (points < 0 || points % 4 || points >= size_) return Fail("ledge point array outside the surface", at);
        for (int64_t i = 0; i < l.triangleCount; ++i) {
            const int64_t tri = first + i * kTriangleSize;
            uint32_t word = Load<uint32_t>(s_ + tri);
            if (TriangleIndex(word) != i) return Fail("triangle index does not match its place in the ledge", tri);
            if (TrianglePierce(word) >= uint32_t(l.triangleCount)) return Fail("pierce triangle outside the ledge", tri);
            for (int e = 1; e <= 3; ++e) {
                const int64_t edge = tri + 4 * e;
                uint32_t ew = Load<uint32_t>(s_ + edge);
                int64_t point = points + int64_t{EdgeStartPoint(ew)} * kPointSize;
                if (point + kPointSize > size_) return Fail("point index outside the surface", edge);
                float xyz[3];
                for (int k = 0; k < 3; ++k) xyz[k] = Load<float>(s_ + point + 4 * k);
                if (!Finite(xyz, 3)) return Fail("point that is not finite", point);
                if (!Near(xyz)) return Fail("point beyond the farthest a surface reaches", point);
                // The link is counted in 4-byte words from this edge. It must land among the
                // ledge's triangles, but not on a triangle's first word, which holds the index and
                // pierce fields: from a triangle's first edge, a step of one word back is refused.
                int64_t opposite = edge + 4 * int64_t{EdgeOpposite(ew)};
                if (opposite < first || opposite >= end || (opposite - first) % kTriangleSize == 0)
                    return Fail("opposite edge outside the ledge", edge);
            }
        }
        return true;
    }

    const uint8_t* s_;
    int64_t size_;
    std::string* fault_;
    std::unordered_set<int64_t> checked_;
};

}  // namespace

bool CheckSurface(const void* surface, size_t size, std::string* fault)
{
    return Checker(static_cast<const uint8_t*>(surface), size, fault).Run();
}

// Gives the ledges of the leaves as byte offsets from the surface's start, left subtree before
// right because the right child is pushed first. Ledges on inner nodes are left out, and one
// shared by two leaves appears twice.
std::vector<uint32_t> CollectLedges(const void* surface)
{
    const auto* s = static_cast<const uint8_t*>(surface);
    std::vector<uint32_t> ledges;
    std::vector<int32_t> pending{ReadHeader(s).rootOffset};
    while (!pending.empty()) {
        int32_t at = pending.back();
        pending.pop_back();
        Node n = ReadNode(s + at);
        if (n.rightOffset == 0) {
            ledges.push_back(uint32_t(at + n.ledgeOffset));
            continue;
        }
        pending.push_back(at + n.rightOffset);
        pending.push_back(at + int32_t(kNodeSize));
    }
    return ledges;
}

}  // namespace physkit::surface
