/*
 * Collects pack members in memory and lays them out as one archive. Both Add overloads lead to
 * AddWithKey, which settles there and then whether a member is kept compressed or plain. Build
 * writes the directory from the stored sizes and appends the data in the same order, and WriteFile
 * puts the result on disk.
 */
#include "bfzpack/BfzWriter.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include "game/pack/PackNameKey.h"

namespace bfz {

namespace {

// Lowest byte first, whatever the byte order of the host.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint64_t MemberKey(std::string_view path)
{
    // Upper-casing works in place on a zero-ended string, so it needs a copy of the view.
    std::string upper(path);
    PackUpperCase(upper.data());
    return PackNameKey(upper.c_str());
}

void BfzWriter::Add(std::string_view path, std::vector<uint8_t> data, Storage storage)
{
    AddWithKey(MemberKey(path), std::move(data), storage);
}

void BfzWriter::Add(std::string_view path, std::string_view text, Storage storage)
{
    Add(path, std::vector<uint8_t>(text.begin(), text.end()), storage);
}

void BfzWriter::AddWithKey(uint64_t key, std::vector<uint8_t> data, Storage storage)
{
    if (data.size() > UINT32_MAX) throw std::length_error("bfz member larger than 4 GiB");
    Member m{key, static_cast<uint32_t>(data.size()), {}};
    if (storage == Storage::Compressed && !data.empty()) {
        // compress2 takes the room available in packedSize and leaves the size used there.
        uLongf packedSize = compressBound(static_cast<uLong>(data.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) == Z_OK &&
            packedSize < data.size()) {
            // Strictly smaller: a stored size equal to the size would read as plain bytes.
            packed.resize(packedSize);
            m.stored = std::move(packed);
        }
    }
    // Reached with nothing stored for plain storage, empty data, a failed compression or one that
    // saved nothing. compress2 just reads data, so it is still whole here.
    if (m.stored.empty()) m.stored = std::move(data);
    members_.push_back(std::move(m));
}

std::vector<uint8_t> BfzWriter::Build() const
{
    std::vector<uint8_t> out;
    // Data starts right after the directory: at 4 + 40 = 44 for two members. The sum is 64-bit so
    // that the check below sees an overflow before the offset is narrowed.
    uint64_t offset = 4 + 20 * static_cast<uint64_t>(members_.size());
    Put32(out, static_cast<uint32_t>(members_.size()));
    for (const Member& m : members_) {
        if (offset + m.stored.size() > UINT32_MAX) throw std::length_error("bfz archive larger than 4 GiB");
        Put32(out, static_cast<uint32_t>(offset));
        Put32(out, static_cast<uint32_t>(m.stored.size()));
        Put32(out, m.size);
        Put32(out, static_cast<uint32_t>(m.key));
        Put32(out, static_cast<uint32_t>(m.key >> 32));
        offset += m.stored.size();
    }
    for (const Member& m : members_) out.insert(out.end(), m.stored.begin(), m.stored.end());
    return out;
}

bool BfzWriter::WriteFile(const std::string& path) const
{
    // Built before the file is opened, so an exception from Build leaves an existing archive as it
    // was.
    std::vector<uint8_t> bytes = Build();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes the last bytes and can fail too. It comes first in the test so that the file
    // is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace bfz
