// The saves object as the profile and career script functions reach it.
#include "game/backup/TBackup.h"
#include "game/backup/TBackupRecords.h"
#include "script/calls/Backup.h"

// Null until a backup object is put in the global; the functions below use their pointer without
// testing it.
TBackup* ScriptBackup() { return gTBackup; }
void BackupResetPractice(TBackup* backup) { TBackup::ResetPracticeResult(&backup->playerGame); }
void BackupResetCompetitors(TBackup* backup) { TBackup::ResetCompetitorTab(&backup->playerGame); }
// Clears the player's name, the four counts and the game; the options, the track bests and the
// last save's name stay.
void BackupClearPlayerGame(TBackup* backup)
{
    backup->ClearName();
    TBackup::ResetPlayerGame(&backup->playerGame);
}
int BackupResetPodScore(TBackup* backup, const char* pod) { return backup->ResetPodScore(pod); }
int BackupAddPointToPod(TBackup* backup, const char* pod, int points) { return backup->AddPointToPod(pod, points); }
void BackupSortCompetitors(TBackup* backup) { backup->SortCompetitors(); }
// Ranks are table positions counted from 1, so BackupSortCompetitors has to run after the last
// change of score.
const char* BackupPodNameAtRank(TBackup* backup, int rank) { return backup->GetPodNameAtRank(rank); }
int BackupPodScoreAtRank(TBackup* backup, int rank) { return backup->GetPodScoreAtRank(rank); }
int BackupPodOldScoreAtRank(TBackup* backup, int rank) { return backup->GetPodOldScoreAtRank(rank); }
int BackupGoToPlayerSaveAt(TBackup* backup, int index) { return backup->GoToPlayerSaveAt(index); }
int BackupCanLoad(const TBackup* backup) { return backup->CanLoad(); }
const char* BackupFindPlayerSave(const TBackup* backup)
{
    const TPlayerSaveInfo* save = backup->FindPlayerSave();
    // Points into the list entry, so the text is gone once the list is cleared or rebuilt.
    return save ? save->fileName : nullptr;
}
