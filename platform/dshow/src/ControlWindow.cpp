/*
 * Gives a video renderer its window and the control interfaces that programs use on it.
 * CBaseWindow owns the handle and routes messages to the object, while CBaseControlWindow and
 * CBaseControlVideo answer IVideoWindow and IBasicVideo. Their property methods follow one path:
 * check the arguments, take the interface lock, require a connected pin, then read or change the
 * state. Source and target rectangles are not stored here but go through overridable calls such as
 * SetSourceRect, and a successful change is followed by OnUpdateRectangles.
 */
#include "dshow/ControlWindow.h"

#include <algorithm>
#include <cwchar>

// --- CBaseWindow -----------------------------------------------------------

CBaseWindow::~CBaseWindow() {
    // The window's data points at this object, so the window must not outlive it.
    DoneWithWindow();
}

HRESULT CBaseWindow::PrepareWindow() {
    // A second call keeps the existing window and does not ask for the styles again.
    if (m_hwnd) return S_OK;
    // The class name and styles are only recorded in the object; the creation call below takes
    // none of them.
    const char* name = GetClassWindowStyles(&classStyles_, &m_WindowStyles, &m_WindowStylesEx);
    className_ = name ? name : "";
    m_hwnd = WinCreateSurfacelessWindow(WindowProcedure, this);
    return m_hwnd ? S_OK : E_FAIL;
}

HRESULT CBaseWindow::DoneWithWindow() {
    if (!m_hwnd) return S_FALSE;
    HWND window = m_hwnd;
    m_hwnd = nullptr;
    // Destroying sends WM_DESTROY: by now no procedure of ours takes it.
    DestroyWindow(window);
    return S_OK;
}

LRESULT CBaseWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CBaseWindow*>(WinGetWindowData(window));
    // The handle is compared as well as the object: a message that arrives before PrepareWindow
    // has stored the handle, or after DoneWithWindow has cleared it, is answered with 0 and never
    // reaches a virtual method.
    if (!self || self->m_hwnd != window) return 0;
    return self->OnReceiveMessage(window, message, wParam, lParam);
}

LRESULT CBaseWindow::OnReceiveMessage(HWND, UINT message, WPARAM, LPARAM) {
    // Closing goes to OnClose, which hides the window and leaves it alive, so put_Visible can
    // bring it back.
    if (message == WM_CLOSE) OnClose();
    return 0;
}

BOOL CBaseWindow::OnClose() {
    ShowWindow(m_hwnd, SW_HIDE);
    return TRUE;
}

// --- CBaseControlWindow ----------------------------------------------------

CBaseControlWindow::CBaseControlWindow(CBaseFilter* filter, CCritSec* interfaceLock, const char* objectName,
                                       LPUNKNOWN outer, HRESULT*)
    : CUnknown(objectName, outer), m_pFilter(filter), m_pInterfaceLock(interfaceLock) {}

HRESULT CBaseControlWindow::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseControlWindow::CheckConnected() {
    // A missing pin counts as not connected, so the property methods fail in the same way before a
    // pin is set and after it is disconnected.
    return m_pPin && m_pPin->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseControlWindow::put_Caption(LPCWSTR caption) {
    if (!caption) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // Keeps a copy, so the caller's buffer may go once the call returns.
    caption_ = caption;
    return S_OK;
}

HRESULT CBaseControlWindow::get_Caption(WCHAR* caption, LONG capacity) {
    // A capacity below one has no room for the terminator; refusing it also keeps the subtraction
    // below from wrapping round.
    if (!caption || capacity <= 0) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // The capacity counts the terminator: with a capacity of 5, the caption "Preview" comes back
    // as "Prev" plus the null, and the result is still S_OK.
    size_t n = std::min<size_t>(caption_.size(), size_t(capacity) - 1);
    std::wmemcpy(caption, caption_.data(), n);
    caption[n] = L'\0';
    return S_OK;
}

HRESULT CBaseControlWindow::put_WindowStyle(LONG style) {
    // WS_DISABLED, WS_ICONIC, WS_MAXIMIZE, WS_HSCROLL and WS_VSCROLL.
    constexpr DWORD refused = 0x08000000 | 0x20000000 | 0x01000000 | 0x00100000 | 0x00200000;
    // One refused bit rejects the whole value and leaves the old style in place. The mask adds up
    // to 0x29300000, so 0x00CF0000 passes, while 0x10100000 fails on its 0x00100000 bit.
    if (DWORD(style) & refused) return E_INVALIDARG;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    m_WindowStyles = DWORD(style);
    return S_OK;
}

HRESULT CBaseControlWindow::get_WindowStyle(LONG* style) {
    if (!style) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    *style = LONG(m_WindowStyles);
    return S_OK;
}

HRESULT CBaseControlWindow::put_Visible(LONG visible) {
    // Only the two Automation values are taken. OATRUE is -1, so a plain C TRUE of 1 is refused.
    if (visible != OATRUE && visible != OAFALSE) return E_INVALIDARG;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    ShowWindow(m_hwnd, visible == OATRUE ? SW_SHOWNORMAL : SW_HIDE);
    return S_OK;
}

HRESULT CBaseControlWindow::get_Visible(LONG* visible) {
    if (!visible) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    // Asks the window itself and not a remembered flag, so a window hidden by OnClose reads as
    // OAFALSE.
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    *visible = IsWindowVisible(m_hwnd) ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CBaseControlWindow::put_Owner(OAHWND owner) {
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // The handle is remembered for get_Owner; the call does not touch the window.
    owner_ = owner;
    return S_OK;
}

HRESULT CBaseControlWindow::get_Owner(OAHWND* owner) {
    if (!owner) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    *owner = owner_;
    return S_OK;
}

HRESULT CBaseControlWindow::put_MessageDrain(OAHWND drain) {
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    drain_ = drain;
    return S_OK;
}

HRESULT CBaseControlWindow::get_MessageDrain(OAHWND* drain) {
    if (!drain) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    *drain = drain_;
    return S_OK;
}

HRESULT CBaseControlWindow::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    // A zero width or height is allowed here, unlike in the source and destination rectangles of
    // CBaseControlVideo.
    if (width < 0 || height < 0) return E_INVALIDARG;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // Kept as edges: left 10 and width 320 store a right edge of 330, and GetWindowPosition
    // subtracts again to give back 320.
    position_ = RECT{left, top, left + width, top + height};
    return S_OK;
}

HRESULT CBaseControlWindow::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    if (!left || !top || !width || !height) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    *left = position_.left;
    *top = position_.top;
    *width = position_.right - position_.left;
    *height = position_.bottom - position_.top;
    return S_OK;
}

// --- CBaseControlVideo -----------------------------------------------------

CBaseControlVideo::CBaseControlVideo(CBaseFilter* filter, CCritSec* interfaceLock, const char* objectName,
                                     LPUNKNOWN outer, HRESULT*)
    : CUnknown(objectName, outer), m_pFilter(filter), m_pInterfaceLock(interfaceLock) {}

HRESULT CBaseControlVideo::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseControlVideo::CheckConnected() {
    return m_pPin && m_pPin->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseControlVideo::get_SourceWidth(LONG* width) {
    if (!width) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // Starts as zeros, so a GetSourceRect that leaves the rectangle untouched reads as width 0.
    RECT r{};
    GetSourceRect(&r);
    *width = r.right - r.left;
    return S_OK;
}

HRESULT CBaseControlVideo::get_SourceHeight(LONG* height) {
    if (!height) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    RECT r{};
    GetSourceRect(&r);
    *height = r.bottom - r.top;
    return S_OK;
}

HRESULT CBaseControlVideo::get_VideoWidth(LONG* width) {
    if (!width) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    const VIDEOINFOHEADER* info = GetVideoFormat();
    // A connected pin without a video format is reported with the same code as no connection.
    if (!info) return VFW_E_NOT_CONNECTED;
    *width = info->bmiHeader.biWidth;
    return S_OK;
}

HRESULT CBaseControlVideo::get_VideoHeight(LONG* height) {
    if (!height) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    const VIDEOINFOHEADER* info = GetVideoFormat();
    if (!info) return VFW_E_NOT_CONNECTED;
    // In a DIB header a negative height marks a top-down image, so -240 is reported as 240 rows.
    LONG h = info->bmiHeader.biHeight;
    *height = h < 0 ? -h : h;
    return S_OK;
}

HRESULT CBaseControlVideo::SetSourcePosition(LONG left, LONG top, LONG width, LONG height) {
    // An empty rectangle is refused before the lock is taken, and the current one stays.
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    RECT r{left, top, left + width, top + height};
    HRESULT hr = SetSourceRect(&r);
    // OnUpdateRectangles runs only after the new rectangle was accepted; a refusal is returned as
    // it is.
    return FAILED(hr) ? hr : OnUpdateRectangles();
}

HRESULT CBaseControlVideo::GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    // All four pointers are required, so a caller cannot ask for just the position or just the
    // size.
    if (!left || !top || !width || !height) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    RECT r{};
    // The outputs are filled even when this fails, with the zeros set above unless the call wrote
    // something, so the caller has to look at the result.
    HRESULT hr = GetSourceRect(&r);
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return hr;
}

HRESULT CBaseControlVideo::SetDefaultSourcePosition() {
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // Goes through the same steps as SetSourcePosition, with the override choosing the rectangle.
    HRESULT hr = SetDefaultSourceRect();
    return FAILED(hr) ? hr : OnUpdateRectangles();
}

HRESULT CBaseControlVideo::IsUsingDefaultSource() {
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // The override's own code is passed on: by the interface's convention S_OK means yes and
    // S_FALSE means no, so SUCCEEDED cannot tell them apart.
    return IsDefaultSourceRect();
}

HRESULT CBaseControlVideo::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) {
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    RECT r{left, top, left + width, top + height};
    // The target rectangle follows the rules of the source one: positive size, lock, connection,
    // then the update.
    HRESULT hr = SetTargetRect(&r);
    return FAILED(hr) ? hr : OnUpdateRectangles();
}

HRESULT CBaseControlVideo::GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    if (!left || !top || !width || !height) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    RECT r{};
    // As in GetSourcePosition, the result belongs to this call while the outputs are written
    // either way.
    HRESULT hr = GetTargetRect(&r);
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return hr;
}

HRESULT CBaseControlVideo::SetDefaultDestinationPosition() {
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    HRESULT hr = SetDefaultTargetRect();
    return FAILED(hr) ? hr : OnUpdateRectangles();
}

HRESULT CBaseControlVideo::IsUsingDefaultDestination() {
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    // Yes or no comes back as S_OK or S_FALSE here too.
    return IsDefaultTargetRect();
}

HRESULT CBaseControlVideo::GetCurrentImage(LONG* bufferSize, LONG* image) {
    // Only the size pointer is required. A null image goes on to GetStaticImage, since callers of
    // this interface pass null to ask how large a buffer they need.
    if (!bufferSize) return E_POINTER;
    CAutoLock hold(m_pInterfaceLock);
    if (HRESULT hr = CheckConnected(); FAILED(hr)) return hr;
    return GetStaticImage(bufferSize, image);
}
