#pragma once
// The current game mode (gTGameMode): the mode's script, the track to race,
// the race clock and the start countdown. A StartMode script function creates
// it and the race-starting one names the track; the tick then builds the race
// with StartTrack and runs Update each frame.
#include <cstdint>

#include "game/calls/Race.h"
#include "game/core/TClock.h"

class TScriptObject;
struct TPlayerDef;

// Game modes, the game-state values of their races.
enum TGameModeNumber : uint8_t {
    kModeArcade = 2,
    kModeCatastrophe = 3,
    kModeCarriere = 4,
    kModePractice = 5,
    kModeGarage = 6,
    kModeNetwork = 7,  // 7 to 127
};

class TGameMode {
public:
    explicit TGameMode(uint8_t modeNumber);
    // Runs the script's End.
    ~TGameMode();
    TGameMode(const TGameMode&) = delete;
    TGameMode& operator=(const TGameMode&) = delete;

    // The mode's script ("Arcade", "Catastrophe", "Carriere", "Practice",
    // "Garage" or "Network"); other modes keep the script they have.
    void CreateScript();
    void InitScript();
    // Builds the race: 1 when it is ready, 0 on failure (the tick then tries
    // again, but for a track that cannot be raced: see RefuseTrack).
    int StartTrack();
    // The countdown, then the mode script's Update.
    void Update();
    // Takes a copy of the name of the track to race.
    void SetTrackName(const char* name);

    TScriptObject* script = nullptr;
    uint16_t counter = 0;
    uint8_t mode = 0;
    char* trackName = nullptr;
    TClock clock;
    int32_t countdownActive = 0;
    uint8_t countdownStep = 0;
    // A script started another race during this one: the tick ends this race
    // after its frame, and the next tick starts the one named.
    int32_t raceRequested = 0;
    // The player was told why the track cannot be raced: a start tried again
    // says nothing more.
    bool toldRefusal = false;

private:
    void CreatePods();
    void CreateMenuPods();
    // A local player's pod that the computer pilot drives.
    void CreateComputerPlayerPod(const TPlayerDef& def);
    // Frees what a failed start made; 0.
    int UndoStart();
    // Lets go of the race interface of a track that cannot be raced, and
    // goes back to the menus or ends the game, saying why; 0.
    int RefuseTrack(const char* why);
    void ShowCountdown(int32_t text, uint8_t step, int32_t fadeOut, const char* sound);
    void EndCountdown();
};
