#pragma once
// A renderer's window and the video-window and basic-video interfaces over
// it. The window is a surfaceless one of the window layer: its owner, style,
// caption and position are kept and reported, and messages sent to it reach
// OnReceiveMessage, but nothing is drawn in it (the player's client draws).
#include "dshow/BaseFilter.h"
#include "platwin/WinWindow.h"

#include <string>

class CBaseWindow {
public:
    CBaseWindow() = default;
    virtual ~CBaseWindow();
    CBaseWindow(const CBaseWindow&) = delete;
    CBaseWindow& operator=(const CBaseWindow&) = delete;

    // Makes the window with the class's styles.
    virtual HRESULT PrepareWindow();
    virtual HRESULT DoneWithWindow();
    // The class styles, window styles and extended styles; answers the class name.
    virtual const char* GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles, DWORD* windowExStyles) = 0;
    // Every message sent to the window.
    virtual LRESULT OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Hides the window.
    virtual BOOL OnClose();

    HWND GetWindowHWND() const { return m_hwnd; }
    DWORD ClassStyles() const { return classStyles_; }
    const std::string& ClassName() const { return className_; }

protected:
    HWND m_hwnd = nullptr;
    DWORD m_WindowStyles = 0;
    DWORD m_WindowStylesEx = 0;

private:
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DWORD classStyles_ = 0;
    std::string className_;
};

// IVideoWindow over the window. Every method takes the filter's interface
// lock and fails with VFW_E_NOT_CONNECTED while the renderer's pin is not connected.
class CBaseControlWindow : public CBaseWindow, public CUnknown, public IVideoWindow {
public:
    CBaseControlWindow(CBaseFilter* filter, CCritSec* interfaceLock, const char* objectName, LPUNKNOWN outer,
                       HRESULT* hr);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT put_Caption(LPCWSTR caption) override;
    HRESULT get_Caption(WCHAR* caption, LONG capacity) override;
    // Styles that minimise, maximise, disable or scroll the window are refused.
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT get_WindowStyle(LONG* style) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT get_Visible(LONG* visible) override;
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_MessageDrain(OAHWND drain) override;
    HRESULT get_MessageDrain(OAHWND* drain) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

    // The renderer's input pin, for the connection checks.
    void SetControlWindowPin(CBasePin* pin) { m_pPin = pin; }

protected:
    CBaseFilter* m_pFilter;
    CCritSec* m_pInterfaceLock;
    CBasePin* m_pPin = nullptr;

private:
    HRESULT CheckConnected();

    std::wstring caption_;
    OAHWND owner_ = 0;
    OAHWND drain_ = 0;
    RECT position_{0, 0, 0, 0};
};

// IBasicVideo over the derived class's source and target rectangles.
class CBaseControlVideo : public CUnknown, public IBasicVideo {
public:
    CBaseControlVideo(CBaseFilter* filter, CCritSec* interfaceLock, const char* objectName, LPUNKNOWN outer,
                      HRESULT* hr);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The source rectangle's size.
    HRESULT get_SourceWidth(LONG* width) override;
    HRESULT get_SourceHeight(LONG* height) override;
    // The connected format's size.
    HRESULT get_VideoWidth(LONG* width) override;
    HRESULT get_VideoHeight(LONG* height) override;
    HRESULT SetSourcePosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT SetDefaultSourcePosition() override;
    HRESULT IsUsingDefaultSource() override;
    HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT SetDefaultDestinationPosition() override;
    HRESULT IsUsingDefaultDestination() override;
    HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) override;

    // What the derived renderer window keeps.
    virtual HRESULT IsDefaultTargetRect() = 0;
    virtual HRESULT SetDefaultTargetRect() = 0;
    virtual HRESULT SetTargetRect(RECT* rect) = 0;
    virtual HRESULT GetTargetRect(RECT* rect) = 0;
    virtual HRESULT IsDefaultSourceRect() = 0;
    virtual HRESULT SetDefaultSourceRect() = 0;
    virtual HRESULT SetSourceRect(RECT* rect) = 0;
    virtual HRESULT GetSourceRect(RECT* rect) = 0;
    virtual HRESULT GetStaticImage(LONG* bufferSize, LONG* image) = 0;
    virtual VIDEOINFOHEADER* GetVideoFormat() = 0;
    virtual HRESULT OnUpdateRectangles() { return S_OK; }

    void SetControlVideoPin(CBasePin* pin) { m_pPin = pin; }

protected:
    CBaseFilter* m_pFilter;
    CCritSec* m_pInterfaceLock;
    CBasePin* m_pPin = nullptr;

private:
    HRESULT CheckConnected();
};
