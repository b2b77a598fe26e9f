// The player controls over the input library: devices, key configurations,
// bindings, the frame update and the configuration kept in the player save.
#include "presentation/input/TInputPC.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/backup/TBackup.h"
#include "game/calls/Presentation.h"
#include "game/core/GameMemory.h"
#include "game/core/Trace.h"
#include "game/main/Startup.h"
#include "input/InputEx.h"

// Builds a list of key configurations from the devices found, turns a player's one or two
// configurations into control bindings, and reads the devices for the states that the base class
// computes. Construction creates the devices and their configurations first, then binds the fixed
// controls and the players' own. Each Update polls the devices before computing the states, and
// runs key acquisition last. Bindings hold copies of the key codes, so a changed configuration
// acts only once it is applied again. Codes from 0 up are keys or buttons, -1 is none, and lower
// ones are joystick axes.
void (*gChatLineHook)(const char* text, int32_t local) = nullptr;

namespace {

constexpr int kKindKeyboard = 1;
// InitDevices passes over this type without an error, while a type not listed here is reported as
// unknown.
constexpr int kKindSkipped = 2;
constexpr int kKindJoystick = 3;

// The controls' rules, by control.
int16_t RequiredControl(int control)
{
    // Slot 4 feeds controls 28, 4 and 5 with one key. This rule and the next one tell them apart:
    // with control 2 held the key acts as 4, with 3 held as 5, and with neither as 28. Controls 42
    // to 44 do the same for player 2 with 40 and 41.
    switch (control) {
    case 4: return 2;
    case 5: return 3;
    case 43: return 40;
    case 44: return 41;
    default: return -1;
    }
}

void ExcludingControls(int control, int16_t* first, int16_t* second)
{
    *first = *second = -1;
    if (control == 28) *first = 2, *second = 3;
    if (control == 42) *first = 40, *second = 41;
}

int32_t RepeatOf(int control)
{
    // ComputeStates lets such a control through for one update and then silences it until the
    // repeat interval has passed, so a held key does not act every frame.
    return control == 7 || control == 8 || (control >= 11 && control <= 26) || (control >= 29 && control <= 33);
}

// The default key names and joystick codes, by control.
const char gDefaultKeyNames[kControlCount][32] = {
    "", "", "LEFT", "RIGHT", "LEFT CONTROL", "LEFT CONTROL", "UP", "ENTER", "DELETE", "LEFT SHIFT",
    "", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
    "UP", "DOWN", "LEFT", "RIGHT", "ESC", "ENTER", "TAB", "c", "LEFT CONTROL", "q",
    "d", "s", "SPACE", "DOWN", "DOWN", "UP", "RIGHT CONTROL", "ESC", "", "",
    "4 NUMPAD", "6 NUMPAD", "2 NUMPAD", "2 NUMPAD", "2 NUMPAD", "8 NUMPAD", "", "", "7 NUMPAD", "",
    "SUP", "END", "PAGE DOWN", "9 NUMPAD",
};
// A joystick's Y axis grows as the stick is pulled back: its positive half
// is down, for the menus and in the names of the stick's directions.
const int16_t gDefaultJoyCodes[kControlCount] = {
    -1, -1, -2, -3, 1,  1,  -4, -1, -1, 7,  -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -5, -4, -2, -3, 1,  0,  -1, -1, 1,  3,  5,  4,  -1, 6,  -4, -5,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};

// Slot-to-control pairs of the two players.
struct SlotControl {
    // Index into a configuration's keys.
    int slot;
    // Index into the controls table. Several controls may take the same slot.
    int control;
};
// Slots 5 and 6 are in no pair, since slot 4 already feeds all three controls of that key; a key
// stored in them reaches no binding.
constexpr SlotControl kPlayer1Pairs[] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 28},  {4, 4},
                                         {4, 5},   {7, 6},   {8, 7},   {9, 8},   {10, 9},  {11, 10},
                                         {12, 29}, {13, 30}, {14, 31}, {15, 33}, {16, 32}, {17, 11}};
constexpr SlotControl kPlayer2Pairs[] = {{0, 38},  {1, 39},  {2, 40},  {3, 41},  {4, 42},  {4, 43},
                                         {4, 44},  {7, 45},  {8, 46},  {9, 47},  {10, 48}, {11, 49},
                                         {12, 50}, {13, 51}, {14, 52}, {15, 53}};
// None of these is in the players' pairs, so unbinding and rebinding the players leaves them
// working.
constexpr int kFixedControls[] = {20, 21, 22, 23, 24, 25, 26, 27, 34, 35, 36, 37, 12};
constexpr int kPlayer1Controls[] = {0, 1, 2, 3, 28, 4, 5, 6, 7, 8, 9, 10, 29, 30, 31, 33, 32};

const char* const kKeyboardDefaults[kKeySlots] = {"", "", "LEFT", "RIGHT", "LEFT CONTROL", "LEFT CONTROL",
                                                 "LEFT CONTROL", "UP", "ENTER", "DELETE", "LEFT SHIFT", "",
                                                 "q", "d", "s", "DOWN", "SPACE", "F1"};
// Two entries shorter than the keyboard's, because player 2 has no pairs for slots 16 and 17.
const char* const kNumpadDefaults[kKeySlots - 2] = {"", "", "4 NUMPAD", "6 NUMPAD", "2 NUMPAD", "2 NUMPAD",
                                                   "2 NUMPAD", "8 NUMPAD", "", "", "7 NUMPAD", "",
                                                   "SUP", "END", "PAGE DOWN", "9 NUMPAD"};

char* CopyName(const char* name)
{
    // The copy includes the terminator. It belongs to the caller, who gives it back with MemFree,
    // and is null when memory runs out.
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

// A key code as the bindings code it; anything else reads as none.
int32_t ValidKeyCode(int32_t code) { return code >= kKeyAxisYNegative && code <= 255 ? code : -1; }

bool IdentityOf(CInputEx* input, int device, uint8_t* first, uint8_t* second, const char** name)
{
    const GUID* product = nullptr;
    const GUID* instance = nullptr;
    const char* productName = nullptr;
    // Each output may be null if the caller does not need it. On failure none of them is written,
    // and on success the name is never null.
    if (!input->GetDeviceInfo(device, &product, &productName, &instance, nullptr, nullptr)) return false;
    if (first) std::memcpy(first, product, kIdentityBytes);
    if (second) std::memcpy(second, instance, kIdentityBytes);
    if (name) *name = productName ? productName : "";
    return true;
}

void ChatHook(const char* text, int32_t local)
{
    // The hook is a plain function without an object, so it goes through gTInput; a line that
    // arrives while that is null is dropped.
    if (gTInput) gTInput->AddChatLine(text, local);
}

}  // namespace

int KeyCodeByName(const char* name)
{
    if (!name) return 0;
    // The comparison is exact, including case, and the lowest code wins if a name occurs twice. A
    // null or unknown name gives 0.
    for (int code = 0; code < 256; ++code)
        if (std::strcmp(gKeyNamePlain[code].name, name) == 0) return code;
    return 0;
}

// ---- The configuration list ----

TKeyConfig* TInputDeviceList::Append(const TKeyConfig& config)
{
    // The record is copied with its name pointer, so the node owns the name from here on. On
    // failure the caller still owns it. Nodes do not move, so the returned pointer stays valid
    // until Remove or Clear.
    Node* node = new (std::nothrow) Node{config, nullptr, tail};
    if (!node) return nullptr;
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++count;
    return &node->config;
}

void TInputDeviceList::Remove(TKeyConfig* config)
{
    for (Node* node = head; node; node = node->next) {
        // The match is by address, not by content, and a pointer that is not in the list changes
        // nothing. After a removal the later configurations move down one index.
        if (&node->config != config) continue;
        (node->previous ? node->previous->next : head) = node->next;
        (node->next ? node->next->previous : tail) = node->previous;
        --count;
        MemFree(node->config.name);
        delete node;
        return;
    }
}

void TInputDeviceList::Clear()
{
    while (head) {
        // Read before the node is deleted, as its link goes with it.
        Node* next = head->next;
        MemFree(head->config.name);
        delete head;
        head = next;
    }
    tail = nullptr;
    count = 0;
}

TKeyConfig* TInputDeviceList::At(int index) const
{
    if (index < 0) return nullptr;
    Node* node = head;
    // An index past the end runs the node to null: index 2 in a list of two gives null, as a
    // negative index does.
    for (int i = 0; node && i < index; ++i) node = node->next;
    return node ? &node->config : nullptr;
}

int TInputDeviceList::IndexOf(const TKeyConfig* config) const
{
    int i = 0;
    // The reverse of At. Addresses are compared, so an equal copy of a configuration is not found.
    for (Node* node = head; node; node = node->next, ++i)
        if (&node->config == config) return i;
    return -1;
}

// ---- Construction ----

TInputPC::TInputPC() { InitDevices(); }

TKeyConfig* TInputPC::AddConfig(const char* name, int device)
{
    TKeyConfig record{};
    record.name = CopyName(name);
    record.device = device;
    IdentityOf(input, device, record.identity1, record.identity2, nullptr);
    // The record starts zeroed, but 0 is a valid key code, so each slot must be set to -1 to mean
    // no key.
    for (int32_t& key : record.keys) key = -1;
    TKeyConfig* stored = configs.Append(record);
    // Append took no ownership when it failed, so the name is freed here.
    if (!stored) MemFree(record.name);
    return stored;
}

void TInputPC::InitDevices()
{
    ResetChat();
    gChatLineHook = ChatHook;

    input = new (std::nothrow) CInputEx;
    if (!input) {
        TraceError("ERROR in TInputPC::TInputPC(): Cannot allocate the input interface !");
        return;
    }
    if (!input->CheckVersion("v1.01.00")) {
        TraceError("ERROR in TInputPC::TInputPC(): Cannot initialize the input interface !");
        return;
    }
    if (!input->Init(gInstance ? gInstance : GetModuleHandleA(nullptr), gMainWindow)) {
        TraceError("ERROR in TInputPC::TInputPC(): Cannot create the input interface !");
        return;
    }
    input->BuildKeyNameTables(0);
    const int count = input->CountDevices();

    int keyboards = 0, joysticks = 0;
    // A configuration for player 2 on player 1's keyboard. It is used if no second keyboard is
    // found, and removed from the list if one is.
    TKeyConfig* secondOnFirstKeyboard = nullptr;
    for (int device = 0; device < count; ++device) {
        const char* name = nullptr;
        if (!IdentityOf(input, device, nullptr, nullptr, &name)) {
            TraceError("ERROR in TInputPC::TInputPC(): Cannot get the device '%d' !", device);
            continue;
        }
        TraceInfo("Device %d _____________________________________________", device);
        TraceInfo("  Name: %s", name);
        TraceInfo("   Nombre d'axe : %d", input->GetNbAxes(device));
        TraceInfo("   Nombre de bouton : %d", input->GetNbButtons(device));
        TraceInfo("   Nombre de POV : %d", input->GetNbPOVs(device));
        TraceInfo("   Presence FFB : %s", input->HasForceFeedback(device) ? "Detected" : "Not detected");

        const int kind = input->GetDeviceType(device);
        if (kind == kKindKeyboard) {
            // A device that cannot be created is not counted, so the next keyboard that works
            // becomes the main one.
            if (input->CreateDevice(device, 1, 1, 1, 1) == -1) {
                TraceError("ERROR in TInputPC::TInputPC(): Cannot create the keyboard device ('%d') !", device);
                continue;
            }
            ++keyboards;
            TraceInfo("Keyboard '%d' created !", device);
            char configName[128];
            std::snprintf(configName, sizeof configName, "%s %d", name, keyboards);
            TKeyConfig* config = AddConfig(configName, device);
            if (keyboards == 1) {
                mainKeyboard = device;
                player1Config = config;
                // Append adds at the tail, so the newest configuration has the index count - 1.
                player1DefaultIndex = configs.count - 1;
                if (config) SetDefaultKeyboardConfig(config);
                if (localPlayers == 2) {
                    std::snprintf(configName, sizeof configName, "%s 2", name);
                    secondOnFirstKeyboard = AddConfig(configName, device);
                    player2DefaultIndex = configs.count - 1;
                }
            } else if (keyboards == 2 && localPlayers == 2) {
                player2Config = config;
            }
        } else if (kind == kKindSkipped) {
        } else if (kind == kKindJoystick) {
            if (input->CreateDevice(device, 1, 1, 0, 1) == -1) {
                TraceError("ERROR in TInputPC::TInputPC(): Cannot create the joystick device ('%d') !", device);
                continue;
            }
            ++joysticks;
            TraceInfo("Joystick '%d' created !", device);
            // GetControlValue doubles the axis, so this range brings a full deflection to 256,
            // just past the 255 of a pressed key.
            TraceInfo(input->SetAxisRange(device, -128, 128) ? "Initialisation range succed."
                                                               : "Initialisation range failed !");
            input->SetAutoCenter(device, input->HasForceFeedback(device) ? 0 : 1);
            if (!input->SetDeadZone(device, 64)) TraceInfo("Initialisation DeadZone failed !");
            AddConfig(name, device);
            // Only the first joystick serves the fixed controls. The others get a configuration
            // too, but PollDevices updates them only once a player's device field names them.
            if (joysticks == 1) mainJoystick = device;
        } else {
            TraceError("ERROR in TInputPC::TInputPC(): Unknown device ('%d') !", device);
        }
    }
    if (keyboards == 0) {
        TraceError("ERROR in TInputPC::TInputPC(): No keyboard detected !");
        return;
    }

    player1Device = player1Config ? player1Config->device : -1;
    if (localPlayers == 2) {
        if (keyboards == 1) {
            player2Config = secondOnFirstKeyboard;
        } else if (secondOnFirstKeyboard) {
            configs.Remove(secondOnFirstKeyboard);
        }
        if (player2Config) {
            SetDefaultNumpadConfig(player2Config);
            // With a shared keyboard the field is -1, which marks that the device is already
            // covered by player 1's.
            player2Device = player2Config->device == player1Device ? -1 : player2Config->device;
        }
    }

    // These and the players' bindings need the main devices and the default keys, so they come
    // after the device loop.
    BindFixedControls();
    ApplyConfig(0, player1Config, nullptr);
    if (localPlayers == 2) ApplyConfig(1, player2Config, nullptr);
    PollDevices();
}

TInputPC::~TInputPC()
{
    if (input) {
        // Six entries match the six device fields below. Several fields may name the same device,
        // and the list of those already released keeps each one to a single release.
        int released[6];
        int count = 0;
        for (int device : {mainKeyboard, mainJoystick, player1Device, player2Device, player1SecondDevice,
                           player2SecondDevice}) {
            if (device < 0) continue;
            bool seen = false;
            for (int i = 0; i < count; ++i) seen = seen || released[i] == device;
            if (seen) continue;
            released[count++] = device;
            input->ReleaseDevice(device);
        }
        delete input;
        input = nullptr;
    }
    // Cleared only if it is still this file's hook, so that one installed later by other code
    // stays.
    if (gChatLineHook == ChatHook) gChatLineHook = nullptr;
}

// ---- Default configurations ----

void TInputPC::SetDefaultKeyboardConfig(TKeyConfig* config)
{
    for (int slot = 0; slot < kKeySlots; ++slot) config->keys[slot] = KeyCodeByName(kKeyboardDefaults[slot]);
}

void TInputPC::SetDefaultNumpadConfig(TKeyConfig* config)
{
    for (int slot = 0; slot < kKeySlots - 2; ++slot) config->keys[slot] = KeyCodeByName(kNumpadDefaults[slot]);
    // The numpad table ends at slot 15, so these two are set to no key by hand.
    config->keys[16] = config->keys[17] = -1;
}

// ---- Bindings ----

int TInputPC::BindControl(int control, int key, int device, int secondKey, int secondDevice)
{
    // The two halves are filled independently. A half whose device is negative or whose key is -1
    // is left as it was, not cleared, so a caller that wants an old binding gone must unbind the
    // control first.
    if (control < 0 || control >= kControlCount) return 0;
    TControl& c = controls[control];
    c.state = 0;
    auto fill = [control](TControlBinding* b, int device, int key) {
        *b = TControlBinding{};
        b->device = device;
        b->key = static_cast<int16_t>(key);
        b->required1 = RequiredControl(control);
        b->required2 = -1;
        b->alternative2 = b->alternative3 = -1;
        ExcludingControls(control, &b->excluding1, &b->excluding2);
        b->factor = 1.0f;
        b->repeat = RepeatOf(control);
    };
    if (device > -1 && key != -1) {
        // An existing binding is reused, so binding a control again does not leak the old one.
        if (!c.primary) c.primary = static_cast<TControlBinding*>(MemAlloc(sizeof(TControlBinding)));
        if (!c.primary) return 0;
        fill(c.primary, device, key);
        // 255 also means none for a primary binding. ValidKeyCode lets a 255 through, and here it
        // becomes -1, for which GetControlValue gives 0.
        for (int16_t* field : {&c.primary->key, &c.primary->required1, &c.primary->required2,
                               &c.primary->alternative2, &c.primary->alternative3, &c.primary->excluding1,
                               &c.primary->excluding2})
            if (*field == 255) *field = -1;
    }
    if (secondDevice > -1 && secondKey != -1) {
        if (!c.secondary) c.secondary = static_cast<TControlBinding*>(MemAlloc(sizeof(TControlBinding)));
        // The primary binding is already in place at this point, so a 0 from here does not mean
        // that nothing changed.
        if (!c.secondary) return 0;
        fill(c.secondary, secondDevice, secondKey);
        // The axis codes lie between these two bounds. An axis gets a graded state from
        // ComputeStates, while a joystick button stays at 0 or 255.
        c.secondary->analog = secondKey <= kKeyAxisXNegative && secondKey >= kKeyAxisYNegative;
    }
    return 1;
}

int TInputPC::UnbindControl(int control)
{
    if (control < 0 || control >= kControlCount) return 0;
    TControl& c = controls[control];
    c.state = 0;
    MemFree(c.primary);
    MemFree(c.secondary);
    // The null pointers make the next BindControl allocate afresh and keep the destructor from
    // freeing the same memory again.
    c.primary = c.secondary = nullptr;
    return 1;
}

int TInputPC::ApplyConfig(int player, const TKeyConfig* config, const TKeyConfig* second)
{
    if (!config || (player != 0 && player != 1)) return 0;
    auto apply = [&](const SlotControl& pair) {
        // Without a second configuration the -1 values make BindControl skip the secondary half.
        // The results are not checked, so ApplyConfig returns 1 whenever its arguments are valid.
        BindControl(pair.control, config->keys[pair.slot], config->device, second ? second->keys[pair.slot] : -1,
                    second ? second->device : -1);
    };
    if (player == 0)
        for (const SlotControl& pair : kPlayer1Pairs) apply(pair);
    else
        for (const SlotControl& pair : kPlayer2Pairs) apply(pair);
    return 1;
}

void TInputPC::UnbindPlayersControls()
{
    for (int control : kPlayer1Controls) UnbindControl(control);
    if (localPlayers == 2)
        for (int control = 38; control <= 53; ++control) UnbindControl(control);
}

void TInputPC::BindFixedControls()
{
    // The key name gives the primary binding and the joystick code the secondary one. Control 20
    // gets UP and code -5, while control 26 gets TAB alone because its joystick code is -1.
    for (int control : kFixedControls)
        BindControl(control, KeyCodeByName(gDefaultKeyNames[control]), mainKeyboard, gDefaultJoyCodes[control],
                    mainJoystick);
}

int TInputPC::SetBinding(int control, const TControlBinding& binding)
{
    // Replaces a primary binding that exists and does not create one, so the control must have
    // been bound before. Control 0 is refused.
    if (control < 1 || control >= kControlCount || !controls[control].primary) return 0;
    *controls[control].primary = binding;
    return 1;
}

uint16_t TInputPC::GetControlValue(int control, int field, int which)
{
    if (control < 0 || control >= kControlCount || !input) return 0;
    const TControlBinding* b = which == 0 ? controls[control].primary : controls[control].secondary;
    if (!b) return 0;
    // The order is part of the interface: ComputeStates asks for the key as field 0 and for the
    // alternatives as 3 and 4.
    const int16_t fields[] = {b->key, b->required1, b->required2, b->alternative2,
                              b->alternative3, b->excluding1, b->excluding2};
    if (field < 0 || field > 6 || fields[field] == -1) return 0;
    const int16_t code = fields[field];
    // Codes from 0 up are keys or buttons and read as fully on or off.
    if (code >= 0) return input->IsKeyDown(b->device, code) ? 255 : 0;
    LONG axis = 0;
    switch (code) {
    case kKeyAxisXNegative:
        axis = input->GetAxisX(b->device);
        // Each axis code covers one half of the axis, and the other half reads as 0. A position of
        // -100 gives 200 here and 0 for the positive code.
        return axis < 0 ? static_cast<uint16_t>(-2 * axis) : 0;
    case kKeyAxisXPositive:
        axis = input->GetAxisX(b->device);
        return axis > 0 ? static_cast<uint16_t>(2 * axis) : 0;
    case kKeyAxisYPositive:
        axis = input->GetAxisY(b->device);
        return axis > 0 ? static_cast<uint16_t>(2 * axis) : 0;
    case kKeyAxisYNegative:
        axis = input->GetAxisY(b->device);
        return axis < 0 ? static_cast<uint16_t>(-2 * axis) : 0;
    default:
        return 0;
    }
}

void TInputPC::PollDevices()
{
    if (!input) return;
    if (mainKeyboard >= 0) input->UpdateDevice(mainKeyboard);
    if (mainJoystick >= 0) input->UpdateDevice(mainJoystick);
    // The main devices were updated above, so a player who uses one of them needs no second
    // update; -1 marks a field without a device of its own.
    for (int device : {player1Device, player2Device, player1SecondDevice, player2SecondDevice})
        if (device >= 0 && device != mainKeyboard && device != mainJoystick) input->UpdateDevice(device);
}

void TInputPC::UpdateAcquisition()
{
    if (acquiring) AcquisitionStep();
}

void TInputPC::Update()
{
    PollDevices();
    ComputeStates();
    UpdateAcquisition();
}

// ---- Configurations ----

TKeyConfig* TInputPC::GetConfigAt(int index)
{
    // Same lookup as At, but a bad index is also traced, so this is for callers that expect the
    // configuration to exist.
    TKeyConfig* config = configs.At(index);
    if (!config) TraceError("ERROR in GetConfigAt(): configIndex '%d' is out of range !", index);
    return config;
}

const char* TInputPC::GetConfigControl(int configIndex, int slot)
{
    const TKeyConfig* config = configs.At(configIndex);
    if (!config) {
        TraceError("ERROR in GetConfigControl(): Cannot get the config number '%d' !", configIndex);
        return nullptr;
    }
    if (slot < 0 || slot >= kKeySlots) {
        TraceError("ERROR in GetConfigControl(): Unknown control '%d' !", slot);
        return nullptr;
    }
    const int32_t code = config->keys[slot];
    // Without the input interface the kind is 0, which matches no device type and ends in null
    // below.
    const int kind = input ? input->GetDeviceType(config->device) : 0;
    if (kind == kKindKeyboard) {
        if (code <= -1) return nullptr;
        // A code above 255 would be outside the name table, so it shows the name of entry 0.
        return gKeyNamePlain[code <= 255 ? code : 0].name;
    }
    if (kind != kKindJoystick) return nullptr;
    switch (code) {
    case kKeyAxisXNegative: return "JLF";
    case kKeyAxisXPositive: return "JRG";
    case kKeyAxisYPositive: return "JDN";
    case kKeyAxisYNegative: return "JUP";
    default: break;
    }
    if (code < 0) return nullptr;
    if (code > 99) return "JB?";
    // The text lies in a member buffer that the next joystick button overwrites, so a caller that
    // keeps the name must copy it. Code 3 gives JB3.
    std::snprintf(nameBuffer, sizeof nameBuffer, "JB%d", code);
    return nameBuffer;
}

int TInputPC::AddPlayersControls()
{
    // Needed first because BindControl leaves an unused half alone: without it, a second
    // configuration that was dropped would go on acting through its old secondary bindings.
    UnbindPlayersControls();
    if (player1Config && player1Config != player1Second) ApplyConfig(0, player1Config, player1Second);
    if (localPlayers == 2 && player2Config && player2Config != player2Second)
        ApplyConfig(1, player2Config, player2Second);
    return 1;
}

int TInputPC::SaveConfigInBackup(const TKeyConfig* config)
{
    // The result is 1 even when nothing could be saved, so it does not tell the caller whether the
    // backup changed.
    if (!gTBackup || !config || !input) return 1;
    uint8_t first[kIdentityBytes], second[kIdentityBytes];
    // The identities go to local arrays first, so a failed query leaves the earlier saved
    // configuration whole.
    if (!IdentityOf(input, config->device, first, second, nullptr)) return 1;
    TInputDeviceBackup& saved = gTBackup->playerGame.inputDevice;
    // The device is saved by its two identities and not by its number, and RestoreConfigFromBackup
    // finds it again by comparing them.
    std::memcpy(saved.deviceId[0], first, kIdentityBytes);
    std::memcpy(saved.deviceId[1], second, kIdentityBytes);
    for (int slot = 0; slot < kKeySlots; ++slot) saved.keyConfig[slot] = config->keys[slot];
    return 1;
}

int TInputPC::RestoreConfigFromBackup()
{
    if (!gTBackup) return 0;
    const TInputDeviceBackup& saved = gTBackup->playerGame.inputDevice;
    TKeyConfig* found = nullptr;
    // Both identities must match. Two configurations on one keyboard carry the same pair, and the
    // first in the list is taken.
    for (TInputDeviceList::Node* node = configs.head; node && !found; node = node->next)
        if (std::memcmp(node->config.identity1, saved.deviceId[0], kIdentityBytes) == 0 &&
            std::memcmp(node->config.identity2, saved.deviceId[1], kIdentityBytes) == 0)
            found = &node->config;
    // A device that is absent or held by player 2 ends the restore before anything has changed.
    if (!found || found == player2Config || found == player2Second) return 0;
    player1Second = nullptr;
    // If the saved configuration is player 1's first one, it only gets its keys back and no second
    // one is set.
    if (found != player1Config) {
        player1Second = found;
        player1SecondDevice =
            found->device == player1Device || found->device == player2Device ? -1 : found->device;
    }
    // Codes outside the bindings' coding (a damaged or foreign save) read as none.
    for (int slot = 0; slot < kKeySlots; ++slot) found->keys[slot] = ValidKeyCode(saved.keyConfig[slot]);
    // The bindings still hold copies of the old codes, so the restored keys act only after this.
    AddPlayersControls();
    return 1;
}
