#pragma once
// The list types of the track beside the shared keyed and plain lists: the
// checkpoint list, the player definitions the menus keep, and the missile types
// the scripts declare for the next race.
#include <cstdint>
#include <vector>

#include "game/core/TListBase.h"

class TEntity;

struct TCheckpointNode {
    uint16_t key;  // the checkpoint number
    TEntity* trigger;
    TCheckpointNode* next;
    TCheckpointNode* previous;
};

struct TCheckpointList : TListBase<TCheckpointNode> {
    // The new node at the tail; 0 when the number is present already.
    TCheckpointNode* Append(uint16_t number, TEntity* trigger);
    TCheckpointNode* Find(uint16_t number) const { return FindKey(number); }
    // Unlinks every node of the trigger.
    void RemoveTrigger(const TEntity* trigger);
};

constexpr int kPlayerDefTextBytes = 64;

// A player of the next race as the menus define it.
struct TPlayerDef {
    uint8_t startPosition;
    char playerName[kPlayerDefTextBytes];
    char modelFile[kPlayerDefTextBytes];
    char scriptName[kPlayerDefTextBytes];
    char behaviourA[kPlayerDefTextBytes];  // behaviour networks, without folder and extension
    char behaviourB[kPlayerDefTextBytes];
    char modules[3][kPlayerDefTextBytes];  // attack, defence, speed
    uint8_t byte;
    uint16_t controlFlags;  // bit 0 player 1, 1 computer-driven, 5 player 2
    int16_t movement;       // the computer pilot's movement percentage
};
constexpr uint16_t kPlayerDefFirstPlayer = 1u << 0, kPlayerDefComputer = 1u << 1, kPlayerDefSecondPlayer = 1u << 5;

struct TPlayerDefNode {
    uint64_t key;
    TPlayerDef def;
    TPlayerDefNode* next;
    TPlayerDefNode* previous;
};

struct TPlayerDefList : TListBase<TPlayerDefNode> {
    TPlayerDefNode* Find(uint64_t key) const { return FindKey(key); }
    // Drops the computer pilots' definitions (neither player bit), keeping
    // the local players' in their order.
    void KeepLocalPlayers();

private:
    friend TPlayerDefNode* AddPlayerDef(TPlayerDefList*, uint32_t, uint32_t, TPlayerDef);
};

// Appends a copy of the definition under the key; 0 when the key is present.
TPlayerDefNode* AddPlayerDef(TPlayerDefList* list, uint32_t keyLow, uint32_t keyHigh, TPlayerDef definition);

// The missile types the scripts declare (CreatUsedMissileType) before a race,
// in the order of first declaration; the track builds their templates and
// empties the list.
constexpr int kMissileTypeNameBytes = 64;
struct TUsedMissileType {
    char name[kMissileTypeNameBytes];
    uint16_t count;
};
extern std::vector<TUsedMissileType> gUsedMissileTypes;
