#pragma once
// The configuration dialog: the engine's display devices and the full-screen
// modes of the chosen one, labelled from the game's text table; OK writes
// .\config.ini, Cancel leaves it as it was.
#include <vector>

#include "game/core/TTextTable.h"
#include "platdialog/AfxWin.h"
#include "resource.h"

constexpr int kSubSystemMax = 16;
constexpr int kSubSystemNameBytes = 80;

class CKVConfigurerDlg : public CDialog {
public:
    explicit CKVConfigurerDlg(CWnd* parent = nullptr);
    enum { IDD = IDD_KVCONFIGURER_DIALOG };

    BOOL OnInitDialog() override;

    // Loads the text table from the game's archive LOC.BFZ, else from the disk.
    BOOL LoadTexts(const char* path);
    // The text of that number; a missing one is reported in a message box.
    const char* GetTextAtIndex(int number);
    // Lists the full-screen modes of the engine's current device and selects
    // the chosen mode's line, else the engine's current mode's.
    void FillVideoModes();
    BOOL ReadConfig();
    BOOL WriteConfig();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    afx_msg void OnSelChangeDevice();
    afx_msg void OnSelChangeVideoMode();

    DECLARE_MESSAGE_MAP()

private:
    // The line showing the engine mode, or the next full-screen mode after a
    // mode the list leaves out; -1 for no mode of the engine's list.
    int LineOfMode(int mode) const;

    CButton m_btnOK;
    CButton m_btnCancel;
    CComboBox m_cbDevice;
    CComboBox m_cbVideoMode;
    CStatic m_stVideoMode;
    CStatic m_stDevice;
    HICON m_hIcon;
    TTextTable m_texts;
    char m_subSystemNames[kSubSystemMax][kSubSystemNameBytes];
    int m_subSystemCount;
    int m_device;  // engine sub-system, -1 none
    int m_mode;    // engine video mode of the chosen line, -1 none
    // For each line of the mode list, the engine's index of its mode: the
    // list leaves out modes that are not full-screen.
    std::vector<int> m_modeIndices;
    int m_engineModeCount;
    bool m_engineStarted;
    bool m_engineOpened;
};
