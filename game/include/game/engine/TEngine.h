#pragma once
// The game's one wrapper around the rendering engine: it hands the engine the
// game's memory functions, attaches the plugins, opens and starts the engine,
// owns the worlds, cameras, lights and texture dictionary the game renders
// with, keeps a cache of render states, draws the race, menu and loading
// frames, queues debug text lines, and stops and restarts the engine in
// another full-screen video mode.
#include <cstddef>
#include <cstdint>

#include "RpWorld.h"
#include "RtCharset.h"
#include "game/core/TKeyList.h"
#include "platwin/WinWindow.h"

class TCamera;

// One queued debug line: an owned copy of the text, its pixel position and
// colour (0 white, 1 red).
struct TDebugText {
    char* text;
    int32_t x;
    int32_t y;
    int32_t colour;
    TDebugText* next;
    TDebugText* previous;
};

struct TDebugTextList {
    TDebugText* head = nullptr;
    TDebugText* tail = nullptr;
    uint32_t count = 0;
};

constexpr int kRenderStateCacheSize = 20;
constexpr uint32_t kRenderStateUnset = 0xFFFFFFFFu;
constexpr RwUInt32 kResourceArenaBytes = 10485760;

class TEngine {
public:
    // Initialises the engine with the game's memory functions.
    TEngine();
    // Frees the worlds, cameras and dictionary and closes the engine.
    ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // The plugins in their fixed order, then the engine opened on the window: 1 or 0.
    int AttachPluginsAndOpen(HWND window);
    // Starts the engine with its image reader, texture reader, debug character
    // sets and texture dictionary: 1 or 0 (the engine is then closed).
    int Start();
    // Restarts the engine in the full-screen mode of that size and depth, or in
    // the mode it had when the device lacks it. Nothing in a window or for the
    // current mode. 0 when the engine could not start again: the game then ends.
    int StopAndRestart(int width, int height, int depth, int fullReset);
    // Keeps the value in the cache and hands it to the engine.
    void SetRenderState(int32_t state, uint32_t value);

    // Frame rendering.
    int RenderGameFrame();
    int RenderInterfaceFrame();
    void DrawLoadingScreen(int percent);
    // The frame-buffer and z rasters, the interface lights and the interface
    // world with its camera: 1, or 0 when the world cannot be created.
    int CreateInterfaceWorld();
    // 1 when queued, 0 when the debug display is off (or the position does
    // not project).
    int AddDebugText(const char* text, int32_t x, int32_t y, int32_t colour);
    int AddDebugText3D(const char* text, const RwVector3* position, int32_t colour);
    // Draws every queued line once and empties the queue.
    void DrawDebugTexts();

    TKeyList modelCache;  // of TRwObject, by the NameKey of the model (and entity) name
    TDebugTextList debugTexts;
    RwTextureDictionary* textureDictionary = nullptr;
    RwTextureDictionary* currentDictionary = nullptr;
    RwRaster* cameraRaster = nullptr;
    RwRaster* zRaster = nullptr;
    RwVector3 trackOrigin = {0, 0, 0};
    RwVector3 interfaceOrigin = {0, 0, 0};
    RpWorld* trackWorld = nullptr;
    RpWorld* interfaceWorld = nullptr;
    RpWorld* objectWorld = nullptr;
    TCamera* raceCamera = nullptr;
    TCamera* interfaceCamera = nullptr;
    RwCamera* objectCamera = nullptr;
    RpLight* directionalLight = nullptr;
    RpLight* ambientLight = nullptr;
    float baseClipDistance = 500;
    float farClipDistance = 500;
    float fogDistance = 500 * 0.6666667f;
    RwRGBA clearColour = {0, 0, 0, 1};
    float lodDistances[10];
    uint32_t renderStates[kRenderStateCacheSize];

private:
    // Each world with its camera, its clumps and its lights.
    void DestroyWorlds(bool objectWorldToo);
    void ReleaseDictionary();
    // The frame-buffer and z rasters go with the cameras that draw into them.
    void DestroyRasters();
    void FreeDebugTexts();
    void ResetForRestart();
    // The passes of RenderInterfaceFrame that render the interface world.
    void RenderInterfaceWorld(bool hidePopup);
};

// The wrapper, from CreateEngine to the shutdown.
extern TEngine* gTEngine;
// 1 once the engine was initialised.
extern int32_t gEngineReady;
// The white (0) and red (1) debug character sets.
extern RtCharset* gDebugCharsets[2];

// 1 when gTEngine was created.
int CreateEngine();

// The engine's memory functions, in the order of its table.
void* EngineMemAlloc(size_t size);
void EngineMemFree(void* block);
void* EngineMemRealloc(void* block, size_t size);
void* EngineMemCalloc(size_t count, size_t size);

// Engine call-backs.
RwTexture* ReadTextureNoMask(const RwChar* name, const RwChar* maskName);
RwTexture* ReleaseTexture(RwTexture* texture, void* data);
RwTextureDictionary* ReleaseTextureDictionary(RwTextureDictionary* dictionary, void* data);
RpClump* DestroyWorldClump(RpClump* clump, void* data);
RpLight* DestroyWorldLight(RpLight* light, void* data);

// The track world's sector render call-back: collects the visible sectors
// and draws them with the call-back it replaced (gReplacedSectorRender).
RpWorldSector* CollectVisibleSector(RpWorldSector* sector);
extern RpWorldSectorRenderCallBack gReplacedSectorRender;
constexpr int kVisibleSectorCapacity = 1024;
extern int32_t gVisibleSectorCount;
extern RpWorldSector* gVisibleSectors[kVisibleSectorCapacity];
