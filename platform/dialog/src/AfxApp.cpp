/*
 * Keeps the application object, which registers itself in its constructor, and runs it: AfxWinMain
 * finds it, starts GTK, calls InitInstance and then ExitInstance, whose value becomes the exit
 * code.
 */
#include "platdialog/AfxApp.h"

#include <cstdio>

#include "AfxInternal.h"
#include "AfxTestHooks.h"

namespace {

CWinApp* gApp = nullptr;
bool gToolkitStarted = false;

}  // namespace

constinit AfxTestHooks* gAfxTestHooks = nullptr;

CWinApp::CWinApp() { gApp = this; }

CWinApp::~CWinApp()
{
    if (gApp == this) gApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
BOOL CWinApp::Enable3dControlsStatic() { return TRUE; }
void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return gApp; }
BOOL AfxEnableControlContainer() { return TRUE; }

BOOL AfxWinInit(int argc, char** argv)
{
    // A start that failed is tried again at the next call, while one that succeeded is not
    // repeated. With argc 0, as DoModal passes it, GTK gets no arguments.
    if (!gToolkitStarted) gToolkitStarted = gtk_init_check(argc > 0 ? &argc : nullptr, argc > 0 ? &argv : nullptr);
    return gToolkitStarted ? TRUE : FALSE;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    if (!AfxWinInit(argc, argv)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    // A dialog program runs its dialog in InitInstance and answers FALSE.
    app->InitInstance();
    return app->ExitInstance();
}
