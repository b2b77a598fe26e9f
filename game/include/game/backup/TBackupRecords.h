#pragma once
// The records the career keeps. Names are zero-terminated in 64-byte fields and
// are stored whole, bytes after the zero included.
#include <cstdint>

constexpr int kBackupNameBytes = 64;
constexpr int kTrackBestValues = 5;
constexpr int kArcadeTracks = 7;
constexpr int kCatastropheTracks = 6;  // also the audience table's size
constexpr int kCarriereTracks = 7;
constexpr int kPlayerBestTracks = 7;
constexpr int kCompetitors = 8;
constexpr int kPracticeDifficulties = 3;
constexpr int kKeyConfigWords = 18;
constexpr int kDeviceIdBytes = 16;

// A best lap or race time no race achieved yet (the pods' "no lap" value, two
// weeks): any time beats it, and it reads as no time.
constexpr int32_t kNoBestTime = 1209600000;

// Best value of one kind on one track and the player who holds it.
struct TBestValue {
    char holder[kBackupNameBytes];
    int32_t value;
};

// Values in order: best lap (ms, lower wins), race time (ms, lower wins), pods
// destroyed (higher wins), end score 0..100 (higher wins), rank 1..8 (lower wins).
// An empty track name marks a free record.
struct TTrackBest {
    char trackName[kBackupNameBytes];
    TBestValue values[kTrackBestValues];
};

struct TCompetitor {
    char name[kBackupNameBytes];
    int32_t score;
    int32_t oldScore;  // the score before the last change
    int32_t index;     // position before the last sort; never saved
};

struct TBestAudimat {
    char trackName[kBackupNameBytes];
    int32_t bestScore;
};

struct TPracticeResult {
    int32_t trackDone[3];
    int32_t allDone;
};

// The device and keys of player 1, as the player controls fill them in.
struct TInputDeviceBackup {
    uint8_t deviceId[2][kDeviceIdBytes];
    int32_t keyConfig[kKeyConfigWords];
};

// The current player's game: what a player save holds besides the header.
struct TPlayerGame {
    TInputDeviceBackup inputDevice;
    TPracticeResult practiceResults[kPracticeDifficulties];
    int32_t trackState[3];     // modes 2 Arcade, 3 Catastrophe, 4 Carriere; meanings are the scripts'
    int32_t modeAvailable[3];  // same modes
    int32_t cataNbLose;
    int32_t cataPreviousWin;
    TBestAudimat cataBestAudimat[kCatastropheTracks];
    TCompetitor competitors[kCompetitors];
    int32_t csFlag;
    int32_t csMode;
    TTrackBest playerBests[kPlayerBestTracks];
    int32_t reserved[3];
    char custumPod[kBackupNameBytes];
    char custumAttMod[kBackupNameBytes];
    char custumDefMod[kBackupNameBytes];
    char custumVitMod[kBackupNameBytes];
    int32_t podBonus[4];  // unlocked extra pods and modules
    int32_t attModuleBonus[4];
    int32_t defModuleBonus[4];
    int32_t speedModuleBonus[4];
};

// One listed player save: its header.
struct TPlayerSaveInfo {
    char fileName[kBackupNameBytes];  // without folder and extension
    char playerName[kBackupNameBytes];
    int32_t podNum;
    int32_t attModNum;
    int32_t vitModNum;
    int32_t defModNum;
    int32_t flag;  // 0: loadable
};
