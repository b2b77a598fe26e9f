/*
 * Decodes the streams of a media file and pushes the samples downstream, with one thread and one
 * MediaReader for each active pin. GetMediaType builds the types a pin offers, CheckMediaType
 * accepts exactly those, and the agreed subtype later selects the pixel layout of the frames.
 * Active starts Stream, which loops until the file ends, the stop time is reached, delivery is
 * refused or stopping_ is set. Reconnect takes the filter's lock from that thread, so a thread
 * must not be joined while the lock is held.
 */
#include "FileSource.h"

#include <algorithm>
#include <cstring>

namespace dshow {

namespace {

// For 16-bit stereo at 44100 Hz, 176400 bytes a second, one buffer holds about 0.19 seconds.
constexpr LONG kAudioBufferBytes = 32768;
constexpr LONG kAudioBuffers = 4;
constexpr LONG kVideoBuffers = 2;

struct VideoLayout {
    const GUID* subtype;
    PixelLayout layout;
    WORD bits;
    DWORD compression;
};

// The order is the order of offer: position 0 in GetMediaType is RGB32. The 5-6-5 entry needs
// BI_BITFIELDS because a 16-bit BI_RGB image means 5-5-5.
constexpr VideoLayout kVideoLayouts[] = {
    {&MEDIASUBTYPE_RGB32, PixelLayout::Rgb32, 32, BI_RGB},
    {&MEDIASUBTYPE_RGB565, PixelLayout::Rgb565, 16, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB555, PixelLayout::Rgb555, 16, BI_RGB},
    {&MEDIASUBTYPE_RGB24, PixelLayout::Rgb24, 24, BI_RGB},
};

const VideoLayout* layoutOf(const GUID& subtype) {
    for (const VideoLayout& l : kVideoLayouts)
        if (*l.subtype == subtype) return &l;
    return nullptr;
}

} // namespace

// --- StreamPin -------------------------------------------------------------

StreamPin::StreamPin(FileSource* source, const StreamInfo& stream, HRESULT* hr, LPCWSTR name)
    : CBaseOutputPin("stream pin", source, source->FilterLock(), hr, name), source_(source), stream_(stream) {
    // Lets Reconnect make a new connection in mid-stream, when a frame changes size while the
    // filter is active.
    SetReconnectWhenActive(true);
}

StreamPin::~StreamPin() {
    stopping_ = true;
    // Destroying a std::thread that is still joinable would terminate the program.
    if (thread_.joinable()) thread_.join();
}

HRESULT StreamPin::TypeFor(const GUID& subtype, int width, int height, CMediaType* type) const {
    const VideoLayout* l = layoutOf(subtype);
    if (!l) return E_INVALIDARG;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(l->subtype);
    type->SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFO*>(type->AllocFormatBuffer(sizeof(VIDEOINFO)));
    if (!info) return E_OUTOFMEMORY;
    info->AvgTimePerFrame = stream_.frameDuration;
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A positive height declares a bottom-up image, which is how DeliverVideo writes the rows.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = l->bits;
    h.biCompression = l->compression;
    // DIB rows are padded to four bytes: 24-bit at width 322 takes 968 bytes a row and not 966, so
    // 240 rows make 232320.
    h.biSizeImage = DWORD(DibWidthBytes(width, l->bits)) * DWORD(height);
    if (l->compression == BI_BITFIELDS) {
        info->dwBitMasks[0] = 0xF800;
        info->dwBitMasks[1] = 0x07E0;
        info->dwBitMasks[2] = 0x001F;
    }
    type->SetSampleSize(h.biSizeImage);
    return S_OK;
}

HRESULT StreamPin::GetMediaType(int position, CMediaType* type) {
    if (!type) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (IsVideo()) {
        // The end of the list is a success code, so callers must compare with S_OK, as
        // CheckMediaType does, and not use SUCCEEDED.
        if (position >= int(std::size(kVideoLayouts))) return VFW_S_NO_MORE_ITEMS;
        return TypeFor(*kVideoLayouts[position].subtype, stream_.width, stream_.height, type);
    }
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wave) return E_OUTOFMEMORY;
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = WORD(stream_.channels);
    wave->nSamplesPerSec = DWORD(stream_.sampleRate);
    // Two bytes per sample: stereo gives a block of 4 bytes, and at 48000 Hz 192000 bytes a
    // second.
    wave->nBlockAlign = WORD(stream_.channels * 2);
    wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
    wave->wBitsPerSample = 16;
    type->SetSampleSize(wave->nBlockAlign);
    return S_OK;
}

HRESULT StreamPin::CheckMediaType(const CMediaType* type) {
    // Walks the pin's own list until it runs out. The video types carry the current size in
    // stream_, so a proposal of another size is refused.
    for (int i = 0;; ++i) {
        CMediaType ours;
        if (GetMediaType(i, &ours) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        if (ours == *type) return S_OK;
    }
}

HRESULT StreamPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    LONG needed = kAudioBufferBytes;
    request->cBuffers = kAudioBuffers;
    if (IsVideo()) {
        const VIDEOINFOHEADER* info = m_mt.VideoInfo();
        if (!info) return E_UNEXPECTED;
        needed = LONG(info->bmiHeader.biSizeImage);
        request->cBuffers = kVideoBuffers;
    }
    request->cbBuffer = needed;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may settle on other values than requested; fewer buffers will do, but smaller
    // ones cannot hold a frame.
    return actual.cbBuffer >= needed && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

HRESULT StreamPin::Active() {
    // Comes first because it commits the allocator, and the thread asks for buffers at once.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    // A thread that reached the end of its stream has finished but is still joinable, and
    // assigning over it would terminate the program.
    if (thread_.joinable()) thread_.join();
    stopping_ = false;
    thread_ = std::thread(&StreamPin::Stream, this);
    return S_OK;
}

HRESULT StreamPin::Inactive() {
    // The order matters: the flag ends the loop, the flush frees a thread held downstream, and the
    // base call decommits the allocator to free one waiting for a buffer. Only then can the join
    // return, and the flush ends when nothing more can be delivered.
    stopping_ = true;
    DeliverBeginFlush();
    CBaseOutputPin::Inactive();
    if (thread_.joinable()) thread_.join();
    DeliverEndFlush();
    return S_OK;
}

void StreamPin::Stream() {
    MediaReader reader;
    // A file that fails to open counts as ended, so downstream still gets its end of stream and
    // does not wait for data.
    bool ended = !reader.Open(source_->Path(), stream_.index, stream_.channels);
    while (!ended && !stopping_) {
        // The stop time is read again for each frame, so a change made during playback takes
        // effect at the next one.
        if (!reader.Next() || reader.FrameTime() >= source_->StopTime()) {
            ended = true;
            break;
        }
        if (!(IsVideo() ? DeliverVideo(reader, &ended) : DeliverAudio(reader))) break;
    }
    // A stream that ran out ends downstream too; one that was refused or
    // stopped just stops.
    if (ended && !stopping_) DeliverEndOfStream();
}

bool StreamPin::DeliverVideo(MediaReader& reader, bool* ended) {
    int width = reader.FrameWidth(), height = reader.FrameHeight();
    if ((width != stream_.width || height != stream_.height) && !Reconnect(width, height)) {
        *ended = true;
        return false;
    }
    // Looked up after a possible reconnection, from the type now in force.
    const VideoLayout* layout = layoutOf(m_mt.subtype);
    if (!layout) return false;
    // For 320x240 RGB32 the stride is 1280: writing starts at byte 239 * 1280 = 305920 and steps
    // back 1280 a row.
    LONG stride = DibWidthBytes(width, layout->bits);
    LONG size = stride * height;
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return false;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Bottom-up: the image's top row is the last one in the buffer.
    if (sample->GetSize() < size || !reader.ConvertVideo(layout->layout, data + size_t(height - 1) * stride, -stride)) {
        // A frame that does not fit or cannot be converted is dropped, and the stream goes on with
        // the next.
        sample->Release();
        return true;
    }
    sample->SetActualDataLength(size);
    REFERENCE_TIME start = reader.FrameTime();
    // At least one unit long, so a stream without a frame duration still gets an end after its
    // start.
    REFERENCE_TIME end = start + std::max<REFERENCE_TIME>(stream_.frameDuration, 1);
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    HRESULT hr = Deliver(sample);
    sample->Release();
    // S_FALSE from downstream is a success code that means no more samples are wanted, so only
    // S_OK continues.
    return hr == S_OK;
}

bool StreamPin::DeliverAudio(MediaReader& reader) {
    int frames = reader.AudioFrames();
    if (frames <= 0) return true;
    std::vector<int16_t> pcm(size_t(frames) * size_t(stream_.channels));
    reader.ConvertAudio(pcm.data());
    const size_t blockAlign = size_t(stream_.channels) * 2;
    const size_t bytes = pcm.size() * 2;
    const REFERENCE_TIME frameStart = reader.FrameTime();
    for (size_t offset = 0; offset < bytes;) {
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return false;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Rounded down to whole blocks so that no sample frame is split: with six channels, 12
        // bytes a block, 32768 becomes 32760.
        size_t room = size_t(sample->GetSize()) / blockAlign * blockAlign;
        size_t chunk = std::min(room, bytes - offset);
        // A buffer smaller than one block would leave the offset where it is and the loop would
        // never end.
        if (chunk == 0) {
            sample->Release();
            return false;
        }
        std::memcpy(data, reinterpret_cast<const BYTE*>(pcm.data()) + offset, chunk);
        sample->SetActualDataLength(LONG(chunk));
        // Both times are counted from the start of the decoded frame, so rounding does not add up
        // and each chunk starts where the last ended. At 44100 Hz stereo, 32768 bytes are 8192
        // frames, or 1857596 units of 100 ns.
        REFERENCE_TIME start = frameStart + REFERENCE_TIME(offset / blockAlign) * 10000000 / stream_.sampleRate;
        REFERENCE_TIME end =
            frameStart + REFERENCE_TIME((offset + chunk) / blockAlign) * 10000000 / stream_.sampleRate;
        sample->SetTime(&start, &end);
        HRESULT hr = Deliver(sample);
        sample->Release();
        if (hr != S_OK) return false;
        offset += chunk;
    }
    return true;
}

bool StreamPin::Reconnect(int width, int height) {
    CAutoLock hold(m_pLock);
    IPin* peer = GetConnected();
    // Checked under the lock: FileSource::Stop sets the flag under it too, so a reconnection
    // either finishes first or does not begin.
    if (stopping_ || !peer || width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    // The connection's reference goes with the disconnection; this one keeps the peer alive for
    // the new attempt.
    peer->AddRef();
    const GUID subtype = m_mt.subtype;
    const int oldWidth = stream_.width, oldHeight = stream_.height;
    bool connected = false;
    if (SUCCEEDED(peer->Disconnect())) {
        DisconnectInternal();
        // Set before connecting, because CheckMediaType measures a type against the size in
        // stream_.
        stream_.width = width;
        stream_.height = height;
        CMediaType type;
        connected = SUCCEEDED(TypeFor(subtype, width, height, &type)) && SUCCEEDED(Connect(peer, &type));
        if (!connected) {
            // The new size is refused: back to the old one, and the stream ends.
            stream_.width = oldWidth;
            stream_.height = oldHeight;
            if (SUCCEEDED(TypeFor(subtype, oldWidth, oldHeight, &type))) Connect(peer, &type);
        }
        // Active committed the allocator of the old connection; the thread is already past that
        // point, so the new one is committed here.
        if (m_pAllocator) m_pAllocator->Commit();
    }
    peer->Release();
    return connected;
}

// --- FileSource ------------------------------------------------------------

FileSource::FileSource(const std::string& path, const FileInfo& info, HRESULT* hr)
    : CBaseFilter("file source", nullptr, &lock_, GUID_NULL, hr), path_(path), duration_(info.duration),
      stopTime_(INT64_MAX) {
    int video = 0, audio = 0;
    for (const StreamInfo& stream : info.streams) {
        // Numbered from 1 within each kind: a film with two sound tracks gets "Video 1", "Audio 1"
        // and "Audio 2".
        std::wstring name = stream.kind == StreamKind::Video ? L"Video " + std::to_wstring(++video)
                                                             : L"Audio " + std::to_wstring(++audio);
        pins_.push_back(std::make_unique<StreamPin>(this, stream, hr, name.c_str()));
    }
}

FileSource::~FileSource() = default;

CBasePin* FileSource::GetPin(int n) {
    return n >= 0 && n < int(pins_.size()) ? pins_[size_t(n)].get() : nullptr;
}

HRESULT FileSource::Stop() {
    std::vector<StreamPin*> active;
    {
        CAutoLock hold(&lock_);
        if (m_State == State_Stopped) return S_OK;
        m_State = State_Stopped;
        for (auto& pin : pins_) {
            if (!pin->IsConnected()) continue;
            // Every pin is told to stop before the first join below, so none begins a reconnection
            // in the meantime.
            pin->RequestStop();
            active.push_back(pin.get());
        }
    }
    for (StreamPin* pin : active) pin->Inactive();
    return S_OK;
}

} // namespace dshow
