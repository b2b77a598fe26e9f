// The engine wrapper's frames: the race frame, the menu frame and the loading
// screen; the interface world with its camera and lights; the debug text queue.
#include <cstring>

#include "Rt2d.h"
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
#include "game/calls/NetPlay.h"
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/core/GameMemory.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "RpWorldObject.h"

// CollectVisibleSector passes visible sectors that have polygons on to this callback; while it is
// null they are only listed.
RpWorldSectorRenderCallBack gReplacedSectorRender = nullptr;
// Entries of gVisibleSectors at or past this count are left over from earlier passes and must not
// be read.
int32_t gVisibleSectorCount = 0;
RpWorldSector* gVisibleSectors[kVisibleSectorCapacity];

namespace {

// Render states, engine numbering, and their values.
enum : int32_t {
    kZTest = 6,
    kZWrite = 8,
    kSrcBlend = 10,
    kDestBlend = 11,
    kVertexAlpha = 12,
    kFog = 14,
    kFogColour = 15,
    kFogType = 16,
};
constexpr uint32_t kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kFogLinear = 1;
// RwCameraClear: flag 1 clears the frame buffer, 2 the z buffer.
constexpr RwInt32 kClearImage = 1, kClearZ = 2;
constexpr float kInterfaceFarClip = 5000;
constexpr float kInterfaceCameraDistance = 457;
constexpr float kBackgroundFarClip = 100000;
const RwRGBA kOpaqueBlack = {0, 0, 0, 255};
const RwRGBA kDebugTextColour = {192, 192, 192, 255};
constexpr float kDebugTextHeight = 20;

// A stopwatch over a phase of the frame.
struct Phase {
    // Starting here and stopping in the destructor ties the timing to the enclosing scope, so an
    // early return still stops the clock.
    explicit Phase(int id) : clock(GameStopwatch[id]) { clock.Start(); }
    ~Phase() { clock.Stop(); }
    TClock& clock;
};

RwUInt32 PresentFlags() { return gFullScreen ? 1 : 0; }

// A missing manager or list counts as having no entities.
int HasEntities(TEntityManager* manager)
{
    TKeyList* all = manager ? EntityManagerGetList(manager, TEntityList::All) : nullptr;
    return all && all->count > 0;
}

TEntityManager* PageManager()
{
    return gTInterfaceMenu ? InterfaceMenuGetPageManager(gTInterfaceMenu) : nullptr;
}

bool PopupOpen() { return gTInterfaceMenu && InterfaceMenuHasPopup(gTInterfaceMenu); }

// A texture of the engine object's dictionary, read and added when missing.
RwTexture* DictionaryTexture(RwTextureDictionary* dictionary, const char* name)
{
    RwTexture* texture = dictionary ? RwTextureDictionaryFindNamedTexture(dictionary, name) : nullptr;
    if (texture) return texture;
    texture = RwTextureRead(name, nullptr);
    // Adding the texture lets the next call find it instead of reading the file again.
    if (texture && dictionary) RwTextureDictionaryAddTexture(dictionary, texture);
    return texture;
}

}  // namespace

// Must be called inside an open camera update. With hidePopup the popup's entities are hidden for
// this one render and then get their former visibility back, so the page is drawn alone.
void TEngine::RenderInterfaceWorld(bool hidePopup)
{
    SetRenderState(kZWrite, 1);
    SetRenderState(kZTest, 1);
    SetRenderState(kSrcBlend, kBlendSrcAlpha);
    SetRenderState(kDestBlend, kBlendInvSrcAlpha);
    SetRenderState(kFog, 0);
    SetRenderState(kVertexAlpha, 1);
    TEntityManager* popup = hidePopup && gTInterfaceMenu ? InterfaceMenuGetPopupManager(gTInterfaceMenu) : nullptr;
    if (popup) EntityManagerHideEntities(popup);
    RpWorldRender(interfaceWorld);
    if (popup) EntityManagerRestoreVisibility(popup);
}

// Builds one race picture in layers: background, track with shadows, objects, interface and popup,
// then shows it. This method clears the picture only once, at the start, so each layer lands on
// the ones before it and their order matters. Missing worlds, cameras or managers skip their own
// part, and without a race camera nothing is drawn. The result is 1 on every path.
int TEngine::RenderGameFrame()
{
    RwCamera* race = CameraGetEngineCamera(raceCamera);
    RwCamera* iface = CameraGetEngineCamera(interfaceCamera);
    if (!race) return 1;
    // Visibility depends on where the camera stands, so the position is given before the track is
    // rendered.
    if (trackWorld) RpPVSSetViewPosition(trackWorld, &RwFrameGetWorldMatrix(RwCameraGetFrame(race))->pos);
    {
        Phase phase(kSwSfxUpdate);
        if (gTSFXManager) SFXManagerUpdate(gTSFXManager);
    }
    {
        Phase phase(kSwWarp);
        RpClump* background = gTrack ? TrackGetBackgroundClump(gTrack) : nullptr;
        // The picture is cleared under the background too: where the
        // background leaves a gap, the clear colour shows, not what earlier
        // frames (the loading screen, last second's countdown) left there.
        RwCameraClear(race, &clearColour, kClearImage | kClearZ);
        if (background) {
            // The background reaches much further than the track. The normal far plane comes back
            // below, before the track and objects are drawn.
            RwCameraSetFarClipPlane(race, kBackgroundFarClip);
            if (RwCameraBeginUpdate(race)) {
                SetRenderState(kZTest, 1);
                SetRenderState(kZWrite, 1);
                SetRenderState(kFog, 0);
                RpClumpRender(background);
                RwCameraEndUpdate(race);
            }
        }
    }
    RwCameraSetFarClipPlane(race, farClipDistance);
    if (objectCamera) RwCameraSetFarClipPlane(objectCamera, farClipDistance);
    {
        Phase phase(kSwInfo);
        // Level-of-detail atomics need the viewing camera, so it is set before the worlds that may
        // contain them are rendered.
        RpLODAtomicSetCamera(race);
        // Nothing is drawn in this update; it only sets the two depth states.
        if (RwCameraBeginUpdate(race)) {
            SetRenderState(kZTest, 1);
            SetRenderState(kZWrite, 1);
            RwCameraEndUpdate(race);
        }
    }
    {
        Phase phase(kSwSfxDisplay);
        if (gTSFXManager) SFXManagerRender(gTSFXManager, race);
    }
    {
        Phase phase(kSwWorldRender);
        // This stopwatch runs inside the world render phase, so its time is counted in both.
        GameStopwatch[kSwBeginUpdate].Start();
        race->fogPlane = fogDistance;
        const bool begun = RwCameraBeginUpdate(race) != nullptr;
        GameStopwatch[kSwBeginUpdate].Stop();
        if (begun) {
            if (trackWorld) {
                // The track is drawn without vertex alpha; the object pass turns it on again.
                SetRenderState(kVertexAlpha, 0);
                SetRenderState(kSrcBlend, kBlendSrcAlpha);
                SetRenderState(kDestBlend, kBlendInvSrcAlpha);
                SetRenderState(kZTest, 1);
                SetRenderState(kZWrite, 1);
                SetRenderState(kFog, 1);
                SetRenderState(kFogType, kFogLinear);
                // Packs the clear colour as opaque alpha, red, green and blue from the high byte
                // down, so 16, 32, 48 becomes 0xFF102030. Using the clear colour makes distant
                // track fade into the cleared picture.
                SetRenderState(kFogColour, 0xFF000000u | uint32_t(clearColour.red) << 16 |
                                               uint32_t(clearColour.green) << 8 | clearColour.blue);
                // CollectVisibleSector only appends, so the count has to return to zero before a
                // new pass.
                gVisibleSectorCount = 0;
                RpWorldRender(trackWorld);
                SetRenderState(kFog, 0);
                // The shadows multiply the picture under them: the whole
                // track must be there first, and no fog colour in them.
                if (gTSFXManager) SFXManagerRenderShadows(gTSFXManager, race);
            }
            RwCameraEndUpdate(race);
        }
    }
    {
        Phase phase(kSwWorldObject);
        gSortedRenderCounts[0] = gSortedRenderCounts[1] = 0;
        if (objectCamera && RwCameraBeginUpdate(objectCamera)) {
            if (objectWorld) {
                gSortedTieStep = 0.01f;
                // Emptied before the world render, so that DrawSortedAtomics below does not draw
                // entries kept from an earlier pass.
                EmptySortedAtomics();
                SetRenderState(kVertexAlpha, 1);
                SetRenderState(kSrcBlend, kBlendSrcAlpha);
                SetRenderState(kDestBlend, kBlendInvSrcAlpha);
                RpWorldRender(objectWorld);
                DrawSortedAtomics(1);
            }
            // The camera's own clump is drawn after the objects, and even when there is no object
            // world.
            if (RpClump* own = CameraGetOwnClump(raceCamera)) RpClumpRender(own);
            RwCameraEndUpdate(objectCamera);
        }
    }
    {
        Phase phase(kSwInterfaceGame);
        gVisibleSectorCount = 0;
        // Drops the race objects, leaving the list to the atomics of the interface render that
        // follows.
        EmptySortedAtomics();
        // Runs even when the interface is not drawn this frame, so its state keeps up with the
        // race.
        if (gTInterfaceGame) InterfaceGameUpdateIG(gTInterfaceGame);
        if (iface) RwCameraSetFarClipPlane(iface, kInterfaceFarClip);
        // When the menu page has no entities the whole pass is skipped, including the texts and
        // the debug queue.
        if (iface && interfaceWorld && HasEntities(PageManager()) && RwCameraBeginUpdate(iface)) {
            SetRenderState(kFog, 0);
            // With depth test and depth writing off, the interface covers the race picture
            // whatever its distance, and later draws cover earlier ones.
            SetRenderState(kZWrite, 0);
            SetRenderState(kZTest, 0);
            SetRenderState(kSrcBlend, kBlendSrcAlpha);
            SetRenderState(kDestBlend, kBlendInvSrcAlpha);
            RpWorldRender(interfaceWorld);
            auto drawMenuSorted = [](RpAtomic* atomic) {
                RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
                // Atomics in any other render mode are passed over here. The saved callback is the
                // one that really draws the atomic.
                if (ext && ext->renderMode == kRenderMenuSorted && ext->savedRender) ext->savedRender(atomic);
            };
            for (const auto& [distance, atomic] : gSortedAtomics) drawMenuSorted(atomic);
            // Atomics in the overflow list carry no distance, so they come after the sorted ones
            // in stored order.
            for (RpAtomic* atomic : gSortedOverflow) drawMenuSorted(atomic);
            if (gTInterfaceGame) InterfaceGameDisplay(gTInterfaceGame);
            if (gTText) TextPrintTextOnCamera(gTText, iface);
            DrawDebugTexts();
            RwCameraEndUpdate(iface);
        }
    }
    if (iface && interfaceWorld && PopupOpen()) {
        TEntityManager* page = PageManager();
        // The interface world holds both page and popup, so hiding the page leaves the popup to be
        // drawn alone. The page is restored below whether or not the update begins.
        if (page) EntityManagerHideEntities(page);
        if (RwCameraBeginUpdate(iface)) {
            SetRenderState(kFog, 0);
            SetRenderState(kZWrite, 1);
            // Unlike the page pass above, the popup is drawn with depth test and depth writing on.
            SetRenderState(kZTest, 1);
            SetRenderState(kVertexAlpha, 1);
            SetRenderState(kSrcBlend, kBlendSrcAlpha);
            SetRenderState(kDestBlend, kBlendInvSrcAlpha);
            RpWorldRender(interfaceWorld);
            if (gTText) TextPrintPopupTextOnCamera(gTText, iface);
            RwCameraEndUpdate(iface);
        }
        if (page) EntityManagerRestoreVisibility(page);
    }
    {
        Phase phase(kSwText);
        // As with the earlier empty update, this one sets render states and draws nothing.
        if (RwCameraBeginUpdate(race)) {
            SetRenderState(kFog, 0);
            SetRenderState(kZWrite, 0);
            SetRenderState(kZTest, 0);
            SetRenderState(kVertexAlpha, 1);
            SetRenderState(kSrcBlend, kBlendSrcAlpha);
            SetRenderState(kDestBlend, kBlendInvSrcAlpha);
            RwCameraEndUpdate(race);
        }
    }
    Phase phase(kSwShowRaster);
    // The request is used up here: this frame has been fully drawn but is not shown, and the next
    // one is shown unless asked otherwise again.
    if (NetworkGetSkipPresent()) {
        NetworkClearSkipPresent();
        return 1;
    }
    RwCameraShowRaster(race, gMainWindow, PresentFlags());
    return 1;
}

// Draws one menu frame on the interface camera: effects and page, progress bar, texts, then an
// open popup with its own text on top. The popup gets a second render of the same world, each time
// with the other half hidden. Without an interface camera it returns 1 and draws nothing.
int TEngine::RenderInterfaceFrame()
{
    RwCamera* iface = CameraGetEngineCamera(interfaceCamera);
    if (!iface) return 1;
    RwRGBA black = kOpaqueBlack;
    RwCameraClear(iface, &black, kClearImage | kClearZ);
    RwCameraSetFarClipPlane(iface, kInterfaceFarClip);
    gSortedTieStep = 0.01f;
    EmptySortedAtomics();
    gVisibleSectorCount = 0;
    if (gTSFXManager) SFXManagerUpdate(gTSFXManager);
    // Read once, so that the page pass and the popup passes agree for the whole frame.
    const bool popup = PopupOpen();
    if (RwCameraBeginUpdate(iface)) {
        if (gTSFXManager) SFXManagerRender(gTSFXManager, iface);
        if (interfaceWorld) RenderInterfaceWorld(popup);
        // Comes after the world render, which is what fills the sorted list, and inside the same
        // camera update.
        DrawSortedAtomics(0, TFacing::TurnOnly);
        RwCameraEndUpdate(iface);
    }
    // The camera stands 457 from the interface origin, so a 2D layer at depth 448 lies 9 units in
    // front of it. With the depth test on, anything nearer hides the progress bar.
    Rt2dSetLayerDepth(448);
    if (gTInterfaceMenu && RwCameraBeginUpdate(iface)) {
        SetRenderState(kVertexAlpha, 1);
        SetRenderState(kZWrite, 1);
        SetRenderState(kZTest, 1);
        SetRenderState(kSrcBlend, kBlendSrcAlpha);
        SetRenderState(kDestBlend, kBlendInvSrcAlpha);
        InterfaceMenuPrintProgressBarOnCamera(gTInterfaceMenu, iface);
        RwCameraEndUpdate(iface);
    }
    if (RwCameraBeginUpdate(iface)) {
        // Debug texts go first, so ordinary text covers them where they overlap.
        DrawDebugTexts();
        if (gTText) TextPrintTextOnCamera(gTText, iface);
        RwCameraEndUpdate(iface);
    }
    if (popup && interfaceWorld) {
        TEntityManager* page = PageManager();
        if (page) EntityManagerHideEntities(page);
        if (RwCameraBeginUpdate(iface)) {
            // The popup stays visible this time; the page was hidden above instead.
            RenderInterfaceWorld(false);
            DrawSortedAtomics(0, TFacing::TurnOnly);
            RwCameraEndUpdate(iface);
        }
        if (page) EntityManagerRestoreVisibility(page);
    }
    // Depth 1 puts the popup's text close to the camera, in front of the popup itself. The setting
    // stays after the frame, which is why the progress bar sets its own depth each time.
    Rt2dSetLayerDepth(1);
    if (popup && RwCameraBeginUpdate(iface)) {
        if (gTText) TextPrintPopupTextOnCamera(gTText, iface);
        RwCameraEndUpdate(iface);
    }
    RwCameraShowRaster(iface, gMainWindow, PresentFlags());
    return 1;
}

// May run again: the rasters, world and interface camera of the first call are kept, while the
// lights are created anew and the camera is placed again. It returns 0 only when the world cannot
// be created; a missing camera still gives 1.
int TEngine::CreateInterfaceWorld()
{
    // The rasters of the window size are made once per engine start: the
    // interface camera keeps drawing into them.
    if (!cameraRaster)
        cameraRaster = RwRasterCreate(static_cast<RwInt32>(gWindowWidth), static_cast<RwInt32>(gWindowHeight), 0,
                                      rwRASTERTYPECAMERA);
    if (!zRaster)
        zRaster = RwRasterCreate(static_cast<RwInt32>(gWindowWidth), static_cast<RwInt32>(gWindowHeight), 0,
                                 rwRASTERTYPEZBUFFER);

    directionalLight = RpLightCreate(rpLIGHTDIRECTIONAL);
    if (directionalLight) {
        // A black directional light adds nothing until its colour is changed.
        const RwRGBAReal none = {0, 0, 0, 0};
        RpLightSetColor(directionalLight, &none);
        if (RwFrame* frame = RwFrameCreate()) {
            const RwVector3 xAxis = {1, 0, 0};
            RwFrameRotate(frame, &xAxis, 45, rwCOMBINEREPLACE);
            RwObjectSetFrame(&directionalLight->object, frame);
        }
    }
    ambientLight = RpLightCreate(rpLIGHTAMBIENT);
    if (ambientLight) {
        const RwRGBAReal dark = {0, 0, 0, 1};
        RpLightSetColor(ambientLight, &dark);
    }
    SFXPodLightSetInterfaceAmbient(ambientLight);

    if (!interfaceWorld) {
        // RwBBox lists sup before inf, so the world spans 0 to 5000 on each axis.
        const RwBBox box = {{5000, 5000, 5000}, {0, 0, 0}};
        interfaceWorld = RpWorldCreate(&box);
        if (!interfaceWorld) {
            TraceError(" Erreur: RpWorldCreate !!!");
            return 0;
        }
        interfaceOrigin = *RpWorldGetOrigin(interfaceWorld);
        interfaceCamera = CameraCreate(interfaceWorld, cameraRaster, zRaster);
    }
    RwCamera* iface = CameraGetEngineCamera(interfaceCamera);
    if (!iface) return 1;

    TIniFile setup;
    // A missing setup file is not fatal; the view window then stays as CameraCreate left it.
    if (!setup.Load("Setup.ini")) {
        TraceError("Impossible de loader %s", "Setup.ini");
    } else {
        float focal = 0;
        // A focal of 0.8 in the file gives a view window value of 0.6.
        if (setup.GetValue("Camera_Interface_Focal", &focal, nullptr)) SetViewWindowForRaster(iface, focal * 0.75f);
    }
    RwFrame* frame = RwCameraGetFrame(iface);
    const RwVector3 back = {0, 0, kInterfaceCameraDistance};
    // The order matters: the first translation replaces the old position with the origin, the
    // second moves 457 along z from there, and only then can the camera be aimed back at the
    // origin. Replacing also makes a repeated call land in the same place.
    RwFrameTranslate(frame, &interfaceOrigin, rwCOMBINEREPLACE);
    RwFrameTranslate(frame, &back, rwCOMBINEPOSTCONCAT);
    FrameAimAt(frame, &interfaceOrigin);
    RwFrameGetWorldMatrix(frame);
    RwCameraSetNearClipPlane(iface, 0.05f);
    // Both frame methods raise this to 5000 before they draw the interface.
    RwCameraSetFarClipPlane(iface, 1000);
    Rt2dOpen(iface);
    return 1;
}

// Draws and shows a complete picture by itself, so it can be called in the middle of loading. The
// percentage is not clamped: 0 to 100 keeps the bar within its frame.
void TEngine::DrawLoadingScreen(int percent)
{
    RwCamera* iface = CameraGetEngineCamera(interfaceCamera);
    if (!iface) return;
    RwRGBA black = kOpaqueBlack;
    RwCameraClear(iface, &black, kClearImage | kClearZ);
    Rt2dPath* path = Rt2dPathCreate();
    Rt2dBrush* brush = Rt2dBrushCreate();
    // Only one of the two may have been created, so each is released on its own; the cleared
    // picture is then not shown.
    if (!path || !brush) {
        if (path) Rt2dPathDestroy(path);
        if (brush) Rt2dBrushDestroy(brush);
        return;
    }
    Rt2dSetCamera(iface);
    // The path borrows the screen rectangle only to measure it; it is emptied before each shape.
    Rt2dPathSetScreenRect(path);
    Rt2dBox screen{};
    Rt2dPathGetBoundingBox(path, &screen);
    const float w = screen.w, h = screen.h;

    // The image path stays set to this folder after the call.
    RwImageSetPath("INTERFACES\\TEXTURES\\");
    RwTexture* background = DictionaryTexture(textureDictionary, "INTERFACE_chargement");
    RwTexture* bar = DictionaryTexture(textureDictionary, "loading");

    const RwRGBA white = {255, 255, 255, 255};
    const RwVector2 uv0 = {0, 1}, uv1 = {1, 1}, uv2 = {1, 0}, uv3 = {0, 0};
    Rt2dBrushSetCornerColors(brush, &white, &white, &white, &white);
    Rt2dBrushSetCornerUVs(brush, &uv0, &uv1, &uv2, &uv3);
    // A stroke of half width 0 draws nothing of its own: the rectangles keep their size.
    brush->halfwidth = 0;
    if (RwCameraBeginUpdate(iface)) {
        SetRenderState(kSrcBlend, kBlendSrcAlpha);
        SetRenderState(kDestBlend, kBlendInvSrcAlpha);
        // The background must be filled first, as the bar is painted over it.
        Rt2dBrushSetTexture(brush, background);
        Rt2dPathEmpty(path);
        Rt2dPathAddRect(path, 0, 0, w, h);
        Rt2dPathFill(path, brush);
        Rt2dPathStroke(path, brush);
        Rt2dBrushSetTexture(brush, bar);
        Rt2dPathEmpty(path);
        // The bar's left edge stays put and only its width grows. For w = 640 it starts at 52; 50
        // percent is 270 wide and 100 percent is 540, ending at 592.
        Rt2dPathAddRect(path, w * 0.08125f, h * 0.0625f, static_cast<float>(percent) * w * 0.84375f * 0.01f,
                        h * 0.04375f);
        Rt2dPathFill(path, brush);
        Rt2dPathStroke(path, brush);
        RwCameraEndUpdate(iface);
    }
    RwCameraShowRaster(iface, gMainWindow, PresentFlags());
    Rt2dBrushDestroy(brush);
    Rt2dPathDestroy(path);
}

// Queues a copy of the text, so the caller may reuse its buffer at once. Returns 0 when the debug
// display is off, the text is null or memory runs out.
int TEngine::AddDebugText(const char* text, int32_t x, int32_t y, int32_t colour)
{
    if (!gDisplayInfo || !text) return 0;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemAlloc(length + 1));
    auto* node = static_cast<TDebugText*>(MemAlloc(sizeof(TDebugText)));
    if (!copy || !node) {
        // One of the two may have succeeded; MemFree accepts the null of the other.
        MemFree(copy);
        MemFree(node);
        return 0;
    }
    std::memcpy(copy, text, length + 1);
    *node = TDebugText{copy, x, y, colour, nullptr, debugTexts.tail};
    // Appending at the tail keeps the texts in the order they were added; in an empty queue the
    // node also becomes the head.
    if (debugTexts.tail)
        debugTexts.tail->next = node;
    else
        debugTexts.head = node;
    debugTexts.tail = node;
    ++debugTexts.count;
    return 1;
}

// The position is projected when the text is queued, not when it is drawn, so the text does not
// follow a camera that moves in between.
int TEngine::AddDebugText3D(const char* text, const RwVector3* position, int32_t colour)
{
    if (!gDisplayInfo || !position) return 0;
    RwCamera* race = CameraGetEngineCamera(raceCamera);
    if (!race || !race->frameBuffer) return 0;
    const RwVector2 screen = WorldToScreen(position, race);
    // The pair -1, -1 is taken as having no place on screen, and nothing is queued.
    if (screen.x == -1 && screen.y == -1) return 0;
    return AddDebugText(text, static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y), colour);
}

// Needs an open camera update. The queue is emptied afterwards, so a text shows for one drawn
// frame and must be added again for the next.
void TEngine::DrawDebugTexts()
{
    for (TDebugText* node = debugTexts.head; node; node = node->next) {
        // With the race interface present, all texts use one grey and the node's colour is
        // ignored. Without it, colour is an index into the two debug charsets, and a text with
        // another value is dropped.
        if (gTInterfaceGame)
            InterfaceGamePrintTextAt(gTInterfaceGame, node->text, kDebugTextHeight, static_cast<float>(node->x),
                                     static_cast<float>(node->y), kDebugTextColour);
        else if ((node->colour == 0 || node->colour == 1) && gDebugCharsets[node->colour])
            RtCharsetPrint(gDebugCharsets[node->colour], node->text, node->x, node->y);
    }
    FreeDebugTexts();
}

RpWorldSector* CollectVisibleSector(RpWorldSector* sector)
{
    if (RpPVSWorldSectorIsVisible(sector)) {
        // Past the capacity a sector is left out of the list but still drawn below, so a full list
        // does not cost any picture.
        if (gVisibleSectorCount < kVisibleSectorCapacity) gVisibleSectors[gVisibleSectorCount++] = sector;
        // A sector without polygons is listed but has nothing to draw.
        if (sector->numPolygons > 0 && gReplacedSectorRender) gReplacedSectorRender(sector);
    }
    return sector;
}
