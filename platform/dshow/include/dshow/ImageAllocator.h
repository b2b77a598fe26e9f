#pragma once
// What a video renderer keeps for its frames: an allocator whose samples hold
// one whole frame of the connected format, and the display-format object that
// says which uncompressed formats the screen can show.
#include "dshow/Allocator.h"
#include "dshow/BaseFilter.h"

// One frame buffer.
class CImageSample : public CMediaSample {
public:
    CImageSample(CBaseAllocator* allocator, const char* objectName, HRESULT* hr, BYTE* buffer, LONG length);
    ~CImageSample() override;
};

// Reference counted with its filter. Every sample is as long as the connected
// format's image, whatever size the upstream pin asks for.
class CImageAllocator : public CBaseAllocator {
public:
    CImageAllocator(CBaseFilter* filter, const char* objectName, HRESULT* hr);
    ~CImageAllocator() override;

    // The type the samples are made for; it must stay alive while connected.
    void NotifyMediaType(const CMediaType* type);
    // Fails until a video type is known; the sample size becomes the image size.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    const CMediaType* type_ = nullptr;
};

// The display's pixel format, read from the window layer.
class CImageDisplay {
public:
    CImageDisplay();

    // Bits per pixel of the display now.
    int DisplayBitsPerPixel();
    // Accepts an uncompressed bottom-up RGB video type with a video-info block
    // that the display can show: 32-bit RGB on a 32-bit display, 16-bit 5-6-5
    // on a 16-bit one. Sizes must be positive and the image size agree with them.
    HRESULT CheckMediaType(const CMediaType* type);
    // Fills the colour masks of a 16-bit bit-field format that has none with the display's.
    HRESULT UpdateFormat(VIDEOINFO* info);

private:
    CCritSec lock_;
};

// The image size of an uncompressed RGB bitmap header: stride x rows, or 0
// when the header's sizes are out of range.
DWORD ImageSizeOf(const BITMAPINFOHEADER& header);
