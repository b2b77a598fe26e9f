/*
 * Carries messages, texts and geometry between CWnd objects and the GTK widgets they stand for. A
 * CWnd reaches its widget through m_pWindow, and the AfxWindow points back through attached;
 * Attach sets both links, while Detach and the destructor undo them. A message enters at
 * WindowProc, takes either the command route or the message map, and falls to DefWindowProc when
 * no handler takes it. The text, geometry and icon methods check m_pWindow first, so an unattached
 * object yields empty results.
 */
#include <algorithm>
#include <cstring>

#include "AfxInternal.h"
#include "platdialog/AfxApp.h"

namespace {

// The widget's top-left corner on the screen.
bool ScreenOrigin(GtkWidget* widget, int* x, int* y)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    if (!window || !gtk_widget_get_realized(widget)) return false;
    int ox = 0, oy = 0, dx = 0, dy = 0;
    // The origin is the toplevel's; the translation below adds the widget's offset inside it. A
    // window at (100, 50) holding a widget at (10, 20) gives (110, 70).
    gdk_window_get_origin(window, &ox, &oy);
    if (widget != top && !gtk_widget_translate_coordinates(widget, top, 0, 0, &dx, &dy)) return false;
    *x = ox + dx;
    *y = oy + dy;
    return true;
}

}  // namespace

CWnd::~CWnd()
{
    // Attach can hand the same window to another object without telling this one, so the back link
    // is cleared only while it still names this object.
    if (m_pWindow && m_pWindow->attached == this) m_pWindow->attached = nullptr;
}

LRESULT AfxWindow::Send(CWnd* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    return target ? target->WindowProc(message, wParam, lParam) : 0;
}

void AfxWindow::Attach(CWnd& object, AfxWindow* window)
{
    object.m_pWindow = window;
    window->attached = &object;
}

void AfxWindow::Detach(CWnd& object)
{
    if (object.m_pWindow && object.m_pWindow->attached == &object) object.m_pWindow->attached = nullptr;
    object.m_pWindow = nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        // wParam packs the control or command id in its low word and the notification code in its
        // high word. The dialog is asked before the application.
        UINT id = LOWORD(wParam), code = HIWORD(wParam);
        if (OnCmdMsg(id, code)) return 0;
        // Commands nobody in the dialog handles go on to the application.
        if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(id, code)) return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    // An entry whose signature is neither of the two below falls through to the default handling,
    // as if no entry existed.
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0)) {
        if (e->nSig == AfxSig_vv) {
            (this->*e->pfn)();
            return 0;
        }
        if (e->nSig == AfxSig_hv) {
            return reinterpret_cast<LRESULT>((this->*e->pfnHv)());
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM)
{
    AfxDialogState* dialog = m_pWindow ? m_pWindow->dialog : nullptr;
    if (!dialog) return 0;
    if (message == WM_PAINT) {
        // Nothing is drawn here. The flag records that painting reached the default, which a
        // handler that does not call the base OnPaint leaves unset.
        dialog->frameworkPaints = true;
    } else if (message == WM_ICONERASEBKGND) {
        auto* dc = reinterpret_cast<HDC>(wParam);
        // The HDC from wParam only has to be non-null; the drawing goes to the dialog's current
        // paint context. The message counts as handled even when nothing was erased.
        if (dc && dialog->paint) AfxEraseIconBackground(dialog, dialog->paint);
        return 1;
    }
    return 0;
}

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
HCURSOR CWnd::OnQueryDragIcon() { return nullptr; }
void CWnd::OnDestroy() {}

void CWnd::SetWindowText(const char* text)
{
    if (!m_pWindow) return;
    AfxWindow* w = m_pWindow;
    // The text is stored in its original encoding and converted only for GTK, so GetWindowText
    // returns the bytes given here, "&" included.
    w->text = text ? text : "";
    std::string utf8 = AnsiToUtf8(w->text);
    if (w->isDialog) {
        gtk_window_set_title(GTK_WINDOW(w->widget), utf8.c_str());
        return;
    }
    switch (w->kind) {
    case AfxControlKind::DefPushButton:
    case AfxControlKind::PushButton:
        gtk_button_set_label(GTK_BUTTON(w->widget), MnemonicToGtk(utf8).c_str());
        break;
    case AfxControlKind::RightText:
    case AfxControlKind::LeftText:
        gtk_label_set_text_with_mnemonic(GTK_LABEL(w->widget), MnemonicToGtk(utf8).c_str());
        break;
    case AfxControlKind::DropDownList:
    case AfxControlKind::Bitmap:
        break;  // neither shows a window text
    }
}

int CWnd::GetWindowText(char* text, int size) const
{
    if (!text || size <= 0) return 0;
    // The conditional produces a temporary string, a copy when attached, and the reference keeps
    // it alive until the function returns.
    const std::string& own = m_pWindow ? m_pWindow->text : std::string();
    // One byte is reserved for the terminator: a size of 5 copies at most 4 characters, and the
    // result is that count without the terminator.
    size_t n = std::min(own.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, own.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

int CWnd::GetWindowTextLength() const { return m_pWindow ? static_cast<int>(m_pWindow->text.size()) : 0; }

CWnd* CWnd::GetDlgItem(int id) const
{
    if (!m_pWindow || !m_pWindow->isDialog) return nullptr;
    AfxWindow* item = m_pWindow->dialog->Find(id);
    if (!item) return nullptr;
    if (item->attached) return item->attached;
    // A control with no object of its own gets a wrapper on first request. The AfxWindow owns it
    // and later calls return the same one, so callers must not delete it.
    if (!item->temporary) {
        item->temporary = std::make_unique<CWnd>();
        AfxWindow::Attach(*item->temporary, item);
    }
    return item->temporary.get();
}

int CWnd::GetDlgCtrlID() const { return m_pWindow ? m_pWindow->id : 0; }

BOOL CWnd::IsIconic() const
{
    if (!m_pWindow || !m_pWindow->isDialog) return FALSE;
    // The flag set by ShowAsMinimised wins over the real window state.
    if (m_pWindow->dialog->shownMinimised) return TRUE;
    GdkWindow* window = gtk_widget_get_window(m_pWindow->widget);
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) ? TRUE : FALSE;
}

void CWnd::GetClientRect(RECT* rect) const
{
    *rect = RECT{0, 0, 0, 0};
    if (!m_pWindow) return;
    // For a dialog the client area is the container holding the controls, not the whole toplevel.
    GtkWidget* area = m_pWindow->isDialog ? m_pWindow->dialog->fixed : m_pWindow->widget;
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    rect->right = a.width;
    rect->bottom = a.height;
}

void CWnd::GetWindowRect(RECT* rect) const
{
    *rect = RECT{0, 0, 0, 0};
    if (!m_pWindow) return;
    GtkWidget* widget = m_pWindow->widget;
    int x = 0, y = 0;
    if (!ScreenOrigin(widget, &x, &y)) return;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    *rect = RECT{x, y, x + a.width, y + a.height};
}

void CWnd::ScreenToClient(RECT* rect) const
{
    if (!m_pWindow) return;
    GtkWidget* area = m_pWindow->isDialog ? m_pWindow->dialog->fixed : m_pWindow->widget;
    int x = 0, y = 0;
    if (!ScreenOrigin(area, &x, &y)) return;
    // Subtracting the area's screen origin makes the rectangle relative to it: a left of 110 with
    // an origin of 100 becomes 10.
    rect->left -= x;
    rect->right -= x;
    rect->top -= y;
    rect->bottom -= y;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    if (!m_pWindow || !m_pWindow->isDialog) return nullptr;
    AfxDialogState* d = m_pWindow->dialog;
    HICON& slot = bigIcon ? d->bigIcon : d->smallIcon;
    HICON previous = slot;
    slot = icon;
    GList* list = nullptr;
    // The big icon goes first, and a pixbuf shared by both slots is listed once. GTK takes its own
    // references, so freeing the list nodes afterwards is enough.
    for (HICON i : {d->bigIcon, d->smallIcon})
        if (i && !g_list_find(list, i->pixbuf)) list = g_list_append(list, i->pixbuf);
    gtk_window_set_icon_list(GTK_WINDOW(m_pWindow->widget), list);
    g_list_free(list);
    return previous;
}

// Calls WindowProc directly, without a queue, so the handlers have finished when it returns.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }
