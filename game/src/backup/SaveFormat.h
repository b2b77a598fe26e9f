#pragma once
// The byte layouts of game.dat and of a player save, field by field.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/backup/TBackup.h"

void WriteGameSaveBytes(const TBackup& backup, std::vector<uint8_t>& out);
// True when the `size` bytes are a game file the game could have written: the
// format's length, every name a text that ends inside its field (the last
// save's a save name), and the volumes, switches and clipping ratio in their
// ranges.
bool GameSaveIsWhole(const uint8_t* in, size_t size);
// `in` holds kGameSaveBytes.
void ReadGameSaveBytes(TBackup& backup, const uint8_t* in);

// A name the scripts may give a player save: it fits the 64-byte name
// fields and names a file inside the save folder only.
bool IsSaveFileName(const char* name);

void WritePlayerSaveBytes(const TBackup& backup, std::vector<uint8_t>& out);
// `in` holds kPlayerSaveBytes. The competitors' sort index is not stored and
// keeps its value.
void ReadPlayerSaveBytes(TBackup& backup, const uint8_t* in);
// `in` holds kPlayerSaveHeaderBytes.
void ReadPlayerSaveHeader(TPlayerSaveInfo& info, const uint8_t* in);
