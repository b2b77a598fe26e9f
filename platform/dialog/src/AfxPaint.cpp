/*
 * Draws icons and the window background with cairo, using the context the dialog's draw handler
 * lends for the length of a WM_PAINT.
 */
#include "AfxInternal.h"

// A paint context is the paint in progress of the window's dialog.
struct AfxPaintContext {
    AfxDialogState* dialog;
};

CPaintDC::CPaintDC(CWnd* window) : dc_(nullptr)
{
    // A control's window leads to the same paint as its dialog.
    if (window && window->m_pWindow && window->m_pWindow->dialog->paint)
        dc_ = new AfxPaintContext{window->m_pWindow->dialog};
}

CPaintDC::~CPaintDC() { delete dc_; }

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    // The paint is checked again because a CPaintDC kept beyond its WM_PAINT finds the context
    // taken back.
    if (!dc_ || !icon || !dc_->dialog->paint) return FALSE;
    cairo_t* cr = dc_->dialog->paint;
    cairo_save(cr);
    gdk_cairo_set_source_pixbuf(cr, icon->pixbuf, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
}

void AfxEraseIconBackground(AfxDialogState* dialog, cairo_t* cr)
{
    GtkWidget* window = dialog->self.widget;
    gtk_render_background(gtk_widget_get_style_context(window), cr, 0, 0, gtk_widget_get_allocated_width(window),
                          gtk_widget_get_allocated_height(window));
}
