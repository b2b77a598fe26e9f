/*
 * Shows a modal message box described by the bit fields of its type: the lowest four bits choose
 * the buttons, the next four the icon and the next four the default button. A test hook may answer
 * first; otherwise a GTK dialog runs with the button ids as its responses, so the answer needs no
 * translation.
 */
#include <vector>

#include "AfxInternal.h"
#include "AfxTestHooks.h"

namespace {

// The buttons of a box type in order; the default is the first unless the
// type names another.
std::vector<int> Buttons(UINT type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

const char* ButtonLabel(int id)
{
    switch (id) {
    case IDCANCEL: return "_Cancel";
    case IDABORT: return "_Abort";
    case IDRETRY: return "_Retry";
    case IDIGNORE: return "_Ignore";
    case IDYES: return "_Yes";
    case IDNO: return "_No";
    default: return "_OK";
    }
}

GtkMessageType MessageType(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
    }
}

}  // namespace

int AfxDefaultButton(UINT type)
{
    std::vector<int> buttons = Buttons(type);
    // With type 0x104, MB_YESNO and the second button as default, this is 1 and the answer IDNO. A
    // position past the last button falls back to the first.
    size_t which = type >> 8 & 0xF;
    return buttons[which < buttons.size() ? which : 0];
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    const std::string body = text ? text : "";
    const std::string title = caption ? caption : "Error";
    if (gAfxTestHooks)
        if (int answer = gAfxTestHooks->AnswerMessageBox(body, title, type, m_pWindow != nullptr)) return answer;

    GtkWindow* owner = m_pWindow ? GTK_WINDOW(gtk_widget_get_toplevel(m_pWindow->widget)) : nullptr;
    // The text is passed through "%s" so that a percent sign in it is not read as a format.
    GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, MessageType(type), GTK_BUTTONS_NONE, "%s",
                                            AnsiToUtf8(body).c_str());
    gtk_window_set_title(GTK_WINDOW(box), AnsiToUtf8(title).c_str());
    for (int id : Buttons(type)) gtk_dialog_add_button(GTK_DIALOG(box), ButtonLabel(id), id);
    gtk_dialog_set_default_response(GTK_DIALOG(box), AfxDefaultButton(type));
    int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // The button ids are positive, while GTK's own responses, such as for a closed frame, are
    // negative.
    if (response > 0) return response;
    // Closed from its frame: Cancel where the box has it, else its only button.
    std::vector<int> buttons = Buttons(type);
    for (int id : buttons)
        if (id == IDCANCEL) return IDCANCEL;
    // A box with OK alone answers IDOK; one with Yes and No has neither Cancel nor a single button
    // and answers IDCANCEL.
    return buttons.size() == 1 ? buttons[0] : IDCANCEL;
}
