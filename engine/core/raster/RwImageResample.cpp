// Box-filter resampling of 32-bit images in 16.16 fixed point: each destination
// pixel averages the source area it covers, partial pixels weighted by the
// part covered.
#include <algorithm>
#include <vector>

#include "RwEngine.h"
#include "RwImage.h"

namespace {

// Turns a stored byte into the range 0 to 1; the final step multiplies by 255 to go back.
constexpr RwReal kByteScale = 1.0f / 255.0f;

// The source span of one destination pixel along one axis.
struct Span {
    // Both ends are inclusive.
    RwInt32 first, last;  // source pixels
    // The extent equals the sum of the weights across the span, with pixels strictly between the
    // ends counting 1. Dividing by it turns a weighted sum into an average.
    RwReal firstWeight, lastWeight, extent;
};

// Both sizes must be positive, since the destination divides. For 3 source pixels onto 2, step is
// 98304 (1.5 pixels): destination 0 covers pixels 0 and 1 with weights 1 and just under 0.5, and
// destination 1 covers pixels 1 and 2 with weights 0.5 and just under 1.
std::vector<Span> Spans(RwInt32 destination, RwInt32 source)
{
    // Exact truncation of 65536 x source / destination: resampling to the same
    // size then steps by whole pixels.
    const int64_t step = ((int64_t)65536 * source) / destination;
    std::vector<Span> spans((size_t)destination);
    for (RwInt32 i = 0; i < destination; ++i) {
        // The end is the last unit covered, not the first one beyond. Without the -1, a span
        // stopping exactly on a pixel boundary would also take in the next source pixel, and at
        // the last destination that pixel lies outside the image.
        const int64_t start = i * step, end = start + step - 1;
        Span &s = spans[(size_t)i];
        s.first = (RwInt32)(start >> 16);
        s.last = (RwInt32)(end >> 16);
        // Matters only when the step truncates to 0, where end falls one unit before start and
        // would otherwise give last = -1 for the first pixel.
        if (s.last < s.first) s.last = s.first;
        // A span within a single source pixel copies that pixel, so enlarging repeats pixels and
        // does not blend them.
        if (s.first == s.last) {
            s.firstWeight = s.lastWeight = s.extent = 1.0f;
            continue;
        }
        s.firstWeight = (RwReal)(((int64_t)(s.first + 1) << 16) - start) / 65536.0f;
        s.lastWeight = (RwReal)(end - ((int64_t)s.last << 16)) / 65536.0f;
        s.extent = (RwReal)(end - start) / 65536.0f;
    }
    return spans;
}

RwReal Weight(const Span &s, RwInt32 pixel)
{
    if (s.first == s.last) return 1.0f;
    return pixel == s.first ? s.firstWeight : pixel == s.last ? s.lastWeight : 1.0f;
}

}  // namespace

// Both images must be 32-bit with pixels allocated, and their sizes alone decide the scale. The
// byte values are averaged as stored, which is why the gamma flag travels with them.
RwImage *RwImageResample(RwImage *dstImage, const RwImage *srcImage)
{
    dstImage->flags |= srcImage->flags & rwIMAGEGAMMACORRECTED;
    const std::vector<Span> columns = Spans(dstImage->width, srcImage->width);
    const std::vector<Span> rows = Spans(dstImage->height, srcImage->height);
    // One destination row of four-channel float sums, cleared for each row and filled from every
    // source row the vertical span covers.
    std::vector<RwReal> sum((size_t)dstImage->width * 4);
    for (RwInt32 y = 0; y < dstImage->height; ++y) {
        const Span &vertical = rows[(size_t)y];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (RwInt32 sy = vertical.first; sy <= vertical.last; ++sy) {
            const RwUInt8 *in = srcImage->cpPixels + (size_t)sy * srcImage->stride;
            const RwReal wy = Weight(vertical, sy);
            for (RwInt32 x = 0; x < dstImage->width; ++x) {
                const Span &horizontal = columns[(size_t)x];
                RwReal row[4] = {0, 0, 0, 0};
                for (RwInt32 sx = horizontal.first; sx <= horizontal.last; ++sx) {
                    const RwReal wx = Weight(horizontal, sx);
                    for (int c = 0; c < 4; ++c) row[c] += wx * (in[4 * sx + c] * kByteScale);
                }
                // Each source row is normalised across its width first, then weighted by its
                // vertical share; the division by the vertical extent waits until all rows are in.
                for (int c = 0; c < 4; ++c) sum[4 * (size_t)x + c] += wy * (row[c] / horizontal.extent);
            }
        }
        RwUInt8 *out = dstImage->cpPixels + (size_t)y * dstImage->stride;
        for (size_t i = 0; i < sum.size(); ++i) {
            const RwReal v = sum[i] / vertical.extent;
            // Adding 0.5 rounds to the nearest byte, and the clamp absorbs float error at either
            // end of the range.
            const RwInt32 byte = (RwInt32)(v * 255.0f + 0.5f);
            out[i] = (RwUInt8)(byte > 255 ? 255 : byte < 0 ? 0 : byte);
        }
    }
    return dstImage;
}

// The result is 32-bit whatever the source depth and belongs to the caller. Only a 32-bit source
// can be resampled directly; other depths are first expanded by RwImageCopy into a temporary image
// of the same size, because averaging palette indices would give meaningless colours.
RwImage *RwImageCreateResample(const RwImage *srcImage, RwInt32 width, RwInt32 height)
{
    RwImage *result = RwImageCreate(width, height, 32);
    if (result == nullptr) return nullptr;
    if (!RwImageAllocatePixels(result)) {
        RwImageDestroy(result);
        return nullptr;
    }
    if (srcImage->depth == 32) return RwImageResample(result, srcImage);
    RwImage *wide = RwImageCreate(srcImage->width, srcImage->height, 32);
    if (wide == nullptr || !RwImageAllocatePixels(wide) || !RwImageCopy(wide, srcImage)) {
        if (wide) RwImageDestroy(wide);
        RwImageDestroy(result);
        return nullptr;
    }
    RwImageResample(result, wide);
    RwImageDestroy(wide);
    return result;
}
