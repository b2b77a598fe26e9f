/*
 * Implements the drop-down list over a GTK combo box, with a second copy of the lines in
 * Windows-1252 beside the widget's UTF-8 ones. Counts, lengths and texts are answered from the
 * copy, the selection from the widget, so both must change together and in the same order.
 */
#include <cstring>

#include "AfxInternal.h"

namespace {

// Selection changes made by the program itself send no notification.
class QuietSelection {
public:
    // GLib counts blocks, so each one needs its unblock; the destructor gives it on whatever path
    // the method returns.
    explicit QuietSelection(AfxWindow* w) : w_(w) { g_signal_handler_block(w_->widget, w_->changedHandler); }
    ~QuietSelection() { g_signal_handler_unblock(w_->widget, w_->changedHandler); }

private:
    AfxWindow* w_;
};

}  // namespace

void CComboBox::ResetContent()
{
    if (!m_pWindow) return;
    QuietSelection quiet(m_pWindow);
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(m_pWindow->widget));
    m_pWindow->lines.clear();
}

int CComboBox::AddString(const char* text)
{
    if (!m_pWindow || !text) return CB_ERR;
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_pWindow->widget), AnsiToUtf8(text).c_str());
    m_pWindow->lines.emplace_back(text);
    return static_cast<int>(m_pWindow->lines.size()) - 1;
}

int CComboBox::GetCount() const { return m_pWindow ? static_cast<int>(m_pWindow->lines.size()) : CB_ERR; }

int CComboBox::GetCurSel() const
{
    if (!m_pWindow) return CB_ERR;
    int active = gtk_combo_box_get_active(GTK_COMBO_BOX(m_pWindow->widget));
    return active < 0 ? CB_ERR : active;
}

int CComboBox::SetCurSel(int index)
{
    if (!m_pWindow) return CB_ERR;
    QuietSelection quiet(m_pWindow);
    // With 3 lines, 0 to 2 are selected; 3 or -1 hands GTK -1, which clears the selection.
    bool inside = index >= 0 && index < GetCount();
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_pWindow->widget), inside ? index : -1);
    return inside ? index : CB_ERR;
}

int CComboBox::GetLBTextLen(int index) const
{
    if (!m_pWindow || index < 0 || index >= GetCount()) return CB_ERR;
    return static_cast<int>(m_pWindow->lines[static_cast<size_t>(index)].size());
}

int CComboBox::GetLBText(int index, char* text) const
{
    int length = GetLBTextLen(index);
    if (length == CB_ERR || !text) return CB_ERR;
    // The extra byte is the closing zero: "abc" writes 4 bytes and answers 3, so the buffer must
    // hold GetLBTextLen + 1.
    std::memcpy(text, m_pWindow->lines[static_cast<size_t>(index)].c_str(), static_cast<size_t>(length) + 1);
    return length;
}
