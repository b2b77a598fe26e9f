#pragma once
// The player controls over the input library: the devices, one key
// configuration per device, the bindings they give the controls, key
// acquisition for the configurations, text grabbing for names and chat, and
// the last five chat lines. One object lives for the whole program (gTInput).
#include <cstdint>

#include "presentation/input/TInput.h"

class CInputEx;

constexpr int kKeySlots = 18;
constexpr int kIdentityBytes = 16;
constexpr int kGrabTextMax = 128;
constexpr int kChatLines = 5;
constexpr int kChatLineBytes = 256;

struct TKeyConfig {
    char* name;  // owned
    int32_t device;
    uint8_t identity1[kIdentityBytes];
    uint8_t identity2[kIdentityBytes];
    int32_t keys[kKeySlots];  // binding key codes, -1 none
};

// The configurations in creation order.
class TInputDeviceList {
public:
    struct Node {
        TKeyConfig config;
        Node* next;
        Node* previous;
    };
    ~TInputDeviceList() { Clear(); }
    // Stores a copy (taking over its name) and returns the stored record; null
    // when out of memory.
    TKeyConfig* Append(const TKeyConfig& config);
    // Takes the record out and frees it with its name.
    void Remove(TKeyConfig* config);
    void Clear();
    TKeyConfig* At(int index) const;
    // The position of the record, -1 when not listed.
    int IndexOf(const TKeyConfig* config) const;

    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;
};

// What the scan for a pressed input found.
struct TAcquisitionResult {
    int32_t device;
    int32_t kind;  // 0 X, 1 Y, 3 X rotation, 4 Y rotation, 8 horizontal hat, 9 vertical hat, 10 key or button
    int32_t code;
    int32_t negative;
    int32_t shift, control, alt, altGr;
};
constexpr int32_t kAcquiredKey = 10;

struct TChatLine {
    char text[kChatLineBytes];
    int32_t local;
};

class TInputPC : public TInput {
public:
    TInputPC();
    ~TInputPC() override;

    int SetBinding(int control, const TControlBinding& binding) override;
    uint16_t GetControlValue(int control, int field, int which) override;
    void PollDevices() override;
    void UpdateAcquisition() override;

    void Update();
    TKeyConfig* GetConfigAt(int index);
    const char* GetConfigControl(int configIndex, int slot);
    int AddPlayersControls();
    int SaveConfigInBackup(const TKeyConfig* config);
    int RestoreConfigFromBackup();

    int BindControl(int control, int key, int device, int secondKey, int secondDevice);
    int UnbindControl(int control);
    int ApplyConfig(int player, const TKeyConfig* config, const TKeyConfig* second);
    void UnbindPlayersControls();
    void BindFixedControls();
    void SetDefaultKeyboardConfig(TKeyConfig* config);
    void SetDefaultNumpadConfig(TKeyConfig* config);

    // Key acquisition, text grabbing and chat lines.
    int SetConfigControl(int configIndex, int slot, int timeOutMs);
    int StartTextGrab(const int& device, int maximumLength, int tabFlag);
    int StopTextGrab(int resultCode, int notify);
    void ResetChat();
    void AddChatLine(const char* text, int32_t local);
    int GetLastChatLine() const;
    // The line at position 0-4 (oldest first); null outside.
    const TChatLine* GetChatLineAt(int position) const;
    int AcquisitionStep();
    int TextGrabStep();
    int AppendGrabChar(char character);
    int DeleteGrabChar(int position);
    // The scan for a pressed input on every created device.
    int AcqiereKey(int kindFilter, int scanMode, TAcquisitionResult* result);
    // A capture (a key acquisition, a text grab) starts: the input held now
    // is the one that started it.
    void NoteStartingInput();
    // The scan of a capture: the input that started it counts only once it
    // has been let go.
    int ScanCapturedInput(TAcquisitionResult* result);

    CInputEx* input = nullptr;
    int32_t mainKeyboard = -1;
    int32_t mainJoystick = -1;
    TInputDeviceList configs;
    TKeyConfig* player1Config = nullptr;
    TKeyConfig* player2Config = nullptr;
    TKeyConfig* player1Second = nullptr;
    TKeyConfig* player2Second = nullptr;
    int32_t player1DefaultIndex = -1;
    int32_t player2DefaultIndex = -1;
    int32_t player1Device = -1;
    int32_t player2Device = -1;
    int32_t player1SecondDevice = -1;
    int32_t player2SecondDevice = -1;

    // Key acquisition.
    int32_t acquiring = 0;
    TKeyConfig* acquireConfig = nullptr;
    int16_t acquireSlot = -1;
    TClock acquireClock;
    int32_t acquireTimeOut = 0;
    char nameBuffer[16] = {};

    TAcquisitionResult acquired = {};
    // The input held as the capture started, while it stays held.
    TAcquisitionResult startingInput = {};
    int32_t startingHeld = 0;

    // Text grab.
    int32_t grabbing = 0;
    char grabText[kGrabTextMax + 1] = {};
    int32_t grabLength = 0;
    int32_t grabMaximum = kGrabTextMax;
    int32_t grabDevice = -1;
    int32_t grabTab = 0;
    int32_t grabRepeating = 0;
    int32_t grabArmed = 0;
    int32_t grabLastCode = -1;
    TClock typingClock;
    int32_t grabResult = 0;

    int32_t localPlayers = 1;

    TChatLine chat[kChatLines] = {};
    int32_t chatOrder[kChatLines] = {0, 1, 2, 3, 4};

private:
    void InitDevices();
    TKeyConfig* AddConfig(const char* name, int device);
};

// The first key code whose unshifted name is exactly that text; 0 when none.
int KeyCodeByName(const char* name);

// Adds a chat line; the player controls set it at device initialisation.
extern void (*gChatLineHook)(const char* text, int32_t local);
