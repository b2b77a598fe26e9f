/*
 * Reads a collision file into a list of parts, each with a header and its own copy of a compact
 * surface. ReadCollisionFile loads all bytes through the game's file interface and hands them to
 * ParseCollisionFile, which checks each length before it reads and each surface after copying it.
 * A damaged file leaves no parts behind. The part list owns its surfaces until ReleaseSurface
 * passes one on.
 */
#include "physics/objects/CollisionFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/core/Trace.h"
#include "game/pack/PackFileFunctions.h"
#include "physkit/CompactSurface.h"

namespace {

// The caption and text the message trace gets for a foreign identifier.
constexpr char kIdentifierCaption[] = "Compatibilité d'export de .COL";
constexpr char kIdentifierText[] =
    "Le fichier .COL du circuit n'est pas compatible avec la version courante du jeu.\r"
    "Veuillez vérifier qu'il a bien été exporté correctement et avec la BONNE version de l'export .COL.";

// Copies the bytes instead of casting the pointer, because a part can start at an offset that is
// not aligned for T.
template <class T>
T Load(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void LoadFloats(float* out, const uint8_t* at, int n)
{
    for (int i = 0; i < n; ++i) out[i] = Load<float>(at + 4 * i);
}

bool Finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Empties the result before reporting, so a caller never sees the parts read ahead of the fault.
int Refuse(TPhyColFile* out, std::string* error, const char* path, const std::string& fault)
{
    out->Clear();
    if (error) *error = std::string(path ? path : "") + ": " + fault;
    return kColDamaged;
}

}  // namespace

// The size is rounded up to a multiple of 16: 0 gives 16 bytes and 17 gives 32. Free the block
// with FreeColSurface.
void* AllocColSurface(uint32_t size)
{
    // aligned_alloc wants a whole number of 16-byte blocks, and at least one.
    return std::aligned_alloc(16, std::max<size_t>(16, (size_t{size} + 15) & ~size_t{15}));
}

void FreeColSurface(void* surface) { std::free(surface); }

TPhyColFile::~TPhyColFile() { Clear(); }

// The caller now owns the surface and frees it with FreeColSurface. The part stays in the list
// with a null surface, which Clear can free without effect. An index out of range throws.
void* TPhyColFile::ReleaseSurface(size_t part)
{
    void* s = parts.at(part).surface;
    parts[part].surface = nullptr;
    return s;
}

void TPhyColFile::Clear()
{
    for (TPhyColPart& p : parts) FreeColSurface(p.surface);
    parts.clear();
    identifierMatches = 1;
}

int ParseCollisionFile(const uint8_t* data, size_t size, const char* path, TPhyColFile* out, std::string* error)
{
    out->Clear();
    if (size < 4) return Refuse(out, error, path, "shorter than its part count");
    const uint32_t n = Load<uint32_t>(data);
    // A file without parts gives no main body; a count past 16 bits would never end.
    if (n == 0) return Refuse(out, error, path, "part count 0: no part to build");
    if (n > kColMaxParts) return Refuse(out, error, path, "part count " + std::to_string(n) + " above 65535");
    // From here on, at never exceeds size, so size - at cannot wrap around. Each check below
    // compares against that remainder before at moves.
    size_t at = 4;
    // Only files with several parts carry the identifier. A foreign one is traced and noted in
    // identifierMatches, but reading goes on.
    if (n > 1) {
        if (size - at < sizeof kColExportIdentifier) return Refuse(out, error, path, "cut short in its export identifier");
        if (std::memcmp(data + at, kColExportIdentifier, sizeof kColExportIdentifier) != 0) {
            TraceMessage(kIdentifierCaption, kIdentifierText);
            out->identifierMatches = 0;
        }
        at += sizeof kColExportIdentifier;
    }
    // Room for the parts the file can hold, not for the count it claims.
    out->parts.reserve(std::min<size_t>(n, (size - at) / kColPartHeaderSize));
    for (uint32_t i = 0; i < n; ++i) {
        const std::string part = "part " + std::to_string(i + 1) + " of " + std::to_string(n) + ": ";
        if (size - at < kColPartHeaderSize) return Refuse(out, error, path, part + "header cut short");
        const uint8_t* h = data + at;
        TPhyColPart p;
        p.header.code = Load<uint32_t>(h);
        p.header.kind = Load<uint32_t>(h + 4);
        std::memcpy(p.header.name, h + 8, sizeof p.header.name);
        // The stored name may fill the whole array, so the last byte is forced to zero to end the
        // string.
        p.header.name[sizeof p.header.name - 1] = 0;
        LoadFloats(p.header.position, h + 264, 3);
        LoadFloats(p.header.right, h + 276, 3);
        LoadFloats(p.header.up, h + 288, 3);
        LoadFloats(p.header.at, h + 300, 3);
        LoadFloats(p.header.boxMin, h + 312, 3);
        LoadFloats(p.header.boxMax, h + 324, 3);
        p.header.surfaceSize = Load<uint32_t>(h + 336);
        at += kColPartHeaderSize;
        if (!Finite(p.header.position, 3) || !Finite(p.header.right, 3) || !Finite(p.header.up, 3) ||
            !Finite(p.header.at, 3) || !Finite(p.header.boxMin, 3) || !Finite(p.header.boxMax, 3))
            return Refuse(out, error, path, part + "header holds a number that is not finite");
        const uint32_t s = p.header.surfaceSize;
        // Comparing with the remaining bytes avoids at + s, which could overflow for a huge size.
        if (s > size - at)
            return Refuse(out, error, path, part + "surface of " + std::to_string(s) + " bytes runs past the end of the file");
        p.surface = AllocColSurface(s);
        if (!p.surface) return Refuse(out, error, path, part + "no memory for its surface");
        std::memcpy(p.surface, data + at, s);
        // The part joins the list before its surface is checked, so that Refuse frees the surface
        // along with the others.
        out->parts.push_back(p);
        at += s;
        std::string fault;
        if (!physkit::surface::CheckSurface(p.surface, s, &fault)) return Refuse(out, error, path, part + fault);
    }
    return kColRead;
}

// Returns kColMissing when there is no file interface or the file does not open. An empty file
// does open and comes back as kColDamaged.
int ReadCollisionFile(const char* path, TPhyColFile* out, std::string* error)
{
    out->Clear();
    void* f = gFileInterface ? gFileInterface->open(path, "rb") : nullptr;
    if (!f) {
        if (error) *error = std::string(path) + ": cannot be opened";
        return kColMissing;
    }
    std::vector<uint8_t> bytes;
    constexpr size_t kChunk = 1 << 16;
    for (;;) {
        const size_t had = bytes.size();
        bytes.resize(had + kChunk);
        const size_t got = gFileInterface->read(bytes.data() + had, 1, kChunk, f);
        bytes.resize(had + got);
        // A short read marks the end. A file of 70000 bytes arrives as 65536 and then 4464, while
        // one of exactly 65536 needs a second read that returns 0.
        if (got < kChunk) break;
    }
    gFileInterface->close(f);
    return ParseCollisionFile(bytes.data(), bytes.size(), path, out, error);
}
