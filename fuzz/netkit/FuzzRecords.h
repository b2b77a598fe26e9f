#pragma once
// Fuzz inputs that are a sequence of records: one flag byte, a little-endian
// 16-bit length and that many bytes (cut at the end of the input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace netkit::fuzz {

struct Record {
    uint8_t ucFlags;
    const uint8_t* pucBytes;
    uint32_t ulSize;
};

inline std::vector<Record> SplitRecords(const uint8_t* data, size_t size)
{
    std::vector<Record> records;
    size_t offset = 0;
    while (offset + 3 <= size) {
        const uint8_t ucFlags = data[offset];
        const size_t length = std::min<size_t>(data[offset + 1] | data[offset + 2] << 8, size - offset - 3);
        records.push_back({ucFlags, data + offset + 3, static_cast<uint32_t>(length)});
        offset += 3 + length;
    }
    return records;
}

inline void AppendRecord(std::vector<uint8_t>& out, uint8_t ucFlags, const std::vector<uint8_t>& bytes)
{
    out.push_back(ucFlags);
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace netkit::fuzz
