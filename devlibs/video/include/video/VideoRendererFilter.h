#pragma once
// The video library's renderer filter: it draws nothing, keeps the connected
// format and hands each frame's buffer to the client's call-backs on the
// streaming thread, with the base renderer's interface and sample locks held.
#include "dshow/DShow.h"
#include "video/VideoCallbacks.h"

class VideoRendererFilter;

// {6A1B3C5D-2E4F-4A6B-8C9D-0E1F2A3B4C5D}
constexpr CLSID CLSID_VideoRendererFilter{0x6A1B3C5D, 0x2E4F, 0x4A6B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D}};
// The class named as the filter's property page; no page is implemented.
constexpr CLSID CLSID_VideoRendererProperties{
    0x6A1B3C5E, 0x2E4F, 0x4A6B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D}};

// The filter's factory-template table; the player registers it.
extern const CFactoryTemplate g_VideoTemplates[];
extern const int g_cVideoTemplates;

// Its pin, named "Input": it always offers the filter's image allocator.
class VideoRendererInputPin : public CRendererInputPin {
public:
    VideoRendererInputPin(VideoRendererFilter* filter, CCritSec* interfaceLock, HRESULT* hr, LPCWSTR name);

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;

private:
    VideoRendererFilter* filter_;
    CCritSec* interfaceLock_;
};

// Its window: keeps the source and target rectangles, and turns a request to
// close or destroy the window into the user-abort event.
class VideoRendererWindow : public CBaseControlWindow, public CBaseControlVideo {
public:
    VideoRendererWindow(VideoRendererFilter* filter, CCritSec* interfaceLock, LPUNKNOWN outer, HRESULT* hr);

    HRESULT QueryInterface(REFIID iid, void** object) override { return owner_->QueryInterface(iid, object); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    const char* GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles, DWORD* windowExStyles) override;
    HRESULT SetDefaultSourceRect() override;
    HRESULT SetDefaultTargetRect() override;
    HRESULT SetSourceRect(RECT* rect) override;
    HRESULT GetSourceRect(RECT* rect) override;
    HRESULT SetTargetRect(RECT* rect) override;
    HRESULT GetTargetRect(RECT* rect) override;
    HRESULT IsDefaultSourceRect() override { return S_OK; }
    HRESULT IsDefaultTargetRect() override { return S_OK; }
    HRESULT OnUpdateRectangles() override { return S_OK; }
    HRESULT GetStaticImage(LONG*, LONG*) override { return E_UNEXPECTED; }
    VIDEOINFOHEADER* GetVideoFormat() override;
    LRESULT OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    VideoRendererFilter* filter_;
    LPUNKNOWN owner_;
    RECT source_{0, 0, 0, 0};
    RECT target_{0, 0, 0, 0};
};

class VideoRendererFilter : public ISpecifyPropertyPages, public CBaseVideoRenderer {
public:
    VideoRendererFilter(const char* objectName, LPUNKNOWN outer, HRESULT* hr);
    ~VideoRendererFilter() override;

    // The factory template's creation function.
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);
    // Stores all four for every renderer; false, changing nothing, when the
    // three call-backs are null.
    static bool SetCallbacks(VideoFormatCallback format, VideoFirstFrameCallback firstFrame,
                             VideoFrameCallback frame, void* user);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetPages(CAUUID* pages) override;

    // The graph's position interface, read at each frame; not referenced.
    void SetPositionInterface(IMediaPosition* position);
    // The graph is built: the format call-back gets the connected format's
    // depth and the video's size. The client size is not used.
    void BuildComplete(IFilterGraph* graph, int clientWidth, int clientHeight);

    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    void PrepareRender() override {}
    HRESULT Active() override { return S_OK; }

    LONG VideoWidth() const { return m_VideoWidth; }
    LONG VideoHeight() const { return m_VideoHeight; }
    const CMediaType& ConnectedFormat() const { return m_mtIn; }
    VideoRendererWindow& Window() { return m_VideoWindow; }

private:
    // The sample holds one whole frame of the connected format, of the size
    // the client was told; other frames are dropped.
    bool FrameFits(IMediaSample* sample);

    CImageAllocator m_ImageAllocator;
    VideoRendererInputPin m_InputPin;
    CImageDisplay m_Display;
    CMediaType m_mtIn;
    VideoRendererWindow m_VideoWindow;
    LONG m_VideoWidth = 0;
    LONG m_VideoHeight = 0;
    IMediaPosition* m_pPosition = nullptr;
    BYTE* m_pFrameBuffer = nullptr;
    // What the format call-back told the client; 0 until then.
    LONG m_AnnouncedWidth = 0;
    LONG m_AnnouncedHeight = 0;
    WORD m_AnnouncedBits = 0;

    friend class VideoRendererInputPin;
    friend class VideoRendererWindow;
};
