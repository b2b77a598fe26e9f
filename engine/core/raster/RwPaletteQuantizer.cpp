/*
 * Reduces the colours of one or more images to a palette by splitting a four-dimensional colour
 * space into boxes. Pixels are gathered into a 16-way tree whose leaves each stand for one cell of
 * 5 bits per channel and hold running sums. The palette step starts with one box around
 * everything, repeatedly cuts the box with the largest variance, then stamps each leaf with the
 * index of its box. Mapping looks a pixel's leaf up again and writes that index. The calls must
 * therefore run in the order create, add images, make palette, map images, destroy, and the tree
 * has to live until the last image is mapped.
 */
#include "RwPaletteQuantizer.h"

#include <cstring>

#include "RwEngine.h"

namespace {

constexpr RwInt32 kLevels = 5;      // tree levels below the root; the fifth holds leaves
constexpr RwInt32 kCells = 32;      // 5-bit cells per axis
constexpr RwInt32 kNodesPerBlock = 64;
// 1/255, taking a byte to the range 0 to 1.
constexpr RwReal kChannelScale = 0.003921568859368563f;
// Just under 256, so that a channel average of exactly 1.0 truncates to 255 and each byte value
// gets an equal share of the range.
constexpr RwReal kPaletteScale = 255.99989318847656f;

// Bit i of a 5-bit value moves to bit 16 - 4i, so that the key's lowest 4-bit
// group holds the highest bit of every channel.
constexpr RwUInt32 Spread(RwUInt32 v)
{
    // For 17 (binary 10001), bit 4 lands on bit 0 and bit 0 on bit 16, giving 0x10001.
    RwUInt32 spread = 0;
    for (RwUInt32 i = 0; i < 5; ++i)
        if (v & (1u << i)) spread |= 1u << (16 - 4 * i);
    return spread;
}

// Filled at compile time, so that building a key costs four lookups.
struct SpreadTable {
    RwUInt32 entry[kCells];
    constexpr SpreadTable() : entry()
    {
        for (RwUInt32 v = 0; v < kCells; ++v) entry[v] = Spread(v);
    }
};
constexpr SpreadTable kSpread;

// Each 4-bit group of the key holds one bit of red, green, blue and alpha, from high to low, and
// picks the child at one tree level. Opaque pure red (255, 0, 0, 255) gives 0x99999, child 9 at
// every level. The low 3 bits of each channel are dropped, so red 8 to 15 fall in the same cell.
RwUInt32 ColourKey(const RwRGBA &c)
{
    return kSpread.entry[c.red >> 3] << 3 | kSpread.entry[c.green >> 3] << 2 |
           kSpread.entry[c.blue >> 3] << 1 | kSpread.entry[c.alpha >> 3];
}

// The memory is cleared because null children and zero sums are what the rest of the code takes as
// empty. Nodes are never freed singly; they go with the free list.
RwPaletteQuantizerNode *NewNode(RwPaletteQuantizer *q)
{
    RwPaletteQuantizerNode *node = (RwPaletteQuantizerNode *)RwFreeListAllocEntry(q->nodeFreeList);
    if (node == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwInt32)sizeof(RwPaletteQuantizerNode));
        return nullptr;
    }
    std::memset(node, 0, sizeof(*node));
    return node;
}

// The leaf of a colour, made on the way when `create` is set; null when it is
// absent (or cannot be made).
RwPaletteQuantizerNode *FindLeaf(RwPaletteQuantizer *q, const RwRGBA &c, bool create)
{
    RwUInt32 key = ColourKey(c);
    RwPaletteQuantizerNode *node = q->root;
    for (RwInt32 level = 0; level < kLevels; ++level, key >>= 4) {
        // A reference into the parent, so that assigning the new node also links it. If a later
        // level fails, the nodes already made stay in the tree.
        RwPaletteQuantizerNode *&child = node->child[key & 15];
        if (child == nullptr) {
            if (!create || (child = NewNode(q)) == nullptr) return nullptr;
            // Placeholder until RwPaletteQuantizerMakePalette gives the leaf the index of its box.
            if (level == kLevels - 1) child->leaf.paletteIndex = 0xFF;
        }
        node = child;
    }
    return node;
}

// The sums keep the full 8-bit channel values, so the palette colour is a true average and not the
// centre of a cell. At weight 1, opaque pure red adds 1 to the weight, to sum[0] and to sum[3],
// and 2 to sumSquares.
void AddSample(RwPaletteQuantizerMoments &leaf, const RwRGBA &c, RwReal w)
{
    const RwReal r = c.red * kChannelScale, g = c.green * kChannelScale;
    const RwReal b = c.blue * kChannelScale, a = c.alpha * kChannelScale;
    leaf.weight += w;
    leaf.sum[0] += w * r;
    leaf.sum[1] += w * g;
    leaf.sum[2] += w * b;
    leaf.sum[3] += w * a;
    leaf.sumSquares += w * ((w * r) * (w * r) + (w * g) * (w * g) + (w * b) * (w * b) + (w * a) * (w * a));
}

// Calls `visit` with each pixel's colour (the palette entry of an index).
template <class Visit>
void ForEachPixel(const RwImage *image, Visit visit)
{
    // Indexed images of either depth are read as one index per byte, and their palette must be
    // present. A false result from visit ends the whole walk, not just the row.
    for (RwInt32 y = 0; y < image->height; ++y) {
        const RwUInt8 *row = image->cpPixels + (size_t)y * image->stride;
        for (RwInt32 x = 0; x < image->width; ++x) {
            if (image->depth == 32) {
                const RwRGBA c = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
                if (!visit(x, y, c)) return;
            } else if (!visit(x, y, image->palette[row[x]])) {
                return;
            }
        }
    }
}

// A tree node's region in 5-bit cell units, starting at origin and ending before origin + size on
// each axis.
struct Cube {
    RwInt32 origin[4];
    RwInt32 size;
};

// Box bounds include the lower edge and exclude the upper, so a cube that merely touches the box
// does not count: a cube from 8 to 16 misses a box whose upper edge is 8.
bool Intersects(const Cube &cube, const RwPaletteQuantizerBox &box)
{
    for (int axis = 0; axis < 4; ++axis)
        if (cube.origin[axis] >= box.upper[axis] || cube.origin[axis] + cube.size <= box.lower[axis])
            return false;
    return true;
}

void Accumulate(RwPaletteQuantizerMoments &total, const RwPaletteQuantizerMoments &leaf)
{
    total.weight += leaf.weight;
    for (int i = 0; i < 4; ++i) total.sum[i] += leaf.sum[i];
    total.sumSquares += leaf.sumSquares;
}

// Walks the nodes whose cube meets the box; `leafAction` sees every leaf inside.
template <class LeafAction>
void WalkBox(RwPaletteQuantizerNode *node, const Cube &cube, RwInt32 depth, const RwPaletteQuantizerBox &box,
             LeafAction &leafAction)
{
    // Five halvings take the cube from 32 cells to 1, so a leaf whose cube meets the box lies
    // wholly inside it and no leaf is ever split between two boxes.
    if (depth == kLevels) {
        leafAction(node->leaf);
        return;
    }
    const RwInt32 half = cube.size / 2;
    for (RwInt32 c = 0; c < 16; ++c) {
        if (node->child[c] == nullptr) continue;
        // The bits of c are read in ColourKey's order, red highest and alpha lowest. Changing one
        // without the other would place leaves in the wrong region.
        const Cube sub = {{cube.origin[0] + ((c >> 3) & 1) * half, cube.origin[1] + ((c >> 2) & 1) * half,
                           cube.origin[2] + ((c >> 1) & 1) * half, cube.origin[3] + (c & 1) * half},
                          half};
        if (Intersects(sub, box)) WalkBox(node->child[c], sub, depth + 1, box, leafAction);
    }
}

template <class LeafAction>
void ForEachLeafIn(RwPaletteQuantizer *q, const RwPaletteQuantizerBox &box, LeafAction leafAction)
{
    const Cube whole = {{0, 0, 0, 0}, kCells};
    WalkBox(q->root, whole, 0, box, leafAction);
}

// Recomputed from the leaves at each call; nothing is cached, so the cost of a box grows with the
// nodes it meets.
RwPaletteQuantizerMoments Moments(RwPaletteQuantizer *q, const RwPaletteQuantizerBox &box)
{
    RwPaletteQuantizerMoments total = {};
    ForEachLeafIn(q, box, [&](RwPaletteQuantizerMoments &leaf) { Accumulate(total, leaf); });
    return total;
}

RwReal SquaredSums(const RwPaletteQuantizerMoments &m)
{
    return m.sum[0] * m.sum[0] + m.sum[1] * m.sum[1] + m.sum[2] * m.sum[2] + m.sum[3] * m.sum[3];
}

// The total squared distance of the box's samples from their mean, not divided by the weight, so
// well-populated boxes count for more. Two samples that differ only in red, 0 and 1, give 1 - 1/2
// = 0.5. An empty box gives 0.
RwReal Variance(RwPaletteQuantizer *q, const RwPaletteQuantizerBox &box)
{
    const RwPaletteQuantizerMoments m = Moments(q, box);
    return m.weight > 0.0f ? m.sumSquares - SquaredSums(m) / m.weight : 0.0f;
}

// A score of 0 means no usable cut was found on the axis.
struct Cut {
    RwReal score = 0.0f;
    RwInt32 position = 0;
};

// Tries every cell boundary on one axis. The squared samples add up to the same total wherever the
// cut falls, so the largest score leaves the smallest variance in the two halves. For two samples
// at red 0 and two at red 1, a cut between them scores 0 + 4/2 = 2, against 4/4 = 1 uncut. Equal
// scores keep the lowest position.
Cut BestCut(RwPaletteQuantizer *q, const RwPaletteQuantizerBox &box, const RwPaletteQuantizerMoments &whole,
            int axis)
{
    Cut best;
    for (RwInt32 c = box.lower[axis]; c < box.upper[axis]; ++c) {
        RwPaletteQuantizerBox lowerHalf = box;
        lowerHalf.upper[axis] = (RwUInt8)c;
        const RwPaletteQuantizerMoments half = Moments(q, lowerHalf);
        // The upper half is found by subtraction, which saves a second walk. Its sumSquares stays
        // that of the whole box, and the score does not use it.
        RwPaletteQuantizerMoments other = whole;
        other.weight -= half.weight;
        for (int i = 0; i < 4; ++i) other.sum[i] -= half.sum[i];
        // A cut must leave samples on both sides. This also drops the first position tried, where
        // the lower half is empty, and avoids dividing by zero.
        if (!(half.weight > 0.0f) || !(other.weight > 0.0f)) continue;
        const RwReal score = SquaredSums(half) / half.weight + SquaredSums(other) / other.weight;
        if (score > best.score) best = {score, c};
    }
    return best;
}

// Red, green and blue win ties in that order; alpha only when strictly better.
int ChooseAxis(const Cut cut[4])
{
    // With scores of 2, 2, 1 and 2 red is chosen: green only ties it, and so does alpha.
    const RwReal r = cut[0].score, g = cut[1].score, b = cut[2].score, a = cut[3].score;
    if (r >= g) {
        if (r >= b) return a > r ? 3 : 0;
        return a > b ? 3 : 2;
    }
    if (g >= b) return a > g ? 3 : 1;
    return a > b ? 3 : 2;
}

// Counts occupied cells, not pixels or distinct 8-bit colours.
RwInt32 CountLeaves(RwPaletteQuantizerNode *node, RwInt32 depth)
{
    if (depth == kLevels) return 1;
    RwInt32 count = 0;
    for (RwPaletteQuantizerNode *child : node->child)
        if (child) count += CountLeaves(child, depth + 1);
    return count;
}

// The weight must be positive. An average of 1.0 gives 255 and one of 0.5 gives 127.
RwUInt8 PaletteChannel(RwReal sum, RwReal weight)
{
    // Float sums over many pixels can creep past 1.0: clamp rather than wrap.
    const RwInt32 value = (RwInt32)(sum * (kPaletteScale / weight));
    return (RwUInt8)(value > 255 ? 255 : value < 0 ? 0 : value);
}

}  // namespace

// Every pointer is assigned before the first return, so RwPaletteQuantizerDestroy can be called
// after a failure, and has to be to release what was obtained.
RwBool RwPaletteQuantizerCreate(RwPaletteQuantizer *q)
{
    q->boxes = (RwPaletteQuantizerBox *)RwCalloc(rwPALQUANTMAXCOLOURS, sizeof(RwPaletteQuantizerBox));
    q->variances = (RwReal *)RwCalloc(rwPALQUANTMAXCOLOURS, sizeof(RwReal));
    q->nodeFreeList = RwFreeListCreate((RwInt32)sizeof(RwPaletteQuantizerNode), kNodesPerBlock, 0);
    q->root = nullptr;
    if (q->boxes == nullptr || q->variances == nullptr) {
        RwErrorReport(E_RW_NOMEM, rwPALQUANTMAXCOLOURS * (RwInt32)sizeof(RwPaletteQuantizerBox));
        return FALSE;
    }
    if (q->nodeFreeList == nullptr) return FALSE;
    q->root = NewNode(q);
    return q->root != nullptr;
}

void RwPaletteQuantizerDestroy(RwPaletteQuantizer *q)
{
    // Destroying the free list releases the whole tree at once, without visiting its nodes.
    if (q->nodeFreeList) RwFreeListDestroy(q->nodeFreeList);
    RwFree(q->boxes);
    RwFree(q->variances);
    q->nodeFreeList = nullptr;
    q->root = nullptr;
    q->boxes = nullptr;
    q->variances = nullptr;
}

// Samples add to those already in the tree, so several images can share one palette. An image of
// any other depth is passed over and still reports TRUE.
RwBool RwPaletteQuantizerAddImage(RwPaletteQuantizer *q, const RwImage *image, RwReal weight)
{
    if (image->depth != 4 && image->depth != 8 && image->depth != 32) return TRUE;
    RwBool ok = TRUE;
    ForEachPixel(image, [&](RwInt32, RwInt32, const RwRGBA &c) {
        RwPaletteQuantizerNode *leaf = FindLeaf(q, c, true);
        // Assigns and returns FALSE in one step, which stops the pixel walk as well.
        if (leaf == nullptr) return (ok = FALSE);
        AddSample(leaf->leaf, c, weight);
        return TRUE;
    });
    return ok;
}

// Writes all numColours entries, clearing those without a box, and returns how many were aimed
// for: the smaller of the request and the number of occupied cells.
RwInt32 RwPaletteQuantizerMakePalette(RwRGBA *palette, RwInt32 numColours, RwPaletteQuantizer *q)
{
    if (numColours > rwPALQUANTMAXCOLOURS) numColours = rwPALQUANTMAXCOLOURS;
    const RwInt32 leaves = CountLeaves(q->root, 0);
    // Every box needs at least one leaf of its own, so more boxes than leaves could not be filled.
    const RwInt32 k = numColours < leaves ? numColours : leaves;

    q->boxes[0] = {{0, 0, 0, 0}, {kCells, kCells, kCells, kCells}};
    q->variances[0] = Variance(q, q->boxes[0]);
    RwInt32 numBoxes = 1;
    while (numBoxes < k) {
        RwInt32 chosen = -1;
        RwReal largest = 0.0f;
        // Takes the box with the largest variance, the earliest on a tie. If none is above zero,
        // each box already holds a single colour and splitting ends early.
        for (RwInt32 i = 0; i < numBoxes; ++i)
            if (q->variances[i] > largest) largest = q->variances[chosen = i];
        if (chosen < 0) break;

        RwPaletteQuantizerBox &box = q->boxes[chosen];
        const RwPaletteQuantizerMoments whole = Moments(q, box);
        Cut cut[4];
        for (int axis = 0; axis < 4; ++axis) cut[axis] = BestCut(q, box, whole, axis);
        // Colours within one cell can differ, so a single-leaf box may have variance and still
        // offer no cut. Zeroing its variance keeps it from being chosen again, without which the
        // loop would never end.
        if (cut[0].score == 0.0f && cut[1].score == 0.0f && cut[2].score == 0.0f && cut[3].score == 0.0f) {
            q->variances[chosen] = 0.0f;
            continue;
        }
        const int axis = ChooseAxis(cut);
        RwPaletteQuantizerBox &added = q->boxes[numBoxes];
        // Copied before the original is narrowed. The same position then becomes the exclusive
        // upper edge of one box and the inclusive lower edge of the other, so they meet without
        // gap or overlap.
        added = box;
        box.upper[axis] = (RwUInt8)cut[axis].position;
        added.lower[axis] = (RwUInt8)cut[axis].position;
        q->variances[chosen] = Variance(q, box);
        q->variances[numBoxes] = Variance(q, added);
        ++numBoxes;
    }

    for (RwInt32 i = 0; i < numColours; ++i) {
        palette[i] = {0, 0, 0, 0};
        if (i >= k) continue;
        // Records the box number in every leaf inside it; this is what RwPaletteQuantizerMapImage
        // reads. A box never reached by the splitting is still zero from RwCalloc, contains no
        // leaf, and leaves its palette entry at zero.
        ForEachLeafIn(q, q->boxes[i], [&](RwPaletteQuantizerMoments &leaf) { leaf.paletteIndex = (RwUInt8)i; });
        const RwPaletteQuantizerMoments m = Moments(q, q->boxes[i]);
        if (m.weight > 0.0f)
            palette[i] = {PaletteChannel(m.sum[0], m.weight), PaletteChannel(m.sum[1], m.weight),
                          PaletteChannel(m.sum[2], m.weight), PaletteChannel(m.sum[3], m.weight)};
    }
    return k;
}

// Writes one index per byte unless the depth is 4 and packed is set, when two share a byte. Source
// images of unsupported depth leave the destination untouched.
void RwPaletteQuantizerMapImage(RwUInt8 *dstPixels, RwInt32 dstStride, RwInt32 dstDepth, RwBool packed,
                                RwPaletteQuantizer *q, const RwImage *image)
{
    if (image->depth != 4 && image->depth != 8 && image->depth != 32) return;
    const bool twoPerByte = dstDepth == 4 && packed;
    ForEachPixel(image, [&](RwInt32 x, RwInt32 y, const RwRGBA &c) {
        // A colour that was never added has no leaf: it maps to entry 0.
        const RwPaletteQuantizerNode *leaf = FindLeaf(q, c, false);
        const RwUInt8 index = leaf ? leaf->leaf.paletteIndex : 0;
        RwUInt8 *row = dstPixels + (size_t)y * dstStride;
        if (!twoPerByte) {
            row[x] = index;
        } else if (x & 1) {
            // Odd pixels take the high half of the byte and even ones the low half, each
            // preserving the other: x = 5 with index 3 sets the high half of byte 2 to 3.
            row[x >> 1] = (RwUInt8)((row[x >> 1] & 0x0F) | (index << 4));
        } else {
            row[x >> 1] = (RwUInt8)((row[x >> 1] & 0xF0) | (index & 0x0F));
        }
        return true;
    });
}
