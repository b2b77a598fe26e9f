// The saves object of the script tests: there is none.
#include "script/calls/Backup.h"

// Null tells the script functions that there are no saves. The functions below do not read their
// pointer, so a call with null has no effect.
TBackup* ScriptBackup() { return nullptr; }
void BackupResetPractice(TBackup*) {}
void BackupResetCompetitors(TBackup*) {}
void BackupClearPlayerGame(TBackup*) {}
int BackupResetPodScore(TBackup*, const char*) { return 0; }
int BackupAddPointToPod(TBackup*, const char*, int) { return 0; }
void BackupSortCompetitors(TBackup*) {}
// No name is null here, not an empty string, while scores read as 0.
const char* BackupPodNameAtRank(TBackup*, int) { return nullptr; }
int BackupPodScoreAtRank(TBackup*, int) { return 0; }
int BackupPodOldScoreAtRank(TBackup*, int) { return 0; }
int BackupGoToPlayerSaveAt(TBackup*, int) { return 0; }
int BackupCanLoad(const TBackup*) { return 0; }
const char* BackupFindPlayerSave(const TBackup*) { return nullptr; }
