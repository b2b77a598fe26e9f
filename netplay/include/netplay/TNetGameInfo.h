#pragma once
// The game record: the 84 bytes that describe a hosted game. It travels as the
// extra information of the session signature and is built from the meta
// server's list entries, so it is read field by field and trusted in nothing.
#include <cstddef>
#include <cstdint>

namespace netplay {

constexpr size_t kGameRecordSize = 84;
constexpr size_t kGameRecordTextSize = 16;
constexpr int kRaceSlots = 5;

enum : uint8_t {
    kRaceKindArcade = 1,
    kRaceKindCareer = 2,
};
enum : uint8_t {
    kGameTypeSolo = 1,
    kGameTypeTeam = 2,
    kGameTypeFlag = 3,
    kGameTypeFox = 4,
};
enum : uint8_t {
    kProtocolLan = 1,
    kProtocolInternet = 2,
};
// The open state: 1 the game takes players, 0 its race started (or a listed
// Internet game), 4 its host left.
enum : uint8_t {
    kGameClosed = 0,
    kGameOpen = 1,
    kGameHostLeft = 4,
};

struct TNetGameInfo {
    char gameName[kGameRecordTextSize];     // 0
    char hostName[kGameRecordTextSize];     // 16: the host's player
    char hostAddress[kGameRecordTextSize];  // 32: dotted IPv4
    uint16_t port;                          // 48: the host's Internet game server
    uint8_t raceKind;                       // 50
    uint8_t gameType;                       // 51
    uint8_t protocol;                       // 52
    uint8_t nbPlayers;                      // 53
    uint8_t maxPlayers;                     // 54
    uint8_t option;                         // 55: a digit 0-9
    int8_t raceSlots[kRaceSlots];           // 56: track numbers, -1 for none
    uint8_t openState;                      // 61 (62 and 63 reserved)
    uint32_t duration;                      // 64
    uint32_t bonus;                         // 68: the others' bonus events apply
    uint32_t teamProtection;                // 72: no hits among team mates
    uint32_t optionFlag;                    // 76
    uint32_t passwordFlag;                  // 80
};

// False, leaving the record alone, unless exactly kGameRecordSize bytes are
// given and each text ends within its field.
bool ReadGameRecord(const uint8_t* bytes, size_t size, TNetGameInfo& record);
// The wire form; the reserved bytes are zero.
void WriteGameRecord(const TNetGameInfo& record, uint8_t bytes[kGameRecordSize]);

// Copies text into a field of `size` bytes, cut so that it ends within it.
void CopyText(char* field, size_t size, const char* text);

}  // namespace netplay
