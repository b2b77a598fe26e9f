#pragma once
// The race track, from the race start to the return to the menus: its worlds,
// settings, segment graph, physical object and scripts (loaded by the
// constructor), the start positions the object list adds, the checkpoints,
// zones and missile templates the race start completes it with, the race end
// and the five track events the track scripts receive.
#include <cstdint>

#include "game/calls/Pilot.h"
#include "game/core/TKeyList.h"
#include "game/core/TPtrList.h"
#include "game/track/TSegment.h"
#include "game/track/TrackLists.h"
#include "rpworld.h"

class TEntity;
class TPhyTrack;
class TScriptObject;

// Track script events.
enum TTrackEvent : int {
    kTrackPodNewLap = 0,
    kTrackEntityDeath = 1,
    kTrackRaceStart = 2,
    kTrackObjectContact = 3,
    kTrackRaceStopped = 4,
};

// What events 0 and 1 carry: the pod's or entity's name and, for a new lap,
// the lap just completed in whole seconds.
struct TTrackEventParams {
    const char* name;
    uint32_t seconds;
};

// Start numbers at or above this are no reference for the start path node.
constexpr int64_t kStartNumberLimit = 100000;

class TTrack {
public:
    // Loads the track (its result is kept in `loaded`), then creates the
    // object world and its camera.
    explicit TTrack(const char* trackName);
    ~TTrack();
    TTrack(const TTrack&) = delete;
    TTrack& operator=(const TTrack&) = delete;

    // 1 on success; 0 when a track is loaded already, when the world file
    // cannot be opened or when no physics parameter file can be read.
    int Load(const char* trackName);
    void InitScripts();
    void UpdateScript();
    void EndRace();
    // 1, or 0 for an event above 4.
    int NotifyScript(int event, const TTrackEventParams* params);

    // The race start's completion of the track, each once per race.
    int CreateMissileTemplates();
    int AddMissileTemplates(int typeNumber, int count, const char* missileName);
    int InitCheckpoints();
    int InitZones();
    int InitPodStats();

    // Builds the segment graph from the segment clump: one node per named
    // atomic, then the links and tolerances of their frames' user data.
    void BuildSegmentGraph();
    // The two passes over the segment clump's atomics that build the graph;
    // `track` is the TTrack.
    static RpAtomic* AddSegmentNode(RpAtomic* atomic, void* track);
    static RpAtomic* LinkSegmentNode(RpAtomic* atomic, void* track);

    // Takes every reference to the entity out of the track's lists, as the
    // entity is deleted.
    void ForgetEntity(const TEntity* entity);

    float bonusHeight = 0;
    float startHeight = 0;
    float restartHeight = 0;
    int32_t lockCamOnPhantom = 0;
    TPhyTrack* phys = nullptr;
    char* name = nullptr;
    TKeyList startPositions;  // start number (sign-extended) -> RwMatrix, owned
    uint32_t leadingLap = 0;
    RpClump* segmentClump = nullptr;
    TScriptObject* script = nullptr;
    TScriptObject* globalScript = nullptr;
    TEntity* background = nullptr;
    TCheckpointList checkpoints;
    TPtrList endOfTrack;  // of trigger entities
    TIaPathGraph pathGraph;  // the computer pilot's, filled from the track's path file
    TIaPathNode* startPathNode = nullptr;
    TSegmentNode* firstSegmentNode = nullptr;
    TSegmentNode* lastSegmentNode = nullptr;
    TKeyList segmentGraph;  // NameKey of a segment name -> TSegmentNode, owned
    TIaPathTables pathTables;  // the pilot's debug line tables of the graph
    TKeyList missileTemplates;  // NameKey of a missile name -> TPtrList of missile entities, owned
    uint16_t podCount = 0;
    uint16_t lapCount = 0;
    TPtrList mineZones;
    TPtrList smokeZones;
    int32_t trackLength = 0;
    RpWorld* collisionWorld = nullptr;
    uint32_t podEntitiesCreated = 0;
    int32_t killBonusCount = 1;
    uint16_t killBonusWindow = 20;
    int32_t overtakingBonusCount = 2;
    int32_t overtakingBonusWindow = 7;
    float loopingSpinRatio = 0;
    int32_t respawnDelay = -1;
    // The result of the constructor's Load.
    int32_t loaded = 0;

private:
    void ApplySettings();
    void LoadSegments(const char* segmentPath);
    void LoadPhysics(const char* trackName);
    void CreateScripts(const char* trackName);
    void CreateObjectWorld();
    void DestroySegmentGraph();
};

// The current track; null outside races.
extern TTrack* gTrack;

// The race start's track: a new TTrack of that name, made gTrack. A track
// whose load fails is reported, deleted (gTrack null again) and the game goes
// back to the menus; null then, or when memory runs out.
TTrack* CreateRaceTrack(const char* trackName);

// Whether the race entity manager holds a bonus of that kind.
int IsBonusKindOnTrack(uint8_t kind);
// Labels the path node and the nodes after it with their distance from the start.
void SetPathNodeDistance(TIaPathNode* node, int32_t distance);
