#pragma once
// The source filter of one file: an output pin per decodable video or sound
// stream. Each connected pin runs a streaming thread of its own while the
// filter is active, decoding its stream and delivering the frames downstream:
// video as bottom-up RGB in the type the connection agreed, sound as 16-bit PCM.
#include "MediaReader.h"
#include "dshow/BaseFilter.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace dshow {

class FileSource;

class StreamPin : public CBaseOutputPin {
public:
    StreamPin(FileSource* source, const StreamInfo& stream, HRESULT* hr, LPCWSTR name);
    ~StreamPin() override;

    bool IsVideo() const { return stream_.kind == StreamKind::Video; }

    // Video: 32-bit RGB, 16-bit 5-6-5, 15-bit 5-5-5, 24-bit RGB of the stream's
    // size; sound: one PCM type.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Commits the allocator and starts the streaming thread.
    HRESULT Active() override;
    // Stops the thread: flushes downstream so that it is not left waiting there.
    HRESULT Inactive() override;
    // From now on the thread starts nothing new (no reconnection).
    void RequestStop() { stopping_ = true; }

private:
    void Stream();
    bool DeliverVideo(MediaReader& reader, bool* ended);
    bool DeliverAudio(MediaReader& reader);
    // Connects again with the frame's new size; false when the stream cannot go on.
    bool Reconnect(int width, int height);
    HRESULT TypeFor(const GUID& subtype, int width, int height, CMediaType* type) const;

    FileSource* source_;
    StreamInfo stream_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

class FileSource : public CBaseFilter {
public:
    FileSource(const std::string& path, const FileInfo& info, HRESULT* hr);
    ~FileSource() override;

    int GetPinCount() override { return int(pins_.size()); }
    CBasePin* GetPin(int n) override;
    // Stops the streaming threads without holding the filter's lock while
    // they end, so that a thread reconnecting its pin can finish.
    HRESULT Stop() override;

    const std::string& Path() const { return path_; }
    REFERENCE_TIME Duration() const { return duration_; }
    // Frames starting at or after this time end the stream.
    void SetStopTime(REFERENCE_TIME stop) { stopTime_ = stop; }
    REFERENCE_TIME StopTime() const { return stopTime_; }

private:
    CCritSec lock_;
    std::string path_;
    REFERENCE_TIME duration_;
    std::atomic<REFERENCE_TIME> stopTime_;
    std::vector<std::unique_ptr<StreamPin>> pins_;
};

} // namespace dshow
