#pragma once
// Drawing the atomics of the game's objects and effects in the order blending
// needs: atomics whose render call-back is SortedAtomicRender are collected in
// a distance-ordered map while the engine renders a world and drawn afterwards
// from the farthest to the nearest, with the blending their effect asks for.
// Also the image shrinking of Voodoo-class cards (textures of at most 256 x 256).
#include <cstdint>
#include <map>
#include <vector>

#include "RpClump.h"

// Render modes of the atomic extension.
enum TAtomicRenderMode : int32_t {
    kRenderNotInstalled = 0,
    kRenderPlain = 1,
    kRenderEffect = 2,
    kRenderEffectSorted = 4,
    kRenderFacing = 8,
    kRenderTransparent = 16,
    kRenderMenuSorted = 17,
};

// Flags of the atomic extension.
constexpr uint32_t kExtShown = 1u << 0;
constexpr uint32_t kExtScaled = 1u << 1;
constexpr uint32_t kExtTransparent = 1u << 2;
constexpr uint32_t kExtAxisFacing = 1u << 3;

// The map of one pass, from distance to atomic, and the step that separates
// equal distances. An atomic whose distance and parted distance are both taken
// waits in the overflow list and is drawn after the sorted ones.
extern std::map<float, RpAtomic*> gSortedAtomics;
extern std::vector<RpAtomic*> gSortedOverflow;
extern float gSortedTieStep;
// Empties the map and the overflow list; the tie step stays.
void EmptySortedAtomics();
// Calls of SortedAtomicRender in the current pass (shown by the profiling text).
extern int32_t gSortedRenderCounts[2];

// A new image of that size (nearest neighbour); the source is destroyed.
RwImage* ResampleImage(RwImage* image, RwInt32 width, RwInt32 height);
// The PNG reader of Voodoo-class cards: images wider than 256 become 256 x 256.
RwImage* ReadPngForVoodoo(const RwChar* path);

RpAtomic* SortedAtomicRender(RpAtomic* atomic);
RpAtomic* InstallAtomicRenderCallback(RpAtomic* atomic, int32_t mode);
// As above; modes 1 and 17 follow the transparency of the atomic's materials.
RpAtomic* InstallAtomicRenderCallbackChecked(RpAtomic* atomic, int32_t mode);
void InstallClumpRenderCallback(RpClump* clump, int32_t mode);

// How the drain turns camera-facing atomics: the race passes turn and scale
// their rows or turn them round one axis; the menu frame only turns them.
enum class TFacing { Full, TurnOnly };
// Draws the map from the farthest atomic to the nearest, then the overflow
// list, skipping mode 17 when asked.
void DrawSortedAtomics(int skipMenuSorted, TFacing facing = TFacing::Full);
