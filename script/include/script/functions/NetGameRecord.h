#pragma once
// The game record a network game is listed and published with: 84 bytes,
// little-endian, the same on every station. Records come from other stations,
// so the reader trusts none of its bytes.
#include <cstddef>
#include <cstdint>

constexpr size_t kNetGameRecordBytes = 84;
constexpr size_t kNetGameTitleBytes = 50;

struct TNetGameInfo {
    char title[kNetGameTitleBytes];  // always zero-terminated once read
    uint8_t mode;                    // 1 "ARCADE", 2 "CARRIERE"
    uint8_t type;                    // 1 "SOLO", 2 "TEAM", 3 "FLAG", 4 "FOX"
    uint8_t connection;              // 1 "LAN", 2 "IP"
    uint8_t nbPlayers;
    uint8_t maxPlayers;
    int8_t raceCount;  // the races text's first character minus '0'
    int8_t tracks[5];
    uint8_t status;  // 0 waiting, 1 active, other values a problem
    int32_t duration;
    int32_t bonus;
    int32_t friendlyFire;
    int32_t singleRace;
    int32_t password;
};

// Reads a record of kNetGameRecordBytes; false when fewer bytes are given. The
// title ends within its field whatever the bytes hold.
bool NetGameInfoRead(const uint8_t* bytes, size_t size, TNetGameInfo* info);
// Writes the record; bytes 62 and 63 are left zero.
void NetGameInfoWrite(const TNetGameInfo& info, uint8_t* bytes);

// The player number (1 to 8) an entity name gives: the digit after "POD_NET"
// for a pod driven over the network, after "Player" for a local one; 0 when the
// name is too short or the character there is not a player digit.
int32_t NetPlayerFromEntityName(const char* name, bool networkDriven);
