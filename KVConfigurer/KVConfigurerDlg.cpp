/*
 * Fills the dialog from the engine and the stored configuration, follows the player's selections
 * and stores them on OK. Opening labels the controls, starts the engine, lists its devices,
 * settles on one and lists that device's full-screen modes. m_device and m_mode carry the choice
 * from the selection handlers to WriteConfig, while m_modeIndices turns lines of the mode list
 * into engine indices. The engine stays open as long as the dialog, because a device change
 * queries it again; OnDestroy shuts it down.
 */
#include "KVConfigurerDlg.h"

#include <cstdio>
#include <cstring>

#include "RwEngine.h"
#include "game/core/ConfigIni.h"
#include "game/pack/TPackFileSystem.h"

namespace {

constexpr const char* kTextsFolder = "TEXTES\\";
constexpr const char* kTextsFile = "Textes.txt";
constexpr const char* kArchiveFolder = "BIGFILES\\";
constexpr const char* kTextsArchive = "LOC.BFZ";

// Texts of the caption and the controls in the game's text table.
constexpr int kTextCaption = 410;
constexpr int kTextDeviceLabel = 411;
constexpr int kTextVideoModeLabel = 412;
constexpr int kTextOK = 413;
constexpr int kTextCancel = 414;

}  // namespace

BEGIN_MESSAGE_MAP(CKVConfigurerDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_DEVICE, &CKVConfigurerDlg::OnSelChangeDevice)
ON_CBN_SELCHANGE(IDC_VIDEOMODE, &CKVConfigurerDlg::OnSelChangeVideoMode)
ON_BN_CLICKED(IDOK, &CKVConfigurerDlg::OnOK)
ON_BN_CLICKED(IDCANCEL, &CKVConfigurerDlg::OnCancel)
END_MESSAGE_MAP()

CKVConfigurerDlg::CKVConfigurerDlg(CWnd* parent)
    : CDialog(IDD, parent),
      m_hIcon(AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr),
      m_subSystemNames{},
      m_subSystemCount(0),
      m_device(-1),
      m_mode(-1),
      m_engineModeCount(0),
      m_engineStarted(false),
      m_engineOpened(false)
{
}

void CKVConfigurerDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_DEVICE, m_cbDevice);
    DDX_Control(dx, IDC_VIDEOMODE, m_cbVideoMode);
    DDX_Control(dx, IDC_VIDEOMODE_LABEL, m_stVideoMode);
    DDX_Control(dx, IDC_DEVICE_LABEL, m_stDevice);
}

BOOL CKVConfigurerDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the control members; they cannot be
    // labelled or filled before it.
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    char path[64];
    std::snprintf(path, sizeof path, "%s%s", kTextsFolder, kTextsFile);
    LoadTexts(path);
    // A missing text leaves its control empty.
    auto label = [this](CWnd& control, int number) {
        const char* text = GetTextAtIndex(number);
        control.SetWindowText(text ? text : "");
    };
    label(m_stDevice, kTextDeviceLabel);
    label(m_stVideoMode, kTextVideoModeLabel);
    label(m_btnOK, kTextOK);
    label(m_btnCancel, kTextCancel);
    label(*this, kTextCaption);

    // Without an engine or a device the dialog still opens, with empty lists.
    if (!RwEngineInit(nullptr, 0)) return FALSE;
    // The two flags record how far the start got: after a refused open, OnDestroy must call
    // RwEngineTerm without RwEngineClose.
    m_engineStarted = true;
    RwEngineOpenParams params{nullptr};  // the dialog has no parent window
    if (!RwEngineOpen(&params)) return FALSE;
    m_engineOpened = true;

    int count = RwEngineGetSubSystemCount();
    if (count <= 0) return FALSE;
    if (count > kSubSystemMax) count = kSubSystemMax;
    for (int i = 0; i < count; ++i) {
        RwSubSystemInfo info;
        char* name = m_subSystemNames[i];
        // A device that cannot be described keeps its line, empty, so that
        // lines stay in the engine's order.
        size_t length = RwEngineGetSubSystemInfo(&info, i) ? strnlen(info.name, kSubSystemNameBytes - 1) : 0;
        std::memcpy(name, info.name, length);
        // At most 79 bytes were copied, so the terminator stays inside the 80-byte row.
        name[length] = '\0';
        m_cbDevice.AddString(name);
    }
    m_subSystemCount = count;

    // A stored device that is not in the list is taken as no device at all.
    if (ReadConfig() && m_device >= 0 && m_device < m_subSystemCount)
        RwEngineSetSubSystem(m_device);
    else
        m_device = RwEngineGetCurrentSubSystem();

    // FillVideoModes queries modes without naming a device, so the engine's sub-system had to be
    // settled before it. A mode read before ReadConfig failed is still in m_mode and is tried
    // there.
    m_cbDevice.SetCurSel(m_device);
    FillVideoModes();
    return TRUE;
}

int CKVConfigurerDlg::LineOfMode(int mode) const
{
    if (mode < 0 || mode >= m_engineModeCount) return -1;
    for (size_t line = 0; line < m_modeIndices.size(); ++line)
        if (m_modeIndices[line] >= mode) return static_cast<int>(line);
    return -1;
}

void CKVConfigurerDlg::FillVideoModes()
{
    m_cbVideoMode.ResetContent();
    m_modeIndices.clear();
    m_engineModeCount = RwEngineGetVideoModeCount();
    for (int i = 0; i < m_engineModeCount; ++i) {
        RwVideoMode mode;
        if (!RwEngineGetVideoModeInfo(&mode, i) || !(mode.flags & rwVIDEOMODEEXCLUSIVE)) continue;
        char line[80];
        std::snprintf(line, sizeof line, "< %lu x %lu x %lu >", static_cast<unsigned long>(mode.width),
                      static_cast<unsigned long>(mode.height), static_cast<unsigned long>(mode.depth));
        // The index is stored only if the line was added; otherwise every later line would
        // translate to the wrong engine mode.
        if (m_cbVideoMode.AddString(line) != CB_ERR) m_modeIndices.push_back(i);
    }

    int line = LineOfMode(m_mode);
    if (line < 0) line = LineOfMode(RwEngineGetCurrentVideoMode());
    m_cbVideoMode.SetCurSel(line);
    // Takes the index of the line shown, which may differ from the mode looked up: a windowed
    // current mode 0 becomes 1 if that is the first full-screen mode. OK then stores what the
    // player sees.
    m_mode = line < 0 ? -1 : m_modeIndices[static_cast<size_t>(line)];
}

void CKVConfigurerDlg::OnSelChangeDevice()
{
    int line = m_cbDevice.GetCurSel();
    if (line == CB_ERR) return;
    m_device = line;
    RwEngineSetSubSystem(m_device);
    // Mode indices belong to one device, so the old choice is dropped and the new device's current
    // mode decides the selection.
    m_mode = -1;
    FillVideoModes();
}

void CKVConfigurerDlg::OnSelChangeVideoMode()
{
    int line = m_cbVideoMode.GetCurSel();
    m_mode = line >= 0 && static_cast<size_t>(line) < m_modeIndices.size() ? m_modeIndices[static_cast<size_t>(line)]
                                                                           : -1;
}

// The members are filled in place, so a failed read can still leave a mode behind.
BOOL CKVConfigurerDlg::ReadConfig() { return ReadConfigIni(kConfigIniPath, &m_device, &m_mode) ? TRUE : FALSE; }

BOOL CKVConfigurerDlg::WriteConfig()
{
    // A device without full-screen modes keeps the engine's own mode.
    int mode = m_mode >= 0 ? m_mode : RwEngineGetCurrentVideoMode();
    return WriteConfigIni(kConfigIniPath, m_device, mode) ? TRUE : FALSE;
}

void CKVConfigurerDlg::OnOK()
{
    // Without an engine device there is no choice to store.
    if (m_subSystemCount > 0 && !WriteConfig()) {
        MessageBox("ERROR in CKVConfigurerDlg::WriteConfig(): Cannot write the file '.\\config.ini' !", "error",
                   MB_ICONERROR);
        // Skipping CDialog::OnOK keeps the dialog open, so the player can try again or cancel.
        return;
    }
    CDialog::OnOK();
}

void CKVConfigurerDlg::OnCancel() { CDialog::OnCancel(); }

void CKVConfigurerDlg::OnDestroy()
{
    CDialog::OnDestroy();
    m_texts.Clear();
    if (m_engineOpened) RwEngineClose();
    if (m_engineStarted) RwEngineTerm();
    m_engineOpened = m_engineStarted = false;
}

void CKVConfigurerDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // The + 1 rounds an odd remainder up: a width of 101 with a 32-pixel icon gives 70 / 2 = 35.
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CKVConfigurerDlg::OnQueryDragIcon() { return m_hIcon; }

BOOL CKVConfigurerDlg::LoadTexts(const char* path)
{
    // The archive is read only for the texts, then released.
    TPackFileSystem packs;
    char archive[64];
    std::snprintf(archive, sizeof archive, "%s%s", kArchiveFolder, kTextsArchive);
    packs.AddArchive(archive, 0);
    // The text table receives only a path, so the archive reaches it through this global. The
    // previous value must be back before packs goes out of scope, or the global would point to a
    // dead object.
    TPackFileSystem* previous = gTPackFileSystem;
    gTPackFileSystem = &packs;
    int read = m_texts.LoadTexts(path);
    gTPackFileSystem = previous;
    for (TPackArchive* a : packs.baseArchives) delete a;
    return read ? TRUE : FALSE;
}

// Reports the miss but still returns null, which callers must handle, as the labelling in
// OnInitDialog does.
const char* CKVConfigurerDlg::GetTextAtIndex(int number)
{
    const char* text = m_texts.GetTextAtIndex(number);
    if (!text) {
        char message[128];
        std::snprintf(message, sizeof message, "ERROR in TText::GetTextAtIndex(): Cannot find the text at index '%d' !",
                      number);
        MessageBox(message, "error", MB_ICONERROR);
    }
    return text;
}
