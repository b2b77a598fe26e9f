// The network game record and the player number carried in pod names.
#include "script/functions/NetGameRecord.h"

#include <cstring>

namespace {

// Least significant byte first on any host: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. Widening to
// unsigned first keeps the shift by 24 out of the sign bit of an int.
int32_t ReadInt32(const uint8_t* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void WriteInt32(uint8_t* bytes, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

// One size check covers all the fixed offsets below; on failure info is left untouched.
bool NetGameInfoRead(const uint8_t* bytes, size_t size, TNetGameInfo* info)
{
    if (!bytes || size < kNetGameRecordBytes) return false;
    std::memcpy(info->title, bytes, kNetGameTitleBytes);
    // The incoming title may fill its field without a terminator.
    info->title[kNetGameTitleBytes - 1] = '\0';
    info->mode = bytes[50];
    info->type = bytes[51];
    info->connection = bytes[52];
    info->nbPlayers = bytes[53];
    info->maxPlayers = bytes[54];
    info->raceCount = static_cast<int8_t>(bytes[55]);
    for (int i = 0; i < 5; ++i) info->tracks[i] = static_cast<int8_t>(bytes[56 + i]);
    info->status = bytes[61];
    // Bytes 62 and 63 are skipped, so the 32-bit values start at 64.
    info->duration = ReadInt32(bytes + 64);
    info->bonus = ReadInt32(bytes + 68);
    info->friendlyFire = ReadInt32(bytes + 72);
    info->singleRace = ReadInt32(bytes + 76);
    info->password = ReadInt32(bytes + 80);
    return true;
}

// The buffer must hold kNetGameRecordBytes. Clearing it first terminates the title and zeroes the
// bytes no field uses.
void NetGameInfoWrite(const TNetGameInfo& info, uint8_t* bytes)
{
    std::memset(bytes, 0, kNetGameRecordBytes);
    std::memcpy(bytes, info.title, strnlen(info.title, kNetGameTitleBytes - 1));
    bytes[50] = info.mode;
    bytes[51] = info.type;
    bytes[52] = info.connection;
    bytes[53] = info.nbPlayers;
    bytes[54] = info.maxPlayers;
    bytes[55] = static_cast<uint8_t>(info.raceCount);
    for (int i = 0; i < 5; ++i) bytes[56 + i] = static_cast<uint8_t>(info.tracks[i]);
    bytes[61] = info.status;
    WriteInt32(bytes + 64, info.duration);
    WriteInt32(bytes + 68, info.bonus);
    WriteInt32(bytes + 72, info.friendlyFire);
    WriteInt32(bytes + 76, info.singleRace);
    WriteInt32(bytes + 80, info.password);
}

// Reads one digit at a fixed index: "Player1" has '1' at index 6 and gives 1, while a
// network-driven name has it at 7. A short name or a character outside '1' to '8' gives 0.
int32_t NetPlayerFromEntityName(const char* name, bool networkDriven)
{
    if (!name) return 0;
    const size_t position = networkDriven ? 7 : 6;
    if (strnlen(name, position + 1) <= position) return 0;
    const int32_t player = name[position] - '0';
    return player >= 1 && player <= 8 ? player : 0;
}
