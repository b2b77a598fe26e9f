/*
 * Opens one archive, reads its directory into memory and delivers single members on demand. Open
 * must succeed before Find or ReadEntry is of use: it records the file size that Fits checks every
 * entry against. The directory holds keys instead of names, so Find needs the path in the upper
 * case the key was made from. The file stays open for ReadEntry until the destructor runs.
 */
#include "game/pack/TPackArchive.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "game/core/PlayerMessage.h"
#include "game/core/Trace.h"
#include "game/pack/PackNameKey.h"
#include "platwin/PathResolver.h"

namespace {

// The top byte is widened before its shift; as an int, a value of 0x80 or more would reach the
// sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

// Deflate cannot expand data more than about 1032 times; a directory that
// claims more is damaged, and trusting it would allocate whatever it says.
constexpr uint64_t kMaxInflateRatio = 1032;

}  // namespace

TPackArchive::TPackArchive() : name{}, file(nullptr), fileSize_(0) {}

TPackArchive::~TPackArchive()
{
    // Open returns on failure without closing the file, so this also cleans up after a failed
    // Open.
    if (file) std::fclose(file);
}

int TPackArchive::Open(const char* path)
{
    std::snprintf(name, sizeof name, "%s", path);
    file = plat::OpenFile(path, "rb");
    if (!file) return 0;
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file);
    if (end < 4 || std::fseek(file, 0, SEEK_SET) != 0) return 0;
    fileSize_ = static_cast<uint64_t>(end);

    uint8_t countBytes[4];
    if (std::fread(countBytes, 1, 4, file) != 4) return 0;
    uint32_t count = Le32(countBytes);
    // Dividing the room left, rather than multiplying the count, keeps a huge count from
    // overflowing. The subtraction cannot wrap, as files under 4 bytes were turned away above.
    if (count > (fileSize_ - 4) / kPackEntryBytes) {
        TraceError("TPackArchive::Open(): '%s' lists %u entries, more than the file holds", name, count);
        return 0;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(count) * kPackEntryBytes);
    if (!raw.empty() && std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return 0;
    uint32_t unreadable = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = raw.data() + static_cast<size_t>(i) * kPackEntryBytes;
        // The first entry with a given key wins; a later duplicate is dropped and not counted as
        // unreadable.
        auto [it, added] = directory.try_emplace(Le64(e + 12), TPackEntry{Le32(e), Le32(e + 4), Le32(e + 8)});
        if (added && !Fits(&it->second)) ++unreadable;
    }
    // Members are named only when they are opened; that some of them cannot
    // be read is said at once (a file cut short, a copy broken off).
    if (unreadable)
        ShowPlayerMessagef("%s is damaged: %u of its %zu members cannot be read", name, unreadable, directory.size());
    return 1;
}

const TPackEntry* TPackArchive::Find(const char* upperName) const
{
    auto it = directory.find(PackNameKey(upperName));
    return it == directory.end() ? nullptr : &it->second;
}

bool TPackArchive::Fits(const TPackEntry* entry) const
{
    // Summed in 64 bits, as an offset near 4 GiB plus the size would wrap in 32 and look small.
    if (static_cast<uint64_t>(entry->offset) + entry->storedSize > fileSize_) return false;
    // Equal sizes mark a member stored without compression. Otherwise 100 stored bytes may claim
    // at most 103200, and 0 stored bytes nothing.
    return entry->storedSize == entry->size || entry->size <= static_cast<uint64_t>(entry->storedSize) * kMaxInflateRatio;
}

int TPackArchive::ReadEntry(const TPackEntry* entry, uint8_t* out)
{
    if (!Fits(entry)) return 0;
    if (std::fseek(file, static_cast<long>(entry->offset), SEEK_SET) != 0) return 0;
    if (entry->storedSize == entry->size)
        return std::fread(out, 1, entry->size, file) == entry->size ? 1 : 0;

    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[((entry->storedSize >> 11) + 1) * size_t{2048}]);
    if (!packed || std::fread(packed.get(), 1, entry->storedSize, file) != entry->storedSize) return 0;
    // uncompress takes the room in out through this variable and returns the length written, so a
    // stream that ends early is caught by the comparison below.
    uLongf produced = entry->size;
    int rc = uncompress(out, &produced, packed.get(), entry->storedSize);
    return rc == Z_OK && produced == entry->size ? 1 : 0;
}

void TPackArchive::Close() {}

void TPackArchive::ReportDamaged(const TPackEntry* entry, const char* path)
{
    // The insert fails for an entry already in the set, so the player reads about each damaged
    // member once.
    if (!reported_.insert(entry).second) return;
    ShowPlayerMessagef("%s: the member %s is damaged", name, path);
}
