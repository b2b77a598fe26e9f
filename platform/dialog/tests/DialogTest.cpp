// The dialog framework on a real X display: a dialog built from a template,
// its messages, its layout read back from the window, and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/AfxInternal.h"
#include "platdialog/AfxWin.h"
#include "platdialog/DialogTesting.h"

namespace {

constexpr UINT kTemplate = 500;
constexpr UINT kBitmap = 501;
enum { kList = 1001, kLabel = 1002, kApply = 1003, kPicture = 1004, kLeftLabel = 1005 };

AfxImage Picture()
{
    AfxImage image;
    image.width = 20;
    image.height = 10;
    // The 200 entries are width times height, 20 by 10.
    image.pixels.assign(200, 0xFF00FF00);
    return image;
}

// Positions and sizes are in dialog units. The captions cover both mnemonic cases, a marked "&OK"
// and a literal underscore in "Apply_now". The picture's 30 by 30 units differ in shape from its
// 20 by 10 pixel bitmap, so the layout test can tell which of the two sizes was used.
const AfxDialogItem kItems[] = {
    {AfxControlKind::DefPushButton, "&OK", IDOK, 10, 60, 50, 14, 0},
    {AfxControlKind::PushButton, "Cancel", IDCANCEL, 70, 60, 50, 14, 0},
    {AfxControlKind::PushButton, "Apply_now", kApply, 130, 60, 50, 14, 0},
    {AfxControlKind::DropDownList, "", kList, 80, 5, 100, 60, 0},
    {AfxControlKind::RightText, "Device :", kLabel, 5, 5, 70, 12, 0},
    {AfxControlKind::LeftText, "Left", kLeftLabel, 5, 25, 40, 12, 0},
    {AfxControlKind::Bitmap, nullptr, kPicture, 150, 25, 30, 30, kBitmap},
};
const AfxDialogTemplate kDialog = {"Test dialog", "MS Sans Serif", 8, 200, 80, kItems, std::size(kItems)};

// The initialiser runs with the file's static objects, so the template and bitmap are registered
// before a test builds a dialog. The bitmap is registered as a function, not as a finished image.
const bool kRegistered = [] {
    AfxRegisterDialog(kTemplate, &kDialog);
    AfxRegisterBitmap(kBitmap, Picture);
    return true;
}();

// A dialog that logs what reaches its handlers.
class LoggingDialog : public CDialog {
public:
    LoggingDialog() : CDialog(kTemplate) {}
    std::vector<std::string> log;
    CComboBox list;
    CStatic label;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        CDialog::DoDataExchange(dx);
        // Ties the members to their controls; without this, list and label would have no window to
        // act on.
        DDX_Control(dx, kList, list);
        DDX_Control(dx, kLabel, label);
    }
    BOOL OnInitDialog() override
    {
        // The base call comes first because it runs the data exchange that attaches list, which
        // the lines below fill.
        CDialog::OnInitDialog();
        for (const char* line : {"first", "second", "third"}) list.AddString(line);
        list.SetCurSel(1);  // the program's own selection sends nothing
        log.push_back("init");
        return TRUE;
    }
    void OnCancel() override
    {
        // Logged before the base call ends the dialog, so "cancel" precedes "destroy" in the log.
        log.push_back("cancel");
        CDialog::OnCancel();
    }
    afx_msg void OnApply() { log.push_back("apply"); }
    // Reads the selection inside the handler, so the log also shows that the new line was already
    // in place when the message arrived.
    afx_msg void OnSelChange() { log.push_back("select " + std::to_string(list.GetCurSel())); }
    afx_msg void OnDestroy()
    {
        CDialog::OnDestroy();
        log.push_back("destroy");
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LoggingDialog, CDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(kApply, &LoggingDialog::OnApply)
ON_CBN_SELCHANGE(kList, &LoggingDialog::OnSelChange)
END_MESSAGE_MAP()

class HelpApp : public CWinApp {
public:
    int helps = 0;

protected:
    afx_msg void OnHelpCommand() { ++helps; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpApp, CWinApp)
ON_COMMAND(ID_HELP, &HelpApp::OnHelpCommand)
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so without a display no test
        // goes on to build a dialog.
        ASSERT_TRUE(AfxWinInit(0, nullptr)) << "no X display: run under xvfb-run";
        dlgtest::SetAutomaticMessageBoxes(true);
        // The records live in one object shared by the whole program, so those of earlier tests
        // have to be dropped.
        dlgtest::ClearMessageBoxes();
    }
};

TEST_F(DialogTest, UserActionsReachTheMessageMapAndProgramChangesDoNot)
{
    LoggingDialog dialog;
    // The hook is registered before DoModal because DoModal does not return until the dialog has
    // ended.
    dlgtest::OnNextModalShown([](CDialog& d) {
        auto& self = static_cast<LoggingDialog&>(d);
        // Of the three selection changes here only this one imitates the user, so the log gets
        // "select 2" and nothing for the two SetCurSel calls.
        dlgtest::Select(d, kList, 2);
        EXPECT_EQ(self.list.GetCurSel(), 2);
        self.list.SetCurSel(0);
        self.list.SetCurSel(7);  // outside the list: nothing selected
        EXPECT_EQ(self.list.GetCurSel(), CB_ERR);
        dlgtest::Click(d, kApply);
        EXPECT_EQ(dlgtest::Lines(d, kList), (std::vector<std::string>{"first", "second", "third"}));
        char line[16];
        // The result is the text's length without the terminator, 6 for "second".
        EXPECT_EQ(self.list.GetLBText(1, line), 6);
        EXPECT_STREQ(line, "second");
        EXPECT_EQ(self.list.GetLBText(3, line), CB_ERR);
        dlgtest::PressEscape(d);
        // The key is dispatched synchronously, so the dialog has already ended here, while the
        // hook is still running inside its modal loop.
        EXPECT_FALSE(dlgtest::IsOpen(d));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "select 2", "apply", "cancel", "destroy"}));
    // Detached once the dialog is gone.
    EXPECT_EQ(dialog.list.GetCount(), CB_ERR);
    // The window link must be gone after DoModal, although the dialog object itself lives on.
    EXPECT_EQ(dialog.m_pWindow, nullptr);
}

TEST_F(DialogTest, DefaultButtonFrameAndUnhandledCommandsEndOrRoute)
{
    // Each case pairs an action with the result DoModal must return. The last does nothing, so the
    // hook runner ends the dialog with IDABORT.
    struct Case {
        const char* name;
        std::function<void(CDialog&)> act;
        INT_PTR result;
    } cases[] = {
        {"OK", [](CDialog& d) { dlgtest::Click(d, IDOK); }, IDOK},
        {"frame", [](CDialog& d) { dlgtest::CloseFromFrame(d); }, IDCANCEL},
        {"left open", [](CDialog&) {}, IDABORT},
    };
    for (const Case& c : cases) {
        // Every case needs a new dialog and a new hook, since a hook serves one modal loop only.
        LoggingDialog dialog;
        dlgtest::OnNextModalShown(c.act);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.name;
    }

    HelpApp app;
    LoggingDialog dialog;
    // LoggingDialog has no entry for ID_HELP, so WindowProc offers the command to the application,
    // whose handler raises helps to 1.
    dlgtest::OnNextModalShown([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0)); });
    dialog.DoModal();
    EXPECT_EQ(app.helps, 1);

    // No template is registered under 9999, so DoModal fails with -1 without showing anything.
    CDialog missing(9999);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogTest, TextsAreWindows1252OutsideAndUtf8OnScreen)
{
    LoggingDialog dialog;
    dlgtest::OnNextModalShown([](CDialog& d) {
        auto& self = static_cast<LoggingDialog&>(d);
        // In Windows-1252 byte E9 is "é" and 80 is "€". A hex escape swallows every hex digit
        // after it, so the character following one must not be 0-9 or a-f. The single "&" marks a
        // mnemonic and vanishes from the label's plain text.
        self.label.SetWindowText("P\xE9riph\xE9rique \x80 &Vid\xE9o");
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(self.label.m_pWindow->widget)), "Périphérique € Vidéo");
        char back[64];
        // A buffer size of 5 leaves room for 4 characters and the terminator; each accented letter
        // is one byte here.
        EXPECT_EQ(self.label.GetWindowText(back, 5), 4);
        EXPECT_STREQ(back, "P\xE9ri");
        self.list.AddString("\xE0 la");
        // OnInitDialog added three lines, at 0 to 2, so the new one is at index 3.
        gtk_combo_box_set_active(GTK_COMBO_BOX(self.list.m_pWindow->widget), 3);
        char* shown = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(self.list.m_pWindow->widget));
        EXPECT_STREQ(shown, "à la");
        // GTK returns the active text as a new string that the caller frees.
        g_free(shown);

        d.SetWindowText("Caf\xE9");
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d.m_pWindow->widget)), "Café");
        // Mnemonics: "&" marks one, "&&" is a plain "&", "_" stays itself.
        CWnd* ok = d.GetDlgItem(IDOK);
        // Inside the lambda a failed ASSERT returns from the hook only, which is enough to avoid
        // dereferencing a null pointer below.
        ASSERT_NE(ok, nullptr);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok->m_pWindow->widget)), "_OK");
        ok->SetWindowText("R&&D");
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok->m_pWindow->widget)), "R&D");
        // GTK reads a single underscore as a mnemonic mark, so a literal one has to be doubled.
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(d.GetDlgItem(kApply)->m_pWindow->widget)), "Apply__now");
        EXPECT_EQ(d.GetDlgItem(4242), nullptr);
    });
    dialog.DoModal();
}

// Base units the way the framework defines them, measured here with Pango
// on the template's font.
SIZE ExpectedBaseUnits()
{
    PangoContext* context = gdk_pango_context_get();
    PangoFontDescription* font = pango_font_description_from_string("MS Sans Serif 8");
    pango_context_set_font_description(context, font);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
    // Pango metrics are in 1024ths of a pixel, and adding 512 rounds to the nearest: 12800 is 12.5
    // pixels and gives 13.
    int fontHeight = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics) + 512) / 1024;
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
    // The text has 52 letters, so width / 26 is twice the average width, and (n + 1) / 2 rounds
    // the half up. A width of 338 gives 13, then 7.
    return SIZE{(width / 26 + 1) / 2, fontHeight};
}

TEST_F(DialogTest, ControlsSitWhereTheTemplatePlacesThem)
{
    LoggingDialog dialog;
    dlgtest::OnNextModalShown([](CDialog& d) {
        const SIZE units = dlgtest::BaseUnits(d);
        const SIZE expected = ExpectedBaseUnits();
        EXPECT_EQ(units.cx, expected.cx);
        EXPECT_EQ(units.cy, expected.cy);
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height; the added 2 and 4 round to nearest. With a base width of 6, 10 units
        // are 62 / 4 = 15 pixels.
        auto px = [&](int v) { return (v * units.cx + 2) / 4; };
        auto py = [&](int v) { return (v * units.cy + 4) / 8; };
        RECT client;
        d.GetClientRect(&client);
        EXPECT_NEAR(client.right, px(kDialog.cx), 1);
        EXPECT_NEAR(client.bottom, py(kDialog.cy), 1);
        for (const AfxDialogItem& item : kItems) {
            SCOPED_TRACE(item.id);
            RECT r = dlgtest::ControlRect(d, item.id);
            EXPECT_NEAR(r.left, px(item.x), 1);
            EXPECT_NEAR(r.top, py(item.y), 1);
            if (item.kind == AfxControlKind::Bitmap) {
                EXPECT_EQ(r.right - r.left, 20);  // a picture takes its bitmap's size
                EXPECT_EQ(r.bottom - r.top, 10);
                continue;
            }
            // The tolerance allows for position and size being rounded separately. With a base
            // width of 7, 10 and 50 units round to 18 and 88, which sum to 106, while 60 units
            // give 105.
            EXPECT_NEAR(r.right, px(item.x + item.cx), 1);
            // A drop-down list's template height traditionally includes the opened list, so its
            // bottom edge is not compared.
            if (item.kind != AfxControlKind::DropDownList) {
                EXPECT_NEAR(r.bottom, py(item.y + item.cy), 1);
            }
        }
    });
    dialog.DoModal();
}

TEST_F(DialogTest, MessageBoxesAreRecordedAndAnswerTheirDefault)
{
    // The last case asks for a third default button where the box has only two, and the answer
    // falls back to the first, IDRETRY.
    struct Case {
        UINT type;
        int answer;
    } cases[] = {{MB_OK | MB_ICONERROR, IDOK},
                 {MB_OKCANCEL, IDOK},
                 {MB_YESNO | MB_DEFBUTTON2, IDNO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY}};
    // An object without a window cannot own a box, so these are recorded with owned false.
    CWnd unattached;
    for (const Case& c : cases) EXPECT_EQ(unattached.MessageBox("text \xE9", "caption", c.type), c.answer);
    // Fatal, because the checks below index the first record.
    ASSERT_EQ(dlgtest::MessageBoxes().size(), std::size(cases));
    EXPECT_EQ(dlgtest::MessageBoxes()[0].text, "text \xE9");
    EXPECT_EQ(dlgtest::MessageBoxes()[0].caption, "caption");
    EXPECT_EQ(dlgtest::MessageBoxes()[0].type, MB_OK | MB_ICONERROR);
    EXPECT_FALSE(dlgtest::MessageBoxes()[0].owned);

    LoggingDialog dialog;
    dlgtest::OnNextModalShown([](CDialog& d) { d.MessageBox("owned", "error", MB_ICONERROR); });
    dialog.DoModal();
    // The earlier records are still there, so the dialog's box is one more and sits at the back.
    ASSERT_EQ(dlgtest::MessageBoxes().size(), std::size(cases) + 1);
    EXPECT_TRUE(dlgtest::MessageBoxes().back().owned);
}

}  // namespace
