// PNG files read into and written from engine images. libpng reaches the file
// through the engine's streams (so PNGs inside pack archives are read like any
// other engine file) and allocates through the engine's memory functions. No
// error call-back is given: libpng's own handler reports and jumps back here.
#include "RtPNG.h"

#include <png.h>

#include <csetjmp>

#include "RwStreamBounds.h"

namespace {

// Deflate packs at most 1032 bytes into one (a 258-byte match in two bits).
constexpr uint64_t kDeflateRatio = 1032;
// The reader keeps no chunk but the palette and its transparency.
constexpr png_alloc_size_t kChunkBytes = 64 * 1024;

png_voidp RtPNGMalloc(png_structp, png_alloc_size_t size) { return RwMalloc(size); }

void RtPNGFree(png_structp, png_voidp block) { RwFree(block); }

void RtPNGReadData(png_structp png, png_bytep data, png_size_t length)
{
    RwStream *stream = (RwStream *)png_get_io_ptr(png);
    if (stream == nullptr) png_error(png, "no input stream");
    // Short reads end the decode: libpng would otherwise go on with whatever
    // the buffer held before.
    if (RwStreamRead(stream, data, (RwUInt32)length) != length) png_error(png, "Read Error");
}

void RtPNGWriteData(png_structp png, png_bytep data, png_size_t length)
{
    RwStream *stream = (RwStream *)png_get_io_ptr(png);
    if (stream == nullptr || !RwStreamWrite(stream, data, (RwUInt32)length)) png_error(png, "Write Error");
}

void RtPNGFlush(png_structp) {}

void ReportError(RwInt32 code)
{
    RwError error = {rwID_PNGIMAGEPLUGIN, RwErrorCode(code)};
    RwErrorSet(&error);
}

// Everything a read or write holds, released in one place whichever way it
// ends. It lives in the caller of the function that sets the jump buffer, so
// its fields keep their values across libpng's jump.
struct PngJob {
    RwStream *stream;
    png_structp png;
    png_infop info;
    RwImage *image;
    png_bytepp rows;
    png_colorp paletteCopy;
    png_bytep alphaCopy;
};

bool MakeRows(PngJob *job, RwImage *image)
{
    job->rows = (png_bytepp)RwMalloc(sizeof(png_bytep) * (size_t)image->height);
    if (job->rows == nullptr) return false;
    for (RwInt32 y = 0; y < image->height; ++y) job->rows[y] = image->cpPixels + (size_t)y * image->stride;
    return true;
}

// Grey ramp, then the file's palette colours, then its transparency: none of
// them beyond the image's 2^depth entries.
void FillPalette(png_structp png, png_infop info, RwImage *image)
{
    const int entries = 1 << image->depth;
    for (int i = 0; i < entries; ++i) image->palette[i] = {(RwUInt8)i, (RwUInt8)i, (RwUInt8)i, 255};
    png_colorp colours = nullptr;
    int numColours = 0;
    if (png_get_PLTE(png, info, &colours, &numColours) & PNG_INFO_PLTE) {
        for (int i = 0; i < numColours && i < entries; ++i)
            image->palette[i] = {colours[i].red, colours[i].green, colours[i].blue, 255};
    }
    png_bytep alphas = nullptr;
    int numAlphas = 0;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        (png_get_tRNS(png, info, &alphas, &numAlphas, nullptr) & PNG_INFO_tRNS) && alphas) {
        for (int i = 0; i < numAlphas && i < entries; ++i) image->palette[i].alpha = alphas[i];
    }
}

// The engine depth for a PNG, with the transformations that deliver it.
RwInt32 RequestTransforms(png_structp png, int colourType, int bitDepth)
{
    png_set_strip_16(png);
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
        if (bitDepth == 8) return 8;
        png_set_packing(png);
        return 4;
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        return 8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        return 32;
    case PNG_COLOR_TYPE_RGB:
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        return 32;
    default:
        return 32;
    }
}

// A file's header is not trusted: libpng refuses an image wider or taller than
// the engine takes and skips every chunk the reader does not use, and no
// chunk it keeps may ask for much memory.
void LimitTrust(png_structp png)
{
    png_set_user_limits(png, rwIMAGEMAXSIDE, rwIMAGEMAXSIDE);
    png_set_chunk_malloc_max(png, kChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// The rows the header claims, at their stored depth, must fit in the rest of
// the file at deflate's best; a file that cannot hold them is refused before
// its pixels are allocated.
void CheckRowsFitTheFile(PngJob *job, png_uint_32 width, png_uint_32 height)
{
    const uint64_t bits = (uint64_t)width * height * png_get_channels(job->png, job->info) *
                          png_get_bit_depth(job->png, job->info);
    if (!RwStreamCanSupply(job->stream, bits / 8 / kDeflateRatio))
        png_error(job->png, "image data larger than the file can hold");
}

bool Decode(PngJob *job)
{
    if (setjmp(png_jmpbuf(job->png))) return false;
    LimitTrust(job->png);
    png_set_read_fn(job->png, job->stream, RtPNGReadData);
    png_read_info(job->png, job->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(job->png, job->info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    CheckRowsFitTheFile(job, width, height);
    const RwInt32 depth = RequestTransforms(job->png, colourType, bitDepth);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);

    job->image = RwImageCreate((RwInt32)width, (RwInt32)height, depth);
    if (job->image == nullptr || !RwImageAllocatePixels(job->image)) return false;
    // The rows libpng delivers must fit the image's own.
    if (png_get_rowbytes(job->png, job->info) > (png_size_t)job->image->stride)
        png_error(job->png, "unexpected row size");
    if (!MakeRows(job, job->image)) return false;
    if (depth <= 8) FillPalette(job->png, job->info, job->image);
    png_read_image(job->png, job->rows);
    png_read_end(job->png, nullptr);
    return true;
}

bool Encode(PngJob *job, RwImage *image)
{
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_write_fn(job->png, job->stream, RtPNGWriteData, RtPNGFlush);
    const int depth = image->depth;
    if (depth != 32 && depth != 8 && depth != 4) png_error(job->png, "unsupported image depth");
    const int colourType = depth == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(job->png, job->info, (png_uint_32)image->width, (png_uint_32)image->height,
                 depth == 32 ? 8 : depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (depth <= 8) {
        const int entries = 1 << depth;
        job->paletteCopy = (png_colorp)RwMalloc(sizeof(png_color) * entries);
        job->alphaCopy = (png_bytep)RwMalloc((size_t)entries);
        if (job->paletteCopy == nullptr || job->alphaCopy == nullptr) return false;
        for (int i = 0; i < entries; ++i) {
            job->paletteCopy[i] = {image->palette[i].red, image->palette[i].green, image->palette[i].blue};
            job->alphaCopy[i] = image->palette[i].alpha;
        }
        png_set_PLTE(job->png, job->info, job->paletteCopy, entries);
        png_set_tRNS(job->png, job->info, job->alphaCopy, entries, nullptr);
    }
    png_write_info(job->png, job->info);
    if (depth == 4) png_set_packing(job->png);
    if (!MakeRows(job, image)) return false;
    png_write_image(job->png, job->rows);
    png_write_end(job->png, job->info);
    return true;
}

}  // namespace

RwImage *RtPNGImageLoad(const RwChar *imageName)
{
    if (imageName == nullptr) {
        ReportError(E_RW_NULLP);
        return nullptr;
    }
    PngJob job = {};
    job.stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, imageName);
    if (job.stream == nullptr) return nullptr;
    job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr, RtPNGMalloc,
                                       RtPNGFree);
    if (job.png) job.info = png_create_info_struct(job.png);
    const bool ok = job.png && job.info && Decode(&job);
    if (job.png) png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    RwFree(job.rows);
    RwStreamClose(job.stream, nullptr);
    if (!ok && job.image) {
        RwImageDestroy(job.image);
        job.image = nullptr;
    }
    return job.image;
}

RwImage *RtPNGImageWrite(RwImage *image, const RwChar *imageName)
{
    if (image == nullptr || imageName == nullptr) return nullptr;
    PngJob job = {};
    job.stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, imageName);
    if (job.stream == nullptr) return nullptr;
    job.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr, RtPNGMalloc,
                                        RtPNGFree);
    if (job.png) job.info = png_create_info_struct(job.png);
    const bool ok = job.png && job.info && Encode(&job, image);
    if (job.png) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
    RwFree(job.paletteCopy);
    RwFree(job.alphaCopy);
    RwFree(job.rows);
    RwStreamClose(job.stream, nullptr);
    return ok ? image : nullptr;
}

RwImage *RtPNGImageLoadReportingError(const RwChar *imageName)
{
    ReportError((RwInt32)0x8000001b);
    return RtPNGImageLoad(imageName);
}

RwImage *RtPNGImageWriteReportingError(RwImage *image, const RwChar *imageName)
{
    ReportError((RwInt32)0x8000001b);
    return RtPNGImageWrite(image, imageName);
}
