/*
 * Implements pooled media samples and the allocators that lend them out. GetBuffer takes a sample
 * from the free list, clears it and gives it one reference; when the last reference goes, the
 * sample's Release hands it back through ReleaseBuffer, which wakes a waiting GetBuffer. Commit
 * creates the pool, or revives one still waiting to be freed. Decommit frees it at once if every
 * sample is home, and otherwise leaves that to the last one returning. One mutex guards the free
 * list, the counts and the commit flags.
 */
#include "dshow/Allocator.h"

#include <cstdlib>

// --- CMediaSample ----------------------------------------------------------

CMediaSample::CMediaSample(const char*, CBaseAllocator* allocator, HRESULT*, BYTE* buffer, LONG length)
    : allocator_(allocator), buffer_(buffer), bufferLength_(length) {}

CMediaSample::~CMediaSample() {
    if (mediaType_) DeleteMediaType(mediaType_);
}

HRESULT CMediaSample::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IMediaSample || iid == IID_IUnknown) return GetInterface(static_cast<IMediaSample*>(this), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() {
    return ULONG(++refs_);
}

ULONG CMediaSample::Release() {
    // The count is kept in a local because ReleaseBuffer may delete this sample when it completes
    // a pending decommit, so no member may be touched after that call.
    LONG left = --refs_;
    if (left == 0) allocator_->ReleaseBuffer(this);
    return ULONG(left);
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start || !end) return E_POINTER;
    if (!timeValid_) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    *end = end_;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start) {
        timeValid_ = false;
        return S_OK;
    }
    start_ = *start;
    // Without an end time the sample lasts one unit: a start of 500 gives an end of 501.
    end_ = end ? *end : *start + 1;
    timeValid_ = true;
    return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
    sync_ = sync != FALSE;
    return S_OK;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    discontinuity_ = discontinuity != FALSE;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
    // The length must lie between 0 and the buffer size given at construction; a refused value
    // leaves the old length in place.
    if (length < 0 || length > bufferLength_) return VFW_E_BUFFER_OVERFLOW;
    actual_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    // S_FALSE with a null type means the sample carries no type of its own. Otherwise the caller
    // gets a copy to free with DeleteMediaType.
    if (!mediaType_) return S_FALSE;
    *type = CreateMediaType(mediaType_);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    if (mediaType_) DeleteMediaType(mediaType_);
    mediaType_ = nullptr;
    if (!type) return S_OK;
    mediaType_ = CreateMediaType(type);
    return mediaType_ ? S_OK : E_OUTOFMEMORY;
}

// Clears what the previous user left, so a reused sample starts with no data, time, flags or type.
// The buffer and its size stay.
void CMediaSample::Reset() {
    actual_ = 0;
    timeValid_ = sync_ = discontinuity_ = false;
    if (mediaType_) DeleteMediaType(mediaType_);
    mediaType_ = nullptr;
}

// --- CBaseAllocator --------------------------------------------------------

CBaseAllocator::CBaseAllocator(const char* objectName, LPUNKNOWN outer, HRESULT*) : CUnknown(objectName, outer) {}

CBaseAllocator::~CBaseAllocator() = default;

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMemAllocator || iid == IID_IUnknown) return GetInterface(static_cast<IMemAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    // Fewer free samples than allocated ones means some are still lent out, and their buffers were
    // laid out with the current properties.
    if (LONG(free_.size()) != m_lAllocated) return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0 || request->cbAlign < 0)
        return E_INVALIDARG;
    LONG align = request->cbAlign ? request->cbAlign : 1;
    // A power of two shares no bits with the number below it: 16 & 15 is 0, while 12 & 11 is 8 and
    // is refused. A request of 0 has already become 1, which passes.
    if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
    m_bChanged = m_lCount != request->cBuffers || m_lSize != request->cbBuffer || m_lAlignment != align ||
                 m_lPrefix != request->cbPrefix;
    m_lCount = request->cBuffers;
    m_lSize = request->cbBuffer;
    m_lAlignment = align;
    m_lPrefix = request->cbPrefix;
    *actual = ALLOCATOR_PROPERTIES{m_lCount, m_lSize, m_lAlignment, m_lPrefix};
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (!properties) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *properties = ALLOCATOR_PROPERTIES{m_lCount, m_lSize, m_lAlignment, m_lPrefix};
    return S_OK;
}

HRESULT CBaseAllocator::Commit() {
    std::lock_guard<std::mutex> hold(lock_);
    if (committed_) return S_OK;
    if (m_lCount <= 0 || m_lSize <= 0) return VFW_E_SIZENOTSET;
    // Samples still out from before the last decommit are kept and reused.
    if (decommitInProgress_ && !m_bChanged) {
        decommitInProgress_ = false;
        committed_ = true;
        return S_OK;
    }
    if (decommitInProgress_) return VFW_E_BUFFERS_OUTSTANDING;
    HRESULT hr = Alloc();
    if (FAILED(hr)) return hr;
    m_bChanged = false;
    committed_ = true;
    return S_OK;
}

HRESULT CBaseAllocator::Decommit() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!committed_) return S_OK;
    committed_ = false;
    // With every sample back the memory can go now. Otherwise lent samples still point into it,
    // and ReleaseBuffer frees it when the last one returns.
    if (LONG(free_.size()) == m_lAllocated) {
        Free();
    } else {
        decommitInProgress_ = true;
    }
    // Wakes every blocked GetBuffer so that each sees committed_ cleared and returns
    // VFW_E_NOT_COMMITTED instead of waiting for good.
    freed_.notify_all();
    return S_OK;
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Both conditions are tested again after each wake, since the allocator may have been
        // decommitted or another thread may have taken the returned sample.
        for (;;) {
            if (!committed_) return VFW_E_NOT_COMMITTED;
            if (!free_.empty()) break;
            if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
            freed_.wait(hold);
        }
        taken = free_.back();
        free_.pop_back();
    }
    // A lent sample keeps its allocator alive.
    OuterAddRef();
    taken->Reset();
    // The count is set rather than raised: the sample came from the free list at zero, and this
    // one reference belongs to the caller.
    taken->refs_ = 1;
    *sample = taken;
    return S_OK;
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    {
        std::lock_guard<std::mutex> hold(lock_);
        free_.push_back(static_cast<CMediaSample*>(sample));
        // This is the last sample of a pool whose decommit was put off, so the pool is freed here,
        // including the sample just returned.
        if (decommitInProgress_ && LONG(free_.size()) == m_lAllocated) {
            Free();
            decommitInProgress_ = false;
        }
        freed_.notify_one();
    }
    // Balances the reference taken in GetBuffer. It comes after the lock is released because it
    // may destroy the allocator and its mutex with it.
    OuterRelease();
    return S_OK;
}

void CBaseAllocator::AddFreeSample(CMediaSample* sample) {
    free_.push_back(sample);
    ++m_lAllocated;
}

// Empties the free list and lowers the allocated count to match; the caller then owns the samples
// and must delete them.
std::vector<CMediaSample*> CBaseAllocator::TakeFreeSamples() {
    std::vector<CMediaSample*> taken;
    taken.swap(free_);
    m_lAllocated -= LONG(taken.size());
    return taken;
}

// --- CMemAllocator ---------------------------------------------------------

CMemAllocator::CMemAllocator(const char* objectName, LPUNKNOWN outer, HRESULT* hr)
    : CBaseAllocator(objectName, outer, hr) {}

CMemAllocator::~CMemAllocator() {
    // Lent samples hold a reference on the allocator, so by now they are all back in the free list
    // and their shared memory can go.
    Free();
}

HRESULT CMemAllocator::Alloc() {
    Free();
    size_t align = size_t(m_lAlignment ? m_lAlignment : 1);
    // Each slot holds prefix and data, rounded up to the alignment. Size 1000, prefix 4 and
    // alignment 16 give 1019 / 16 = 63, times 16 = 1008 bytes.
    size_t stride = ((size_t(m_lSize) + size_t(m_lPrefix) + align - 1) / align) * align;
    size_t total = stride * size_t(m_lCount);
    size_t blockAlign = align < 16 ? 16 : align;
    // One block serves all samples. Its size is rounded up to a multiple of the block alignment,
    // as aligned_alloc expects.
    memory_ = static_cast<BYTE*>(std::aligned_alloc(blockAlign, ((total + blockAlign - 1) / blockAlign) * blockAlign));
    if (!memory_) return E_OUTOFMEMORY;
    for (LONG i = 0; i < m_lCount; ++i) {
        HRESULT hr = S_OK;
        // The sample's pointer skips the prefix: with slots of 1008 bytes and a prefix of 4,
        // sample 1 starts at offset 1012.
        AddFreeSample(new CMediaSample("memory sample", this, &hr, memory_ + size_t(i) * stride + size_t(m_lPrefix),
                                       m_lSize));
    }
    return S_OK;
}

void CMemAllocator::Free() {
    for (CMediaSample* sample : TakeFreeSamples()) delete sample;
    std::free(memory_);
    memory_ = nullptr;
}
