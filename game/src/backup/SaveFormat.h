#pragma once
// The byte layouts of game.dat and of a player save, field by field.
#include <cstdint>
#include <vector>

#include "game/backup/TBackup.h"

void WriteGameSaveBytes(const TBackup& backup, std::vector<uint8_t>& out);
// `in` holds kGameSaveBytes.
void ReadGameSaveBytes(TBackup& backup, const uint8_t* in);

void WritePlayerSaveBytes(const TBackup& backup, std::vector<uint8_t>& out);
// `in` holds kPlayerSaveBytes. The competitors' sort index is not stored and
// keeps its value.
void ReadPlayerSaveBytes(TBackup& backup, const uint8_t* in);
// `in` holds kPlayerSaveHeaderBytes.
void ReadPlayerSaveHeader(TPlayerSaveInfo& info, const uint8_t* in);
