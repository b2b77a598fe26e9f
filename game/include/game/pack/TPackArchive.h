#pragma once
// One opened .BFZ archive: {count, count x 20-byte entries, member data}, all
// little-endian. The archive file stays open; members are read whole on demand.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

struct TPackEntry {
    uint32_t offset;      // from the start of the archive file
    uint32_t storedSize;  // bytes in the archive
    uint32_t size;        // bytes once read; storedSize != size means one zlib stream
};

constexpr uint32_t kPackEntryBytes = 20;

class TPackArchive {
public:
    TPackArchive();
    ~TPackArchive();
    TPackArchive(const TPackArchive&) = delete;
    TPackArchive& operator=(const TPackArchive&) = delete;

    // 1 when the archive and its whole directory were read, else 0. Members
    // that lie outside the file are counted and the player told at once
    // (ShowPlayerMessage).
    int Open(const char* path);
    // The entry of an already upper-cased path, or null.
    const TPackEntry* Find(const char* upperName) const;
    // Whether the entry lies inside the archive file and claims a size its
    // stored bytes can give; checked before a buffer is sized from it.
    bool Fits(const TPackEntry* entry) const;
    // Fills `out` (room for entry->size bytes) with the member; 0 when the member
    // lies outside the archive, reads short or does not decompress to its size.
    int ReadEntry(const TPackEntry* entry, uint8_t* out);
    void Close();
    // Tells the player "<archive>: the member <path> is damaged" (standard
    // error and a message box) the first time the entry is found damaged, so
    // that the player learns why a sound or a model is missing, once for
    // each member.
    void ReportDamaged(const TPackEntry* entry, const char* path);

    char name[64];
    FILE* file;
    std::map<uint64_t, TPackEntry> directory;  // first of two equal keys kept

private:
    uint64_t fileSize_;
    std::set<const TPackEntry*> reported_;
};
