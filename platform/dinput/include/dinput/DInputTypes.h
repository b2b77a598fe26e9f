/*
 * Defines the plain data that callers and the DirectInput objects exchange: result codes, bit
 * flags, property and effect records, and the GUIDs naming interfaces, devices, object types and
 * effects. A data format lists objects by type and offset, a property record begins with a header
 * naming its target, and an effect record points to its axes, directions, envelope and
 * type-specific block. The record sizes are written as literals matching a layout with 4-byte
 * pointers, so for records holding pointers they can differ from sizeof.
 */
#pragma once
// Records, identifiers and numbers of the DirectInput 7 interface as the input
// library uses them. The numbers are DirectInput's own: effect types and
// parameters also come from effect files, so they are kept exactly.
#include "platwin/WinGuid.h"
#include "platwin/WinTypes.h"

constexpr DWORD DIRECTINPUT_VERSION = 0x0700;

// Result codes.
constexpr HRESULT DI_OK = 0;
// Positive, and so a success code: a test for failure lets it pass, while a comparison with DI_OK
// does not.
constexpr HRESULT DI_NOEFFECT = 1;  // nothing to do: not a polled device, already acquired
// Failure codes have the top bit set, so the literals are unsigned and converted explicitly to
// HRESULT.
constexpr HRESULT DIERR_GENERIC = HRESULT(0x80004005u);
constexpr HRESULT DIERR_UNSUPPORTED = HRESULT(0x80004001u);
constexpr HRESULT DIERR_NOINTERFACE = HRESULT(0x80004002u);
// Codes starting with 0x8007 carry a Win32 error number in the low word; here 0x57 is 87, the
// invalid parameter error.
constexpr HRESULT DIERR_INVALIDPARAM = HRESULT(0x80070057u);
constexpr HRESULT DIERR_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT DIERR_OBJECTNOTFOUND = HRESULT(0x80070002u);
constexpr HRESULT DIERR_NOTACQUIRED = HRESULT(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = HRESULT(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = HRESULT(0x800700AAu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = HRESULT(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = HRESULT(0x80070481u);
constexpr HRESULT DIERR_DEVICENOTREG = HRESULT(0x80040154u);
constexpr HRESULT DIERR_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = HRESULT(0x80040206u);
constexpr HRESULT DIERR_UNPLUGGED = HRESULT(0x80040209u);

// Device types (low byte of a device type word) and joystick subtypes (second byte).
constexpr DWORD DIDEVTYPE_DEVICE = 1;
constexpr DWORD DIDEVTYPE_MOUSE = 2;
constexpr DWORD DIDEVTYPE_KEYBOARD = 3;
constexpr DWORD DIDEVTYPE_JOYSTICK = 4;
constexpr DWORD DIDEVTYPEJOYSTICK_TRADITIONAL = 2;
constexpr DWORD DIDEVTYPEJOYSTICK_GAMEPAD = 4;
constexpr DWORD GET_DIDEVICE_TYPE(DWORD devType) { return devType & 0xFF; }
// For a traditional joystick the type word's low half is 0x0204: the low byte gives type 4 and
// this gives subtype 2.
constexpr DWORD GET_DIDEVICE_SUBTYPE(DWORD devType) { return (devType >> 8) & 0xFF; }

// Enumeration.
constexpr BOOL DIENUM_STOP = 0;
// An enumeration callback returns this to get the next item, or DIENUM_STOP to end the listing
// early.
constexpr BOOL DIENUM_CONTINUE = 1;
constexpr DWORD DIEDFL_ALLDEVICES = 0x0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
constexpr DWORD DIEDFL_FORCEFEEDBACK = 0x100;

// Device capability flags.
constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;
constexpr DWORD DIDC_FORCEFEEDBACK = 0x100;

// Object types of data formats and object enumeration.
constexpr DWORD DIDFT_ALL = 0x0;
// DIDFT_ALL is zero and shares no bit with any type, so code filtering by bits has to test for it
// separately.
constexpr DWORD DIDFT_RELAXIS = 0x1;
constexpr DWORD DIDFT_ABSAXIS = 0x2;
// Both axis bits together, so a bit test against it matches relative and absolute axes alike.
// DIDFT_BUTTON combines the two button kinds in the same way.
constexpr DWORD DIDFT_AXIS = 0x3;
constexpr DWORD DIDFT_PSHBUTTON = 0x4;
constexpr DWORD DIDFT_TGLBUTTON = 0x8;
constexpr DWORD DIDFT_BUTTON = 0xC;
constexpr DWORD DIDFT_POV = 0x10;
// Fills the whole instance field, bits 8 to 23, the same value as DIDFT_MAKEINSTANCE(0xFFFF).
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
constexpr DWORD DIDFT_FFACTUATOR = 0x01000000;
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
// Places an instance number above the type bits: 3 becomes 0x300, and with DIDFT_PSHBUTTON the
// type is 0x304. DIDFT_GETINSTANCE turns that back into 3.
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }
// The two axis modes of a data format have the opposite values to the object types: 1 is absolute
// here but relative in DIDFT_RELAXIS. The two sets must not be mixed.
constexpr DWORD DIDF_ABSAXIS = 0x1;
constexpr DWORD DIDF_RELAXIS = 0x2;

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
// A cooperative level joins one of the exclusive pair with one of the foreground pair, for example
// nonexclusive and foreground as 0x6.
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// Properties: which one, and how the header names its object.
enum DIPROPID : DWORD {
    DIPROP_RANGE = 4,
    DIPROP_DEADZONE = 5,
    DIPROP_AUTOCENTER = 9,
};
constexpr DWORD DIPH_DEVICE = 0;
// With this, dwObj is an object's offset in the data format that was set; with DIPH_DEVICE the
// property concerns the whole device.
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0;
constexpr DWORD DIPROPAUTOCENTER_ON = 1;
// A hat pointing right, at 90 degrees, therefore reads 9000.
constexpr DWORD DI_DEGREES = 100;  // hat values are in hundredths of a degree
// Full scale for gains and force magnitudes, so 5000 is half strength.
constexpr DWORD DI_FFNOMINALMAX = 10000;

// Effects.
constexpr DWORD DIEFF_OBJECTIDS = 0x01;
// Tells how to read rgdwAxes: as offsets into the data format rather than object identifiers.
constexpr DWORD DIEFF_OBJECTOFFSETS = 0x02;
constexpr DWORD DIEFF_CARTESIAN = 0x10;
constexpr DWORD DIEFF_POLAR = 0x20;
constexpr DWORD DIEFF_SPHERICAL = 0x40;
constexpr DWORD DIEP_DURATION = 0x001;
constexpr DWORD DIEP_SAMPLEPERIOD = 0x002;
constexpr DWORD DIEP_GAIN = 0x004;
constexpr DWORD DIEP_TRIGGERBUTTON = 0x008;
constexpr DWORD DIEP_TRIGGERREPEATINTERVAL = 0x010;
constexpr DWORD DIEP_AXES = 0x020;
constexpr DWORD DIEP_DIRECTION = 0x040;
constexpr DWORD DIEP_ENVELOPE = 0x080;
constexpr DWORD DIEP_TYPESPECIFICPARAMS = 0x100;
constexpr DWORD DIEP_STARTDELAY = 0x200;
// The union of the ten parameter bits from 0x001 to 0x200. DIEP_START and DIEP_NODOWNLOAD lie
// outside it and must be added explicitly.
constexpr DWORD DIEP_ALLPARAMS = 0x3FF;
constexpr DWORD DIEP_START = 0x20000000;
constexpr DWORD DIEP_NODOWNLOAD = 0x80000000;
constexpr DWORD DIES_SOLO = 0x1;
// Every bit set, since 0 is a valid button offset or identifier field and could not mean "none".
constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFF;
constexpr DWORD DI_INFINITE = 0xFFFFFFFF;  // effect duration and iteration count

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[260];
    char tszProductName[260];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    char tszName[260];
};

struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};
// Eleven 4-byte fields.
constexpr DWORD DIDEVCAPS_SIZE = 44;

struct DIOBJECTDATAFORMAT {
    // The GUID constants below are inline variables with one address in the whole program, so a
    // format table in any source file can point at them.
    const GUID* pguid;  // null matches any object of the type
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};

struct DIDATAFORMAT {
    DWORD dwSize;     // 24
    DWORD dwObjSize;  // 16
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const DIOBJECTDATAFORMAT* rgodf;
};
// Five DWORDs and a 4-byte pointer. With 8-byte pointers the record grows to 32 bytes, so sizeof
// does not equal this constant there.
constexpr DWORD DIDATAFORMAT_SIZE = 24;
constexpr DWORD DIOBJECTDATAFORMAT_SIZE = 16;

// Stands first in each property record, which lets GetProperty and SetProperty take a DIPROPHEADER
// pointer for all of them. dwSize is the size of the enclosing record, such as 20 for DIPROPDWORD,
// while dwHeaderSize is that of the header alone.
struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
constexpr DWORD DIPROPHEADER_SIZE = 16;

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
constexpr DWORD DIPROPDWORD_SIZE = 20;

struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};
// The 16-byte header and two 4-byte limits.
constexpr DWORD DIPROPRANGE_SIZE = 24;

struct DIENVELOPE {
    DWORD dwSize;  // 20
    // Levels are on the DI_FFNOMINALMAX scale and times in microseconds. The attack runs from its
    // level to the effect's own magnitude, the fade from there to the fade level.
    DWORD dwAttackLevel;
    DWORD dwAttackTime;
    DWORD dwFadeLevel;
    DWORD dwFadeTime;
};
constexpr DWORD DIENVELOPE_SIZE = 20;

// The type-specific block of the spring, damper, inertia and friction effects. An effect may pass
// one record or one for each axis, so cbTypeSpecificParams can be a multiple of this size.
struct DICONDITION {
    LONG lOffset;
    LONG lPositiveCoefficient;
    LONG lNegativeCoefficient;
    DWORD dwPositiveSaturation;
    DWORD dwNegativeSaturation;
    LONG lDeadBand;
};

struct DICONSTANTFORCE {
    LONG lMagnitude;
};

struct DIPERIODIC {
    DWORD dwMagnitude;
    LONG lOffset;
    // In hundredths of a degree, like directions, while dwPeriod is in microseconds.
    DWORD dwPhase;
    DWORD dwPeriod;
};

struct DIRAMPFORCE {
    // The force moves from lStart to lEnd over the effect's duration.
    LONG lStart;
    LONG lEnd;
};

// The effect description in its DirectInput 6+ form (with the start delay).
struct DIEFFECT {
    DWORD dwSize;  // 56
    DWORD dwFlags;
    DWORD dwDuration;  // microseconds
    DWORD dwSamplePeriod;
    DWORD dwGain;
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    // Both this and rglDirection point to cAxes entries, so the two arrays must be at least that
    // long.
    DWORD* rgdwAxes;
    LONG* rglDirection;
    DIENVELOPE* lpEnvelope;
    DWORD cbTypeSpecificParams;
    // The effect's GUID decides which record this points to, for example DICONSTANTFORCE for
    // GUID_ConstantForce, and cbTypeSpecificParams gives its length in bytes.
    void* lpvTypeSpecificParams;
    DWORD dwStartDelay;
};
// Fourteen fields of 4 bytes. With 8-byte pointers sizeof gives 80 instead.
constexpr DWORD DIEFFECT_SIZE = 56;

// Interface identifiers.
inline constexpr GUID IID_IDirectInput7A = {0x9A4CB684, 0x236D, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};
inline constexpr GUID IID_IDirectInputDevice7A = {0x57D7C6BC, 0x2356, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};

// The system keyboard and mouse.
inline constexpr GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Object types.
inline constexpr GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The first words do not follow the axis order: this one comes right after the Z axis, while the X
// and Y rotations are at F4 and F5.
inline constexpr GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Unlike the other object types here, a key differs in its second word as well, so comparing first
// words is no substitute for comparing whole GUIDs.
inline constexpr GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Effect types: they differ only in their first word.
constexpr GUID DirectInputEffectGuid(DWORD first)
{
    // Only the first word varies, running from 0x13541C20 for a constant force to 0x13541C2B for a
    // custom one. Effect files hold these values, so they must not be renumbered.
    return GUID{first, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
}
inline constexpr GUID GUID_ConstantForce = DirectInputEffectGuid(0x13541C20);
inline constexpr GUID GUID_RampForce = DirectInputEffectGuid(0x13541C21);
inline constexpr GUID GUID_Square = DirectInputEffectGuid(0x13541C22);
inline constexpr GUID GUID_Sine = DirectInputEffectGuid(0x13541C23);
inline constexpr GUID GUID_Triangle = DirectInputEffectGuid(0x13541C24);
inline constexpr GUID GUID_SawtoothUp = DirectInputEffectGuid(0x13541C25);
inline constexpr GUID GUID_SawtoothDown = DirectInputEffectGuid(0x13541C26);
inline constexpr GUID GUID_Spring = DirectInputEffectGuid(0x13541C27);
inline constexpr GUID GUID_Damper = DirectInputEffectGuid(0x13541C28);
inline constexpr GUID GUID_Inertia = DirectInputEffectGuid(0x13541C29);
inline constexpr GUID GUID_Friction = DirectInputEffectGuid(0x13541C2A);
inline constexpr GUID GUID_CustomForce = DirectInputEffectGuid(0x13541C2B);
