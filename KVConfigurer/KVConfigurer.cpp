/*
 * Runs the configuration dialog as the program's main window and lets the program end once the
 * dialog has closed.
 */
#include "KVConfigurer.h"

#include "KVConfigurerDlg.h"

BEGIN_MESSAGE_MAP(CKVConfigurerApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CKVConfigurerApp theApp;

BOOL CKVConfigurerApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    CKVConfigurerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
