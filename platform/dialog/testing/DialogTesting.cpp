// The driving and reading back of dialogs of DialogTesting.h.
#include "platdialog/DialogTesting.h"

#include "AfxInternal.h"

namespace dlgtest {

namespace {

AfxWindow* Item(CDialog& dialog, int id)
{
    // A dialog that has no window yet, or no longer has one, gives null, which the callers treat
    // as a missing control.
    return dialog.m_pWindow ? dialog.m_pWindow->dialog->Find(id) : nullptr;
}

}  // namespace

void Click(CDialog& dialog, int id)
{
    // An id that is missing or not a button is ignored silently, so a test has to check the effect
    // of the click.
    if (AfxWindow* item = Item(dialog, id); item && GTK_IS_BUTTON(item->widget))
        gtk_button_clicked(GTK_BUTTON(item->widget));
}

void Select(CDialog& dialog, int id, int line)
{
    // Setting the active line emits GTK's "changed" signal just as a user's pick does, which is
    // how the selection handler gets to run.
    if (AfxWindow* item = Item(dialog, id); item && GTK_IS_COMBO_BOX(item->widget))
        gtk_combo_box_set_active(GTK_COMBO_BOX(item->widget), line);
}

namespace {

void SendKey(CDialog& dialog, guint keyval)
{
    if (!dialog.m_pWindow) return;
    GtkWidget* window = dialog.m_pWindow->widget;
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    // GTK asks a key event for its device while dispatching it, so the seat's keyboard is filled
    // in.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window))));
    // Dispatching directly skips the event queue: the dialog has reacted to the key by the time
    // this returns.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

void PressEscape(CDialog& dialog) { SendKey(dialog, GDK_KEY_Escape); }

void CloseFromFrame(CDialog& dialog)
{
    if (!dialog.m_pWindow) return;
    GtkWidget* window = dialog.m_pWindow->widget;
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

std::string Text(CDialog& dialog, int id)
{
    // Id 0 stands for the dialog itself. Both cases return the text the framework stored, not what
    // the widget displays.
    if (id == 0) return dialog.m_pWindow ? dialog.m_pWindow->text : std::string();
    AfxWindow* item = Item(dialog, id);
    return item ? item->text : std::string();
}

std::vector<std::string> Lines(CDialog& dialog, int id)
{
    AfxWindow* item = Item(dialog, id);
    return item ? item->lines : std::vector<std::string>{};
}

// During the modal loop a dialog can have ended while its window still exists, so both conditions
// are needed.
bool IsOpen(const CDialog& dialog) { return dialog.m_pWindow && !dialog.m_pWindow->dialog->ended; }

SIZE BaseUnits(const CDialog& dialog) { return dialog.m_pWindow ? dialog.m_pWindow->dialog->baseUnits : SIZE{0, 0}; }

RECT ControlRect(CDialog& dialog, int id)
{
    RECT r{0, 0, 0, 0};
    if (CWnd* control = dialog.GetDlgItem(id)) {
        // GetWindowRect gives screen coordinates, which the next call makes relative to the
        // dialog's control area.
        control->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
    }
    return r;
}

void ShowAsMinimised(CDialog& dialog, bool minimised)
{
    if (dialog.m_pWindow) dialog.m_pWindow->dialog->shownMinimised = minimised;
}

uint32_t ClientPixel(CDialog& dialog, int x, int y)
{
    if (!dialog.m_pWindow) return 0;
    // The window paints into an image exactly as it paints on screen.
    GtkWidget* window = dialog.m_pWindow->widget;
    int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
    // Keeps the pixel access below inside the image.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(window, cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing until a flush, so the pixels are read only after it.
    cairo_surface_flush(surface);
    // Rows are stride bytes apart, which may exceed width times 4.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // RGB24 leaves the top byte of each pixel undefined, so it is masked off.
    uint32_t rgb = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    cairo_surface_destroy(surface);
    return rgb;
}

}  // namespace dlgtest
