#pragma once
// The host's comment table: the chance (0 to 1) of a comment for each event of
// the player's pods, and the timing of the low-energy comment. Reset and read
// from "Setup.ini" each time the sound manager initialises; the pods' event
// handlers consult it.
#include <cstdint>

struct TZandorComments {
    float ProbGoodShoot = 1.0f;            // player_good_shoot_grp
    float ProbShooted = 1.0f;              // player_is_shooted_grp
    float ProbPodEnemyKilled = 1.0f;       // E_Explo
    float ProbPayerExplosed = 1.0f;        // player_explodes_grp
    float ProbPlayerLosesPosition = 1.0f;  // J_Depas
    float ProbPlayerWinsPosition = 1.0f;   // J_Doubl
    float ProbAttakMode = 1.0f;            // V_Mode2
    float ProbShieldMode = 1.0f;           // V_Mode1
    float ProbSpeedMode = 1.0f;            // V_Mode3
    float ProbNoEnoughNrj = 1.0f;          // V_Energ
    float ProbNoMoreLife = 1.0f;           // J_Vie
    float ProbSmokeStarts = 1.0f;          // player_smokes_grp
    float ProbZandorCheering = 1.0f;       // cheering_shout_grp
    // The low-energy comment: the earliest pod-clock time of the next one, and
    // the shortest and longest wait after one, in seconds.
    uint32_t nextEnergyCommentMs = 0;
    uint32_t energyWaitMin = 10;
    uint32_t energyWaitMax = 20;
};

extern TZandorComments gZandorComments;

// Back to the defaults, then each key "Setup.ini" holds: 1, or 0 (traced)
// when the file cannot be read.
int LoadZandorComments();
// After a low-energy comment was asked for at the pod's clock `now`: the
// earliest time of the next one, from the waits with a random draw.
uint32_t ScheduleNextEnergyComment(uint32_t now);
