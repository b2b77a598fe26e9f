#pragma once
// The palette quantiser: collects the colours of one or more images in a tree
// of 5-bit cells, splits the colour space into boxes of minimum variance in
// red, green, blue and alpha, and gives every box one palette colour.
#include "RwImage.h"
#include "RwTypes.h"

// Bounds of a box in cell units 0..32: lower inclusive, upper exclusive.
typedef struct RwPaletteQuantizerBox {
    RwUInt8 lower[4]; // red, green, blue, alpha
    RwUInt8 upper[4];
} RwPaletteQuantizerBox;

// The sums over the pixels of one cell (a leaf), or over the leaves of a box.
typedef struct RwPaletteQuantizerMoments {
    RwReal weight;
    RwReal sum[4];     // weight x channel / 255, red, green, blue, alpha
    RwReal sumSquares;
    RwUInt8 paletteIndex;
} RwPaletteQuantizerMoments;

// A tree node: 16 children indexed by one 4-bit group of the colour key; at
// the fifth level below the root the entries are leaves.
typedef union RwPaletteQuantizerNode {
    union RwPaletteQuantizerNode *child[16];
    RwPaletteQuantizerMoments leaf;
} RwPaletteQuantizerNode;

#define rwPALQUANTMAXCOLOURS 256

typedef struct RwPaletteQuantizer {
    RwPaletteQuantizerBox *boxes; // 256 boxes
    RwReal *variances;            // 256 variances
    RwPaletteQuantizerNode *root;
    RwFreeList *nodeFreeList;
} RwPaletteQuantizer;

// FALSE (after reporting the failed allocation) when the quantiser cannot be
// set up; it may then still be destroyed.
RwBool RwPaletteQuantizerCreate(RwPaletteQuantizer *quantizer);
void RwPaletteQuantizerDestroy(RwPaletteQuantizer *quantizer);
// FALSE when a tree node could not be allocated: the image's colours are then
// only partly added.
RwBool RwPaletteQuantizerAddImage(RwPaletteQuantizer *quantizer, const RwImage *image, RwReal weight);
// Writes `numColours` entries; returns the number of colours given by boxes.
RwInt32 RwPaletteQuantizerMakePalette(RwRGBA *palette, RwInt32 numColours, RwPaletteQuantizer *quantizer);
void RwPaletteQuantizerMapImage(RwUInt8 *dstPixels, RwInt32 dstStride, RwInt32 dstDepth, RwBool packed,
                                RwPaletteQuantizer *quantizer, const RwImage *image);

// Replaces *image by a 4- or 8-bit image of 2^depth quantised colours; FALSE
// (the image unchanged) when the quantiser or the new image cannot be made.
RwBool RwImagePalettize(RwImage **image, RwInt32 depth);
// Gives `count` level images one palette of 2^depth colours in `palette` (256
// entries): level 0's when all levels carry that same palette, else one
// quantised from all levels, each level then replaced by a 2^depth-colour
// image whose palette is `palette`. `callerImage` is never destroyed.
RwBool RwImagePalettizeLevels(RwRGBA *palette, const RwImage *callerImage, RwImage **images, RwInt32 count,
                              RwInt32 depth);
