#pragma once
// The framing of the network race's fuzz inputs, shared by the targets and
// their seed writer.
//
// Race events: a setting byte (bit 0 the bonus flag, bit 1 team protection,
// bits 2-4 the local player - 1), then entries: 'E' player type word1..word4
// (an event as a player object's update brings it), 'S' player missile-key
// byte, time step (2 bytes), state word 0 (a pod or missile state), 'F' a
// race frame.
//
// Race results: the stations at the start, the game type, the won flag and
// the local player, then per player the out flag and the six results.
#include <cstdint>
#include <vector>

namespace racefuzz {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

inline void Event(Bytes& out, uint8_t player, uint8_t type, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4)
{
    out.push_back('E');
    out.push_back(player);
    out.push_back(type);
    for (uint32_t w : {w1, w2, w3, w4}) Put32(out, w);
}
inline void State(Bytes& out, uint8_t player, uint8_t missile, uint16_t step, uint32_t word)
{
    out.push_back('S');
    out.push_back(player);
    out.push_back(missile);
    out.push_back(uint8_t(step));
    out.push_back(uint8_t(step >> 8));
    Put32(out, word);
}
inline void Frame(Bytes& out) { out.push_back('F'); }

struct ResultRecord {
    uint8_t out;
    int32_t results[6];
};
inline Bytes Results(uint8_t stations, uint8_t gameType, uint8_t won, uint8_t local,
                     const std::vector<ResultRecord>& records)
{
    Bytes out{stations, gameType, won, local};
    for (const ResultRecord& r : records) {
        out.push_back(r.out);
        for (int32_t v : r.results) Put32(out, uint32_t(v));
    }
    return out;
}
constexpr size_t kResultRecordBytes = 25;

}  // namespace racefuzz
