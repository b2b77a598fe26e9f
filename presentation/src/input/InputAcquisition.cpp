// The player controls' modal services: acquiring a key for a configuration
// slot, grabbing typed text, and the last five chat lines.
#include <cstdlib>
#include <cstring>

#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/entity/TEntityManager.h"
#include "input/InputEx.h"
#include "platwin/WinTime.h"
#include "presentation/calls/GameCore.h"
#include "presentation/input/TInputPC.h"

TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu* menu);
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu* menu);

namespace {

constexpr int kKindJoystick = 3;
// A held key waits more than 150 ms before it repeats, then types again after more than 80 ms each
// time.
constexpr int kTypingDelayMs = 150;
constexpr int kTypingRepeatMs = 80;

// A page's scripts may delete its entities: the walk holds the one it tells.
void NotifyEntities(TEntityManager* manager)
{
    if (!manager) return;
    manager->Walk(manager->all, [](TEntity* entity) {
        if (TScriptObject* script = EntityGetScriptObject(entity)) ScriptObjectNotify(script, 1);
    });
}

}  // namespace

// ---- Key acquisition ----

int TInputPC::SetConfigControl(int configIndex, int slot, int timeOutMs)
{
    // This only opens the capture; AcquisitionStep, called repeatedly, finds the key and stores
    // it. Both checks come before any state changes, so a refused call leaves a running capture
    // alone.
    TKeyConfig* config = configs.At(configIndex);
    if (!config) {
        TraceError("ERROR in SetConfigControl(): Cannot get the config number '%d' !", configIndex);
        return 0;
    }
    if (slot < 0 || slot >= kKeySlots) {
        TraceError("ERROR in SetConfigControl(): Unknown control '%d' !", slot);
        return 0;
    }
    acquireConfig = config;
    acquireSlot = static_cast<int16_t>(slot);
    acquireClock.Start();
    acquireTimeOut = timeOutMs;
    acquiring = 1;
    ResetControls();
    // Records the input held right now, so that ScanCapturedInput can ignore it until it is
    // released.
    NoteStartingInput();
    Sleep(150);
    return 1;
}

int TInputPC::AcquisitionStep()
{
    // A text grab sets acquiring as well, so it must be told apart first. A return of 1 means
    // either still waiting or done; acquiring falls to 0 when the key capture ends.
    if (grabbing) return TextGrabStep();
    auto finish = [this](int result) {
        acquiring = 0;
        acquireConfig = nullptr;
        acquireSlot = -1;
        return result;
    };
    if (!acquireConfig) {
        acquiring = 0;
        return 0;
    }
    // Both times are compared as signed 64-bit values, so a timeout of -1 has already passed
    // instead of becoming a huge unsigned number.
    if (acquireSlot < 0 || acquireSlot >= kKeySlots ||
        static_cast<int64_t>(acquireClock.Elapsed()) > static_cast<int64_t>(acquireTimeOut))
        return finish(0);

    ResetControls();
    TAcquisitionResult found{};
    if (!ScanCapturedInput(&found)) return 1;
    ResetControls();
    acquired = found;
    // Input from a device other than the configuration's ends the capture with 1 but changes no
    // key; the caller can read it in acquired.
    if (found.device != acquireConfig->device) return finish(1);

    int32_t code;
    switch (found.kind) {
    case kAcquiredKey: code = found.code; break;
    // X and Y axis moves become special key codes, one for each direction. The rotation axes and
    // hats that AcqiereKey also reports have none and end the capture with 0.
    case 0: code = found.negative ? kKeyAxisXNegative : kKeyAxisXPositive; break;
    case 1: code = found.negative ? kKeyAxisYNegative : kKeyAxisYPositive; break;
    default: return finish(0);
    }
    // A code may serve only one slot. If slot 2 holds code 30 and slot 5 is given 30, slot 2
    // becomes -1. The clearing comes first, or it would wipe the new entry too.
    for (int32_t& key : acquireConfig->keys)
        if (key == code) key = -1;
    acquireConfig->keys[acquireSlot] = code;
    return finish(1);
}

// Returns 1 with the input of the first device, in index order, that has something held; otherwise
// it returns 0 and leaves the result untouched.
int TInputPC::AcqiereKey(int, int, TAcquisitionResult* result)
{
    if (!input) {
        TraceError("ERROR in AcqiereKey(): Objet CInputEx non alloué !\n");
        return 0;
    }
    const int count = input->GetNbEnumeratedDevices();
    for (int device = 0; device < count; ++device)
        if (input->IsDeviceCreated(device)) input->UpdateDevice(device);
    Sleep(0);

    static const int rightShift = KeyCodeByName("RIGHT SHIFT"), leftShift = KeyCodeByName("LEFT SHIFT");
    static const int rightControl = KeyCodeByName("RIGHT CONTROL"), leftControl = KeyCodeByName("LEFT CONTROL");
    static const int alt = KeyCodeByName("ALT"), altGr = KeyCodeByName("ALT GR");

    for (int device = 0; device < count; ++device) {
        if (!input->IsDeviceCreated(device) || !input->UpdateDevice(device)) continue;
        const bool joystick = input->GetDeviceType(device) == kKindJoystick;
        TAcquisitionResult r{};
        r.device = device;
        bool found = false, frozen = false;
        const int buttons = input->GetNbButtons(device);
        for (int position = 0; position < buttons; ++position) {
            const int code = static_cast<int>(input->GetKeyCodeAt(device, static_cast<DWORD>(position)));
            if (!input->IsKeyDown(device, code)) continue;
            // The code follows the held keys until the first one that is not a modifier, then
            // stays. Shift with A gives A with shift set, in either order of position, while Shift
            // alone gives Shift itself.
            if (!frozen) {
                r.kind = kAcquiredKey;
                r.code = code;
                found = true;
            }
            bool modifier = true;
            if (code == rightShift || code == leftShift) r.shift = 1;
            else if (code == rightControl || code == leftControl) r.control = 1;
            else if (code == alt && code != 0) r.alt = 1;
            else if (code == altGr && code != 0) r.altGr = 1;
            else modifier = false;
            if (!modifier) frozen = true;
            // For a joystick, the first button held is enough.
            if (joystick) break;
        }
        if (!found && joystick) {
            const LONG x = input->GetAxisX(device), y = input->GetAxisY(device);
            const LONG rx = input->GetAxisRx(device), ry = input->GetAxisRy(device);
            // The axis pushed further wins: x = -800 and y = 300 give kind 0, negative. Equal
            // deflections, such as both at rest, decide nothing and pass on to the rotation axes,
            // then to the hats.
            if (std::labs(x) != std::labs(y)) {
                const bool onX = std::labs(x) > std::labs(y);
                r.kind = onX ? 0 : 1;
                r.negative = (onX ? x : y) <= 0;
                found = true;
            } else if (std::labs(rx) != std::labs(ry)) {
                const bool onX = std::labs(rx) > std::labs(ry);
                r.kind = onX ? 3 : 4;
                r.negative = (onX ? rx : ry) <= 0;
                found = true;
            } else {
                for (int hat = 0; hat < input->GetNbPOVs(device) && !found; ++hat) {
                    // Hat angles are in hundredths of a degree clockwise from up, so 9000 is right
                    // and 27000 is left. A diagonal such as 4500 matches no case and is ignored.
                    switch (input->GetPOV(device, hat)) {
                    case 0: r.kind = 9, found = true; break;
                    case 9000: r.kind = 8, found = true; break;
                    case 18000: r.kind = 9, r.negative = 1, found = true; break;
                    case 27000: r.kind = 8, r.negative = 1, found = true; break;
                    default: break;
                    }
                }
            }
        }
        if (found) {
            *result = r;
            return 1;
        }
    }
    return 0;
}

void TInputPC::NoteStartingInput() { startingHeld = AcqiereKey(0, 3, &startingInput); }

int TInputPC::ScanCapturedInput(TAcquisitionResult* result)
{
    TAcquisitionResult found{};
    const int any = AcqiereKey(0, 3, &found);
    if (startingHeld) {
        // The Enter that started a capture, held a little longer than a tap,
        // would be taken as its key.
        const bool same = any && found.device == startingInput.device && found.kind == startingInput.kind &&
                          found.code == startingInput.code && found.negative == startingInput.negative;
        if (same) return 0;
        // Once that input is released or another takes its place, the filter is off for the rest
        // of the capture, and pressing the same key again counts.
        startingHeld = 0;
    }
    if (any) *result = found;
    return any;
}

// ---- Text grab ----

int TInputPC::StartTextGrab(const int& device, int maximumLength, int tabFlag)
{
    if (device < 0) return 0;
    // A length below 1 or above the buffer's limit means the full kGrabTextMax.
    grabMaximum = maximumLength < 1 || maximumLength > kGrabTextMax ? kGrabTextMax : maximumLength;
    // A capture already in progress is kept, with its text, and the call still returns 1.
    if (acquiring || grabbing) return 1;
    Sleep(150);
    grabDevice = device;
    grabText[0] = '\0';
    grabLength = 0;
    acquiring = 1;
    // This flag makes AcquisitionStep hand its work to TextGrabStep.
    grabbing = 1;
    grabTab = tabFlag;
    grabArmed = grabRepeating = 0;
    // No key has code -1, so the first key pressed counts as new and types at once.
    grabLastCode = -1;
    typingClock.Start();
    NoteStartingInput();
    return 1;
}

int TInputPC::StopTextGrab(int resultCode, int notify)
{
    grabResult = resultCode;
    // Both flags fall before the entities are told, so a StartTextGrab made from a notified script
    // is not turned away as busy. The text stays in grabText.
    acquiring = 0;
    grabbing = 0;
    if (notify && gTInterfaceMenu) {
        NotifyEntities(InterfaceMenuGetPageManager(gTInterfaceMenu));
        NotifyEntities(InterfaceMenuGetPopupManager(gTInterfaceMenu));
    }
    return 1;
}

int TInputPC::AppendGrabChar(char character)
{
    if (!grabbing || grabLength >= grabMaximum) return 0;
    grabText[grabLength++] = character;
    grabText[grabLength] = '\0';
    return 1;
}

int TInputPC::DeleteGrabChar(int position)
{
    if (!grabbing || position < 0 || position >= grabLength) return 0;
    // The count includes the terminator: deleting position 1 of "abcd" moves three bytes, "cd" and
    // the zero, giving "acd".
    std::memmove(grabText + position, grabText + position + 1, static_cast<size_t>(grabLength - position));
    --grabLength;
    return 1;
}

int TInputPC::TextGrabStep()
{
    static const int esc = KeyCodeByName("ESC"), enter = KeyCodeByName("ENTER");
    static const int enterPad = KeyCodeByName("ENTER NUMPAD"), del = KeyCodeByName("DEL");
    static const int sup = KeyCodeByName("SUP"), space = KeyCodeByName("SPACE"), tab = KeyCodeByName("TAB");

    TAcquisitionResult found{};
    // The return is 1 in every case, so the end of a grab shows in grabbing and grabResult: 0 for
    // Enter, 1 for Escape, 2 for Tab.
    if (!ScanCapturedInput(&found)) return 1;
    ResetControls();
    acquired = found;
    if (found.kind != kAcquiredKey || found.device != grabDevice) return 1;
    const int code = found.code;

    if (code == esc) return StopTextGrab(1, 1);
    if (code == enter || code == enterPad) return StopTextGrab(0, 1);
    if (code == tab && !grabTab) return StopTextGrab(2, 1);

    bool type = false;
    // A new key types at once, and the next step with it starts the clock. If that is time 0, a
    // step at 160 ms switches to repeating, one at 176 ms types and restarts the clock, and the
    // next character needs a step after 256 ms.
    if (code != grabLastCode) {
        type = true;
        grabArmed = grabRepeating = 0;
    } else if (!grabArmed) {
        grabArmed = 1;
        typingClock.Start();
    } else if (!grabRepeating) {
        if (typingClock.Elapsed() > kTypingDelayMs) grabRepeating = 1;
    } else if (typingClock.Elapsed() > kTypingRepeatMs) {
        type = true;
        typingClock.Start();
    }

    if (type) {
        if (code == del || (code == sup && sup != 0)) {
            if (grabLength > 0) grabText[--grabLength] = '\0';
        } else if (code == space) {
            AppendGrabChar(' ');
        } else if (code >= 0 && code < 256) {
            // Shift takes precedence over AltGr when both are held.
            const KeyNameTable& table = found.shift ? gKeyNameShift : found.altGr ? gKeyNameAltGr : gKeyNamePlain;
            const KeyNameEntry& entry = table[code];
            if (entry.character && entry.name[0]) {
                char c = entry.name[0];
                // Capital letters from the plain table are typed in lower case; the Shift and
                // AltGr tables are used as they stand.
                if (&table == &gKeyNamePlain && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                AppendGrabChar(c);
            }
        }
    }
    grabLastCode = code;
    return 1;
}

// ---- Chat lines ----

void TInputPC::ResetChat()
{
    for (int i = 0; i < kChatLines; ++i) {
        chat[i].text[0] = '\0';
        chat[i].local = 0;
        // chatOrder maps a position, oldest first, to a place in chat. An empty text marks a free
        // place.
        chatOrder[i] = i;
    }
}

void TInputPC::AddChatLine(const char* text, int32_t local)
{
    // Null counts as empty text, and an empty line leaves its place free for the next one.
    if (!text) text = "";
    int position = 0;
    while (position < kChatLines && chat[chatOrder[position]].text[0]) ++position;
    // When full, only the indices rotate: 0,1,2,3,4 becomes 1,2,3,4,0, and the new text overwrites
    // the oldest line in place 0.
    if (position == kChatLines) {
        const int oldest = chatOrder[0];
        for (int i = 0; i < kChatLines - 1; ++i) chatOrder[i] = chatOrder[i + 1];
        chatOrder[kChatLines - 1] = oldest;
        position = kChatLines - 1;
    }
    TChatLine& line = chat[chatOrder[position]];
    std::strncpy(line.text, text, kChatLineBytes - 1);
    // strncpy writes no terminator when the text is cut short.
    line.text[kChatLineBytes - 1] = '\0';
    line.local = local;
}

int TInputPC::GetLastChatLine() const
{
    // Lines fill from the front, so the last position with text is the newest line; -1 means the
    // chat is empty.
    for (int position = kChatLines - 1; position >= 0; --position)
        if (chat[chatOrder[position]].text[0]) return position;
    return -1;
}

const TChatLine* TInputPC::GetChatLineAt(int position) const
{
    // The pointer leads into the live storage, so a later AddChatLine can overwrite the line
    // behind it.
    return position >= 0 && position < kChatLines ? &chat[chatOrder[position]] : nullptr;
}
