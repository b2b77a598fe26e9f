#pragma once
// A game event of a network race: what happened on one station that the
// others must replay. The game queues it as a 24-byte record (byte 0 the
// player, byte 1 the type, bytes 8 to 23 the four words, little-endian).
#include <cstdint>

namespace netplay {

// A game event: the player where it happened, its type and four words (words
// 1-2 and 3-4 often a 64-bit entity key, low word first).
struct NetGameEvent {
    uint8_t player;
    uint8_t type;
    uint32_t words[4];
};

// Event types.
enum : uint8_t {
    kEventDeath = 0,
    kEventChangeModule = 1,
    kEventActivateModule = 2,
    kEventBonusTaken = 3,
    kEventBonusMissile = 4,
    kEventModuleFired = 5,
    kEventFlagTaken = 6,
    kEventDamageLevel = 7,
    kEventMissileHit = 64,
    kEventMine = 65,
};

constexpr uint32_t kEventRecordBytes = 24;

// The words of a physics network state: position, velocity (from the word
// kNetStateVelocity on, three floats), orientation and the physics time.
constexpr int kNetStateWords = 11;
constexpr int kNetStateVelocity = 3;

// The record's fields; bytes 2 to 7 are not read.
inline NetGameEvent NetGameEventFromRecord(const uint8_t record[kEventRecordBytes])
{
    NetGameEvent e{record[0], record[1], {}};
    for (int w = 0; w < 4; ++w) {
        const uint8_t* p = record + 8 + 4 * w;
        e.words[w] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return e;
}

// Words 1-2 (first 1) or 3-4 (first 3) as one 64-bit key, low word first.
inline uint64_t EventKey(const NetGameEvent& e, int first)
{
    return uint64_t(e.words[first - 1]) | uint64_t(e.words[first]) << 32;
}

}  // namespace netplay
