/*
 * Brings the RenderWare engine up, takes it down and restarts it in another video mode. The order
 * is CreateEngine, whose constructor initialises the engine, then AttachPluginsAndOpen, then
 * Start. StopAndRestart goes back only as far as the opened state, where a video mode can be
 * chosen, so plugins stay attached; it then calls Start again and rebuilds what it released. The
 * destructor reads the engine's state to learn how far down it still has to go. Worlds, cameras,
 * rasters and textures are released while the engine still runs.
 */
#include "game/engine/TEngine.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "RpCollision.h"
#include "RpHAnim.h"
#include "RpRandom.h"
#include "RpSkin.h"
#include "RpWorldObject.h"
#include "Rt2d.h"
#include "RtPNG.h"
#include "game/backup/TBackup.h"
#include "RpLODAtomic.h"
#include "RpMatFX.h"
#include "RpMorph.h"
#include "RpPVS.h"
#include "RpParticles.h"
#include "RpSpline.h"
#include "RpUserData.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/Trigonometry.h"
#include "game/calls/Presentation.h"
#include "game/core/GameMemory.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/engine/SortedRender.h"
#include "game/main/Startup.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "platwin/WinWindowClass.h"

TEngine* gTEngine = nullptr;
// Set to 1 once RwEngineInit succeeds. CreateEngine reports only the allocation, so this is where
// a failed initialisation shows.
int32_t gEngineReady = 0;
RtCharset* gDebugCharsets[2] = {nullptr, nullptr};

namespace {

RwMemoryFunctions gEngineMemory;
// The engine's own texture reader, which ReadTextureNoMask calls.
RwTextureCallBackRead gDefaultTextureRead = nullptr;

// Used by the constructor before RwEngineInit and again by ResetForRestart.
void FillMemoryFunctions()
{
    gEngineMemory = RwMemoryFunctions{EngineMemAlloc, EngineMemFree, EngineMemRealloc, EngineMemCalloc};
}

struct PluginStep {
    RwBool (*attach)(void);
    const char* failure;
};

// The attach order is part of every stream the game reads: plugin data is
// laid out in it.
const PluginStep kPlugins[] = {
    {RpWorldPluginAttach, " Erreur: RpWorldPluginAttach  !!!"},
    {RpSplinePluginAttach, " Erreur: RpSplinePluginAttach  !!!"},
    {RpMatFXPluginAttach, "Erreur : RpMatFXPluginAttach() !!!"},
    {RpAtomicNamePluginAttach, " Erreur: RpAtomicNamePluginAttach  !!!"},
    {RpMaterialNamePluginAttach, " Erreur: RpMaterialNamePluginAttach  !!!"},
    {RpHAnimPluginAttach, " Erreur: RpHAnimPluginAttach  !!!"},
    {RpSkinPluginAttach, " Erreur: RpSkinPluginAttach  !!!"},
    {RpRandomPluginAttach, " Erreur: RpRandomPluginAttach  !!!"},
    {RpCollisionPluginAttach, " Erreur: RpCollisionPluginAttach  !!!"},
    {RpLODAtomicPluginAttach, " Erreur: RpLODAtomicPluginAttach  !!!"},
    {RpParticlesAtomicPluginAttach, " Erreur: RpParticlesAtomicPluginAttach  !!!"},
    {RpAtomicExtInfosPluginAttach, " Erreur: RpAtomicExtInfosPluginAttach  !!!"},
    {RpMorphPluginAttach, " Erreur: RpMorphPluginAttach  !!!"},
    {RpUserDataPluginAttach, " Erreur: RpUserDataPluginAttach   !!!"},
    {RpPVSPluginAttach, " Erreur: RpPVSPluginAttach  !!!"},
    // Ours, last: it carries no stream data, only the note that a world is gone.
    {RpWorldRayQueryPluginAttach, " Erreur: RpWorldRayQueryPluginAttach  !!!"},
};

// The instance pointer is tested first because the status is read through it; with no instance the
// state counts as none.
RwEngineState EngineState()
{
    return RwEngineInstanceCurrent ? RWSRCGLOBAL(engineStatus) : rwENGINESTATENONE;
}

// Takes the owner's pointer by reference and nulls it, so a second call does nothing. The camera
// is detached but not destroyed, as its owner still needs it; clumps and lights are destroyed with
// the world.
void DestroyWorld(RpWorld*& world, RwCamera* camera)
{
    if (!world) return;
    if (camera) RpWorldRemoveCamera(world, camera);
    RpWorldForEachClump(world, DestroyWorldClump, nullptr);
    RpWorldForEachLight(world, DestroyWorldLight, nullptr);
    RpWorldDestroy(world);
    world = nullptr;
}

// Slots are nulled as they are freed, so the destructor can run this again after a restart that
// failed.
void DestroyCharsets()
{
    for (RtCharset*& charset : gDebugCharsets) {
        if (charset) RtCharsetDestroy(charset);
        charset = nullptr;
    }
}

}  // namespace

// The engine's blocks come from the C heap, so they have to be released through EngineMemFree and
// not by another allocator.
void* EngineMemAlloc(size_t size) { return std::malloc(size); }
void EngineMemFree(void* block) { std::free(block); }
void* EngineMemRealloc(void* block, size_t size) { return std::realloc(block, size); }
void* EngineMemCalloc(size_t count, size_t size) { return std::calloc(count, size); }

int CreateEngine()
{
    gTEngine = new (std::nothrow) TEngine;
    return gTEngine ? 1 : 0;
}

TEngine::TEngine()
{
    FillMemoryFunctions();
    if (RwEngineInit(&gEngineMemory, 0))
        gEngineReady = 1;
    else
        TraceError(" Erreur: RwEngineInit  !!!");
    // The distances grow with the square of the index: 10, 20, 50, 100 and so on up to 820.
    for (int i = 0; i < 10; ++i) lodDistances[i] = static_cast<float>((i * i + 1) * 10);
    // Marks the cache as unknown until SetRenderState records a first value.
    for (uint32_t& state : renderStates) state = kRenderStateUnset;
    SFXPodLightResetCount();
}

TEngine::~TEngine()
{
    ReleaseDictionary();
    // Worlds go before cameras, because each world has to let go of its camera while that camera
    // still exists.
    DestroyWorlds(true);
    CameraDestroy(raceCamera);
    CameraDestroy(interfaceCamera);
    raceCamera = interfaceCamera = nullptr;
    DestroyRasters();
    if (objectCamera) {
        // The frame is fetched before it is detached, since destroying the camera does not destroy
        // the frame and the pointer would be lost.
        RwFrame* frame = RwCameraGetFrame(objectCamera);
        RwObjectSetFrame(&objectCamera->object, nullptr);
        RwCameraDestroy(objectCamera);
        if (frame) RwFrameDestroy(frame);
        objectCamera = nullptr;
    }
    DestroyCharsets();
    // An engine that a failed start or a failed mode choice closed already is
    // only taken down the rest of the way.
    if (EngineState() == rwENGINESTATESTARTED) {
        Rt2dClose();
        RwEngineStop();
    }
    if (EngineState() == rwENGINESTATEOPENED) RwEngineClose();
    if (EngineState() == rwENGINESTATEINITED) RwEngineTerm();
    FreeDebugTexts();
    modelCache.Clear();
}

// Plugins enlarge the engine's objects, so they must be attached after initialisation and before
// opening. The first failure ends the sequence with 0 and leaves the engine initialised for the
// destructor to terminate.
int TEngine::AttachPluginsAndOpen(HWND window)
{
    for (const PluginStep& step : kPlugins) {
        if (!step.attach()) {
            // The message is passed as an argument, so it is not read as a format string.
            TraceError("%s", step.failure);
            return 0;
        }
    }
    RwEngineOpenParams params{window};
    if (!RwEngineOpen(&params)) {
        TraceError(" Erreur: RwEngineOpen  !!!");
        return 0;
    }
    return 1;
}

// Runs at first start and again from StopAndRestart. If the engine itself does not start, it is
// closed and terminated here, and the destructor then finds no state left to undo.
int TEngine::Start()
{
    RwResourcesSetArenaSize(kResourceArenaBytes);
    if (!RwEngineStart()) {
        RwEngineClose();
        RwEngineTerm();
        TraceError(" Erreur: RwEngineStart  !!!");
        return 0;
    }
    // The PNG loader is chosen at registration, so gVoodoo has to be settled before this call.
    if (!RwImageRegisterFormat("png", gVoodoo ? ReadPngForVoodoo : RtPNGImageLoad, nullptr)) return 0;
    // Saved before the replacement goes in, because ReadTextureNoMask calls it; saved afterwards,
    // it would be ReadTextureNoMask calling itself.
    gDefaultTextureRead = RwTextureGetReadCallBack();
    RwTextureSetReadCallBack(ReadTextureNoMask);
    const RwRGBA white = {255, 255, 255, 128}, red = {255, 0, 0, 128}, clear = {0, 0, 0, 0};
    gDebugCharsets[0] = RtCharsetCreate(&white, &clear);
    gDebugCharsets[1] = RtCharsetCreate(&red, &clear);
    textureDictionary = currentDictionary = RwTextureDictionaryCreate();
    RwTextureDictionarySetCurrent(textureDictionary);
    return 1;
}

// The value is sent to the engine even when it equals the cached one. A state outside the cache is
// sent too, but not recorded.
void TEngine::SetRenderState(int32_t state, uint32_t value)
{
    if (state >= 0 && state < kRenderStateCacheSize) renderStates[state] = value;
    // RwRenderStateSet takes plain numbers in a pointer argument; widening through uintptr_t keeps
    // the cast valid on 64 bits.
    RwRenderStateSet(state, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
}

// The caller's mask name is not handed to the engine's reader; it is only recorded on the texture
// after a successful read. Null comes back before Start has saved a reader.
RwTexture* ReadTextureNoMask(const RwChar* name, const RwChar* maskName)
{
    if (!gDefaultTextureRead) return nullptr;
    RwTexture* texture = gDefaultTextureRead(name, "");
    if (texture && maskName && maskName[0]) RwTextureSetMaskName(texture, maskName);
    return texture;
}

// RwTextureDestroy drops one reference at a time. The loop stops at one, the dictionary's own, so
// destroying the dictionary afterwards really frees the texture.
RwTexture* ReleaseTexture(RwTexture* texture, void*)
{
    while (texture->refCount > 1) RwTextureDestroy(texture);
    return texture;
}

// The returned pointer only tells an engine walk to go on; the dictionary is gone and must not be
// used.
RwTextureDictionary* ReleaseTextureDictionary(RwTextureDictionary* dictionary, void*)
{
    RwTextureDictionaryForEachTexture(dictionary, ReleaseTexture, nullptr);
    RwTextureDictionaryDestroy(dictionary);
    return dictionary;
}

// A clump has to leave its world before it is destroyed, or the world would keep a link to freed
// memory.
RpClump* DestroyWorldClump(RpClump* clump, void*)
{
    if (RpWorld* world = RpClumpGetWorld(clump)) RpWorldRemoveClump(world, clump);
    RpClumpDestroy(clump);
    return clump;
}

RpLight* DestroyWorldLight(RpLight* light, void*)
{
    if (RpWorld* world = RpLightGetWorld(light)) RpWorldRemoveLight(world, light);
    RpLightDestroy(light);
    return light;
}

void TEngine::ReleaseDictionary()
{
    if (!textureDictionary) return;
    RwTextureDictionaryForEachTexture(textureDictionary, ReleaseTexture, nullptr);
    RwTextureDictionaryDestroy(textureDictionary);
    textureDictionary = currentDictionary = nullptr;
}

// The destructor passes true; StopAndRestart passes false and keeps the object world.
void TEngine::DestroyWorlds(bool objectWorldToo)
{
    DestroyWorld(trackWorld, CameraGetEngineCamera(raceCamera));
    DestroyWorld(interfaceWorld, CameraGetEngineCamera(interfaceCamera));
    if (objectWorldToo) DestroyWorld(objectWorld, objectCamera);
}

void TEngine::DestroyRasters()
{
    if (cameraRaster) RwRasterDestroy(cameraRaster);
    if (zRaster) RwRasterDestroy(zRaster);
    cameraRaster = zRaster = nullptr;
}

void TEngine::FreeDebugTexts()
{
    for (TDebugText* node = debugTexts.head; node;) {
        // The link is read before the node is freed, as it lies inside the node.
        TDebugText* next = node->next;
        MemFree(node->text);
        MemFree(node);
        node = next;
    }
    debugTexts = TDebugTextList{};
}

// Runs between the engine's stop and its new start. It puts fields back to starting values but
// frees nothing, so worlds and cameras must be destroyed beforehand.
void TEngine::ResetForRestart()
{
    trackWorld = interfaceWorld = nullptr;
    raceCamera = interfaceCamera = nullptr;
    baseClipDistance = farClipDistance = 500;
    if (gTBackup) farClipDistance = ComputeFarClipDistance(500, gTBackup->clippingRatio);
    clearColour = RwRGBA{0, 0, 0, 1};
    // Fog is set at two thirds of the far clip: a distance of 500 gives about 333.
    fogDistance = farClipDistance * 0.6666667f;
    FillMemoryFunctions();
    // The cached values describe the engine that was stopped and say nothing about the next one.
    for (uint32_t& state : renderStates) state = kRenderStateUnset;
    SFXPodLightResetCount();
}

// Returns 1 when there is nothing to change, and also when the wanted mode does not exist and the
// old one is put back; 0 means the engine did not start again. Full reset also clears the save
// list and the menu's settings.
int TEngine::StopAndRestart(int width, int height, int depth, int fullReset)
{
    if (!gFullScreen) return 1;
    RwVideoMode current{};
    RwEngineGetVideoModeInfo(&current, RwEngineGetCurrentVideoMode());
    TraceInfo("StopAndRestart oldmode: %d %d %d", current.width, current.height, current.depth);
    TraceInfo("StopAndRestart newmode: %d %d %d", width, height, depth);
    if (current.width == width && current.height == height && current.depth == depth) {
        TraceInfo("StopAndRestart pas de changement de res car oldmode et newmode sont identique");
        return 1;
    }
    // Both are noted while the engine runs: the subsystem is set again after the stop, and the old
    // mode is the fallback.
    const RwInt32 subSystem = RwEngineGetCurrentSubSystem();
    const RwInt32 oldMode = RwEngineGetCurrentVideoMode();

    // What lives on the engine goes before it stops.
    if (gTInterfaceMenu) InterfaceMenuReleaseDrawing(gTInterfaceMenu);
    ReleaseDictionary();
    DestroyWorlds(false);
    CameraDestroy(raceCamera);
    CameraDestroy(interfaceCamera);
    raceCamera = interfaceCamera = nullptr;
    DestroyRasters();
    TextDestroy(gTText);
    gTText = nullptr;
    modelCache.Clear();
    FreeDebugTexts();
    SFXManagerDestroy(gTSFXManager);
    gTSFXManager = nullptr;
    if (fullReset) {
        if (gTBackup) gTBackup->ClearSaveList();
        if (gTInterfaceMenu) InterfaceMenuReleaseSettings(gTInterfaceMenu);
    }
    // The dictionaries go first: destroying one unlinks it from the engine's list.
    std::vector<RwTextureDictionary*> dictionaries;
    RwTextureDictionaryForEach(
        [](RwTextureDictionary* d, void* list) {
            static_cast<std::vector<RwTextureDictionary*>*>(list)->push_back(d);
            return d;
        },
        &dictionaries);
    // The engine's own dictionary went with ReleaseDictionary above; these are the others still on
    // the list.
    for (RwTextureDictionary* d : dictionaries) ReleaseTextureDictionary(d, nullptr);
    DestroyCharsets();
    Rt2dClose();
    RwEngineStop();

    ResetForRestart();

    RwEngineSetSubSystem(subSystem);
    RwInt32 found = -1;
    // Takes the first exclusive mode that matches all three values, or leaves -1.
    for (RwInt32 i = 0, n = RwEngineGetVideoModeCount(); i < n && found < 0; ++i) {
        RwVideoMode m{};
        RwEngineGetVideoModeInfo(&m, i);
        if ((m.flags & rwVIDEOMODEEXCLUSIVE) && m.width == width && m.height == height && m.depth == depth) found = i;
    }
    if (found >= 0) {
        RwEngineSetVideoMode(found);
        gWindowWidth = static_cast<uint32_t>(width);
        gWindowHeight = static_cast<uint32_t>(height);
        TraceInfo("StopAndRestart: res changé en %d * %d * %d", width, height, depth);
        RwVideoMode chosen{};
        RwEngineGetVideoModeInfo(&chosen, RwEngineGetCurrentVideoMode());
        TraceInfo("StopAndRestart relle mode: %d %d %d", chosen.width, chosen.height, chosen.depth);
    } else {
        TraceInfo("StopAndRestart: impossible de changer la res en %d * %d * %d", width, height, depth);
        // The window sizes are left alone here, so the resize below uses those already in force.
        RwEngineSetVideoMode(oldMode);
    }

    // An engine that does not start again cannot run the game: it ends as a
    // failed start-up does.
    if (!Start()) {
        TraceError("StopAndRestart: le moteur ne redémarre pas, fin du jeu");
        // The released objects are not rebuilt on this path, so the caller must not go on drawing.
        gQuitRequested = 1;
        return 0;
    }
    SetWindowPos(gMainWindow, nullptr, 0, 0, static_cast<int>(gWindowWidth), static_cast<int>(gWindowHeight),
                 SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT client{};
    GetClientRect(gMainWindow, &client);
    TraceInfo("rect adjust: %d %d %d %d ", client.left, client.top, client.right, client.bottom);
    TraceInfo("StopAndRestart nouvelle taille windows: %d %d %d %d ", client.left, client.top, client.right,
              client.bottom);

    gFileInterface = RwEngineGetFileFunctions();
    PackInstallFileFunctions(gFileInterface);
    if (gTPackFileSystem) gTPackFileSystem->CloseAll();

    textureDictionary = currentDictionary = RwTextureDictionaryCreate();
    RwTextureDictionarySetCurrent(textureDictionary);
    gTSFXManager = SFXManagerCreate();
    gTText = TextCreate();
    CreateInterfaceWorld();
    // The sound manager was kept through the restart while the cameras were destroyed, so its
    // listener is set again.
    if (gTSoundManager) SoundManagerSetCameraAsListener(gTSoundManager);
    if (gTText) {
        TextInit(gTText);
        TextLoadTextTable(gTText);
    }

    TIniFile gameIni;
    gameIni.Load("Game.ini");
    float playerIA = 0;
    gameIni.GetValue("PlayerIA", &playerIA, nullptr);
    if (gTInterfaceMenu) {
        // An existing Player1 is kept. Otherwise a default player is added with 3 when PlayerIA is
        // nonzero and with 1 when it is zero.
        if (!InterfaceMenuHasPlayer(gTInterfaceMenu, NameKey(0, "Player1")))
            InterfaceMenuAddDefaultPlayer(gTInterfaceMenu, playerIA != 0 ? 3u : 1u);
        InterfaceMenuInit(gTInterfaceMenu);
    }
    return 1;
}
