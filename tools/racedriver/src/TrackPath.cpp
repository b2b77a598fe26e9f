/*
 * Decodes a little-endian path file into points in driving order. The node table is read first,
 * then the links of each node, and last the links are walked from the first stored node. Reads go
 * through one cursor whose ok flag stays false after a short read, so a truncated file gives an
 * empty path.
 */
#include "racedriver/TrackPath.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace racedriver {

namespace {

// id, position, up, speed, segment key.
constexpr size_t kNodeBytes = 4 + 12 + 12 + 2 + 8;

struct Bytes {
    const std::vector<uint8_t>& data;
    size_t at = 0;
    bool ok = true;

    uint32_t U32()
    {
        // The subtraction cannot wrap: at moves only past bytes already found to be there.
        if (data.size() - at < 4) {
            ok = false;
            return 0;
        }
        const uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                           uint32_t(data[at + 3]) << 24;
        at += 4;
        return v;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    uint16_t U16()
    {
        if (data.size() - at < 2) {
            ok = false;
            return 0;
        }
        const uint16_t v = uint16_t(data[at] | data[at + 1] << 8);
        at += 2;
        return v;
    }
    size_t Left() const { return data.size() - at; }
};

}  // namespace

std::vector<PathPoint> ReadTrackPath(const std::vector<uint8_t>& file)
{
    Bytes in{file};
    const int32_t n = int32_t(in.U32());
    // Bounds n by the bytes present before it sizes anything: at 38 bytes a node, 100 bytes after
    // the count allow at most 2.
    if (!in.ok || n <= 0 || size_t(n) > in.Left() / kNodeBytes) return {};
    std::vector<uint32_t> ids(size_t(n), 0);
    std::unordered_map<uint32_t, PathPoint> nodes;
    for (int32_t i = 0; i < n; ++i) {
        ids[size_t(i)] = in.U32();
        PathPoint p{};
        p.x = in.F32();
        in.F32();
        p.z = in.F32();
        for (int k = 0; k < 3; ++k) in.F32();  // up
        p.kmh = in.U16();
        in.U32();  // segment key
        in.U32();
        nodes.emplace(ids[size_t(i)], p);
    }
    std::unordered_map<uint32_t, uint32_t> successor;
    for (int32_t i = 0; i < n && in.ok; ++i) {
        const uint32_t id = in.U32();
        for (int side = 0; side < 2 && in.ok; ++side) {
            const int32_t count = int32_t(in.U32());
            // A negative count reads as an empty list.
            if (count > 0 && size_t(count) > in.Left() / 4) return {};
            for (int32_t k = 0; k < count; ++k) {
                const uint32_t other = in.U32();
                // Side 0 is read only to get past it; the first link of side 1 becomes the
                // successor.
                if (side == 1 && !successor.count(id)) successor.emplace(id, other);
            }
        }
    }
    if (!in.ok) return {};
    std::vector<PathPoint> path;
    std::unordered_set<uint32_t> seen;
    // Stops at a node already visited, so links 5 to 7 to 9 to 5 give 5, 7, 9 and end.
    for (uint32_t id = ids[0]; nodes.count(id) && seen.insert(id).second;) {
        path.push_back(nodes.at(id));
        const auto next = successor.find(id);
        if (next == successor.end()) break;
        id = next->second;
    }
    return path;
}

}  // namespace racedriver
