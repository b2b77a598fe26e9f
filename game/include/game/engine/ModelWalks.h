#pragma once
// Loading a model file and walking a clump's atomics and materials. Atomics
// whose names begin with "emitter" or "dynalight" are markers: they stay in
// their clump but are never drawn nor added to a world.
#include "rpworld.h"

// The clump of the model file folder + file name (through the pack file
// system), its textures searched in folder + "textures\" (the image path is
// left so), its markers hidden; null when the path is longer than 255
// characters or the file holds no readable clump.
RpClump *LoadClumpFile(const char *fileName, const char *folder);
// Clears the render flag of the clump's marker atomics (names beginning with
// "emitter" or "dynalight"), which only place effects.
void CheckClumpAtomics(RpClump *clump);

// The first atomic, in the clump's order, whose name equals `name`
// (case-sensitive), or null; and its frame.
RpAtomic *GetAtomicByName(RpClump *clump, const char *name);
RwFrame *GetFrameOfAtomicByName(RpClump *clump, const char *name);

// Adds to the world each atomic of the clump that is in no world and is not
// a marker; removes from its own world each one that is in a world and is not
// a marker (the world argument is not used there).
void AddClumpToWorld(RpWorld *world, RpClump *clump);
void RemoveClumpFromWorld(RpWorld *world, RpClump *clump);

// Gives every material of every atomic's geometry the texture; 0 for a null
// argument. A refused material prints " Pb RpMaterialSetTexture..." on the
// standard output and the walk goes on.
RwBool SetClumpTexture(RpClump *clump, RwTexture *texture);

// Adds du and dv to the first texture-coordinate set of every atomic's
// geometry; 0 for a null clump.
RwBool ScrollClumpUV(RpClump *clump, RwReal du, RwReal dv);

// The texture of that name in the dictionary, else read from the folder (no
// mip levels, linear filtering) and added to it; null when an argument is null
// or nothing loads. The image path is restored; mip-mapping stays off.
RwTexture *LoadTexture(const char *folder, const char *name, RwTextureDictionary *dictionary);

// Stores red, green, blue and alpha; a null record is ignored.
void SetRGBA(RwRGBA *colour, RwUInt8 r, RwUInt8 g, RwUInt8 b, RwUInt8 a);

// 1 when the material's alpha is below 255 or its texture has a mask.
RwBool IsMaterialTransparent(const RpMaterial *material);

// 1 when nothing of the world can be seen through: every material opaque (as
// IsMaterialTransparent has it, and its texture of a format without alpha)
// and every sector's prelit colours of alpha 255. Such a world can be drawn
// nearest sectors first, which hides more of the farther ones from shading.
RwBool IsWorldOpaque(RpWorld *world);
