#pragma once
// Writes object lists (.MGR): the signed 32-bit record count, then one
// 224-byte record per entry, little-endian, field by field.
#include <cstdint>
#include <string>
#include <vector>

#include "game/entity/TObjectList.h"

namespace mgr {

// A record with an identity orientation and everything else zero.
TMgrRecord Record(TMgrKind kind, uint32_t subKind, const char* name, RwVector3 position);

// The 224 bytes of one record; names are cut to 63 characters.
std::vector<uint8_t> RecordBytes(const TMgrRecord& record);
// The whole list, announcing the number of records or the `count` given.
std::vector<uint8_t> ListBytes(const std::vector<TMgrRecord>& records);
std::vector<uint8_t> ListBytes(const std::vector<TMgrRecord>& records, int32_t count);
// Writes the list to a file; false when it cannot be written.
bool WriteFile(const std::string& path, const std::vector<TMgrRecord>& records);

}  // namespace mgr
