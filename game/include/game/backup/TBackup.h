#pragma once
// The career: options, best results per track of the three single-player
// modes, the current player's game, name and choices, and the listed saves.
// Storage is left to a subclass (TBackupPC keeps files); this class only
// changes the records in memory.
#include <cstdint>

#include "game/backup/TBackupLinks.h"
#include "game/backup/TBackupRecords.h"
#include "game/core/TPtrList.h"

// Player 1's pod values at the end of a race, and which of its times the
// race achieved: a lap run, and the race finished.
struct TPodRaceValues {
    uint32_t bestLap;
    uint32_t raceTime;
    int32_t kills;
    int32_t score;
    int32_t rank;
    int32_t ranALap = 1;
    int32_t finished = 1;
};

// What a finished race tells the career. Null stands for a missing game mode,
// track or player 1 pod.
struct TRaceResult {
    const int* gameMode;  // the mode's number: 2 Arcade, 3 Catastrophe, 4 Carriere
    const char* trackName;
    const TPodRaceValues* player1;
};

class TBackup {
public:
    explicit TBackup(TBackupLinks* links = nullptr);
    virtual ~TBackup();
    TBackup(const TBackup&) = delete;
    TBackup& operator=(const TBackup&) = delete;

    // Storage, in this order.
    virtual int IsAvailable() = 0;
    virtual int WriteGameSave() = 0;
    virtual int ReadGameSave() = 0;
    virtual int SetSaveMode() = 0;
    virtual int WritePlayerSave(const char* fileName) = 0;
    virtual int SetLoadMode() = 0;
    virtual int LoadPlayerSave(const char* fileName) = 0;
    virtual int SetDelMode() = 0;
    virtual int DeletePlayerSave(const char* fileName) = 0;
    virtual int BuildPlayerSaveList(int flag) = 0;
    virtual int IsPlayerSaveFree(const char* fileName) = 0;
    virtual int GetFreeSaveNumber() = 0;

    void InitOptions();
    void ResetTrackBests();
    void ClearName();
    static int ResetPlayerGame(TPlayerGame* game);
    static void ResetPracticeResult(TPlayerGame* game);
    static void ResetCompetitorTab(TPlayerGame* game);
    void RefreshOptions();
    int ApplyOptions();
    int UpdateAvailableCounts();
    int UpdateTrackBest(const TRaceResult& race);

    int ResetPodScore(const char* podName);
    int AddPointToPod(const char* podName, int points);
    void SortCompetitors();
    const char* GetPodNameAtRank(int rank);
    int GetPodScoreAtRank(int rank);
    int GetPodOldScoreAtRank(int rank);

    void SetCSFlag(int flag) { playerGame.csFlag = flag; }
    int GetCSFlag() const { return playerGame.csFlag; }
    void SetCSMode(int mode) { playerGame.csMode = mode; }
    int GetCSMode() const { return playerGame.csMode; }

    int GoToPlayerSaveAt(int index);
    int CanLoad() const;
    TPlayerSaveInfo* FindPlayerSave() const;
    // The next free save number as text, in a buffer each call overwrites.
    const char* GetFreeSave();
    int ApplyPlayerInput();
    void ClearSaveList();

    char lastSaveName[kBackupNameBytes];
    int32_t soundVolume;
    int32_t musicVolume;
    int32_t voiceOn;
    float clippingRatio;
    int32_t videoTextOn;
    int32_t videoOn;
    TTrackBest arcadeBests[kArcadeTracks];
    TTrackBest catastropheBests[kCatastropheTracks];
    TTrackBest carriereBests[kCarriereTracks];
    TPlayerGame playerGame;
    char playerName[kBackupNameBytes];
    int32_t playerPodNum;
    int32_t playerAttModNum;
    int32_t playerVitModNum;
    int32_t playerDefModNum;
    TPtrList saveList;  // of TPlayerSaveInfo, owned
    TPtrListNode* saveCursor;

    TBackupLinks* links;

private:
    TCompetitor* FindCompetitor(const char* podName);
    TCompetitor* AtRank(int rank, const char* function);
};

// The career of the running game; null when there is no storage.
extern TBackup* gTBackup;
