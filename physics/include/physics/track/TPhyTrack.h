#pragma once
// The track's physical object: one kit body per part of the track's collision
// file, an index of the parts by name key, the parts tagged for a lap (whose
// collision switches when a pod starts one), the hooks the physics step runs
// on each side of the simulation, and a debug drawing of the parts under a pod.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/core/TKeyList.h"
#include "game/core/TPtrList.h"
#include "physics/objects/TPhyObject.h"

// A body tagged for a lap: 1 "_1st_", 2 "_2nd_", 3 "_3rd_", 4 "_4th_".
struct TPhyTrackLapPart {
    physkit::Body* body;
    uint16_t lapTag;
};

class TPhyTrack : public TPhyObject {
public:
    // Every body starts with its collision off; the loader switches the object on.
    TPhyTrack(const TPhyObjectParams& params, const char* collisionPath, TPhyManager* manager, TEntity* entity);
    ~TPhyTrack() override;

    // The first body of that name (a NameKey lookup), or null.
    physkit::Body* FindPartByName(const char* name);
    physkit::Body* FindPartByKey(uint64_t key);
    // The part a material of the track's world stands for, named after it in
    // lower case with "_Object", or null. The probes ask it at every hit, so
    // the answers for the first names are kept (the parts last as long as the
    // track).
    physkit::Body* FindPartOfMaterial(const char* materialName);
    // Makes the parts tagged for that lap passable and the other tagged parts solid. 1.
    uint32_t ActivateLapParts(uint32_t lapIndex);
    // Before the kit simulates: the first time, switches on the parts with a
    // code; then every part's touched word moves to touchedBefore.
    void PreStep();
    // After the kit simulates: marks every part with a code touched while the
    // local player's pod is in a jump over a track with a collision world.
    void PostStep();
    // A plain object built beside the track.
    void AddObject(const TPhyObjectParams& params, const char* collisionPath, TEntity* entity);

    // Colours whose three bytes add up to 255, half transparent.
    int16_t BuildPartTriangles(const void* surface) override;
    // Draws the parts under the entity's pod, the "up" parts while it hovers over
    // something, and the parts named like the last drawn. `distance` is not read. 1.
    virtual uint32_t DrawCollisionParts(float distance, TEntity* entity);

    TPtrList extraObjects;  // TPhyObject
    TKeyList partsByKey;    // NameKey of a body name -> physkit::Body
    std::vector<TPhyTrackLapPart> lapParts;
    std::vector<std::pair<std::string, physkit::Body*>> materialParts;
    uint16_t currentLapTag = 0;
    uint32_t markAllTouched = 0;
    uint32_t firstStep = 1;
};

// The ledge colour of the track's debug drawing: 0xAA then the three bytes of
// trunc(i / n x 16777215) scaled to add up to 255 (0, 0, 255 when they are all 0).
uint32_t TrackLedgeColour(uint32_t ledge, uint32_t ledges);
