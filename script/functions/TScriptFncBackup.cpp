/*
 * Gives scripts plain functions to read and change the backup: names, options, track bests,
 * practice results, competitors and player saves. Each function that needs the backup fetches it
 * through Saves and returns its own failure value when there is none, commonly 0, -1 or null.
 * Arguments that pick an entry are mostly checked here, with an error trace, before the backup's
 * fields are touched; file work is passed on to TBackup. Returned texts point into the backup or
 * into the one shared result buffer, so a caller must use or copy them before the next change.
 */
#include "script/functions/TScriptFncBackup.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/backup/TBackup.h"
#include "game/core/Trace.h"
#include "script/calls/Backup.h"
#include "script/functions/ScriptGlobals.h"

namespace ScriptFnc {

namespace {

constexpr const char* kError = "SCRIPT BACKUP ERROR in ";

// Fetched anew in each function and tested there, because null is an expected answer.
TBackup* Saves() { return ScriptBackup(); }

// A name the 64-byte fields can hold with their terminator; anything longer
// is refused rather than cut.
bool CopyName(char (&field)[kBackupNameBytes], const char* name, const char* function, const char* argument)
{
    if (!name) {
        TraceError("%s%s(): '%s' is NULL !", kError, function, argument);
        return false;
    }
    // The terminator needs a byte too, so with 64-byte fields the longest accepted name has 63
    // characters.
    if (std::strlen(name) >= kBackupNameBytes) {
        TraceError("%s%s(): '%s' is longer than %d characters !", kError, function, argument, kBackupNameBytes - 1);
        return false;
    }
    std::memcpy(field, name, std::strlen(name) + 1);
    return true;
}

// The block of track bests of a mode: 2 Arcade, 3 Catastrophe, 4 Carriere.
TTrackBest* Bests(TBackup* b, int mode, int* count)
{
    // The count is written only for a known mode; for any other the caller must go by the null
    // result.
    switch (mode) {
    case 2: *count = kArcadeTracks; return b->arcadeBests;
    case 3: *count = kCatastropheTracks; return b->catastropheBests;
    case 4: *count = kCarriereTracks; return b->carriereBests;
    default: return nullptr;
    }
}

// The track-best entry of the arguments, or null (with its error text).
const TBestValue* BestEntry(int kind, int mode, const char* track, const char* function)
{
    // Without a backup the result is null with no error text.
    TBackup* b = Saves();
    if (!b) return nullptr;
    if (!track || !track[0]) {
        TraceError("%s%s(): 'trackName' is NULL or empty !", kError, function);
        return nullptr;
    }
    int count = 0;
    TTrackBest* block = Bests(b, mode, &count);
    if (!block) {
        TraceError("%s%s(): Unknown mode '%d' !", kError, function, mode);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        // Bounded by the field size, so a stored name that fills its field isn't read past its
        // end.
        if (std::strncmp(block[i].trackName, track, kBackupNameBytes) != 0) continue;
        // The kind is checked only once the track is found, so a bad kind with an unknown track
        // gives null without this message.
        if (kind < 0 || kind >= kTrackBestValues) {
            TraceError("%s%s(): Kind '%d' is out of range [0, %d] !", kError, function, kind, kTrackBestValues - 1);
            return nullptr;
        }
        return &block[i].values[kind];
    }
    // An unknown track isn't traced, unlike a missing name or a bad mode.
    return nullptr;
}

// Modes 2, 3 and 4 index 0 to 2; -1 for another (with its error text).
int ModeIndex(int mode, const char* function)
{
    if (mode >= 2 && mode <= 4) return mode - 2;
    TraceError("%s%s(): Unknown mode '%d' !", kError, function, mode);
    return -1;
}

// Looks at the low byte alone: 257 is 0x101 and counts as set, while 2 doesn't.
bool LowByteIsOne(int flag) { return (flag & 0xFF) == 1; }

// The field is a reference into the backup, so a caller has to test the backup before it can form
// the argument.
int SetText(char (&field)[kBackupNameBytes], const char* name, const char* function, const char* argument)
{
    return Saves() && CopyName(field, name, function, argument) ? 1 : 0;
}

// The bonus activations of a group, index 0 to 3.
int ActiveBonus(int32_t (TPlayerGame::*group)[4], int index, int flag, const char* function, const char* what)
{
    TBackup* b = Saves();
    if (!b) return 0;
    // The member pointer lets one body serve the four bonus arrays, which have four entries each,
    // so this single check guards all of them.
    if (index < 0 || index > 3) {
        TraceError("%s%s(): %s bonus index '%d' is out of range [0, %d] !", kError, function, what, index, 3);
        return 0;
    }
    (b->playerGame.*group)[index] = LowByteIsOne(flag) ? 1 : 0;
    return 1;
}

// Applies the same index range as ActiveBonus and reduces any nonzero entry to 1. A bad index also
// gives 0, so only the trace tells it from an inactive bonus.
int IsBonusActive(int32_t (TPlayerGame::*group)[4], int index, const char* function, const char* what)
{
    TBackup* b = Saves();
    if (!b) return 0;
    if (index < 0 || index > 3) {
        TraceError("%s%s(): %s bonus index '%d' is out of range [0, %d] !", kError, function, what, index, 3);
        return 0;
    }
    return (b->playerGame.*group)[index] ? 1 : 0;
}

// A field of the save under the list's cursor.
const TPlayerSaveInfo* CursorSave()
{
    // Null both without a backup and without a cursor, so the PSI getters below need only one
    // test.
    TBackup* b = Saves();
    return b && b->saveCursor ? static_cast<const TPlayerSaveInfo*>(b->saveCursor->value) : nullptr;
}

}  // namespace

// The argument is ignored and the getter answers 0 whatever was set; neither touches the backup.
int SetMode16_9(int) { return 0; }
int IsMode16_9() { return 0; }

// Points into the backup itself, so the text changes when the stored name does, as after
// ResetLastGameName.
const char* GetLastGameName()
{
    TBackup* b = Saves();
    return b ? b->lastSaveName : nullptr;
}

int ResetLastGameName()
{
    TBackup* b = Saves();
    if (!b) return 0;
    // Ending the text at its first character is enough to make it empty; the bytes after it stay.
    b->lastSaveName[0] = 0;
    return 1;
}

// Takes a percentage and stores a ratio held within 0 to 1: 75 is stored as about 0.75, 150 as 1
// and -20 as 0.
int SetClippingRatio(int percent)
{
    TBackup* b = Saves();
    if (!b) return 0;
    const float ratio = static_cast<float>(percent) * 0.01f;
    b->clippingRatio = ratio < 0 ? 0 : ratio > 1 ? 1 : ratio;
    return 1;
}

// Rounds, because the stored ratio times 100 can land just under the whole number and a plain cast
// would then lose one. Without a backup the answer is 50.
int GetClippingRatio()
{
    TBackup* b = Saves();
    return b ? static_cast<int>(std::lround(b->clippingRatio * 100.0f)) : 50;
}

// The -1 is for a missing backup; otherwise the result of ReadGameSave is passed on unchanged.
int LoadGameData()
{
    TBackup* b = Saves();
    return b ? b->ReadGameSave() : -1;
}

int SaveGameData()
{
    TBackup* b = Saves();
    return b ? b->WriteGameSave() : -1;
}

// Null stands for a missing backup, a bad argument and an unknown track alike. A valid result
// points into the entry and not into the shared buffer.
const char* GetTrackBestName(int kind, int mode, const char* trackName)
{
    const TBestValue* entry = BestEntry(kind, mode, trackName, "GetTrackBestName");
    return entry ? entry->holder : nullptr;
}

// Formats the value by its kind: 0 and 1 are times in milliseconds, 3 is a percentage and the rest
// are plain numbers. A time of 83456 gives 0 hours, 1 minute, 23 seconds and 456 thousandths, so
// "0:01:23.456". The text lies in the buffer that GetFreeSave also writes, so the next such call
// replaces it.
const char* GetTrackBestValue(int kind, int mode, const char* trackName)
{
    const TBestValue* entry = BestEntry(kind, mode, trackName, "GetTrackBestValue");
    if (!entry) return nullptr;
    const int v = entry->value;
    // The marker for no time has to be caught first, or it would be printed as a real time.
    if (kind <= 1 && v == kNoBestTime)
        std::snprintf(gScriptTextResult, sizeof gScriptTextResult, "-:--:--.---");
    else if (kind <= 1)
        std::snprintf(gScriptTextResult, sizeof gScriptTextResult, "%d:%02d:%02d.%03d", v / 3600000, v / 60000 % 60,
                      v / 1000 % 60, v % 1000);
    else if (kind == 3)
        std::snprintf(gScriptTextResult, sizeof gScriptTextResult, "%d %%", v);
    else
        std::snprintf(gScriptTextResult, sizeof gScriptTextResult, "%d", v);
    return gScriptTextResult;
}

int SetPlayerName(const char* name)
{
    // Tested here although SetText tests again, because b->playerName is formed before SetText
    // runs.
    TBackup* b = Saves();
    return b ? SetText(b->playerName, name, "SetPlayerName", "playerName") : 0;
}

const char* GetPlayerName()
{
    TBackup* b = Saves();
    return b ? b->playerName : nullptr;
}

// Makes a setter and a getter for one integer field. The setter stores any value without a range
// check, so a stored -1 reads the same as the getter's -1 for a missing backup.
#define KV_BACKUP_NUMBER(Set, Get, field)      \
    int Set(int value)                         \
    {                                          \
        TBackup* b = Saves();                  \
        if (!b) return 0;                      \
        b->field = value;                      \
        return 1;                              \
    }                                          \
    int Get()                                  \
    {                                          \
        TBackup* b = Saves();                  \
        return b ? b->field : -1;              \
    }
// The field is pasted after b->, which is why a nested one such as playerGame.cataNbLose works
// too.
KV_BACKUP_NUMBER(SetPlayerPodNum, GetPlayerPodNum, playerPodNum)
KV_BACKUP_NUMBER(SetPlayerAttModNum, GetPlayerAttModNum, playerAttModNum)
KV_BACKUP_NUMBER(SetPlayerVitModNum, GetPlayerVitModNum, playerVitModNum)
KV_BACKUP_NUMBER(SetPlayerDefModNum, GetPlayerDefModNum, playerDefModNum)
KV_BACKUP_NUMBER(SetCataNbLose, GetCataNbLose, playerGame.cataNbLose)
#undef KV_BACKUP_NUMBER

#define KV_BACKUP_TEXT(Set, Get, field)                                                 \
    int Set(const char* name)                                                           \
    {                                                                                   \
        TBackup* b = Saves();                                                           \
        return b ? SetText(b->playerGame.field, name, #Set, "name") : 0;                \
    }                                                                                   \
    const char* Get()                                                                   \
    {                                                                                   \
        TBackup* b = Saves();                                                           \
        return b ? b->playerGame.field : nullptr;                                       \
    }
KV_BACKUP_TEXT(SetCustumPod, GetCustumPod, custumPod)
KV_BACKUP_TEXT(SetCustumAttMod, GetCustumAttMod, custumAttMod)
KV_BACKUP_TEXT(SetCustumDefMod, GetCustumDefMod, custumDefMod)
KV_BACKUP_TEXT(SetCustumVitMod, GetCustumVitMod, custumVitMod)
#undef KV_BACKUP_TEXT

int UpdatePracticeResults(int row, int level, int done)
{
    TBackup* b = Saves();
    if (!b) return 0;
    // Both indices are checked before the row is touched, so a bad call leaves the results as they
    // were.
    if (row < 0 || row > 2) {
        TraceError("%sUpdatePracticeResults(): Unknown track type '%d' !", kError, row);
        return 0;
    }
    if (level < 0 || level > 2) {
        TraceError("%sUpdatePracticeResults(): Unknown practice level '%d' !", kError, level);
        return 0;
    }
    TPracticeResult& r = b->playerGame.practiceResults[row];
    r.trackDone[level] = LowByteIsOne(done) ? 1 : 0;
    // Worked out again on each update, so it can also go back: with levels 1, 1, 1 it is 1, and
    // clearing one level makes it 0.
    r.allDone = r.trackDone[0] && r.trackDone[1] && r.trackDone[2] ? 1 : 0;
    return 1;
}

int GetPracticeTrackResult(int row, int level)
{
    TBackup* b = Saves();
    if (!b) return 0;
    // A single message covers both indices. Its 0 is the same as for a track not done.
    if (row < 0 || row > 2 || level < 0 || level > 2) {
        TraceError("%sGetPracticeTrackResult(): Track type '%d' or level '%d' is out of range [0, 2] !", kError, row,
                   level);
        return 0;
    }
    return b->playerGame.practiceResults[row].trackDone[level] ? 1 : 0;
}

// Reads the stored summary that UpdatePracticeResults maintains, so code that writes trackDone
// directly has to refresh allDone as well.
int GetPracticeDifficultyResult(int row)
{
    TBackup* b = Saves();
    if (!b) return 0;
    if (row < 0 || row > 2) {
        TraceError("%sGetPracticeDifficultyResult(): Unknown track type '%d' !", kError, row);
        return 0;
    }
    return b->playerGame.practiceResults[row].allDone ? 1 : 0;
}

int ResetPracticeResult()
{
    TBackup* b = Saves();
    if (!b) return 0;
    BackupResetPractice(b);
    return 1;
}

// The mode is looked up only when there is a backup, so an index of 0 or more also proves that b
// isn't null. Mode 2 uses entry 0 and mode 4 entry 2.
int SetTrackState(int mode, int value)
{
    TBackup* b = Saves();
    const int i = b ? ModeIndex(mode, "SetTrackState") : -1;
    if (i < 0) return 0;
    b->playerGame.trackState[i] = value;
    return 1;
}

// Fails with -1, because SetTrackState can store 0 as an ordinary value.
int GetTrackState(int mode)
{
    TBackup* b = Saves();
    const int i = b ? ModeIndex(mode, "GetTrackState") : -1;
    return i < 0 ? -1 : b->playerGame.trackState[i];
}

int SetModeAvailable(int mode, int flag)
{
    TBackup* b = Saves();
    const int i = b ? ModeIndex(mode, "SetModeAvailable") : -1;
    if (i < 0) return 0;
    // Compares the whole integer, unlike the setters that use LowByteIsOne: 257 is stored as 0
    // here.
    b->playerGame.modeAvailable[i] = flag == 1 ? 1 : 0;
    return 1;
}

// A bad mode answers 0, as an unavailable one does, but is traced.
int IsModeAvailable(int mode)
{
    TBackup* b = Saves();
    const int i = b ? ModeIndex(mode, "IsModeAvailable") : -1;
    return i < 0 ? 0 : (b->playerGame.modeAvailable[i] ? 1 : 0);
}

int SetCataPreviousWin(int flag)
{
    TBackup* b = Saves();
    if (!b) return 0;
    b->playerGame.cataPreviousWin = LowByteIsOne(flag) ? 1 : 0;
    return 1;
}

int GetCataPreviousWin()
{
    TBackup* b = Saves();
    return b && b->playerGame.cataPreviousWin ? 1 : 0;
}

// A null name gives 0, while a missing backup and an unknown track give -1, so a caller that tests
// only for -1 takes a null name for a score of 0.
int GetCataTrackBestAudimat(const char* trackName)
{
    if (!trackName) {
        TraceError("%sGetCataTrackBestAudimat(): 'trackName' is NULL !", kError);
        return 0;
    }
    TBackup* b = Saves();
    if (!b) return -1;
    for (const TBestAudimat& a : b->playerGame.cataBestAudimat)
        if (std::strncmp(a.trackName, trackName, kBackupNameBytes) == 0) return a.bestScore;
    TraceError("%sGetCataTrackBestAudimat(): Unknown track '%s' !", kError, trackName);
    return -1;
}

// Passes the flag on as it came; GetCSFlag reduces what it reads to 0 or 1.
int SetCSFlag(int flag)
{
    TBackup* b = Saves();
    if (!b) return 0;
    b->SetCSFlag(flag);
    return 1;
}

int GetCSFlag()
{
    TBackup* b = Saves();
    return b && b->GetCSFlag() ? 1 : 0;
}

int SetCSMode(int mode)
{
    TBackup* b = Saves();
    if (!b) return 0;
    b->SetCSMode(mode);
    return 1;
}

// Tells only zero from nonzero, so the exact value given to SetCSMode can't be read back here.
int GetCSMode()
{
    TBackup* b = Saves();
    return b && b->GetCSMode() ? 1 : 0;
}

// A constant, so it answers without a backup too.
int GetCompetitorNum() { return kCompetitors; }

int ResetCompetitorTab()
{
    TBackup* b = Saves();
    if (!b) return 0;
    BackupResetCompetitors(b);
    return 1;
}

// A null name is refused silently with 0, the same result as for a missing backup.
int ResetPodScore(const char* podName)
{
    TBackup* b = Saves();
    return b && podName ? BackupResetPodScore(b, podName) : 0;
}

int AddPointTo(const char* podName, int points)
{
    TBackup* b = Saves();
    return b && podName ? BackupAddPointToPod(b, podName, points) : 0;
}

int SortCompetitor()
{
    TBackup* b = Saves();
    if (!b) return 0;
    BackupSortCompetitors(b);
    return 1;
}

// The rank isn't checked here; it goes to BackupPodNameAtRank as given.
const char* GetPodNameAtRank(int rank)
{
    TBackup* b = Saves();
    return b ? BackupPodNameAtRank(b, rank) : nullptr;
}

// Without a backup this gives 0, which can't be told from a score of zero, whereas
// GetPodNameAtRank gives null.
int GetPodScoreAtRank(int rank)
{
    TBackup* b = Saves();
    return b ? BackupPodScoreAtRank(b, rank) : 0;
}

int GetPodOldScoreAtRank(int rank)
{
    TBackup* b = Saves();
    return b ? BackupPodOldScoreAtRank(b, rank) : 0;
}

// This and the bonus functions below only choose the array and the words for the trace; the range
// check and the flag rule are in the shared helpers.
int ActivePodBonus(int index, int flag)
{
    return ActiveBonus(&TPlayerGame::podBonus, index, flag, "ActivePodBonus", "Pod");
}
int IsPodBonusActive(int index) { return IsBonusActive(&TPlayerGame::podBonus, index, "IsPodBonusActive", "Pod"); }
int ActiveAttModuleBonus(int index, int flag)
{
    return ActiveBonus(&TPlayerGame::attModuleBonus, index, flag, "ActiveAttModuleBonus", "Attack module");
}
int IsAttModuleBonusActive(int index)
{
    return IsBonusActive(&TPlayerGame::attModuleBonus, index, "IsAttModuleBonusActive", "Attack module");
}
int ActiveDefModuleBonus(int index, int flag)
{
    return ActiveBonus(&TPlayerGame::defModuleBonus, index, flag, "ActiveDefModuleBonus", "Defence module");
}
int IsDefModuleBonusActive(int index)
{
    return IsBonusActive(&TPlayerGame::defModuleBonus, index, "IsDefModuleBonusActive", "Defence module");
}
int ActiveSpeedModuleBonus(int index, int flag)
{
    return ActiveBonus(&TPlayerGame::speedModuleBonus, index, flag, "ActiveSpeedModuleBonus", "Speed module");
}
int IsSpeedModuleBonusActive(int index)
{
    return IsBonusActive(&TPlayerGame::speedModuleBonus, index, "IsSpeedModuleBonusActive", "Speed module");
}

int CreateKVSave() { return -1; }

// The flag is reduced to 0 or 1 by its low byte before it is passed on; -1 means there is no
// backup.
int BuildPlayerSaveList(int flag)
{
    TBackup* b = Saves();
    return b ? b->BuildPlayerSaveList(LowByteIsOne(flag) ? 1 : 0) : -1;
}

int GoToPlayerSaveAt(int index)
{
    TBackup* b = Saves();
    return b ? BackupGoToPlayerSaveAt(b, index) : 0;
}

// The PSI getters read whichever save the cursor is on at the time of the call, so moving the
// cursor between two of them mixes the data of two saves. Texts fail with null and numbers with
// -1.
const char* GetPlayerSaveNamePSI()
{
    const TPlayerSaveInfo* save = CursorSave();
    return save ? save->fileName : nullptr;
}
const char* GetPlayerNamePSI()
{
    const TPlayerSaveInfo* save = CursorSave();
    return save ? save->playerName : nullptr;
}
int GetPodNumPSI()
{
    const TPlayerSaveInfo* save = CursorSave();
    return save ? save->podNum : -1;
}
int GetAttModNumPSI()
{
    const TPlayerSaveInfo* save = CursorSave();
    return save ? save->attModNum : -1;
}
int GetVitModNumPSI()
{
    const TPlayerSaveInfo* save = CursorSave();
    return save ? save->vitModNum : -1;
}
int GetDefModNumPSI()
{
    const TPlayerSaveInfo* save = CursorSave();
    return save ? save->defModNum : -1;
}

// Null and a missing backup give 0, so a 0 doesn't prove that a save of that name exists.
int IsPlayerGameFree(const char* saveName)
{
    TBackup* b = Saves();
    return b && saveName ? b->IsPlayerSaveFree(saveName) : 0;
}

int ClearCurrentPlayerGame()
{
    TBackup* b = Saves();
    if (!b) return 0;
    BackupClearPlayerGame(b);
    return 1;
}

int SetSaveMode()
{
    TBackup* b = Saves();
    return b ? b->SetSaveMode() : -1;
}

// Both a missing backup and a null name return -1, but only the null name is traced. The name's
// content isn't checked here.
int SavePlayerGame(const char* saveName)
{
    TBackup* b = Saves();
    if (!b) return -1;
    if (!saveName) {
        TraceError("%sSavePlayerGame(): 'saveName' is NULL !", kError);
        return -1;
    }
    return b->WritePlayerSave(saveName);
}

int SetLoadMode()
{
    TBackup* b = Saves();
    return b ? b->SetLoadMode() : -1;
}

// Follows the same checks as SavePlayerGame, so a -1 alone doesn't tell which of them failed.
int LoadPlayerGame(const char* saveName)
{
    TBackup* b = Saves();
    if (!b) return -1;
    if (!saveName) {
        TraceError("%sLoadPlayerGame(): 'saveName' is NULL !", kError);
        return -1;
    }
    return b->LoadPlayerSave(saveName);
}

int SetDelMode()
{
    TBackup* b = Saves();
    return b ? b->SetDelMode() : -1;
}

// The null test comes before the backup is asked to delete, so a null name removes nothing.
int DelPlayerGame(const char* saveName)
{
    TBackup* b = Saves();
    if (!b) return -1;
    if (!saveName) {
        TraceError("%sDelPlayerGame(): 'saveName' is NULL !", kError);
        return -1;
    }
    return b->DeletePlayerSave(saveName);
}

int MakeBackupName()
{
    TBackup* b = Saves();
    return b ? b->GetFreeSaveNumber() : -1;
}

// The same number MakeBackupName returns, as text in the shared buffer; a later GetTrackBestValue
// overwrites it. Null takes the place of -1 without a backup.
const char* GetFreeSave()
{
    TBackup* b = Saves();
    if (!b) return nullptr;
    std::snprintf(gScriptTextResult, sizeof gScriptTextResult, "%d", b->GetFreeSaveNumber());
    return gScriptTextResult;
}

const char* ReplaceByFreeSpaceNeeded(const char*) { return nullptr; }

// Answers 0 without a backup, where the load calls themselves give -1.
int CanLoad()
{
    TBackup* b = Saves();
    return b ? BackupCanLoad(b) : 0;
}

// A constant 0, independent of any setter called before it.
int SomethingHasGhanged() { return 0; }
int FormatMemoryCard() { return -1; }

const char* FindPlayerSave()
{
    TBackup* b = Saves();
    return b ? BackupFindPlayerSave(b) : nullptr;
}

}  // namespace ScriptFnc
