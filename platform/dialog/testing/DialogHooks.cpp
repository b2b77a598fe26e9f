// The message boxes and modal-loop hooks of DialogTesting.h, served through
// the framework's test hooks, which this file installs as the program starts.
#include <memory>
#include <vector>

#include "AfxInternal.h"
#include "AfxTestHooks.h"
#include "platdialog/DialogTesting.h"

namespace {

// A test's hook runs once the dialog has been drawn, inside the modal loop.
struct ShownHook {
    AfxDialogState* dialog;
    std::function<void(CDialog&)> hook;
    gulong drawHandler = 0;
    guint source = 0;
    bool ran = false;
};

gboolean RunHook(gpointer data)
{
    auto* h = static_cast<ShownHook*>(data);
    h->source = 0;
    if (h->ran) return G_SOURCE_REMOVE;
    h->ran = true;
    h->hook(*h->dialog->owner);
    if (!h->dialog->ended) h->dialog->owner->EndDialog(IDABORT);
    return G_SOURCE_REMOVE;
}

gboolean OnFirstDraw(GtkWidget*, cairo_t*, gpointer data)
{
    auto* h = static_cast<ShownHook*>(data);
    if (!h->ran && h->source == 0) h->source = g_idle_add(RunHook, h);
    return FALSE;
}

class Staging final : public AfxTestHooks {
public:
    Staging() { gAfxTestHooks = this; }
    ~Staging() { gAfxTestHooks = nullptr; }

    int AnswerMessageBox(const std::string& text, const std::string& caption, UINT type, bool owned) override
    {
        boxes.push_back({text, caption, type, owned});
        return automaticBoxes ? AfxDefaultButton(type) : 0;
    }

    void ModalStarting(AfxDialogState& dialog) override
    {
        if (next.empty()) return;
        auto shown = std::make_unique<ShownHook>(ShownHook{&dialog, std::move(next.front())});
        next.erase(next.begin());
        shown->drawHandler = g_signal_connect_after(dialog.self.widget, "draw", G_CALLBACK(OnFirstDraw), shown.get());
        running.push_back(std::move(shown));
    }

    void ModalEnded(AfxDialogState& dialog) override
    {
        // Modal loops nest: the last hook started is this dialog's, if it has one.
        if (running.empty() || running.back()->dialog != &dialog) return;
        ShownHook& shown = *running.back();
        if (shown.source) g_source_remove(shown.source);
        g_signal_handler_disconnect(dialog.self.widget, shown.drawHandler);
        running.pop_back();
    }

    bool automaticBoxes = false;
    std::vector<dlgtest::MessageBoxRecord> boxes;
    std::vector<std::function<void(CDialog&)>> next;  // for the modal loops to come
    std::vector<std::unique_ptr<ShownHook>> running;
};

Staging gStaging;

}  // namespace

namespace dlgtest {

void SetAutomaticMessageBoxes(bool automatic) { gStaging.automaticBoxes = automatic; }
const std::vector<MessageBoxRecord>& MessageBoxes() { return gStaging.boxes; }
void ClearMessageBoxes() { gStaging.boxes.clear(); }

void OnNextModalShown(std::function<void(CDialog&)> hook) { gStaging.next.push_back(std::move(hook)); }

}  // namespace dlgtest
