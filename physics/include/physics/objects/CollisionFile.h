#pragma once
// The reader of collision files (.COL): the part count, the export identifier
// when there are several parts, then per part a 340-byte header and a compact
// surface of the physics kit, which is read into a 16-byte aligned buffer and
// used in place. Every count, size and offset is checked against the file and
// the surface: a damaged file is refused, never half read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char kColExportIdentifier[] = "IdExport v2.0";
constexpr size_t kColPartHeaderSize = 340;
// A part count is compared as a 16-bit index.
constexpr uint32_t kColMaxParts = 65535;

struct TPhyColPartHeader {
    uint32_t code;
    uint32_t kind;
    char name[256];  // always zero-terminated once read
    float position[3];
    float right[3];
    float up[3];
    float at[3];
    float boxMin[3];
    float boxMax[3];
    uint32_t surfaceSize;
};

// A surface buffer aligned on 16 bytes, and its release.
void* AllocColSurface(uint32_t size);
void FreeColSurface(void* surface);

struct TPhyColPart {
    TPhyColPartHeader header;
    void* surface = nullptr;  // header.surfaceSize bytes, aligned on 16
};

// The parts of one file. It frees the surfaces it still holds; take one with
// ReleaseSurface to keep it (free it with FreeColSurface).
class TPhyColFile {
public:
    TPhyColFile() = default;
    ~TPhyColFile();
    TPhyColFile(const TPhyColFile&) = delete;
    TPhyColFile& operator=(const TPhyColFile&) = delete;

    void* ReleaseSurface(size_t part);
    void Clear();

    std::vector<TPhyColPart> parts;
    // 0 when a file of several parts carries another identifier (it still loads).
    uint32_t identifierMatches = 1;
};

constexpr int kColRead = 1;
constexpr int kColMissing = 0;
constexpr int kColDamaged = -1;

// Reads a collision file through the game's file functions (archives first):
// kColRead when it was read whole; kColMissing when it cannot be opened and
// kColDamaged when it is refused, each with a message naming the file and the
// fault in *error and `out` left empty.
int ReadCollisionFile(const char* path, TPhyColFile* out, std::string* error);
// The same on bytes already in memory; `path` only names the file in messages.
int ParseCollisionFile(const uint8_t* data, size_t size, const char* path, TPhyColFile* out, std::string* error);
