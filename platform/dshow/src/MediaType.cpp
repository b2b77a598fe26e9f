/*
 * Copies, compares and frees media types whose format block comes from the COM task allocator and
 * whose pUnk is a counted reference. CopyMediaType and FreeMediaType carry these ownership rules;
 * CMediaType's constructors, assignment and destructor go through them, as do CreateMediaType and
 * DeleteMediaType for types that are themselves on the task heap. pbFormat and cbFormat are kept
 * in step, so a type without a block has length zero.
 */
#include "dshow/MediaTypes.h"

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) type.pUnk->Release();
    type.pUnk = nullptr;
}

// Overwrites the target without freeing it: whatever it owned must be released first, as operator=
// does.
bool CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    *target = *source;
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // The struct copy brought in the source's pUnk without a reference; left here, a later
            // FreeMediaType would release one never taken.
            target->pUnk = nullptr;
            return false;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk) target->pUnk->AddRef();
    return true;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) return nullptr;
    if (!CopyMediaType(type, source)) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

CMediaType::CMediaType() {
    InitMediaType();
}

CMediaType::CMediaType(const GUID* majorType) {
    InitMediaType();
    majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) {
    // A constructor has no result to return, so a failed format allocation shows as a blank type.
    if (!CopyMediaType(this, &type)) InitMediaType();
}

CMediaType::CMediaType(const CMediaType& type) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    if (&type == this) return *this;
    FreeMediaType(*this);
    if (!CopyMediaType(this, &type)) InitMediaType();
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
    return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

bool CMediaType::operator==(const CMediaType& other) const {
    // Sample size, the two flags and pUnk take no part in equality.
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size) {
    lSampleSize = size;
    bFixedSizeSamples = size != 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    ResetFormatBuffer();
    // The old block is already gone here, so length 0 or a failed allocation leaves the type
    // without a format.
    if (length == 0) return nullptr;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pbFormat) return nullptr;
    std::memset(pbFormat, 0, length);
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType() {
    majortype = subtype = formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

const VIDEOINFOHEADER* CMediaType::VideoInfo() const {
    // The format GUID alone is not enough: a block shorter than the header would be read past its
    // end.
    if (!(formattype == FORMAT_VideoInfo) || !pbFormat || cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(pbFormat);
}

const WAVEFORMATEX* CMediaType::WaveFormat() const {
    if (!(formattype == FORMAT_WaveFormatEx) || !pbFormat || cbFormat < sizeof(WAVEFORMATEX)) return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(pbFormat);
}
