/*
 * Draws see-through and camera-facing atomics from far to near. The installers put
 * SortedAtomicRender in an atomic's render callback and keep the old one in its ext infos. When
 * the atomic is rendered, that callback either draws it at once or files it in gSortedAtomics by
 * camera distance. DrawSortedAtomics later walks the map backwards, then the overflow list, and
 * DrawOne calls the saved callback under the atomic's scale, facing and blend. Drawing empties
 * neither list, so EmptySortedAtomics has to run before they are filled afresh.
 */
#include "game/engine/SortedRender.h"

#include <cmath>
#include <cstring>

#include "RpGeometry.h"
#include "RpMaterial.h"
#include "RtPNG.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/Trigonometry.h"
#include "game/calls/Presentation.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/TEngine.h"
#include "game/main/GameTick.h"

// Keys are camera distances, some raised by the tie step or by the facing bias. The map sorts
// upwards, so drawing far to near means walking it in reverse. The atomics are borrowed and must
// live until the lists are emptied.
std::map<float, RpAtomic*> gSortedAtomics;
std::vector<RpAtomic*> gSortedOverflow;
float gSortedTieStep = 0.01f;
int32_t gSortedRenderCounts[2] = {0, 0};

namespace {

constexpr float kTieStep = 0.01f;
constexpr RwInt32 kVoodooTextureSide = 256;

// Render states, engine numbering, and blend factors.
enum : int32_t { kZTest = 6, kZWrite = 8, kSrcBlend = 10, kDestBlend = 11, kVertexAlpha = 12 };
enum : uint32_t { kBlendZero = 1, kBlendOne = 2, kBlendSrcColour = 3, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6 };

RwVector3 Cross(const RwVector3& a, const RwVector3& b)
{
    return RwVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back unchanged, which avoids a division by zero.
RwVector3 Normalised(const RwVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? RwVector3{v.x / length, v.y / length, v.z / length} : v;
}

RwVector3 Scaled(const RwVector3& v, const RwVector3& s) { return RwVector3{v.x * s.x, v.y * s.y, v.z * s.z}; }

// Null when no camera is being updated or the camera has no frame; callers then skip measuring and
// turning.
const RwMatrix* CurrentCameraMatrix()
{
    RwCamera* camera = RWSRCGLOBAL(curCamera);
    RwFrame* frame = camera ? RwCameraGetFrame(camera) : nullptr;
    return frame ? RwFrameGetWorldMatrix(frame) : nullptr;
}

// Without a camera or a frame the distance is 0, which files the atomic as the nearest, so it is
// drawn after the farther ones.
float DistanceToCamera(RpAtomic* atomic)
{
    const RwMatrix* camera = CurrentCameraMatrix();
    RwFrame* frame = RpAtomicGetFrame(atomic);
    if (!camera || !frame) return 0;
    const RwVector3& a = RwFrameGetWorldMatrix(frame)->pos;
    const float dx = a.x - camera->pos.x, dy = a.y - camera->pos.y, dz = a.z - camera->pos.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Turns the atomic's world matrix to the camera: right along the camera's
// right, up along the effects' billboard up, at along the camera's up.
void FaceCamera(RwMatrix* m, const RwMatrix* camera)
{
    // Only the three axes are written: the position stays, and any scale held in the old axes is
    // lost.
    m->right = camera->right;
    m->up = SFXGetBillboardMatrix()->up;
    m->at = camera->up;
}

// Equal distances are parted by the tie step, which grows with each use; an
// atomic whose parted key is taken too still gets drawn, unsorted, at the end.
void Enter(float key, RpAtomic* atomic)
{
    // With 10 taken and the step at 0.01, a second atomic at 10 gets 10.01 and the step becomes
    // 0.02; a third at 10 then gets 10.02.
    if (gSortedAtomics.emplace(key, atomic).second) return;
    if (gSortedAtomics.emplace(key + gSortedTieStep, atomic).second)
        gSortedTieStep += kTieStep;
    else
        gSortedOverflow.push_back(atomic);
}

// One transparent material is enough to make the whole atomic transparent; empty material slots
// are passed over.
bool HasTransparentMaterial(const RpAtomic* atomic)
{
    const RpGeometry* geometry = atomic->geometry;
    if (!geometry) return false;
    for (RwInt32 i = 0; i < geometry->matList.numMaterials; ++i)
        if (geometry->matList.materials[i] && IsMaterialTransparent(geometry->matList.materials[i])) return true;
    return false;
}

// Must run once per atomic, so callers test for kRenderNotInstalled first. A second run would save
// SortedAtomicRender as the callback and lose the real renderer.
void TakeOverRender(RpAtomic* atomic, RpAtomicExtInfos* ext)
{
    ext->savedRender = atomic->renderCallBack ? atomic->renderCallBack : RpAtomicRenderDefault;
    atomic->renderCallBack = SortedAtomicRender;
}

void SetBlend(uint32_t source, uint32_t destination)
{
    gTEngine->SetRenderState(kSrcBlend, source);
    gTEngine->SetRenderState(kDestBlend, destination);
}

// Sets up the frame and render states, calls the saved callback, then takes the scale off again.
// An atomic passed over by skipMenuSorted stays in the lists, so another pass can still draw it.
void DrawOne(RpAtomic* atomic, int skipMenuSorted, TFacing facing, const RwMatrix* camera)
{
    RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
    if (!ext || !ext->savedRender) return;
    if (skipMenuSorted && ext->renderMode == kRenderMenuSorted) return;
    RwFrame* frame = RpAtomicGetFrame(atomic);
    const bool scaled = (ext->flags & kExtScaled) && frame;
    // Combined before the frame's own transform, the scale acts in the atomic's own space and does
    // not move its position.
    if (scaled) RwFrameScale(frame, &ext->scale, rwCOMBINEPRECONCAT);
    if (ext->facing && frame && camera) {
        RwMatrix* m = RwFrameGetWorldMatrix(frame);
        // TurnOnly overrides the axis flag: under it a facing atomic is turned wholly to the
        // camera.
        if (facing == TFacing::TurnOnly || !(ext->flags & kExtAxisFacing)) {
            FaceCamera(m, camera);
            // FaceCamera has just overwritten the scaled axes, so a full facing multiplies the
            // scale back in.
            if (facing == TFacing::Full && scaled) {
                m->right = Scaled(m->right, ext->scale);
                m->up = Scaled(m->up, ext->scale);
                m->at = Scaled(m->at, ext->scale);
            }
        } else {
            // Up is pointed against the camera's view direction. Right is made perpendicular to it
            // from the atomic's old right, and at completes the set, so the old orientation still
            // decides the turn about that direction.
            const RwVector3 v = {-camera->at.x, -camera->at.y, -camera->at.z};
            m->right = Normalised(Cross(v, m->right));
            m->up = v;
            m->at = Normalised(Cross(m->right, v));
        }
    }
    // Set for each atomic, since the one before may have left depth writing on. Depth is tested
    // but not written, so blended surfaces do not hide one another.
    gTEngine->SetRenderState(kZWrite, 0);
    gTEngine->SetRenderState(kZTest, 1);
    gTEngine->SetRenderState(kVertexAlpha, 1);
    switch (ext->blendKind) {
    case 0:
        // An atomic filed for sorting without being transparent, such as an opaque menu one, still
        // needs to fill the depth buffer.
        if (!(ext->flags & kExtTransparent)) gTEngine->SetRenderState(kZWrite, 1);
        SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
        break;
    case 1:
    case 4:
        // Source and destination are added at full strength, which can only brighten the picture.
        SetBlend(kBlendOne, kBlendOne);
        break;
    case 3:
        // The picture already there is multiplied by the source colour, which can only darken it
        // or leave it.
        SetBlend(kBlendZero, kBlendSrcColour);
        break;
    default:
        SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
        break;
    }
    ext->savedRender(atomic);
    if (scaled) {
        // Undoes the scaling by its inverse, so it does not build up from frame to frame: a scale
        // of 2 is followed by 0.5. No component may be zero.
        const RwVector3 back = {1 / ext->scale.x, 1 / ext->scale.y, 1 / ext->scale.z};
        RwFrameScale(frame, &back, rwCOMBINEPRECONCAT);
    }
}

}  // namespace

void EmptySortedAtomics()
{
    gSortedAtomics.clear();
    gSortedOverflow.clear();
}

// Takes over the image on success: the source is destroyed and the new one returned. On bad sizes
// or failed allocation the source itself comes back, so the caller goes on with the returned
// pointer alone.
RwImage* ResampleImage(RwImage* image, RwInt32 width, RwInt32 height)
{
    if (!image || width <= 0 || height <= 0) return image;
    RwImage* result = RwImageCreate(width, height, image->depth);
    if (!result) return image;
    if (!RwImageAllocatePixels(result)) {
        RwImageDestroy(result);
        return image;
    }
    // Every depth is copied whole pixels at a time; 4- and 8-bit images keep one
    // palette index a byte.
    const RwInt32 bytes = (image->depth + 7) / 8;
    // Nearest-pixel sampling: from 512 wide to 256 the step is 2, so column 255 reads source
    // column 510. Truncation keeps the index inside the source.
    const float sx = static_cast<float>(image->width) / static_cast<float>(width);
    const float sy = static_cast<float>(image->height) / static_cast<float>(height);
    for (RwInt32 y = 0; y < height; ++y) {
        const RwUInt8* sourceRow = image->cpPixels + static_cast<RwInt32>(static_cast<float>(y) * sy) * image->stride;
        RwUInt8* row = result->cpPixels + y * result->stride;
        for (RwInt32 x = 0; x < width; ++x)
            std::memcpy(row + x * bytes, sourceRow + static_cast<RwInt32>(static_cast<float>(x) * sx) * bytes, bytes);
    }
    // The copied indices mean nothing without their colours: 16 entries for 4 bits, 256 for 8.
    if ((image->depth == 4 || image->depth == 8) && image->palette && result->palette)
        std::memcpy(result->palette, image->palette, sizeof(RwRGBA) * (image->depth == 4 ? 16 : 256));
    RwImageDestroy(image);
    return result;
}

// A 512 by 128 picture becomes 256 by 256; one 256 wide is returned as loaded, and a failed load
// gives null.
RwImage* ReadPngForVoodoo(const RwChar* path)
{
    RwImage* image = RtPNGImageLoad(path);
    // Only the width is tested: the card's limit is met by a square of the limit.
    if (image && image->width > kVoodooTextureSide) image = ResampleImage(image, kVoodooTextureSide, kVoodooTextureSide);
    return image;
}

RpAtomic* InstallAtomicRenderCallback(RpAtomic* atomic, int32_t mode)
{
    RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
    if (!ext) return atomic;
    // Read before the mode is overwritten, as the old mode is the only record that the callback
    // was already taken over.
    const bool installed = ext->renderMode != kRenderNotInstalled;
    ext->renderMode = mode;
    if (mode == kRenderTransparent) ext->flags |= kExtTransparent;
    if (!installed) TakeOverRender(atomic, ext);
    return atomic;
}

// Unlike the unchecked installer, looks at the materials, and clears the transparent flag as well
// as setting it.
RpAtomic* InstallAtomicRenderCallbackChecked(RpAtomic* atomic, int32_t mode)
{
    RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
    if (!ext) return atomic;
    const bool transparent = HasTransparentMaterial(atomic);
    // A plain request turns into sorted drawing when a material is transparent. A menu-sorted one
    // falls back to plain only for an opaque atomic in game state 1.
    if (mode == kRenderPlain)
        mode = transparent ? kRenderTransparent : kRenderPlain;
    else if (mode == kRenderMenuSorted)
        mode = transparent || gGameState != 1 ? kRenderMenuSorted : kRenderPlain;
    if (transparent)
        ext->flags |= kExtTransparent;
    else
        ext->flags &= ~kExtTransparent;
    if (ext->renderMode == kRenderNotInstalled) TakeOverRender(atomic, ext);
    ext->renderMode = mode;
    return atomic;
}

void InstallClumpRenderCallback(RpClump* clump, int32_t mode)
{
    if (!clump) return;
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic* atomic, void* data) -> RpAtomic* {
            // The mode travels by address, which holds because the walk ends before the enclosing
            // function returns.
            const int32_t m = *static_cast<int32_t*>(data);
            if (m == kRenderPlain || m == kRenderMenuSorted || m == kRenderFacing)
                InstallAtomicRenderCallbackChecked(atomic, m);
            else
                InstallAtomicRenderCallback(atomic, m);
            return atomic;
        },
        &mode);
}

RpAtomic* SortedAtomicRender(RpAtomic* atomic)
{
    ++gSortedRenderCounts[0];
    ++gSortedRenderCounts[1];
    RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
    if (!ext || !ext->savedRender) return atomic;
    if (gGameState == 1) {
        const char* name = RpAtomicGetName(atomic);
        // Drawn at once, whatever its mode, so it lies under the sorted atomics that are drawn
        // later.
        if (name && std::strcmp(name, "Fond") == 0) {
            ext->savedRender(atomic);
            return atomic;
        }
        // The change is stored in the ext infos, so the atomic stays menu-sorted after the game
        // state moves on.
        if (ext->renderMode == kRenderPlain) ext->renderMode = kRenderMenuSorted;
    }
    switch (ext->renderMode) {
    case kRenderPlain:
        ext->savedRender(atomic);
        break;
    case kRenderEffect:
        if (!(ext->flags & kExtShown)) break;
        // The owner's drawing state is set around this one call and changed again straight after
        // it.
        if (ext->owner) SFXSetDrawingState(ext->owner, 1);
        ext->savedRender(atomic);
        if (ext->owner) SFXSetDrawingState(ext->owner, 4);
        break;
    case kRenderEffectSorted:
        if ((ext->flags & kExtShown) && (!ext->owner || SFXIsShown(ext->owner))) Enter(DistanceToCamera(atomic), atomic);
        break;
    case kRenderFacing:
        // Turned here already, though DrawOne may turn it again. The added 0.5 draws it a little
        // early: at distance 10 its key is 10.5, so it goes before an atomic at 10.2.
        if (const RwMatrix* camera = CurrentCameraMatrix(); camera && RpAtomicGetFrame(atomic))
            FaceCamera(RwFrameGetWorldMatrix(RpAtomicGetFrame(atomic)), camera);
        Enter(DistanceToCamera(atomic) + 0.5f, atomic);
        break;
    case kRenderTransparent:
    case kRenderMenuSorted:
        Enter(DistanceToCamera(atomic), atomic);
        break;
    default:
        break;
    }
    return atomic;
}

// Without a current camera the atomics are still drawn, but not turned.
void DrawSortedAtomics(int skipMenuSorted, TFacing facing)
{
    const RwMatrix* camera = CurrentCameraMatrix();
    for (auto it = gSortedAtomics.rbegin(); it != gSortedAtomics.rend(); ++it)
        DrawOne(it->second, skipMenuSorted, facing, camera);
    for (RpAtomic* atomic : gSortedOverflow) DrawOne(atomic, skipMenuSorted, facing, camera);
    // An added or multiplied blend would outlive its atomic: an opaque mesh
    // keeps vertex alpha, and so the blend in force, under such a blend.
    SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
}
