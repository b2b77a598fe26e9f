// The image chunk (0x18): a struct chunk with width, height, depth and stride,
// the pixel rows, and the palette of a 4- or 8-bit image.
#include "RwEngine.h"
#include "RwImage.h"
#include "RwStream.h"
#include "RwStreamBounds.h"

namespace {

// The four 32-bit fields that RwImageStreamWrite stores; the reader accepts no other length.
constexpr RwUInt32 kStructSize = 16;

// Four bytes an entry: 64 bytes for a 4-bit image, 1024 for an 8-bit one and none for 32-bit.
RwUInt32 PaletteBytes(RwInt32 depth) { return depth <= 8 ? 4u << depth : 0; }

// Returns false so that a check can report the error and fail in one expression.
bool Refuse()
{
    RwErrorReport(E_RW_READ);
    return false;
}

// The stored fields describe an image this engine can hold, and the stream
// can supply its rows and palette.
bool FieldsValid(RwStream *stream, RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 stride)
{
    if (width <= 0 || height <= 0 || (depth != 4 && depth != 8 && depth != 32)) return Refuse();
    // Indexed pixels take a whole byte each, even at 4 bits: a width of 10 needs a stride of at
    // least 10 at depth 4 or 8 and 40 at depth 32. The product is formed in 64 bits so that a huge
    // width cannot wrap past the test.
    if ((int64_t)stride < (int64_t)width * ((depth + 7) / 8)) return Refuse();
    // The stride is known to be positive by now, so the unsigned casts keep its value. Holding the
    // total within INT32_MAX, and within what the stream can supply, comes before any memory is
    // requested for the image.
    const uint64_t bytes = (uint64_t)stride * (uint64_t)height + PaletteBytes(depth);
    if (bytes > INT32_MAX || !RwStreamCanSupply(stream, bytes)) return Refuse();
    return true;
}

// A short read counts as a failure and is reported.
bool ReadExactly(RwStream *stream, void *buffer, RwUInt32 length)
{
    return RwStreamRead(stream, buffer, length) == length || Refuse();
}

// Bridges a stored stride that differs from the one the new image was given. A narrower stored row
// leaves the end of the image row unwritten, which is padding because FieldsValid made sure the
// stored row holds every pixel; a wider one has its excess skipped so the next row starts in the
// right place.
bool ReadRows(RwStream *stream, RwImage *image, RwInt32 storedStride)
{
    // Equal strides let the whole block be read at once.
    if (storedStride == image->stride)
        return ReadExactly(stream, image->cpPixels, (RwUInt32)image->stride * (RwUInt32)image->height);
    for (RwInt32 y = 0; y < image->height; ++y) {
        RwUInt8 *row = image->cpPixels + (size_t)y * image->stride;
        if (storedStride < image->stride) {
            if (!ReadExactly(stream, row, (RwUInt32)storedStride)) return false;
        } else {
            if (!ReadExactly(stream, row, (RwUInt32)image->stride)) return false;
            if (!RwStreamSkip(stream, (RwUInt32)(storedStride - image->stride))) return Refuse();
        }
    }
    return true;
}

// A 4-bit image has 16 palette entries: a larger index would read past them.
bool IndicesInPalette(const RwImage *image)
{
    // Each index fills a byte, so a 4-bit image can hold values up to 255. An 8-bit index always
    // fits its 256 entries, and 32-bit pixels are not indices.
    if (image->depth != 4) return true;
    for (RwInt32 y = 0; y < image->height; ++y) {
        const RwUInt8 *row = image->cpPixels + (size_t)y * image->stride;
        for (RwInt32 x = 0; x < image->width; ++x)
            if (row[x] > 15) return Refuse();
    }
    return true;
}

}  // namespace

// Counts the struct chunk with its header, the rows with their padding, and the palette, but not
// the image chunk's own header. RwImageStreamWrite stores this number as the chunk length, so the
// two must change together.
RwUInt32 RwImageStreamGetSize(const RwImage *image)
{
    return rwCHUNKHEADERSIZE + kStructSize + (RwUInt32)image->height * (RwUInt32)image->stride +
           PaletteBytes(image->depth);
}

// The order written here is the order RwImageStreamRead expects. A failure part way returns null
// and leaves what was already written in the stream.
const RwImage *RwImageStreamWrite(const RwImage *image, RwStream *stream)
{
    if (!RwStreamWriteChunkHeader(stream, rwID_IMAGE, RwImageStreamGetSize(image), rwLIBRARYVERSION))
        return nullptr;
    if (!RwStreamWriteChunkHeader(stream, rwID_STRUCT, kStructSize, rwLIBRARYVERSION)) return nullptr;
    const RwInt32 fields[4] = {image->width, image->height, image->depth, image->stride};
    if (!RwStreamWriteInt32(stream, fields, sizeof(fields))) return nullptr;
    if (!RwStreamWrite(stream, image->cpPixels, (RwUInt32)image->height * (RwUInt32)image->stride))
        return nullptr;
    if (image->depth <= 8 && !RwStreamWrite(stream, image->palette, PaletteBytes(image->depth)))
        return nullptr;
    return image;
}

// Starts by finding the struct chunk and does not look for the image chunk itself. The caller owns
// the returned image.
RwImage *RwImageStreamRead(RwStream *stream)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    if (length != kStructSize) {
        Refuse();
        return nullptr;
    }
    // All four fields or none: a short read would leave some of them unset.
    RwInt32 fields[4];
    if (!ReadExactly(stream, fields, sizeof(fields))) return nullptr;
    // The fields are converted to native byte order before any of them is judged.
    RwMemNative32(fields, sizeof(fields));
    const RwInt32 width = fields[0], height = fields[1], depth = fields[2], stride = fields[3];
    if (!FieldsValid(stream, width, height, depth, stride)) return nullptr;

    RwImage *image = RwImageCreate(width, height, depth);
    if (image == nullptr) return nullptr;
    // The order of these calls follows the stream: the rows come before the palette. Any failure,
    // including an index out of range, discards the whole image.
    if (!RwImageAllocatePixels(image) || !ReadRows(stream, image, stride) || !IndicesInPalette(image) ||
        (depth <= 8 && !ReadExactly(stream, image->palette, PaletteBytes(depth)))) {
        RwImageDestroy(image);
        return nullptr;
    }
    return image;
}
