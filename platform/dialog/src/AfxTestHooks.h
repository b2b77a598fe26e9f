#pragma once
// The framework's one seam for tests. The test library (plat_dialog_testing)
// installs its hooks here as its program starts; the programs install none,
// and message boxes and modal dialogs then wait for a person.
#include <string>

#include "platdialog/AfxWnd.h"

struct AfxDialogState;

class AfxTestHooks {
public:
    // A message box about to be shown: a non-zero answer is taken at once,
    // instead of a person's.
    virtual int AnswerMessageBox(const std::string& text, const std::string& caption, UINT type, bool owned) = 0;
    // A modal dialog about to run its loop, and done with it.
    virtual void ModalStarting(AfxDialogState& dialog) = 0;
    virtual void ModalEnded(AfxDialogState& dialog) = 0;

protected:
    ~AfxTestHooks() = default;
};

extern constinit AfxTestHooks* gAfxTestHooks;
