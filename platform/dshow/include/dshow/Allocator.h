#pragma once
// Media samples and the allocators that lend them: a sample goes back to its
// allocator's free list when its last reference is released.
#include "dshow/ComObject.h"
#include "dshow/Interfaces.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class CBaseAllocator;

class CMediaSample : public IMediaSample {
public:
    CMediaSample(const char* objectName, CBaseAllocator* allocator, HRESULT* hr, BYTE* buffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    // The last release hands the sample back to its allocator.
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override { return bufferLength_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    LONG GetActualDataLength() override { return actual_; }
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;

private:
    friend class CBaseAllocator;
    // Clears the properties a sample must not carry into its next use.
    void Reset();

    CBaseAllocator* allocator_;
    BYTE* buffer_;
    LONG bufferLength_;
    LONG actual_ = 0;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME end_ = 0;
    bool timeValid_ = false;
    bool sync_ = false;
    bool discontinuity_ = false;
    AM_MEDIA_TYPE* mediaType_ = nullptr;
    std::atomic<LONG> refs_{0};
};

// The free list, the properties and the commit state; the derived class
// makes and frees the samples and their memory. A lent sample holds a
// reference on the allocator.
class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(const char* objectName, LPUNKNOWN outer, HRESULT* hr);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Commit() override;
    // Frees the samples now or, when some are lent, once the last comes back;
    // wakes every GetBuffer waiting for one.
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

protected:
    // Makes count samples of size bytes (under the allocator's lock).
    virtual HRESULT Alloc() = 0;
    // Frees every sample; all are back in the free list.
    virtual void Free() = 0;
    void AddFreeSample(CMediaSample* sample);
    // Takes the free samples out for Free to delete.
    std::vector<CMediaSample*> TakeFreeSamples();

    LONG m_lCount = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    LONG m_lPrefix = 0;
    LONG m_lAllocated = 0;  // samples made by Alloc
    bool m_bChanged = false;

private:
    std::mutex lock_;
    std::condition_variable freed_;
    std::vector<CMediaSample*> free_;
    bool committed_ = false;
    bool decommitInProgress_ = false;
};

// Samples in one block of memory.
class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(const char* objectName, LPUNKNOWN outer, HRESULT* hr);
    ~CMemAllocator() override;

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    BYTE* memory_ = nullptr;
};
