#pragma once
// The configuration program: one dialog in which the player picks the display
// device and the full-screen video mode the game starts with.
#include "platdialog/AfxWin.h"

class CKVConfigurerApp : public CWinApp {
public:
    // Runs the dialog and answers FALSE, so that the program ends with it.
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CKVConfigurerApp theApp;
