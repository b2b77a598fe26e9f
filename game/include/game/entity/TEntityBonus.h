#pragma once
// A pick-up placed on the track by an object list, or an invisible effect
// entity of a malus. A visible bonus is offered to the pods every frame; its
// script decides what taking it does and takes it off; while it is hidden, its
// respawn rule decides when it comes back.
#include <cstdint>

#include "game/core/TClock.h"
#include "game/entity/TEntity.h"

// How a taken bonus comes back.
enum TBonusRespawn : uint32_t {
    kRespawnNever = 0,
    kRespawnDelay = 1,
    kRespawnRandom = 2,
    kRespawnByTakes = 3,
    kRespawnLaps = 4,
};

class TEntityBonus : public TEntity {
public:
    TEntityBonus(uint8_t type, const char* name, const char* modelFile, const char* scriptName, uint16_t flags);
    ~TEntityBonus() override;

    // Places the bonus at the world matrix and sets up its volumes, inverse
    // matrices and icon: 1, or 0 at the first failure.
    int InitBonus(uint8_t bonusKind, uint32_t mode, const uint32_t* parameters, uint32_t spare, const RwMatrix* ltm,
                  int32_t useEventFlag);
    // Hides a visible bonus: the new take count, 0 when hidden already.
    int32_t TakeOff();
    // Shows a hidden bonus again when its respawn rule is met.
    void UpdateRespawn();
    int UpdateInvLtm();

    uint8_t kind = 0;
    int32_t useEvent = 0;
    RwMatrix* inverseMatrix = nullptr;
    RwMatrix* oldInverseMatrix = nullptr;
    uint32_t respawnMode = 0;
    uint32_t respawnParams[4] = {};
    TClock clock;
    uint32_t randomDelay = 0;
    int32_t takeCount = 0;
    uint32_t lapAtTake = 0;
    RwTexture* icon = nullptr;

private:
    void DrawRandomDelay();
};
