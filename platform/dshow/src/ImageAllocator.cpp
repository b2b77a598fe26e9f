/*
 * Works out the byte size of uncompressed video frames, makes samples that carry such frames, and
 * decides which formats suit the current display. ImageSizeOf is the shared gate: its 0 means a
 * refused header, both for the allocator and for the display check. NotifyMediaType must supply a
 * video type before SetProperties, which derives the buffer size from it, and Alloc then builds
 * samples from the stored count and size.
 */
#include "dshow/ImageAllocator.h"
#include "platwin/WinDisplay.h"

#include <cstdlib>

namespace {

// Frames larger than this are refused: 8192 x 8192 at 32 bits.
constexpr LONG kMaxDimension = 8192;

// std::aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded
// up: 100 bytes become 128. A zero length still gets one block of 64.
BYTE* allocFrame(LONG length) {
    size_t rounded = (size_t(length) + 63) / 64 * 64;
    return static_cast<BYTE*>(std::aligned_alloc(64, rounded ? rounded : 64));
}

} // namespace

DWORD ImageSizeOf(const BITMAPINFOHEADER& header) {
    // The lower bound on biHeight also makes the negation below safe from overflow, and the limits
    // keep the final product within a DWORD.
    if (header.biWidth <= 0 || header.biWidth > kMaxDimension || header.biHeight == 0 ||
        header.biHeight > kMaxDimension || header.biHeight < -kMaxDimension)
        return 0;
    if (header.biBitCount != 16 && header.biBitCount != 24 && header.biBitCount != 32) return 0;
    LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    return DWORD(DibWidthBytes(header.biWidth, header.biBitCount)) * DWORD(rows);
}

// --- CImageSample ----------------------------------------------------------

CImageSample::CImageSample(CBaseAllocator* allocator, const char* objectName, HRESULT* hr, BYTE* buffer, LONG length)
    : CMediaSample(objectName, allocator, hr, buffer, length) {}

// The sample owns its buffer. It came from std::aligned_alloc, so std::free is the matching
// release.
CImageSample::~CImageSample() {
    BYTE* buffer = nullptr;
    GetPointer(&buffer);
    std::free(buffer);
}

// --- CImageAllocator -------------------------------------------------------

CImageAllocator::CImageAllocator(CBaseFilter* filter, const char* objectName, HRESULT* hr)
    : CBaseAllocator(objectName, filter->FilterUnknown(), hr) {}

CImageAllocator::~CImageAllocator() {
    Free();
}

// Keeps the pointer itself, so the type must outlive its use in SetProperties; null makes
// SetProperties fail with VFW_E_SIZENOTSET.
void CImageAllocator::NotifyMediaType(const CMediaType* type) {
    type_ = type;
}

HRESULT CImageAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    const VIDEOINFOHEADER* info = type_ ? type_->VideoInfo() : nullptr;
    if (!info) return VFW_E_SIZENOTSET;
    DWORD size = ImageSizeOf(info->bmiHeader);
    if (size == 0) return VFW_E_SIZENOTSET;
    ALLOCATOR_PROPERTIES adjusted = *request;
    // The requested size is overridden by the format's: 320 x 240 at 24 bits gives 960 * 240 =
    // 230400 bytes.
    adjusted.cbBuffer = LONG(size);
    adjusted.cBuffers = request->cBuffers > 0 ? request->cBuffers : 1;
    adjusted.cbPrefix = 0;
    adjusted.cbAlign = 1;
    return CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT CImageAllocator::Alloc() {
    // Drops the samples of an earlier call, so repeated calls do not pile up buffers.
    Free();
    for (LONG i = 0; i < m_lCount; ++i) {
        BYTE* buffer = allocFrame(m_lSize);
        if (!buffer) return E_OUTOFMEMORY;
        HRESULT hr = S_OK;
        AddFreeSample(new CImageSample(this, "video frame", &hr, buffer, m_lSize));
    }
    return S_OK;
}

void CImageAllocator::Free() {
    for (CMediaSample* sample : TakeFreeSamples()) delete sample;
}

// --- CImageDisplay ---------------------------------------------------------

CImageDisplay::CImageDisplay() = default;

int CImageDisplay::DisplayBitsPerPixel() {
    CAutoLock hold(&lock_);
    return WinGetDisplayBitsPerPixel();
}

HRESULT CImageDisplay::CheckMediaType(const CMediaType* type) {
    if (!type || !(type->majortype == MEDIATYPE_Video)) return E_INVALIDARG;
    const VIDEOINFOHEADER* info = type->VideoInfo();
    if (!info) return E_INVALIDARG;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Bottom-up rows only, with the image size the sizes give.
    if (header.biHeight <= 0 || ImageSizeOf(header) == 0) return E_INVALIDARG;
    if (header.biSizeImage != 0 && header.biSizeImage != ImageSizeOf(header)) return E_INVALIDARG;
    int display = DisplayBitsPerPixel();
    if (display == 32)
        return type->subtype == MEDIASUBTYPE_RGB32 && header.biBitCount == 32 && header.biCompression == BI_RGB
                   ? S_OK
                   : E_INVALIDARG;
    if (display == 16) {
        // The masks lie beyond the plain VIDEOINFOHEADER, so the format block must be long enough
        // before the cast below reads them.
        if (!(type->subtype == MEDIASUBTYPE_RGB565) || header.biBitCount != 16 ||
            header.biCompression != BI_BITFIELDS || type->cbFormat < sizeof(VIDEOINFO))
            return E_INVALIDARG;
        const auto* masks = reinterpret_cast<const VIDEOINFO*>(type->pbFormat)->dwBitMasks;
        return masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F ? S_OK : E_INVALIDARG;
    }
    return E_INVALIDARG;
}

// Fills in the 5-6-5 masks only when all three are zero; masks already set stay as they are, and
// other formats pass unchanged.
HRESULT CImageDisplay::UpdateFormat(VIDEOINFO* info) {
    if (!info) return E_POINTER;
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biCompression != BI_BITFIELDS || header.biBitCount != 16) return S_OK;
    if (info->dwBitMasks[0] || info->dwBitMasks[1] || info->dwBitMasks[2]) return S_OK;
    info->dwBitMasks[0] = 0xF800;
    info->dwBitMasks[1] = 0x07E0;
    info->dwBitMasks[2] = 0x001F;
    return S_OK;
}
