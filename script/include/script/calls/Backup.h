#pragma once
// What the profile and career script functions call of the saves object
// (the game core defines these; the script tests give them a double). Its
// fields and its storage operations (virtual) are reached through the object
// itself; these are the rest of what they need.
class TBackup;

// gTBackup: the career of the running game; null without storage.
TBackup* ScriptBackup();
// TBackup::ResetPracticeResult and ResetCompetitorTab on the player's game;
// ClearName followed by ResetPlayerGame.
void BackupResetPractice(TBackup* backup);
void BackupResetCompetitors(TBackup* backup);
void BackupClearPlayerGame(TBackup* backup);
// The competitor operations: 1 or 0, or the value at a rank 1 to 8.
int BackupResetPodScore(TBackup* backup, const char* pod);
int BackupAddPointToPod(TBackup* backup, const char* pod, int points);
void BackupSortCompetitors(TBackup* backup);
const char* BackupPodNameAtRank(TBackup* backup, int rank);
int BackupPodScoreAtRank(TBackup* backup, int rank);
int BackupPodOldScoreAtRank(TBackup* backup, int rank);
// The player-save list: the cursor moved to the save at an index (1, or 0 out
// of range), whether one save can be loaded, the save name of the current
// player's save (or null).
int BackupGoToPlayerSaveAt(TBackup* backup, int index);
int BackupCanLoad(const TBackup* backup);
const char* BackupFindPlayerSave(const TBackup* backup);
