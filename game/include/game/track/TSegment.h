#pragma once
// The track's segments: the named atomics of the segment clump, each a volume
// of the track, linked into a directed graph by the names of the segments that
// may follow it (texts of its frame's user data), with a lateral tolerance.
#include <cstdint>

#include "game/core/TPtrList.h"
#include "rpworld.h"

constexpr uint8_t kSegmentDefaultTolerance = 10;

class TSegment {
public:
    TSegment(uint32_t keyLow, uint32_t keyHigh, const char* name, RpAtomic* atomic);
    // Frees the name copy and the nodes of the path-node list.
    ~TSegment();
    TSegment(const TSegment&) = delete;
    TSegment& operator=(const TSegment&) = delete;

    uint64_t key;        // NameKey of the name
    uint32_t tolerance;  // 8-bit value
    char* name;
    RpAtomic* atomic;  // owned by the segment clump
    TPtrList pathNodes;  // the computer pilot's nodes that lie in the segment
};

class TSegmentNode {
public:
    TSegmentNode(uint64_t key, TSegment* segment) : key(key), segment(segment) {}
    ~TSegmentNode() { delete segment; }
    TSegmentNode(const TSegmentNode&) = delete;
    TSegmentNode& operator=(const TSegmentNode&) = delete;

    uint64_t key;
    TSegment* segment;      // owned
    TPtrList next;          // of TSegmentNode: segments that may follow
    TPtrList previous;      // of TSegmentNode: segments that lead here
    int32_t spare = 0;
};

// Whether a user-data text is a tolerance entry: it holds one of the ten
// spellings of the word (accented ones in Latin-1).
bool IsToleranceText(const char* text);
