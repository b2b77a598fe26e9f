// The configuration dialog on a virtual X display, over the engine's Direct3D 8
// driver on the recording back end: each test chooses the adapters and modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KVConfigurer.h"
#include "KVConfigurerDlg.h"
#include "RwD3D8.h"
#include "RwEngine.h"
#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "d3d8/D3D8Backend.h"
#include "game/core/ConfigIni.h"
#include "platdialog/DialogTesting.h"

namespace {

// Each line holds a number, a tab and the text, ended by CR LF. The numbers are the five the
// dialog asks for, and \xE9 is the single Latin-1 byte of an accented e.
const char kLabels[] =
    "410\tConfiguration vid\xE9o\r\n"
    "411\tP\xE9riph\xE9rique :\r\n"
    "412\tR\xE9solution et couleurs :\r\n"
    "413\tValider\r\n"
    "414\tAnnuler\r\n";

// An adapter whose desktop (and so whose windowed mode 0) is given, with the
// full-screen modes given.
D3D8FakeAdapter Adapter(const std::string& name, std::vector<D3DDISPLAYMODE> modes, bool windowed = true)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.description = name;
    // This size occurs in none of the mode lists below, so a windowed mode that slipped into the
    // dialog's list would be noticed.
    a.desktop = D3DDISPLAYMODE{1152, 864, 60, D3DFMT_X8R8G8B8};
    // Without this capability the engine has no windowed mode, and its indices start at the first
    // full-screen one: 1024 x 768 of kModesA is then mode 2 instead of 3.
    if (!windowed) a.caps.Caps2 &= ~static_cast<DWORD>(D3DCAPS2_CANRENDERWINDOWED);
    a.modes = std::move(modes);
    return a;
}

// The pixel format decides the depth the dialog shows: X8R8G8B8 appears as 32 and R5G6B5 as 16.
const std::vector<D3DDISPLAYMODE> kModesA = {
    {640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
// Shares no size with kModesA and has one mode fewer, so a list that was not refilled after a
// device change cannot pass for this one.
const std::vector<D3DDISPLAYMODE> kModesB = {{320, 240, 60, D3DFMT_R5G6B5}, {1280, 1024, 75, D3DFMT_X8R8G8B8}};
const std::vector<D3DDISPLAYMODE> kModesC = {{640, 480, 60, D3DFMT_R5G6B5},
                                             {640, 480, 60, D3DFMT_X8R8G8B8},
                                             {800, 600, 60, D3DFMT_X8R8G8B8},
                                             {1024, 768, 60, D3DFMT_X8R8G8B8},
                                             {1280, 1024, 60, D3DFMT_X8R8G8B8}};

// Gives each test two recorded adapters, a complete text table and message boxes that need no
// player. Run opens the real dialog and hands it to a function that plays the user. The adapters
// and the current device must be set before Run, because the dialog starts the engine itself while
// it opens.
class KVConfigurerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AfxWinInit(0, nullptr)) << "no X display: run under xvfb-run";
        // A message box that waited for an answer would block the test that provoked it.
        dlgtest::SetAutomaticMessageBoxes(true);
        dlgtest::ClearMessageBoxes();
        // The back end and the device function are chosen before SetAdapters, which already opens
        // the engine through them.
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        SetAdapters({Adapter("First card", kModesA), Adapter("Second card", kModesB)});
        WriteTexts(kLabels);
    }
    void TearDown() override { D3D8SelectBackend(D3D8Backend::OpenGL); }

    // The adapters, with the engine's current one chosen.
    static void SetAdapters(const std::vector<D3D8FakeAdapter>& adapters, int current = 0)
    {
        d3d8rec::setAdapters(adapters);
        // The engine is opened here only to choose the current sub-system, and closed again
        // because the dialog does its own start. The choice outlives the close: with current = 1
        // and no stored file, the dialog is expected to show device 1.
        RwEngineOpenParams params{nullptr};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params));
        ASSERT_TRUE(RwEngineSetSubSystem(current));
        RwEngineClose();
        RwEngineTerm();
    }
    static void WriteTexts(const std::string& table)
    {
        bfz::BfzWriter w;
        // The entry name must match the path that OnInitDialog builds from its folder and file
        // constants.
        w.Add("TEXTES\\Textes.txt", table);
        // An existing folder is no error here, so a test can call WriteTexts again to replace the
        // table written by SetUp.
        std::filesystem::create_directories("BIGFILES");
        ASSERT_TRUE(w.WriteFile("BIGFILES/LOC.BFZ"));
    }

    // Runs the dialog; `act` plays the user once it is on screen, which it
    // must come to.
    INT_PTR Run(std::function<void(CKVConfigurerDlg&)> act)
    {
        CKVConfigurerDlg dialog;
        bool shown = false;
        // Registered before DoModal, which returns only when the dialog has ended; act therefore
        // runs inside that call. The next modal dialog is the one declared above, which makes the
        // downcast valid.
        dlgtest::OnNextModalShown([&](CDialog& d) {
            shown = true;
            act(static_cast<CKVConfigurerDlg&>(d));
        });
        const INT_PTR result = dialog.DoModal();
        // Expectations inside act never run if the dialog fails to open, so without this check
        // such a test could pass unnoticed.
        EXPECT_TRUE(shown) << "the dialog did not show (DoModal answered " << result << ")";
        return result;
    }

    // Answers -2 for a missing control, to keep it apart from CB_ERR (-1), which means that no
    // line is selected.
    static int Selected(CDialog& d, int id)
    {
        auto* list = static_cast<CComboBox*>(d.GetDlgItem(id));
        return list ? list->GetCurSel() : -2;
    }

    TestDir dir_;
};

TEST_F(KVConfigurerTest, OKWritesTheChosenDeviceAndTheEngineIndexOfTheChosenMode)
{
    SetAdapters({Adapter("First card", kModesA), Adapter("Second card", kModesC)});
    INT_PTR result = Run([](CKVConfigurerDlg& d) {
        EXPECT_EQ(dlgtest::Lines(d, IDC_DEVICE), (std::vector<std::string>{"First card", "Second card"}));
        // The device is chosen first, because changing it refills the mode list and drops the mode
        // chosen before.
        dlgtest::Select(d, IDC_DEVICE, 1);
        dlgtest::Select(d, IDC_VIDEOMODE, 3);
        dlgtest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Mode 0 of the second card is its windowed desktop: line 3 is engine mode 4.
    EXPECT_EQ(TestDir::Read("config.ini"),
              "# Kolvanta3 Video Configuration\r\n\r\nDeviceSelected\t1\r\n\r\nVideoModeSelected\t4\r\n");
    EXPECT_TRUE(dlgtest::MessageBoxes().empty());
}

TEST_F(KVConfigurerTest, TheModeListShowsOnlyFullScreenModes)
{
    // The 1152 x 864 desktop is the windowed mode 0, left out.
    Run([](CKVConfigurerDlg& d) {
        EXPECT_EQ(dlgtest::Lines(d, IDC_VIDEOMODE),
                  (std::vector<std::string>{"< 640 x 480 x 32 >", "< 800 x 600 x 16 >", "< 1024 x 768 x 32 >"}));
    });
}

TEST_F(KVConfigurerTest, TwentyDevicesListTheFirstSixteenWithBoundedNames)
{
    std::vector<D3D8FakeAdapter> adapters;
    for (int i = 0; i < 20; ++i) adapters.push_back(Adapter("Card " + std::to_string(i), kModesA));
    // One hundred characters exceed the dialog's 80-byte row, which keeps 79 of them and the
    // terminator.
    adapters[3].description = std::string(100, 'n');
    SetAdapters(adapters);
    Run([](CKVConfigurerDlg& d) {
        std::vector<std::string> lines = dlgtest::Lines(d, IDC_DEVICE);
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(lines[0], "Card 0");
        EXPECT_EQ(lines[3], std::string(79, 'n'));
        EXPECT_EQ(lines[15], "Card 15");
    });
}

TEST_F(KVConfigurerTest, ChangingTheDeviceRefillsTheModesAndSelectsItsCurrentMode)
{
    SetAdapters({Adapter("First card", kModesA), Adapter("Second card", kModesB, false)});
    Run([](CKVConfigurerDlg& d) {
        dlgtest::Select(d, IDC_VIDEOMODE, 2);
        dlgtest::Select(d, IDC_DEVICE, 1);
        EXPECT_EQ(dlgtest::Lines(d, IDC_VIDEOMODE),
                  (std::vector<std::string>{"< 320 x 240 x 16 >", "< 1280 x 1024 x 32 >"}));
        EXPECT_EQ(RwEngineGetCurrentSubSystem(), 1);
        // No windowed mode on this card: its current mode is the first line.
        EXPECT_EQ(RwEngineGetCurrentVideoMode(), 0);
        EXPECT_EQ(Selected(d, IDC_VIDEOMODE), 0);
        dlgtest::Select(d, IDC_DEVICE, 0);
        EXPECT_EQ(dlgtest::Lines(d, IDC_VIDEOMODE).size(), 3u);
        // The first card's current mode is its windowed desktop, which the list
        // leaves out: the first full-screen line stands for it.
        EXPECT_EQ(Selected(d, IDC_VIDEOMODE), 0);
    });
}

TEST_F(KVConfigurerTest, StoredIndicesAreEngineModesWhateverTheAdapterLists)
{
    struct Case {
        bool windowed;
        int line;
        int stored;
    } cases[] = {{true, 2, 3}, {false, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowed);
        SetAdapters({Adapter("Only card", kModesA, c.windowed)});
        Run([&](CKVConfigurerDlg& d) {
            dlgtest::Select(d, IDC_VIDEOMODE, c.line);
            dlgtest::Click(d, IDOK);
        });
        EXPECT_EQ(TestDir::Read("config.ini"), FormatConfigIni(0, c.stored));
        // Read back, the stored index shows the same line.
        Run([&](CKVConfigurerDlg& d) { EXPECT_EQ(Selected(d, IDC_VIDEOMODE), c.line); });
    }
}

TEST_F(KVConfigurerTest, TheStoredChoiceOrTheEnginesCurrentOneIsShown)
{
    struct Case {
        const char* name;
        const char* file;  // null: no file
        // The engine's device before the dialog opens. The "written" case sets it to 0 and expects
        // 1, which shows that the file wins over the engine.
        int currentDevice;
        int device;
        int line;
    } cases[] = {
        {"no file", nullptr, 1, 1, 0},
        {"written", "DeviceSelected\t1\r\nVideoModeSelected\t2\r\n", 0, 1, 1},
        {"lower-case key", "deviceselected 1\r\nVideoModeSelected 2\r\n", 0, 0, 0},
        // The read fails after the mode: the engine's device, the mode kept.
        {"bad word after the mode", "VideoModeSelected 3 Bogus", 0, 0, 2},
        // Only the mode: no device read, so the engine's current one.
        {"only the mode", "VideoModeSelected 2", 1, 1, 1},
        {"device not listed", "DeviceSelected 5 VideoModeSelected 2", 1, 1, 1},
        {"mode not listed", "DeviceSelected 0 VideoModeSelected 9", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so that only its own text can affect the result.
        std::filesystem::remove("config.ini");
        if (c.file) TestDir::Write("config.ini", c.file);
        SetAdapters({Adapter("First card", kModesA), Adapter("Second card", kModesB)}, c.currentDevice);
        Run([&](CKVConfigurerDlg& d) {
            EXPECT_EQ(Selected(d, IDC_DEVICE), c.device);
            EXPECT_EQ(Selected(d, IDC_VIDEOMODE), c.line);
        });
    }
}

TEST_F(KVConfigurerTest, CancelLeavesTheFileByteForByte)
{
    // The own comments, the bare line feeds and the missing final line end would not survive a
    // rewrite in the program's format, so equal bytes show that nothing was written.
    const std::string before = "# mine\nDeviceSelected 0\nVideoModeSelected 1\n# notes";
    TestDir::Write("config.ini", before);
    // The Cancel button and the Escape key are both tried. The explicit std::function gives the
    // two lambdas, whose types differ, the one type that the braced list needs.
    for (auto leave : {std::function<void(CDialog&)>([](CDialog& d) { dlgtest::Click(d, IDCANCEL); }),
                       std::function<void(CDialog&)>([](CDialog& d) { dlgtest::PressEscape(d); })}) {
        INT_PTR result = Run([&](CKVConfigurerDlg& d) {
            // Both selections move away from the stored 0 and 1, so a file written by mistake
            // would also differ in its values.
            dlgtest::Select(d, IDC_DEVICE, 1);
            dlgtest::Select(d, IDC_VIDEOMODE, 1);
            leave(d);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(TestDir::Read("config.ini"), before);
    }
}

TEST_F(KVConfigurerTest, AFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen)
{
    // A directory of that name cannot be opened as a file for writing, which makes WriteConfig
    // fail.
    std::filesystem::create_directory("config.ini");
    INT_PTR result = Run([](CKVConfigurerDlg& d) {
        dlgtest::Click(d, IDOK);
        EXPECT_TRUE(dlgtest::IsOpen(d));
        ASSERT_EQ(dlgtest::MessageBoxes().size(), 1u);
        EXPECT_EQ(dlgtest::MessageBoxes()[0].caption, "error");
        EXPECT_EQ(dlgtest::MessageBoxes()[0].type, MB_ICONERROR);
        // The failed OK left the dialog running, and another OK would fail the same way, so Cancel
        // is the way out.
        dlgtest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(std::filesystem::is_directory("config.ini"));
}

RwDevice gRefusingDevice;
RwBool RefuseOpen(RwInt32 request, void* out, void* inOut, RwInt32 in)
{
    // Only the open request is refused and the others reach the real driver. The engine can thus
    // be initialised but not opened, the state in which OnDestroy has to terminate without
    // closing.
    return request == rwDEVICESYSTEMOPEN ? FALSE : RwD3D8System(request, out, inOut, in);
}
RwDevice* RefusingDevice()
{
    // Works on a copy, so the driver's own device keeps its system function. The copy is a global
    // because the engine uses the returned pointer after this call.
    gRefusingDevice = *RwD3D8GetDevice();
    gRefusingDevice.system = RefuseOpen;
    return &gRefusingDevice;
}

TEST_F(KVConfigurerTest, WithoutAnEngineTheListsAreEmptyAndOKWritesNothing)
{
    RwEngineSetDeviceGetFunction(RefusingDevice);
    INT_PTR result = Run([](CKVConfigurerDlg& d) {
        EXPECT_TRUE(dlgtest::Lines(d, IDC_DEVICE).empty());
        EXPECT_TRUE(dlgtest::Lines(d, IDC_VIDEOMODE).empty());
        dlgtest::Click(d, IDOK);
    });
    // The real driver is registered again as soon as the dialog has ended, so the refusing one
    // does not outlast this test.
    RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    // With no device counted, OnOK skips WriteConfig and still closes the dialog normally, without
    // a file or an error box.
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(std::filesystem::exists("config.ini"));
    EXPECT_TRUE(dlgtest::MessageBoxes().empty());
}

TEST_F(KVConfigurerTest, TheTextTableLabelsTheCaptionAndTheControls)
{
    Run([](CKVConfigurerDlg& d) {
        EXPECT_EQ(dlgtest::Text(d), "Configuration vid\xE9o");
        EXPECT_EQ(dlgtest::Text(d, IDC_DEVICE_LABEL), "P\xE9riph\xE9rique :");
        EXPECT_EQ(dlgtest::Text(d, IDC_VIDEOMODE_LABEL), "R\xE9solution et couleurs :");
        EXPECT_EQ(dlgtest::Text(d, IDOK), "Valider");
        EXPECT_EQ(dlgtest::Text(d, IDCANCEL), "Annuler");
    });
    EXPECT_TRUE(dlgtest::MessageBoxes().empty());
}

TEST_F(KVConfigurerTest, AMissingTextIsReportedOnceAndEmptiesItsControl)
{
    // Number 413 is absent, so the OK button has no text, and 410 occurs twice to show that the
    // first entry counts.
    WriteTexts("410\tFirst caption\r\n411\tDevice\r\n412\tModes\r\n414\tCancel\r\n410\tSecond caption\r\n");
    Run([](CKVConfigurerDlg& d) {
        EXPECT_EQ(dlgtest::Text(d), "First caption");
        EXPECT_EQ(dlgtest::Text(d, IDOK), "");
        EXPECT_EQ(dlgtest::Text(d, IDCANCEL), "Cancel");
    });
    ASSERT_EQ(dlgtest::MessageBoxes().size(), 1u);
    const dlgtest::MessageBoxRecord& box = dlgtest::MessageBoxes()[0];
    EXPECT_EQ(box.text, "ERROR in TText::GetTextAtIndex(): Cannot find the text at index '413' !");
    EXPECT_EQ(box.caption, "error");
    EXPECT_EQ(box.type, MB_ICONERROR);
    // The box is raised through the dialog's own MessageBox member, which makes the dialog its
    // owner window.
    EXPECT_TRUE(box.owned);

    // Without the archive the disk's table is read; without either, every
    // text is missing, in the order the controls are labelled.
    std::filesystem::remove_all("BIGFILES");
    // The dialog asks for Textes.txt with a capital letter, so this also shows that the lookup on
    // disk ignores case.
    TestDir::Write("TEXTES/textes.txt", "413\tOK from the disk\r\n");
    dlgtest::ClearMessageBoxes();
    Run([](CKVConfigurerDlg& d) { EXPECT_EQ(dlgtest::Text(d, IDOK), "OK from the disk"); });
    // The disk's table holds 413 alone, so the other four numbers are each reported once.
    EXPECT_EQ(dlgtest::MessageBoxes().size(), 4u);

    std::filesystem::remove_all("TEXTES");
    dlgtest::ClearMessageBoxes();
    Run([](CKVConfigurerDlg&) {});
    std::vector<std::string> indices;
    // Cuts each message down to its part from the first quote on, such as '411' !, which is enough
    // to compare the numbers and their order.
    for (const auto& b : dlgtest::MessageBoxes()) indices.push_back(b.text.substr(b.text.find('\'')));
    EXPECT_EQ(indices, (std::vector<std::string>{"'411' !", "'412' !", "'413' !", "'414' !", "'410' !"}));
}

TEST_F(KVConfigurerTest, ControlsSitWhereTemplate102PlacesThem)
{
    struct Control {
        int id;
        int x, y, cx, cy;
    } const controls[] = {{IDOK, 95, 54, 50, 14},           {IDCANCEL, 208, 54, 50, 14},
                          {IDC_DEVICE, 153, 5, 178, 42},    {IDC_DEVICE_LABEL, 18, 5, 128, 12},
                          {IDC_VIDEOMODE, 241, 29, 90, 103}, {IDC_VIDEOMODE_LABEL, 19, 29, 216, 12},
                          {IDC_PICTURE_RIGHT, 300, 44, 43, 39}, {IDC_PICTURE_LEFT, 7, 44, 43, 39}};
    Run([&](CKVConfigurerDlg& d) {
        const SIZE units = dlgtest::BaseUnits(d);
        ASSERT_GT(units.cx, 0);
        // Converts dialog units to pixels: a horizontal unit is a quarter of the base width, a
        // vertical one an eighth of the base height. The added 2 and 4 round to the nearest pixel:
        // with a base width of 6, 95 units give (570 + 2) / 4 = 143. The checks allow one pixel of
        // difference.
        auto px = [&](int v) { return (v * units.cx + 2) / 4; };
        auto py = [&](int v) { return (v * units.cy + 4) / 8; };
        RECT client;
        d.GetClientRect(&client);
        EXPECT_NEAR(client.right, px(350), 1);
        EXPECT_NEAR(client.bottom, py(90), 1);
        for (const Control& c : controls) {
            SCOPED_TRACE(c.id);
            RECT r = dlgtest::ControlRect(d, c.id);
            EXPECT_NEAR(r.left, px(c.x), 1);
            EXPECT_NEAR(r.top, py(c.y), 1);
            if (c.id == IDC_PICTURE_LEFT || c.id == IDC_PICTURE_RIGHT) {
                // A picture takes the size of bitmap 132.
                EXPECT_EQ(r.right - r.left, 64);
                EXPECT_EQ(r.bottom - r.top, 64);
            } else {
                EXPECT_NEAR(r.right, px(c.x + c.cx), 1);
                // A drop-down list's height is that of its opened list.
                if (c.id != IDC_DEVICE && c.id != IDC_VIDEOMODE) {
                    EXPECT_NEAR(r.bottom, py(c.y + c.cy), 1);
                }
            }
        }
    });
}

TEST_F(KVConfigurerTest, MinimisedTheDialogPaintsItsIconCentred)
{
    Run([](CKVConfigurerDlg& d) {
        RECT client;
        d.GetClientRect(&client);
        // The same centring as in OnPaint, for the 32-pixel icon; a client rectangle starts at 0,
        // so right and bottom are its size.
        const int x = (client.right - 32 + 1) / 2, y = (client.bottom - 32 + 1) / 2;
        // Controls are painted while the dialog is shown normally.
        const uint32_t background = dlgtest::ClientPixel(d, 1, 1);
        const RECT picture = dlgtest::ControlRect(d, IDC_PICTURE_RIGHT);
        // The middle of the right picture is sampled before and after minimising: it must differ
        // from the background at first and match it afterwards, when no control is painted.
        const int px = (picture.left + picture.right) / 2, py = (picture.top + picture.bottom) / 2;
        const uint32_t underPicture = dlgtest::ClientPixel(d, px, py);
        dlgtest::ShowAsMinimised(d, true);
        EXPECT_EQ(dlgtest::ClientPixel(d, 1, 1), background);
        // The icon's screen (blue) at its middle, its transparent corner shows the background.
        const uint32_t middle = dlgtest::ClientPixel(d, x + 16, y + 8);
        EXPECT_LT(middle >> 16 & 0xFF, 80u);
        EXPECT_GT(middle & 0xFF, 120u);
        EXPECT_EQ(dlgtest::ClientPixel(d, x, y), background);
        EXPECT_EQ(dlgtest::ClientPixel(d, px, py), background);
        EXPECT_NE(underPicture, background);
        EXPECT_EQ(reinterpret_cast<HICON>(d.SendMessage(WM_QUERYDRAGICON)), AfxGetApp()->LoadIcon(IDR_MAINFRAME));
        dlgtest::ShowAsMinimised(d, false);
    });
}

TEST_F(KVConfigurerTest, TheApplicationRunsTheDialogOnceAndEnds)
{
    CWnd* mainWindow = nullptr;
    dlgtest::OnNextModalShown([&](CDialog& d) {
        // Read while the dialog is running, because InitInstance resets the pointer before it
        // returns.
        mainWindow = AfxGetApp()->m_pMainWnd;
        EXPECT_EQ(mainWindow, &d);
        dlgtest::Click(d, IDOK);
    });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_NE(mainWindow, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    // OK without any selection stores what was preselected: device 0 and mode 1, the first
    // full-screen mode after the windowed mode 0.
    EXPECT_EQ(TestDir::Read("config.ini"), FormatConfigIni(0, 1));
}

}  // namespace
