/*
 * Converts a game record between its struct and a block of exactly kGameRecordSize bytes, with
 * each field at a fixed offset and numbers stored low byte first. Reading checks the size and the
 * three texts before it copies, and a refused block leaves the caller's record untouched. Writing
 * cuts and zero-fills the texts, so what it produces passes those checks. CopyText applies the
 * same cut-and-fill rule to any text field.
 */
#include "netplay/TNetGameInfo.h"

#include <cstring>

namespace netplay {

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a signed int, a top byte of 0x80 or more would
    // overflow when moved up by 24.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void Write16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Write32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
bool Terminated(const uint8_t* field) { return std::memchr(field, 0, kGameRecordTextSize) != nullptr; }

}  // namespace

void CopyText(char* field, size_t size, const char* text)
{
    // A size of 0 would make size - 1 wrap to a huge length.
    if (size == 0) return;
    const size_t length = text ? strnlen(text, size - 1) : 0;
    // memmove lets text overlap the field. A null text empties it, and "abcdef" into 4 bytes gives
    // "abc" and a zero.
    std::memmove(field, text ? text : "", length);
    std::memset(field + length, 0, size - length);
}

bool ReadGameRecord(const uint8_t* bytes, size_t size, TNetGameInfo& record)
{
    if (!bytes || size != kGameRecordSize) return false;
    if (!Terminated(bytes) || !Terminated(bytes + 16) || !Terminated(bytes + 32)) return false;
    TNetGameInfo read{};
    std::memcpy(read.gameName, bytes, kGameRecordTextSize);
    std::memcpy(read.hostName, bytes + 16, kGameRecordTextSize);
    std::memcpy(read.hostAddress, bytes + 32, kGameRecordTextSize);
    read.port = Read16(bytes + 48);
    read.raceKind = bytes[50];
    read.gameType = bytes[51];
    read.protocol = bytes[52];
    read.nbPlayers = bytes[53];
    read.maxPlayers = bytes[54];
    read.option = bytes[55];
    // The slots are signed, so the byte 0xFF reads back as -1.
    for (int i = 0; i < kRaceSlots; ++i) read.raceSlots[i] = static_cast<int8_t>(bytes[56 + i]);
    read.openState = bytes[61];
    read.duration = Read32(bytes + 64);
    read.bonus = Read32(bytes + 68);
    read.teamProtection = Read32(bytes + 72);
    read.optionFlag = Read32(bytes + 76);
    read.passwordFlag = Read32(bytes + 80);
    record = read;
    return true;
}

void WriteGameRecord(const TNetGameInfo& record, uint8_t bytes[kGameRecordSize])
{
    // Clears the text tails and the bytes without a field, such as 62 and 63, so equal records
    // give equal blocks.
    std::memset(bytes, 0, kGameRecordSize);
    // Texts are written cut to their field, so that a reader finds their end.
    std::memcpy(bytes, record.gameName, strnlen(record.gameName, kGameRecordTextSize - 1));
    std::memcpy(bytes + 16, record.hostName, strnlen(record.hostName, kGameRecordTextSize - 1));
    std::memcpy(bytes + 32, record.hostAddress, strnlen(record.hostAddress, kGameRecordTextSize - 1));
    Write16(bytes + 48, record.port);
    bytes[50] = record.raceKind;
    bytes[51] = record.gameType;
    bytes[52] = record.protocol;
    bytes[53] = record.nbPlayers;
    bytes[54] = record.maxPlayers;
    bytes[55] = record.option;
    for (int i = 0; i < kRaceSlots; ++i) bytes[56 + i] = static_cast<uint8_t>(record.raceSlots[i]);
    bytes[61] = record.openState;
    Write32(bytes + 64, record.duration);
    Write32(bytes + 68, record.bonus);
    Write32(bytes + 72, record.teamProtection);
    Write32(bytes + 76, record.optionFlag);
    Write32(bytes + 80, record.passwordFlag);
}

}  // namespace netplay
