#pragma once
// Windows of the dialog framework: the window object, the modal dialog built
// from a template, its controls (drop-down lists, static texts, push buttons,
// pictures), data exchange and painting. A window object is attached to a
// window on screen only while its dialog is open; calls on an object that is
// not attached do nothing and answer as for a missing window.
#include <memory>

#include "platdialog/AfxMsgMap.h"

struct AfxWindow;

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The caption of a dialog, the text of a control.
    void SetWindowText(const char* text);
    // Copies at most size - 1 characters and a zero; the length copied.
    int GetWindowText(char* text, int size) const;
    int GetWindowTextLength() const;

    // The control of that id in this dialog, or null.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    virtual CWnd* GetParent() const { return nullptr; }

    BOOL IsIconic() const;
    // The client area: left and top 0.
    void GetClientRect(RECT* rect) const;
    // The window's rectangle on the screen, as the display shows it.
    void GetWindowRect(RECT* rect) const;
    // From screen coordinates to this window's client coordinates.
    void ScreenToClient(RECT* rect) const;

    // Sets the large or the small icon of the window; returns the previous one.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    // A modal message box owned by this window; the button chosen (IDOK...).
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    // Runs the window's handler of the message at once.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    AfxWindow* m_pWindow = nullptr;  // the window on screen, null when not attached

protected:
    // The framework's own handling, run when a class's map does not list the
    // message or when a handler calls its base.
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    friend struct AfxWindow;
};

// Data exchange between a dialog and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Attaches a control member to the dialog's control of that id.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the dialog from its template, runs it until EndDialog and
    // destroys it: the value given to EndDialog, or -1 when it cannot open.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    CWnd* GetParent() const override { return parent_; }

    // Runs DoDataExchange; FALSE when there is no dialog on screen.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    virtual BOOL OnInitDialog();

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();

    DECLARE_MESSAGE_MAP()

private:
    UINT templateId_;
    CWnd* parent_;
};

class CButton : public CWnd {};
class CStatic : public CWnd {};

// A drop-down list: lines in the order added; programmatic selection sends
// no selection change, only the user's does.
class CComboBox : public CWnd {
public:
    void ResetContent();
    // The position of the new line, or CB_ERR.
    int AddString(const char* text);
    int GetCount() const;
    // The selected line, or CB_ERR when none is.
    int GetCurSel() const;
    // Selects the line; -1 or a position outside the list clears the
    // selection and answers CB_ERR.
    int SetCurSel(int index);
    // The line's length, or CB_ERR; GetLBText copies the line with its zero.
    int GetLBTextLen(int index) const;
    int GetLBText(int index, char* text) const;
};

// Painting during WM_PAINT: a context built outside a paint draws nothing.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return dc_; }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    HDC dc_;
};
