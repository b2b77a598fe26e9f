// The text, interface, information-file, garage and race-statistics functions.
#include "script/functions/TScriptFncInterface.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "game/calls/Race.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "script/calls/GameCore.h"
#include "script/calls/Presentation.h"
#include "script/functions/EntityLookup.h"

extern int32_t gQuitRequested;

namespace ScriptFnc {

namespace {

// Counts the terminator, so a path can hold 127 characters. UpdateConfAndCombo uses the same size
// for its joined names.
constexpr int kInfoPathBytes = 128;
// Upper bound for GetPodStatImmediate, whose valid numbers run from 0 to 11.
constexpr int kPodStatistics = 12;

// The casts keep the low eight bits and do not clamp: 256 becomes 0 and -1 becomes 255, so scripts
// must pass 0 to 255.
RwRGBA Colour(int r, int g, int b, int a)
{
    return RwRGBA{static_cast<RwUInt8>(r), static_cast<RwUInt8>(g), static_cast<RwUInt8>(b), static_cast<RwUInt8>(a)};
}

// Anything but the two exact words gives 0, the value the PrintTextAt and PrintStringAt calls pass
// as well. The text must not be null; callers check that first.
int Justification(const char* text)
{
    if (std::strcmp(text, "CENTER") == 0) return 1;
    if (std::strcmp(text, "RIGHT") == 0) return 2;
    return 0;
}

// Null while there is no menu interface, so each user has to test the result before touching the
// catalogue.
TGarageCatalogue* Garage() { return gTInterfaceMenu ? InterfaceMenuGetGarage(gTInterfaceMenu) : nullptr; }
TInfoSlots* Slots() { return gTInterfaceMenu ? InterfaceMenuGetInfoSlots(gTInterfaceMenu) : nullptr; }

// A name that fits an entry or a slot name: not null, not empty, under 64 bytes.
bool FitsEntry(const char* name) { return name && name[0] && std::strlen(name) < kGarageNameBytes; }

// Builds an information-file path; false when it does not fit the 128-byte buffer.
bool BuildPath(char (&path)[kInfoPathBytes], const char* format, const char* a, const char* b = nullptr)
{
    // The format must hold one %s when b is null and two otherwise. snprintf returns the length it
    // needed, so 127 fits and 128 means that the path was cut.
    const int n = b ? std::snprintf(path, sizeof path, format, a, b) : std::snprintf(path, sizeof path, format, a);
    return n >= 0 && n < kInfoPathBytes;
}

// Loads a file into a reader, creating the reader when missing.
bool LoadReader(TIniFile*& reader, const char* path)
{
    // The reader is taken by reference, so a new one stays in its slot and later loads reuse it. A
    // failed allocation leaves null and counts as a failed load.
    if (!reader) reader = new (std::nothrow) TIniFile;
    return reader && reader->Load(path);
}

// A missing reader or key counts as 0, which lets the sums run over slots that were never loaded
// or that lack the key.
float NumberOf(const TIniFile* reader, const char* key)
{
    float number = 0;
    if (!reader || !reader->GetValue(key, &number, nullptr)) return 0;
    return number;
}

// Null covers both a missing reader and a missing key, so callers need only one error path.
const char* TextOf(const TIniFile* reader, const char* key)
{
    const char* text = nullptr;
    if (!reader || !reader->GetValue(key, nullptr, &text)) return nullptr;
    return text;
}

// A module-side slot (attack, defence, speed, combination, configuration)
// loaded from "PODS\MODULES\<name>.inf".
int LoadModuleSlot(int slot, const char* name, const char* function, const char* kind)
{
    TInfoSlots* slots = Slots();
    if (!slots) return 0;
    if (!name) {
        TraceError("SCRIPT ERROR in %s(): '%s' is NULL !", function, kind);
        return 0;
    }
    TInfoSlot& s = slots->slots[slot];
    char path[kInfoPathBytes];
    // The length check guards the strcpy into the slot name. The longest accepted name, 63
    // characters, makes a path of 80, well inside the buffer.
    if (std::strlen(name) >= kGarageNameBytes || !BuildPath(path, "PODS\\MODULES\\%s.inf", name) ||
        !LoadReader(s.reader, path)) {
        // An empty slot name marks the slot as not loaded; GetModInfo compares this name before it
        // reads any value.
        s.name[0] = '\0';
        TraceError("SCRIPT ERROR in %s(): can't load %s info file '%s' !", function, kind, name);
        return 0;
    }
    // Set only after the file has loaded, so a filled name vouches for the reader's content.
    std::strcpy(s.name, name);
    return 1;
}

// Loads the bonuses tied to one pod together with its modules; UpdateConfAndCombo builds the name.
int LoadConfigInfo(const char* name) { return LoadModuleSlot(kInfoConfig, name, "LoadConfigInfo", "config"); }
int LoadComboInfo(const char* name) { return LoadModuleSlot(kInfoCombo, name, "LoadComboInfo", "combo"); }

// The base key of the first reader plus the listed key of each further slot.
float Summed(const TIniFile* first, const char* baseKey, const int* slots, int count, const char* key)
{
    TInfoSlots* s = Slots();
    if (!s) return 0;
    // The first reader has its own key because the base value and the bonuses may be named
    // differently in their files.
    float sum = NumberOf(first, baseKey);
    for (int i = 0; i < count; ++i) sum += NumberOf(s->slots[slots[i]].reader, key);
    return sum;
}

// The slots that can add a bonus to a pod value. The pod's own slot is left out because it
// supplies the base.
constexpr int kModuleSides[] = {kInfoAttack, kInfoDefence, kInfoSpeed, kInfoCombo, kInfoConfig};

// Adds the bonuses of the combination and configuration files to a module's own value: a base of
// 10 with bonuses of 2 and 0 gives 12.
float ModuleSum(int slot, const char* baseKey, const char* key)
{
    TInfoSlots* s = Slots();
    if (!s) return 0;
    const int further[] = {kInfoCombo, kInfoConfig};
    return Summed(s->slots[slot].reader, baseKey, further, 2, key);
}

// Adds the bonuses of all five module-side files to the pod's value: a base of 500, an attack
// bonus of 20 and no other matching key give 520. The flag picks the properties file as the source
// of the base.
float PodSum(bool properties, const char* baseKey, const char* key)
{
    TInfoSlots* s = Slots();
    if (!s) return 0;
    return Summed(properties ? s->podProperties : s->slots[kInfoPod].reader, baseKey, kModuleSides, 5, key);
}

// ---- Garage lists ----

template <class Entry>
int FindEntry(const Entry* entries, int count, const char* name, const char* (*nameOf)(const Entry&))
{
    // A null name is simply not found, so callers may pass script input straight through. The
    // comparison respects case.
    if (!name) return -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(nameOf(entries[i]), name) == 0) return i;
    return -1;
}

const char* EntryName(const TGarageEntry& e) { return e.name; }
const char* PodEntryName(const TGaragePodEntry& e) { return e.podName; }

// Moves a cursor one step in the direction and on until it rests on an
// available entry. An empty list, or one without an available entry, leaves
// the cursor where it was.
template <class Entry>
void StepToAvailable(int32_t& cursor, const Entry* entries, int count, int direction)
{
    bool any = false;
    // The loop below ends only on an available entry, so this scan is what keeps it from running
    // forever.
    for (int i = 0; i < count; ++i) any = any || entries[i].available != 0;
    if (!any) return;
    int c = cursor;
    do {
        // Wraps at both ends: with three entries, a step forward from 2 gives 0 and a step back
        // from 0 gives 2.
        c = direction > 0 ? (c + 1) % count : (c - 1 < 0 ? count - 1 : c - 1);
        // Catches a cursor left beyond a list that has since shrunk: stepping back from 9 with
        // three entries gives 8, which restarts at 0.
        if (c < 0 || c >= count) c = 0;
    } while (entries[c].available == 0);
    // When the current entry is the only available one, the walk comes full circle and the cursor
    // keeps its value.
    cursor = c;
}

int AddEntry(TGarageEntry* entries, int32_t& count, int capacity, const char* name)
{
    // Tested before the capacity, so adding a known name succeeds even in a full list and leaves
    // its availability alone.
    if (FindEntry(entries, count, name, EntryName) >= 0) return 1;
    if (count >= capacity) return 0;
    TGarageEntry& e = entries[count++];
    // Relies on the callers having passed the name through FitsEntry; the length is not checked
    // here.
    std::strcpy(e.name, name);
    // New entries start unavailable, so StepToAvailable skips them until a script enables them.
    e.available = 0;
    return 1;
}

int AddPodEntry(const char* function, const char* pod, const char* attack, const char* defence, const char* speed)
{
    TGarageCatalogue* g = Garage();
    if (!g) return 0;
    if (!pod || !pod[0]) {
        TraceError("SCRIPT ERROR in %s: namepod is NULL or empty !", function);
        return 0;
    }
    // Module names may be null or empty. FitsEntry refuses an empty one, so the extra test of the
    // first character lets it through and only overlong names are rejected.
    if (!FitsEntry(pod) || (attack && !FitsEntry(attack) && attack[0]) || (defence && !FitsEntry(defence) && defence[0]) ||
        (speed && !FitsEntry(speed) && speed[0]))
        return 0;
    // A pod already listed counts as success but keeps its old modules, even when this call names
    // others.
    if (FindEntry(g->pods, g->podCount, pod, PodEntryName) >= 0) return 1;
    if (g->podCount >= kGaragePods) return 0;
    TGaragePodEntry& e = g->pods[g->podCount++];
    std::strcpy(e.podName, pod);
    // A null module is stored as an empty string, so the lookups of the used pod's modules return
    // text for it and not null.
    std::strcpy(e.modules[0], attack ? attack : "");
    std::strcpy(e.modules[1], defence ? defence : "");
    std::strcpy(e.modules[2], speed ? speed : "");
    e.available = 0;
    return 1;
}

// The type indexes the module lists, counts and cursors: 0 is attack, 1 defence and 2 speed.
bool ValidModuleType(int type) { return type >= 0 && type <= 2; }

}  // namespace

// ---- Texts and the alphabet ----

int BuildAlphabet(const char* metric)
{
    if (!metric) {
        TraceError("SCRIPT ERROR in BuildAlphabet: metric is NULL !");
        return 0;
    }
    return gTText && TextLoadAlphabet(gTText, metric) ? 1 : 0;
}

int GetAlphaSize()
{
    const char* characters = nullptr;
    // Without a text object the size is 0, which makes GetAlphaChar refuse every index.
    return gTText ? TextGetAlphabet(gTText, &characters) : 0;
}

int GetAlphaChar(int index)
{
    const char* characters = nullptr;
    const int size = gTText ? TextGetAlphabet(gTText, &characters) : 0;
    if (index < 0 || index >= size || !characters) {
        TraceError("SCRIPT ERROR in GetAlphaChar: character index not valid !");
        // 32 is the space character, so a script that goes on after the error still has something
        // printable.
        return 32;
    }
    // Bytes above 127 come back negative: 0xE9 gives -23. Scripts that compare accented characters
    // must expect that.
    return static_cast<signed char>(characters[index]);
}

int PrintTextAt(int x, int y, int textIndex, const char* font, int size, int aR, int aG, int aB, int aA, int bR,
                int bG, int bB, int bA)
{
    if (!font) {
        TraceError("SCRIPT ERROR in PrintTextAt: font is NULL !");
        return 0;
    }
    // Fixed position, so no entity is passed and the justification is 0. A missing text object
    // takes the same error path as a refused text.
    if (!gTText || !TextPrintText(gTText, textIndex, font, size, 0, Colour(aR, aG, aB, aA), Colour(bR, bG, bB, bA),
                                  static_cast<float>(x), static_cast<float>(y), nullptr)) {
        TraceError("SCRIPT ERROR in PrintTextAt: Can't add the text !");
        return 0;
    }
    return 1;
}

// Works like PrintTextAt, but prints the caller's own string instead of a text chosen by index.
int PrintStringAt(int x, int y, const char* text, const char* font, int size, int aR, int aG, int aB, int aA, int bR,
                  int bG, int bB, int bA)
{
    if (!font || !text) {
        TraceError("SCRIPT ERROR in PrintStringAt: font or text is NULL !");
        return 0;
    }
    if (!gTText || !TextPrintString(gTText, text, font, size, 0, Colour(aR, aG, aB, aA), Colour(bR, bG, bB, bA),
                                    static_cast<float>(x), static_cast<float>(y), nullptr)) {
        TraceError("SCRIPT ERROR in PrintStringAt: Can't add the string !");
        return 0;
    }
    return 1;
}

int PrintTextOn(const char* entity, int textIndex, const char* font, int size, const char* justification, int aR,
                int aG, int aB, int aA, int bR, int bG, int bB, int bA)
{
    if (!entity || !font || !justification) {
        TraceError("SCRIPT ERROR in PrintTextOn: nameEntity or font or justif is NULL !");
        return 0;
    }
    TEntity* found = GetEntityByName(entity);
    if (!found) {
        TraceError("SCRIPT ERROR in PrintTextOn: Can't get the entity '%s' !", entity);
        return 0;
    }
    // The text is tied to the entity, so both coordinates are 0 and the justification word takes
    // effect.
    if (!gTText || !TextPrintText(gTText, textIndex, font, size, Justification(justification),
                                  Colour(aR, aG, aB, aA), Colour(bR, bG, bB, bA), 0, 0, found)) {
        TraceError("SCRIPT ERROR in PrintTextOn: Can't add the text !");
        return 0;
    }
    return 1;
}

int PrintStringOn(const char* entity, const char* text, const char* font, int size, const char* justification,
                  int aR, int aG, int aB, int aA, int bR, int bG, int bB, int bA)
{
    if (!entity || !text || !font || !justification) {
        TraceError("SCRIPT ERROR in PrintStringOn: nameEntity, text, font or justif is NULL !");
        return 0;
    }
    TEntity* found = GetEntityByName(entity);
    if (!found) {
        TraceError("SCRIPT ERROR in PrintStringOn: Can't get the entity '%s' !", entity);
        return 0;
    }
    // Same entity placement as in PrintTextOn, with a literal string in place of the index.
    if (!gTText || !TextPrintString(gTText, text, font, size, Justification(justification),
                                    Colour(aR, aG, aB, aA), Colour(bR, bG, bB, bA), 0, 0, found)) {
        TraceError("SCRIPT ERROR in PrintStringOn: Can't add the string !");
        return 0;
    }
    return 1;
}

// ---- Interface, progress bars and quitting ----

int LoadInterface(const char* name)
{
    if (!name || !name[0]) {
        TraceError("SCRIPT ERROR in LoadInterface: nameInterface is NULL or empty !");
        return 0;
    }
    if (!gTInterfaceMenu) return 0;
    // Only hands the name to the menu. The 1 returned next means that the name was passed on, not
    // that an interface has loaded.
    InterfaceMenuSetObjName(gTInterfaceMenu, name);
    return 1;
}

int SetInterfCameraProj(const char* projection)
{
    // Only the exact word "ORTHO" selects kind 2; null and any other word fall back to kind 1.
    const int kind = projection && std::strcmp(projection, "ORTHO") == 0 ? 2 : 1;
    if (!InterfaceCameraSetProjection(kind)) {
        TraceError("SCRIPT ERROR in SetInterfCameraProj(): Can't set the camera projection type !");
        return 0;
    }
    return 1;
}

const char* GetCurrInterfName() { return gTInterfaceMenu ? InterfaceMenuGetCurrentName(gTInterfaceMenu) : nullptr; }
const char* GetPrevInterfName() { return gTInterfaceMenu ? InterfaceMenuGetPreviousName(gTInterfaceMenu) : nullptr; }
// The state is read as a signed byte, so 255 reaches the script as -1. Without a menu it is 0.
int GetGameState() { return gTInterfaceMenu ? static_cast<int8_t>(InterfaceMenuGetState(gTInterfaceMenu)) : 0; }
// Only raises a flag and returns, so the calling script keeps running after this call.
void QuitGame() { gQuitRequested = 1; }

int PrintProgressBar(float value, int x, int y, int width, int height, int c1R, int c1G, int c1B, int c1A, int c2R,
                     int c2G, int c2B, int c2A, int c3R, int c3G, int c3B, int c3A)
{
    if (!gTInterfaceMenu) return 0;
    // The null entity marks a bar with its own screen rectangle, unlike PrintProgressBarOn.
    return InterfaceMenuAddProgressBar(gTInterfaceMenu, nullptr, value, static_cast<float>(x), static_cast<float>(y),
                                       static_cast<float>(width), static_cast<float>(height),
                                       Colour(c1R, c1G, c1B, c1A), Colour(c2R, c2G, c2B, c2A),
                                       Colour(c3R, c3G, c3B, c3A));
}

int PrintProgressBarOn(const char* entity, float value, int c1R, int c1G, int c1B, int c1A, int c2R, int c2G,
                       int c2B, int c2A, int c3R, int c3G, int c3B, int c3A)
{
    TEntity* found = entity ? GetEntityByName(entity) : nullptr;
    if (!found || !gTInterfaceMenu) return 0;
    // The rectangle stays at 0 because the bar goes with the entity instead.
    return InterfaceMenuAddProgressBar(gTInterfaceMenu, found, value, 0, 0, 0, 0, Colour(c1R, c1G, c1B, c1A),
                                       Colour(c2R, c2G, c2B, c2A), Colour(c3R, c3G, c3B, c3A));
}

// ---- Information files ----

int LoadTrackInfo(const char* track)
{
    if (!track) {
        TraceError("SCRIPT ERROR in LoadTrackInfo(): 'trackName' is NULL !");
        return 0;
    }
    TInfoSlots* slots = Slots();
    char path[kInfoPathBytes];
    // The track name serves as both folder and file name: "A" gives CIRCUITS\A\A.inf. Failures
    // here are silent, except for a null name.
    if (!slots || std::strlen(track) >= kGarageNameBytes || !BuildPath(path, "CIRCUITS\\%s\\%s.inf", track, track))
        return 0;
    TInfoSlot& s = slots->slots[kInfoTrack];
    if (!LoadReader(s.reader, path)) return 0;
    // GetTrackInfo compares with this name, so it is stored only once the file has loaded.
    std::strcpy(s.name, track);
    return 1;
}

const char* GetTrackInfo(const char* track, const char* key)
{
    if (!track) {
        TraceError("SCRIPT ERROR in GetTrackInfo(): 'trackName' is NULL !");
        return nullptr;
    }
    if (!key) {
        TraceError("SCRIPT ERROR in GetTrackInfo(): 'key' is NULL !");
        return nullptr;
    }
    TInfoSlots* slots = Slots();
    if (!slots) return nullptr;
    const TInfoSlot& s = slots->slots[kInfoTrack];
    // The caller names the track it expects, which keeps it from reading values of another track
    // loaded in the meantime.
    if (std::strcmp(s.name, track) != 0) {
        TraceError("SCRIPT ERROR in GetTrackInfo(): '%s' info file must be loaded !", track);
        return nullptr;
    }
    const char* text = TextOf(s.reader, key);
    if (!text) TraceError("SCRIPT ERROR in GetTrackInfo(): Can't get '%s' value for track '%s' !", key, track);
    return text;
}

int LoadPodInfo(const char* pod)
{
    if (!pod) {
        TraceError("SCRIPT ERROR in LoadPodInfo(): 'podName' is NULL !");
        return 0;
    }
    TInfoSlots* slots = Slots();
    if (!slots) return 0;
    // Makes sure that both readers exist without loading anything into them. A failed allocation
    // is harmless here, since NumberOf accepts a null reader.
    for (int slot : {kInfoCombo, kInfoConfig})
        if (!slots->slots[slot].reader) slots->slots[slot].reader = new (std::nothrow) TIniFile;
    TInfoSlot& s = slots->slots[kInfoPod];
    char path[kInfoPathBytes];
    // Kept for the trace below: an overlong name never reaches BuildPath, so path is still unset
    // and the pod name must be printed instead.
    const bool fits = std::strlen(pod) < kGarageNameBytes;
    if (!fits || !BuildPath(path, "PODS\\%s\\%s.ini", pod, pod) || !LoadReader(s.reader, path)) {
        TraceError("SCRIPT ERROR in LoadPodInfo(): can't load pod info file '%s' !", fits ? path : pod);
        s.name[0] = '\0';
        return 0;
    }
    std::strcpy(s.name, pod);
    // A pod counts as loaded only with both files. The name is already stored at this point, so a
    // failure here has to clear it again.
    if (!BuildPath(path, "PODS\\%s\\%s_Properties.ini", pod, pod) || !LoadReader(slots->podProperties, path)) {
        TraceError("SCRIPT ERROR in LoadPodInfo(): can't load pod info file '%s' !", path);
        s.name[0] = '\0';
        return 0;
    }
    return 1;
}

int LoadAttModInfo(const char* module) { return LoadModuleSlot(kInfoAttack, module, "LoadAttModInfo", "att-module"); }
int LoadDefModInfo(const char* module) { return LoadModuleSlot(kInfoDefence, module, "LoadDefModInfo", "def-module"); }
int LoadVitModInfo(const char* module) { return LoadModuleSlot(kInfoSpeed, module, "LoadVitModInfo", "vit-module"); }

// Looks for the most specific bonus file and stops at the first that loads. For pod P and modules
// A, D and S it tries P_A_D_S as configuration, then A_D_S, A_D_, A__S and _D_S as combinations.
int UpdateConfAndCombo(const char* pod, const char* attack, const char* defence, const char* speed)
{
    if (!pod || !attack || !defence || !speed) {
        TraceError("SCRIPT ERROR in UpdateConfAndCombo(): 'modAttName' or 'modDefName' or 'modVitName' is NULL !");
        return 0;
    }
    char name[kInfoPathBytes];
    // An empty name skips each attempt that needs it; with no speed module only the attack and
    // defence pair is tried.
    if (pod[0] && attack[0] && defence[0] && speed[0]) {
        // A name cut by the buffer is still 127 characters long, so LoadModuleSlot rejects it and
        // no wrong file is opened.
        std::snprintf(name, sizeof name, "%s_%s_%s_%s", pod, attack, defence, speed);
        // Each failed attempt traces an error and clears the name of its slot, so error lines are
        // normal even when a later attempt succeeds.
        if (LoadConfigInfo(name)) return 1;
    }
    if (attack[0] && defence[0] && speed[0]) {
        std::snprintf(name, sizeof name, "%s_%s_%s", attack, defence, speed);
        if (LoadComboInfo(name)) return 1;
    }
    if (attack[0] && defence[0]) {
        // The trailing underscore keeps the place of the missing speed module, so a pair can't be
        // confused with another pair.
        std::snprintf(name, sizeof name, "%s_%s_", attack, defence);
        if (LoadComboInfo(name)) return 1;
    }
    if (attack[0] && speed[0]) {
        std::snprintf(name, sizeof name, "%s__%s", attack, speed);
        if (LoadComboInfo(name)) return 1;
    }
    if (defence[0] && speed[0]) {
        std::snprintf(name, sizeof name, "_%s_%s", defence, speed);
        if (LoadComboInfo(name)) return 1;
    }
    // Reached when no file matched, which a script may treat as having no bonus and not as a
    // fault.
    return 0;
}

// The module file uses a plain key, while the combination and configuration files use a prefixed
// one, since they carry bonuses for several module types.
float GetAMConso() { return ModuleSum(kInfoAttack, "NrjConso", "AttNrjConso"); }
float GetAMShootValue() { return ModuleSum(kInfoAttack, "AttValue", "AttValue"); }
float GetVMConso() { return ModuleSum(kInfoSpeed, "NrjConso", "VitNrjConso"); }
float GetVMTurbo() { return ModuleSum(kInfoSpeed, "Turbo", "Turbo"); }
float GetDMConso() { return ModuleSum(kInfoDefence, "NrjConso", "DefNrjConso"); }
float GetDMProtVsMissile() { return ModuleSum(kInfoDefence, "ProtVsMissile", "ProtVsMissile"); }

const char* GetModInfo(int type, const char* module, const char* key)
{
    if (type < 0 || type > 2) {
        TraceError("SCRIPT ERROR in GetModInfo(): The type '%d' is out of range !", type);
        return nullptr;
    }
    if (!module) {
        TraceError("SCRIPT ERROR in GetModInfo(): 'modName' is NULL !");
        return nullptr;
    }
    if (!key) {
        TraceError("SCRIPT ERROR in GetModInfo(): 'key' is NULL !");
        return nullptr;
    }
    TInfoSlots* slots = Slots();
    if (!slots) return nullptr;
    // Relies on the attack, defence and speed slots having consecutive indices in the order of the
    // types; reordering these constants would read the wrong file.
    const TInfoSlot& s = slots->slots[kInfoAttack + type];
    if (std::strcmp(s.name, module) != 0) {
        TraceError("SCRIPT ERROR in GetModInfo(): '%s' info file must be loaded !", module);
        return nullptr;
    }
    const char* text = TextOf(s.reader, key);
    if (!text) TraceError("SCRIPT ERROR in GetModInfo(): Can't get '%s' value for module '%s' !", key, module);
    return text;
}

// The pod getters pair a key of the pod's own file with the bonus key that the five module-side
// files use for the same quantity.
float GetPodMaxSpeed() { return PodSum(false, "VitesseMax", "BmVitMax"); }
float GetPodAccel() { return PodSum(false, "coefAccel", "BmAccel"); }
float GetPodAerofrein() { return PodSum(false, "AerofreinCoteCoef", "BmAerofrein"); }
float GetPodAerofreinGD() { return PodSum(false, "AerofreinCoef", "BmAerofreinGD"); }
float GetPodGrip() { return PodSum(false, "CoeffDeGrip", "BmGrip"); }
// Life and energy take their base from the properties file, hence the true.
float GetPodMaxLife() { return PodSum(true, "MaxLife", "BmLife"); }
float GetPodMaxNrj() { return PodSum(true, "MaxEnergie", "BmNrj"); }

const char* GetPodInfoProp(const char* pod, const char* key)
{
    if (!pod) {
        TraceError("SCRIPT ERROR in GetPodInfoProp(): 'podName' is NULL !");
        return nullptr;
    }
    if (!key) {
        TraceError("SCRIPT ERROR in GetPodInfoProp(): 'key' is NULL !");
        return nullptr;
    }
    TInfoSlots* slots = Slots();
    if (!slots) return nullptr;
    // The properties reader has no name of its own. LoadPodInfo fills it together with the pod
    // slot, so that slot's name speaks for both.
    if (std::strcmp(slots->slots[kInfoPod].name, pod) != 0) {
        TraceError("SCRIPT ERROR in GetPodInfoProp(): '%s' info file must be loaded !", pod);
        return nullptr;
    }
    const char* text = TextOf(slots->podProperties, key);
    if (!text) TraceError("SCRIPT ERROR in GetPodInfoProp(): Can't get '%s' value for pod '%s' !", key, pod);
    return text;
}

// ---- Tracks ----

int InitTrackIt()
{
    if (TGarageCatalogue* g = Garage()) g->trackCursor = 0;
    return 1;
}

int NextTrack()
{
    TGarageCatalogue* g = Garage();
    // Visits every track whether available or not, unlike the pod and module steps. The count test
    // also prevents a modulo by zero.
    if (g && g->trackCount > 0) g->trackCursor = (g->trackCursor + 1) % g->trackCount;
    return 1;
}

int PreviousTrack()
{
    TGarageCatalogue* g = Garage();
    if (g && g->trackCount > 0) {
        g->trackCursor -= 1;
        // Wraps from the first track to the last, and also pulls back a cursor beyond a shortened
        // list: from 5 with three tracks it goes to 2.
        if (g->trackCursor < 0 || g->trackCursor >= g->trackCount) g->trackCursor = g->trackCount - 1;
    }
    return 1;
}

// The unnamed first number is ignored, here and in the other functions that take one; there is one
// list for all its values.
int AddTrack(int, const char* name)
{
    TGarageCatalogue* g = Garage();
    if (!name || !name[0]) {
        TraceError("SCRIPT ERROR in AddTrack: nametrack is NULL or empty !");
        return 0;
    }
    if (!g || !FitsEntry(name)) return 0;
    return AddEntry(g->tracks, g->trackCount, kGarageTracks, name);
}

int ClearModeTrack(int)
{
    // Only the count drops; the cursor stays where it was until InitTrackIt or a step moves it.
    if (TGarageCatalogue* g = Garage()) g->trackCount = 0;
    return 1;
}

int ClearTrack() { return ClearModeTrack(0); }
int GetUsedTrackIndex() { return Garage() ? Garage()->trackCursor : 0; }

const char* GetUsedTrackName()
{
    TGarageCatalogue* g = Garage();
    // The bound is the capacity of the array, so this protects the access but does not prove that
    // a track was added at that place.
    if (!g || g->trackCursor < 0 || g->trackCursor >= kGarageTracks) return nullptr;
    return g->tracks[g->trackCursor].name;
}

int IsTrackAvailable(int, const char* name)
{
    TGarageCatalogue* g = Garage();
    const int i = g ? FindEntry(g->tracks, g->trackCount, name, EntryName) : -1;
    // A missing garage and an unknown name both end here. The -1 is nonzero, so scripts should
    // compare with 1 instead of testing for truth.
    if (i < 0) {
        TraceError("SCRIPT ERROR in IsTrackAvailable: Can't find the track '%s' !", name ? name : "(null)");
        return -1;
    }
    return g->tracks[i].available != 0 ? 1 : 0;
}

int SetTrackAvailable(int, const char* name, int value)
{
    TGarageCatalogue* g = Garage();
    const int i = g ? FindEntry(g->tracks, g->trackCount, name, EntryName) : -1;
    if (i < 0) {
        TraceError("SCRIPT ERROR in SetTrackAvailable(): Can't find the track '%s' !", name ? name : "(null)");
        return -1;
    }
    // Stored as given; any nonzero value counts as available, and IsTrackAvailable reduces it to
    // 1.
    g->tracks[i].available = value;
    return 1;
}

// ---- Pods ----

int InitPodIt()
{
    if (TGarageCatalogue* g = Garage()) g->podCursor = 0;
    return 1;
}

int NextPod()
{
    // The cursor is passed by reference and moves only if some pod is available; the script gets 1
    // either way.
    if (TGarageCatalogue* g = Garage()) StepToAvailable(g->podCursor, g->pods, g->podCount, 1);
    return 1;
}

int PreviousPod()
{
    if (TGarageCatalogue* g = Garage()) StepToAvailable(g->podCursor, g->pods, g->podCount, -1);
    return 1;
}

int AddCompletePod(int, const char* pod, const char* attack, const char* defence, const char* speed)
{
    return AddPodEntry("AddCompletePod", pod, attack, defence, speed);
}

// Lists the pod with three empty module names, so it passes the same checks as a complete one.
int AddPod(int, const char* pod) { return AddPodEntry("AddPod", pod, "", "", ""); }

int ClearModePod(int)
{
    // The old entries remain in the array and are overwritten as new pods are added.
    if (TGarageCatalogue* g = Garage()) g->podCount = 0;
    return 1;
}

int ClearPod() { return ClearModePod(0); }
int GetUsedPodIndex() { return Garage() ? Garage()->podCursor : 0; }

namespace {
// Returns a pointer into the catalogue, so it shows whatever the entry holds at that moment; null
// means no garage or a cursor outside the array.
const TGaragePodEntry* UsedPod()
{
    TGarageCatalogue* g = Garage();
    if (!g || g->podCursor < 0 || g->podCursor >= kGaragePods) return nullptr;
    return &g->pods[g->podCursor];
}
}  // namespace

const char* GetUsedPodName() { return UsedPod() ? UsedPod()->podName : nullptr; }
// Module names sit in the order attack, defence, speed, as AddPodEntry stored them.
const char* GetUsedPodAttModName() { return UsedPod() ? UsedPod()->modules[0] : nullptr; }
const char* GetUsedPodDefModName() { return UsedPod() ? UsedPod()->modules[1] : nullptr; }
const char* GetUsedPodVitModName() { return UsedPod() ? UsedPod()->modules[2] : nullptr; }

int IsPodAvailable(int, const char* pod)
{
    TGarageCatalogue* g = Garage();
    const int i = g ? FindEntry(g->pods, g->podCount, pod, PodEntryName) : -1;
    if (i < 0) {
        TraceError("SCRIPT ERROR in IsPodAvailable: Can't find the pod '%s' !", pod ? pod : "(null)");
        return -1;
    }
    return g->pods[i].available != 0 ? 1 : 0;
}

int SetPodAvailable(int, const char* pod, int value)
{
    TGarageCatalogue* g = Garage();
    const int i = g ? FindEntry(g->pods, g->podCount, pod, PodEntryName) : -1;
    if (i < 0) {
        TraceError("SCRIPT ERROR in SetPodAvailable: Can't find the pod '%s' !", pod ? pod : "(null)");
        return -1;
    }
    g->pods[i].available = value;
    return 1;
}

// ---- Modules ----

namespace {
// The type is used as an index without a check, so only the fixed values 0 to 2 may be passed, as
// the wrappers below do.
int InitModuleIt(int type)
{
    if (TGarageCatalogue* g = Garage()) g->moduleCursors[type] = 0;
    return 1;
}
int StepModule(int type, int direction)
{
    // Each type has its own list, count and cursor, so stepping through one leaves the other two
    // alone.
    if (TGarageCatalogue* g = Garage())
        StepToAvailable(g->moduleCursors[type], g->modules[type], g->moduleCounts[type], direction);
    return 1;
}
const char* UsedModuleName(int type)
{
    TGarageCatalogue* g = Garage();
    if (!g || g->moduleCursors[type] < 0 || g->moduleCursors[type] >= kGarageModules) return nullptr;
    return g->modules[type][g->moduleCursors[type]].name;
}
}  // namespace

int InitAttModuleIt() { return InitModuleIt(0); }
int InitDefModuleIt() { return InitModuleIt(1); }
int InitVitModuleIt() { return InitModuleIt(2); }
int NextAttModule() { return StepModule(0, 1); }
int NextDefModule() { return StepModule(1, 1); }
int NextVitModule() { return StepModule(2, 1); }
int PreviousAttModule() { return StepModule(0, -1); }
int PreviousDefModule() { return StepModule(1, -1); }
int PreviousVitModule() { return StepModule(2, -1); }

int AddModule(int, const char* name, int type)
{
    if (!name || !name[0]) {
        TraceError("SCRIPT ERROR in AddModule: namemodule is NULL or empty !");
        return 0;
    }
    TGarageCatalogue* g = Garage();
    // The type has to be checked before it serves as an index in the next statement. A full list
    // or an unfit name gives the same 0 as a bad type.
    if (!ValidModuleType(type) || !g || !FitsEntry(name)) return 0;
    return AddEntry(g->modules[type], g->moduleCounts[type], kGarageModules, name);
}

int ClearModeModule(int, int type)
{
    // A bad type is reported as 0 here, but ClearModule drops this result and returns 1
    // regardless.
    if (!ValidModuleType(type)) return 0;
    if (TGarageCatalogue* g = Garage()) g->moduleCounts[type] = 0;
    return 1;
}

int ClearModule(int type)
{
    ClearModeModule(0, type);
    return 1;
}

int GetUsedModAttIndex() { return Garage() ? Garage()->moduleCursors[0] : 0; }
int GetUsedModDefIndex() { return Garage() ? Garage()->moduleCursors[1] : 0; }
int GetUsedModVitIndex() { return Garage() ? Garage()->moduleCursors[2] : 0; }
const char* GetUsedModAttName() { return UsedModuleName(0); }
const char* GetUsedModDefName() { return UsedModuleName(1); }
const char* GetUsedModVitName() { return UsedModuleName(2); }

int IsModuleAvailable(int, const char* name, int type)
{
    // A bad type returns -1 without a trace, while an unknown module returns -1 with one.
    if (!ValidModuleType(type)) return -1;
    TGarageCatalogue* g = Garage();
    const int i = g ? FindEntry(g->modules[type], g->moduleCounts[type], name, EntryName) : -1;
    if (i < 0) {
        TraceError("SCRIPT ERROR in IsModuleAvailable: Can't find the module of type '%d' !", type);
        return -1;
    }
    return g->modules[type][i].available != 0 ? 1 : 0;
}

int SetModuleAvailable(int, const char* name, int type, int value)
{
    if (!ValidModuleType(type)) return -1;
    TGarageCatalogue* g = Garage();
    const int i = g ? FindEntry(g->modules[type], g->moduleCounts[type], name, EntryName) : -1;
    if (i < 0) {
        TraceError("SCRIPT ERROR in SetModuleAvailable: Can't find the module of type '%d' !", type);
        return -1;
    }
    // Enabling a module lets the next and previous steps rest on it; the cursor itself does not
    // move here.
    g->modules[type][i].available = value;
    return 1;
}

// ---- Race statistics ----

const char* GetPodAtRank(int rank)
{
    const char* name = gTInterfaceMenu ? InterfaceMenuGetPodAtRank(gTInterfaceMenu, rank) : nullptr;
    // The trace also appears when there is no menu interface, so it does not prove that the rank
    // is empty.
    if (!name) TraceError("SCRIPT ERROR in GetPodAtRank(): Cannot find the pod at rank '%d' !", rank);
    return name;
}

const char* GetPodStat(const char* pod, int statistic)
{
    return gTInterfaceMenu ? InterfaceMenuGetPodStat(gTInterfaceMenu, pod, statistic) : nullptr;
}

int GetPodStatImmediate(const char* entity, int statistic)
{
    TEntity* pod = GetEntityByName(entity);
    TPodStatsView view{};
    // The view is filled last, once the pod and the number are known to be valid; every failure
    // gives -1.
    if (!pod || statistic < 0 || statistic >= kPodStatistics || !PodGetStatsView(pod, &view)) return -1;
    switch (statistic) {
    case 0: return view.kills;
    // The valid flag separates a missing lap from a real time, so a script must treat -1 as no
    // lap. Statistic 2 works the same way for the last lap.
    case 1: return view.bestLapValid ? static_cast<int>(view.bestLap) : -1;
    case 2: return view.lastLapValid ? static_cast<int>(view.lastLap) : -1;
    // Scripts get whole numbers, so any fraction is dropped and not rounded.
    case 3: return static_cast<int>(view.topSpeed);
    case 4: return static_cast<int>(view.averageSpeed);
    case 8: return view.bonusUses;
    case 9: return view.audience;
    case 11: return static_cast<int>(view.longestLife);
    // Numbers 5, 6, 7 and 10 pass the range check but have no value here, so they give -1 as well.
    default: return -1;
    }
}

// Without a menu this and GetStatRankTime give 0, while the two bonus counts give -1.
int GetStatPodAudimat(const char* pod) { return gTInterfaceMenu ? InterfaceMenuGetStatPodAudimat(gTInterfaceMenu, pod) : 0; }
int GetStatRankTime(const char* pod, int position)
{
    return gTInterfaceMenu ? InterfaceMenuGetStatRankTime(gTInterfaceMenu, pod, position) : 0;
}
int GetBonusNegNum(const char* pod, int type)
{
    return gTInterfaceMenu ? InterfaceMenuGetBonusNegNum(gTInterfaceMenu, pod, type) : -1;
}
int GetBonusPlusNum(const char* pod, int type)
{
    return gTInterfaceMenu ? InterfaceMenuGetBonusPlusNum(gTInterfaceMenu, pod, type) : -1;
}

}  // namespace ScriptFnc
