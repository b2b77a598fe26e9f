/*
 * Serialises object records at fixed byte offsets, so neither struct padding nor the host's byte
 * order reaches the file. ListBytes writes the count and appends what RecordBytes makes of each
 * record. WriteFile builds the whole list in memory before it opens the file.
 */
#include "mgrwriter/MgrWriter.h"

#include <cstdio>
#include <cstring>

namespace mgr {

namespace {

void PutWord(uint8_t* p, uint32_t value)
{
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutFloat(uint8_t* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutWord(p, bits);
}

void PutVector(uint8_t* p, const RwVector3& v)
{
    PutFloat(p, v.x);
    PutFloat(p + 4, v.y);
    PutFloat(p + 8, v.z);
}

// Into a zeroed field, so the name ends within its bytes.
void PutText(uint8_t* p, const char* text) { std::memcpy(p, text, strnlen(text, kMgrNameBytes - 1)); }

}  // namespace

TMgrRecord Record(TMgrKind kind, uint32_t subKind, const char* name, RwVector3 position)
{
    // Zeroing the record first also ends the name, since strncpy below leaves its last byte alone.
    TMgrRecord record{};
    record.kind = kind;
    record.subKind = subKind;
    std::strncpy(record.name, name, kMgrNameBytes - 1);
    record.position = position;
    record.right = {1, 0, 0};
    record.up = {0, 1, 0};
    record.at = {0, 0, 1};
    return record;
}

std::vector<uint8_t> RecordBytes(const TMgrRecord& record)
{
    // Bytes the code below does not write stay zero, such as 120 to 123 between the last vector
    // and offset 124.
    std::vector<uint8_t> bytes(kMgrRecordBytes, 0);
    uint8_t* p = bytes.data();
    PutWord(p + 0, record.kind);
    PutWord(p + 4, record.subKind);
    PutText(p + 8, record.name);
    PutVector(p + 72, record.position);
    PutVector(p + 84, record.right);
    PutVector(p + 96, record.up);
    PutVector(p + 108, record.at);
    // The bytes from 124 depend on the kind: a start place puts one number there and leaves 128 to
    // 135 zero, other kinds put three floats.
    if (record.kind == kMgrStartPlace) {
        PutWord(p + 124, static_cast<uint32_t>(record.startNumber));
    } else {
        for (int i = 0; i < 3; ++i) PutFloat(p + 124 + 4 * i, record.size[i]);
    }
    PutWord(p + 136, record.respawnMode);
    for (int i = 0; i < 4; ++i) PutWord(p + 140 + 4 * i, record.respawnParams[i]);
    PutWord(p + 156, record.spare);
    PutText(p + 160, record.model);
    return bytes;
}

std::vector<uint8_t> ListBytes(const std::vector<TMgrRecord>& records, int32_t count)
{
    std::vector<uint8_t> bytes(4);
    PutWord(bytes.data(), static_cast<uint32_t>(count));
    for (const TMgrRecord& record : records) {
        const std::vector<uint8_t> one = RecordBytes(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

std::vector<uint8_t> ListBytes(const std::vector<TMgrRecord>& records)
{
    return ListBytes(records, static_cast<int32_t>(records.size()));
}

bool WriteFile(const std::string& path, const std::vector<TMgrRecord>& records)
{
    const std::vector<uint8_t> bytes = ListBytes(records);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts too. It
    // stands first so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

}  // namespace mgr
