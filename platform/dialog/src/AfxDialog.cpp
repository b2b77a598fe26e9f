/*
 * Opens a dialog from its template and runs it modally. DoModal has Build make the GTK widgets,
 * attaches the dialog object, calls OnInitDialog and then runs a nested main loop until EndDialog
 * stops it. Meanwhile the signal handlers turn clicks, keys, selection changes and draws into
 * WM_COMMAND and WM_PAINT for the owner. Everything shares one AfxDialogState on DoModal's stack,
 * so the handlers and attached objects must be released before DoModal returns.
 */
#include <cstdio>
#include <string>

#include "AfxInternal.h"
#include "AfxTestHooks.h"
#include "platdialog/AfxApp.h"

namespace {

// Widgets of the dialog font, and controls no larger than the template makes
// them: the theme's minimum sizes would otherwise grow the small controls of
// a dialog-unit layout.
std::string DialogCss(const std::string& name, const AfxDialogTemplate& t)
{
    char css[1024];
    // The rules start from the window's own name because the style sheet is added for the whole
    // screen and must touch this dialog alone.
    std::snprintf(css, sizeof css,
                  "#%s, #%s * { font-family: \"%s\"; font-size: %dpt; }\n"
                  "#%s button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
                  "#%s combobox button { padding: 0 2px; }\n"
                  "#%s combobox arrow { min-width: 8px; min-height: 8px; }\n",
                  name.c_str(), name.c_str(), t.fontName, t.pointSize, name.c_str(), name.c_str(),
                  name.c_str());
    return css;
}

// The base units of the widget's font: the average width of the 52 Latin
// letters (halved and rounded) and the font's height.
SIZE MeasureBaseUnits(GtkWidget* widget)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    PangoContext* context = pango_layout_get_context(layout);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
    int fontHeight =
        PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    // Dividing by 26 gives twice the average letter width, so the halving can round: 390 pixels
    // give 15, and (15 + 1) / 2 is 8 for an average of 7.5.
    return SIZE{(width / 26 + 1) / 2, fontHeight};
}

void SendCommand(AfxDialogState* dialog, int id, UINT code)
{
    // The id travels in the low word and the code in the high word. The last parameter is the
    // control, or null when the dialog has none of that id, as can happen when the command comes
    // from a key or the frame.
    AfxWindow::Send(dialog->owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                    reinterpret_cast<LPARAM>(dialog->Find(id)));
}

void OnClicked(GtkButton*, gpointer data)
{
    auto* item = static_cast<AfxWindow*>(data);
    SendCommand(item->dialog, item->id, BN_CLICKED);
}

void OnChanged(GtkComboBox*, gpointer data)
{
    auto* item = static_cast<AfxWindow*>(data);
    SendCommand(item->dialog, item->id, CBN_SELCHANGE);
}

// Closing from the frame is Cancel, as in any dialog.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    SendCommand(static_cast<AfxDialogState*>(data), IDCANCEL, BN_CLICKED);
    // TRUE keeps GTK from destroying the window itself; DoModal still needs it and destroys it
    // after the loop.
    return TRUE;
}

// Runs ahead of the window's own key handling, so TRUE keeps the key from the focused control and
// FALSE passes it on.
gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data)
{
    auto* dialog = static_cast<AfxDialogState*>(data);
    switch (event->keyval) {
    case GDK_KEY_Escape:
        SendCommand(dialog, IDCANCEL, BN_CLICKED);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        // A focused push button takes Enter itself; elsewhere it presses the default one.
        if (GTK_IS_BUTTON(gtk_window_get_focus(GTK_WINDOW(window)))) return FALSE;
        // A template without a default button still gets IDOK from Enter.
        SendCommand(dialog, dialog->defaultButton ? dialog->defaultButton->id : IDOK, BN_CLICKED);
        return TRUE;
    case GDK_KEY_F1:
        SendCommand(dialog, ID_HELP, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* dialog = static_cast<AfxDialogState*>(data);
    // The cairo context is good only during this signal, so it is lent to CPaintDC through the
    // state and taken back after WM_PAINT.
    dialog->paint = cr;
    dialog->frameworkPaints = false;
    AfxWindow::Send(dialog->owner, WM_PAINT, 0, 0);
    dialog->paint = nullptr;
    // FALSE lets GTK go on to draw the window and its controls; TRUE ends the drawing with what
    // the handler has painted.
    return dialog->frameworkPaints ? FALSE : TRUE;
}

// The signals carry the address of item, which must therefore stay put: Build holds each one in a
// unique_ptr, so the growing vector moves only the pointers.
GtkWidget* MakeControl(AfxDialogState& s, AfxWindow& item, const AfxDialogItem& def)
{
    const std::string text = MnemonicToGtk(AnsiToUtf8(def.text ? def.text : ""));
    GtkWidget* w = nullptr;
    switch (def.kind) {
    case AfxControlKind::DefPushButton:
    case AfxControlKind::PushButton: {
        w = gtk_button_new_with_mnemonic(text.c_str());
        // An ellipsis also lowers the width the label asks for, so a long text cannot push the
        // button beyond its template size.
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w)); GTK_IS_LABEL(label))
            gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), &item);
        if (def.kind == AfxControlKind::DefPushButton) {
            // GTK accepts a window's default widget only with this flag set; Build makes that call
            // once all items are placed. If a template has several default buttons, the last one
            // counts.
            gtk_widget_set_can_default(w, TRUE);
            s.defaultButton = &item;
        }
        break;
    }
    case AfxControlKind::DropDownList: {
        w = gtk_combo_box_text_new();
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
        for (GList* c = cells; c; c = c->next) g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        g_list_free(cells);
        // The handler's id is kept so that QuietSelection can block it while the program changes
        // the list.
        item.changedHandler = g_signal_connect(w, "changed", G_CALLBACK(OnChanged), &item);
        break;
    }
    case AfxControlKind::RightText:
    case AfxControlKind::LeftText: {
        w = gtk_label_new_with_mnemonic(text.c_str());
        bool right = def.kind == AfxControlKind::RightText;
        gtk_label_set_xalign(GTK_LABEL(w), right ? 1.0f : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(w), 0.0f);
        gtk_label_set_justify(GTK_LABEL(w), right ? GTK_JUSTIFY_RIGHT : GTK_JUSTIFY_LEFT);
        gtk_label_set_ellipsize(GTK_LABEL(w), PANGO_ELLIPSIZE_END);
        break;
    }
    case AfxControlKind::Bitmap: {
        GdkPixbuf* pixbuf = AfxBitmapPixbuf(def.bitmapId);
        // An unknown picture gives an empty image rather than no widget, so the item can still be
        // placed and found by its id.
        w = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
        break;
    }
    }
    return w;
}

bool Build(AfxDialogState& s, UINT templateId, CWnd* parent)
{
    static unsigned serial = 0;
    const AfxDialogTemplate& t = *s.dialogTemplate;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    s.self.widget = window;
    s.self.isDialog = true;
    s.self.dialog = &s;
    s.self.text = t.caption ? t.caption : "";

    // The running number keeps the names apart when one template is open twice: template 102 might
    // give "afx-dialog-102-1" and then "afx-dialog-102-2".
    const std::string name = "afx-dialog-" + std::to_string(templateId) + "-" + std::to_string(++serial);
    gtk_widget_set_name(window, name.c_str());
    s.css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(s.css, DialogCss(name, t).c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(s.css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    gtk_window_set_title(GTK_WINDOW(window), AnsiToUtf8(s.self.text).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (parent && parent->m_pWindow)
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(gtk_widget_get_toplevel(parent->m_pWindow->widget)));

    s.fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), s.fixed);
    // Measured only now that the fixed container sits in the named window with the style sheet in
    // force, since the units depend on the template's font.
    s.baseUnits = MeasureBaseUnits(s.fixed);
    const int bx = s.baseUnits.cx, by = s.baseUnits.cy;
    // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
    // base height: with base units 7 by 15, 186 by 95 units become 326 by 178 pixels.
    gtk_widget_set_size_request(s.fixed, AfxMulDiv(t.cx, bx, 4), AfxMulDiv(t.cy, by, 8));

    for (size_t i = 0; i < t.itemCount; ++i) {
        const AfxDialogItem& def = t.items[i];
        auto item = std::make_unique<AfxWindow>();
        item->dialog = &s;
        item->kind = def.kind;
        item->id = def.id;
        item->text = def.text ? def.text : "";
        GtkWidget* w = MakeControl(s, *item, def);
        item->widget = w;
        // A list takes only its width from the template and keeps its natural height; a bitmap
        // takes its size from the picture.
        const int width = AfxMulDiv(def.cx, bx, 4), height = AfxMulDiv(def.cy, by, 8);
        if (def.kind == AfxControlKind::DropDownList)
            gtk_widget_set_size_request(w, width, -1);
        else if (def.kind != AfxControlKind::Bitmap)
            gtk_widget_set_size_request(w, width, height);
        gtk_fixed_put(GTK_FIXED(s.fixed), w, AfxMulDiv(def.x, bx, 4), AfxMulDiv(def.y, by, 8));
        s.controls.push_back(std::move(item));
    }
    if (s.defaultButton) gtk_window_set_default(GTK_WINDOW(window), s.defaultButton->widget);

    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), &s);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &s);
    g_signal_connect(window, "draw", G_CALLBACK(OnDraw), &s);
    return true;
}

// The first control that takes the keyboard, in template order.
void FocusFirstControl(AfxDialogState& s)
{
    for (auto& item : s.controls) {
        if (item->kind != AfxControlKind::Bitmap && item->kind != AfxControlKind::RightText &&
            item->kind != AfxControlKind::LeftText) {
            gtk_widget_grab_focus(item->widget);
            return;
        }
    }
}

}  // namespace

// When several controls share an id, the first in template order is found. The dialog's own window
// is not among them.
AfxWindow* AfxDialogState::Find(int id) const
{
    for (const auto& item : controls)
        if (item->id == id) return item.get();
    return nullptr;
}

// The entries point to virtual members, so a derived class's OnOK or OnCancel runs without an
// entry in its own map.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    const AfxDialogTemplate* t = AfxFindDialog(templateId_);
    // An object already on screen is refused, as it can be attached to only one window at a time.
    if (m_pWindow || !t || !AfxWinInit(0, nullptr)) return -1;

    AfxDialogState s;
    s.owner = this;
    s.dialogTemplate = t;
    Build(s, templateId_, parent_);
    // Attached before OnInitDialog, because UpdateData and EndDialog do nothing while m_pWindow is
    // null.
    AfxWindow::Attach(*this, &s.self);

    // WM_INITDIALOG: TRUE gives the keyboard to the first control.
    if (OnInitDialog()) FocusFirstControl(s);

    if (gAfxTestHooks) gAfxTestHooks->ModalStarting(s);
    // OnInitDialog or a hook may already have called EndDialog. There was no loop to stop then, so
    // one started now would wait for an end that has already been given.
    if (!s.ended) {
        gtk_widget_show_all(s.self.widget);
        s.loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(s.loop);
        g_main_loop_unref(s.loop);
        s.loop = nullptr;
    }
    if (gAfxTestHooks) gAfxTestHooks->ModalEnded(s);

    // Sent while the window and its controls are still attached, so a handler can still read them.
    AfxWindow::Send(this, WM_DESTROY, 0, 0);
    for (auto& item : s.controls) {
        // Signals go first, so that nothing calls into an item being released. Members bound by
        // DDX_Control can outlive the dialog and must be detached before the AfxWindow they point
        // to is gone.
        g_signal_handlers_disconnect_by_data(item->widget, item.get());
        if (item->attached) AfxWindow::Detach(*item->attached);
        item->temporary.reset();
    }
    AfxWindow::Detach(*this);
    g_signal_handlers_disconnect_by_data(s.self.widget, &s);
    // Without the removal each dialog opened would leave its rules on the screen. The screen is
    // asked of the widget, so this comes before its destruction.
    gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(s.self.widget), GTK_STYLE_PROVIDER(s.css));
    g_object_unref(s.css);
    // Takes the child widgets with it; the events this leaves pending are then worked off before
    // the caller goes on.
    gtk_widget_destroy(s.self.widget);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return s.result;
}

// Only records the result and asks the loop to stop: the calling handler runs to its end, and
// DoModal does the teardown. A second call before that replaces the first result.
void CDialog::EndDialog(int result)
{
    if (!m_pWindow) return;
    AfxDialogState* s = m_pWindow->dialog;
    s->result = result;
    s->ended = true;
    if (s->loop) g_main_loop_quit(s->loop);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    if (!m_pWindow) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    // This exchange attaches the members named in DDX_Control calls, so an override can use them
    // only after calling this function.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    // The exchange must come while the dialog is attached, so that its members hold the user's
    // input once DoModal has returned.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // DoDataExchange runs at every UpdateData, so a member attached by an earlier run is left as
    // it is.
    if (control.m_pWindow || !dx->m_pDlgWnd->m_pWindow) return;
    AfxWindow* item = dx->m_pDlgWnd->m_pWindow->dialog->Find(id);
    if (!item) return;
    // A control has one attached object at a time, so the one GetDlgItem made gives way to the
    // member. It is deleted here, and a pointer to it must not be used afterwards.
    if (item->temporary) {
        AfxWindow::Detach(*item->temporary);
        item->temporary.reset();
    }
    AfxWindow::Attach(control, item);
}
