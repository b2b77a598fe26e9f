#pragma once
// The menu interface (gTInterfaceMenu): loads the menu pages the scripts ask
// for into an entity manager of their own, tears a finished race down when
// the menus take over, hands requested videos to the video screen, runs at
// most one popup over a page or a race, draws queued progress bars, keeps the
// definitions of the next race's pods, records the pods' statistics at the end
// of a race and holds the garage catalogue and information slots.
#include <cstdint>

#include "game/calls/Race.h"
#include "game/core/TClock.h"
#include "game/core/TPtrList.h"
#include "game/track/TrackLists.h"
#include "rwcore.h"
#include "script/calls/Presentation.h"

struct Rt2dBrush;
struct Rt2dPath;
struct RpLight;
class TEntityManager;

constexpr int kPageNameBytes = 64;
constexpr int kPopupNameBytes = 128;
constexpr int kRaceTablePods = 8;

struct TProgressBar {
    TEntity* entity;
    float x, y, width, height;  // 640 x 480 units
    float value;                // percent
    RwRGBA colour1, colour2, colour3;
};

struct TRaceRankEntry {
    uint8_t finalRank;
    char podName[64];
};

struct TPodRaceStats {
    uint64_t key;  // NameKey of the pod's name
    TPodStatsView stats;
};

// The video hand-off between the script that asks for a video, the menu
// interface that starts it and the video screen.
struct TSavedVideoMode {
    int32_t width, height, depth, flags;
};
extern int32_t gVideoRequested;
extern char gVideoRequestName[128];
extern char gVideoRequestSound[128];
extern int32_t gRecreateSoundManager;
extern int32_t gRestoreVideoMode;
extern TSavedVideoMode gSavedVideoMode;
extern RwCamera* gVideoCamera;
extern RwRaster* gVideoRaster;
extern int8_t gLogoStep;

class TInterfaceMenu {
public:
    TInterfaceMenu();
    ~TInterfaceMenu();
    TInterfaceMenu(const TInterfaceMenu&) = delete;
    TInterfaceMenu& operator=(const TInterfaceMenu&) = delete;

    int InitInterfaceMenu();
    void SetObjName(const char* name);
    void LoadObj();
    void UnloadObj();
    void LoadInterfaceObj(const char* name);
    void UnloadInterfaceObj();

    // An entity about to be deleted: the popup's starter, the selections and
    // the progress bars drawn on it let go of it.
    void ForgetEntity(const TEntity* entity);
    void StartPopup(const char* name, int value);
    void UpdatePopup();
    void StopPopup();

    int AddProgressBar(TEntity* entity, float value, float x, float y, float width, float height, RwRGBA colour1,
                       RwRGBA colour2, RwRGBA colour3);
    int PrintProgressBarOnCamera(RwCamera* camera);
    int DrawProgressBar(RwCamera* camera, float value, float x, float y, float width, float height,
                        RwRGBA colour1, RwRGBA colour2, RwRGBA colour3);
    int DrawProgressBarOn(RwCamera* camera, TEntity* entity, float value, RwRGBA colour1, RwRGBA colour2,
                          RwRGBA colour3);

    int SaveRaceStats();
    const char* GetPodStat(const char* podName, int statistic);
    int GetStatPodAudimat(const char* podName) const;
    int GetStatRankTime(const char* podName, int position) const;
    int GetBonusNegNum(const char* podName, int type) const;
    int GetBonusPlusNum(const char* podName, int type) const;
    const TPodRaceStats* FindStats(const char* podName) const;

    // The human player's definition, with control flags 1 (or 3 when the
    // computer pilot drives it).
    void AddDefaultPlayer(uint8_t kind);
    void ReleaseInfoReaders();
    // The menus' ambient light lives in the engine's interface world, and
    // with the engine: it goes before the engine stops for a mode change
    // (which destroys that world and frees every light left) and comes back
    // into the new world when the menus are set up on it again.
    void AddAmbientLight();
    void ReleaseAmbientLight();

    float viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    Rt2dBrush* brush = nullptr;
    Rt2dPath* path = nullptr;
    TPtrList progressBars;  // TProgressBar*, owned
    TPlayerDefList playerDefs;
    uint8_t state = 1;

    TEntityManager* popup = nullptr;
    TPopupState popupState = {};  // running flag, value, result
    int32_t popupUpdate = 0;
    TEntity* popupStarter = nullptr;
    TClock popupClock;
    char popupName[kPopupNameBytes] = {};

    TEntityManager* page = nullptr;
    // A page unloaded by one of its own entities' scripts (a mode it starts
    // starts a race) while its manager walks them; deleted after the walk.
    TEntityManager* retiredPage = nullptr;
    TEntity* pageSelection = nullptr;
    TEntity* popupSelection = nullptr;

    char pendingName[kPageNameBytes] = {};
    char currentName[kPageNameBytes] = {};
    char previousName[kPageNameBytes] = {};

    int32_t wonLastRace = 0;
    int32_t wonPreviousRace = 1;

    TRaceRankEntry rankTable[kRaceTablePods] = {};
    int32_t rankCount = 0;
    TInfoSlots info = {};
    TPodRaceStats stats[kRaceTablePods] = {};
    int32_t statsCount = 0;
    TGarageCatalogue garage = {};

    char statText[32] = {};

private:
    void TearDownRace();

    RpLight* ambientLight = nullptr;
};
