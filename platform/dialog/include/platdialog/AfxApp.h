#pragma once
// The application object: one global instance per program. The framework's
// entry starts the toolkit on the main thread and runs InitInstance; a dialog
// program runs its dialog there and returns FALSE to end.
#include "platdialog/AfxWnd.h"

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    HICON LoadIcon(UINT id) const;

    // The ActiveX-control container support and the 3D control look of the
    // framework: the toolkit's controls have both, so these only answer TRUE.
    BOOL Enable3dControlsStatic();

    // The framework's help command, for an application's map to route ID_HELP
    // to: no help file is installed, so it does nothing.
    afx_msg void OnHelp();

    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
BOOL AfxEnableControlContainer();

// Starts the toolkit on the calling thread (once); FALSE without a display.
BOOL AfxWinInit(int argc, char** argv);
// The program's entry: starts the toolkit and runs the application object.
int AfxWinMain(int argc, char** argv);
