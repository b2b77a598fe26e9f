// The race interface's text layer: construction, readouts, fade texts and the
// respawn countdown.
#include "presentation/interface/TInterfaceGame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/calls/Presentation.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "presentation/calls/Camera.h"
#include "presentation/calls/GameCore.h"
#include "presentation/effects/TSFX.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/interface/TText.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// The constructor copies these into colours, and Display picks them by position: 0 for the
// wrong-way text, 1 rank, 2 speed, 3 lap, 4 and 5 the two times, 6 module, 7 percentage, 8
// counters, 14 respawn countdown. Slot 10 is the time warning and 11 to 13 the pod names, so
// reordering the table recolours the readouts.
constexpr RwRGBA kInitialColours[kInterfaceColours] = {
    {255, 0, 0, 255},     {255, 255, 70, 255},  {185, 200, 215, 255}, {255, 255, 70, 255},  {185, 200, 215, 255},
    {185, 200, 215, 255}, {255, 255, 255, 255}, {0, 255, 0, 255},     {255, 0, 0, 255},     {255, 0, 0, 255},
    {255, 0, 0, 255},     {255, 255, 255, 180}, {0, 0, 255, 180},     {255, 0, 0, 180},     {255, 0, 0, 255},
};
// The order here is the order of awardTextures, which LoadBPTexture fills by the same index.
constexpr const char* kAwardNames[5] = {"bp_loop", "bp_spin", "bp_dep", "bp_shoot", "bp_shield"};
constexpr const char* kAwardFolder = "INTERFACES\\GAME\\TEXTURES\\";
constexpr uint8_t kPodDestroyedState = 15;

// The rising-then-falling factor of a pulse at p ms of d.
float PulseFactor(uint32_t p, uint32_t d)
{
    // With d = 1000 the factor is 0.5 at 250 ms, 1 at 500 and 0.5 again at 750.
    const uint32_t half = d / 2;
    // A duration of 1 ms has a half of 0, which must not become a divisor.
    if (half == 0) return 0;
    return p < half ? static_cast<float>(p) / half : static_cast<float>(d - p) / half;
}

// The timing the pulse and colour animations share.
template <class Anim>
void Begin(Anim& anim, uint32_t duration)
{
    anim.active = 1;
    anim.offset = 0;
    anim.duration = duration;
    anim.clock.Start();
}

// A start while running only changes the looping, or, past the peak, replays
// the fall from the mirrored point so the value does not jump.
template <class Anim>
void Retrigger(Anim& anim)
{
    // With a duration of 1000 and p = 700 the offset becomes 300: the factor is 0.6 at both
    // points, and from there it climbs to the peak again.
    const uint32_t p = anim.offset + anim.clock.Elapsed();
    if (anim.loop || p <= anim.duration / 2) return;
    // Past the end the subtraction would wrap around, being unsigned, so the animation restarts
    // from 0.
    anim.offset = p >= anim.duration ? 0 : anim.duration - p;
    anim.clock.Start();
}

// The running animation's point in its duration; at its end a looping one
// starts over and another stops, and neither applies that frame.
template <class Anim>
bool Progress(Anim& anim, uint32_t* p)
{
    if (!anim.active) return false;
    *p = anim.offset + anim.clock.Elapsed();
    if (*p < anim.duration) return true;
    if (anim.loop) {
        anim.clock.Start();
        // The offset left by Retrigger shortens one round only; later rounds run the full
        // duration.
        anim.offset = 0;
    } else {
        anim.active = 0;
    }
    return false;
}

// Lets callers read a pod's clock without a null check: a missing one is replaced by a single
// shared clock that is not started here.
TClock* ClockOf(TClock* clock)
{
    static TClock idle;
    return clock ? clock : &idle;
}

}  // namespace

int TPulseAnim::Start(float newBase, float newAmplitude, uint32_t newDuration, int32_t newLoop)
{
    // A zero duration is refused before anything is touched, so a running pulse goes on unchanged.
    if (newDuration == 0) return 0;
    // The looping is stored first because Retrigger reads it. For a running pulse it is the only
    // argument that counts: the new base, amplitude and duration are dropped.
    loop = newLoop;
    if (active) {
        Retrigger(*this);
        return 1;
    }
    base = newBase;
    amplitude = newAmplitude;
    Begin(*this, newDuration);
    return 1;
}

// Replaces the value only while the pulse runs, so the caller sets the resting value first. With
// base 20 and amplitude 0.5 the value climbs to 30 at the middle and returns to 20.
void TPulseAnim::Apply(float* value)
{
    uint32_t p;
    if (Progress(*this, &p)) *value = (PulseFactor(p, duration) * amplitude + 1.0f) * base;
}

int TColorAnim::Start(RwRGBA from, RwRGBA to, uint32_t newDuration, int32_t newLoop)
{
    if (newDuration == 0) return 0;
    loop = newLoop;
    if (active) {
        Retrigger(*this);
        return 1;
    }
    const RwUInt8 a[4] = {from.red, from.green, from.blue, from.alpha};
    const RwUInt8 b[4] = {to.red, to.green, to.blue, to.alpha};
    for (int i = 0; i < 4; ++i) {
        start[i] = a[i] / 255.0f;
        // The difference is signed so that a channel can fall as well: 255 to 0 gives start 1 and
        // delta -1.
        delta[i] = (static_cast<float>(b[i]) - a[i]) / 255.0f;
    }
    Begin(*this, newDuration);
    return 1;
}

// Moves the colour from the start colour to the target at the middle of the duration and back
// again. Outside a running animation the caller's colour stays as it was.
void TColorAnim::Apply(RwRGBA* colour)
{
    uint32_t p;
    if (!Progress(*this, &p)) return;
    const float f = PulseFactor(p, duration);
    RwUInt8* channels[4] = {&colour->red, &colour->green, &colour->blue, &colour->alpha};
    // The cast truncates, so 0.5 is added to round: a channel at 0.5 becomes 128.
    for (int i = 0; i < 4; ++i) *channels[i] = static_cast<RwUInt8>((start[i] + delta[i] * f) * 255.0f + 0.5f);
}

// Splits a speed so that DisplaySpeed can print each part at its own height: 123.45 gives "1",
// "23." and "45", while 87.05 gives no hundreds, "87." and "05".
TSpeedParts FormatSpeed(float speed)
{
    if (speed > 1000.0f) speed = 999.99f;
    // A speed is never below 0; one that is not a number reads 0 as well.
    if (!(speed >= 0.0f)) speed = 0.0f;
    const int whole = static_cast<int>(speed);
    // A thousandth of a hundredth absorbs the float's representation error, so
    // that 999.99 reads 999.99 and not 999.98.
    const int hundredths = static_cast<int>((static_cast<double>(speed) - whole) * 100.0 + 0.001);
    char text[32];
    std::snprintf(text, sizeof text, hundredths < 10 ? "%d.0%d" : "%d.%d", whole, hundredths);
    const char* dot = std::strchr(text, '.');
    TSpeedParts parts;
    // Parts returned empty are the sign of failure; DisplaySpeed tests the middle part for it.
    if (!dot || dot - text >= 6) return parts;
    const size_t at = static_cast<size_t>(dot - text);
    const std::string s = text;
    if (at == 3) parts.hundreds = s.substr(0, 1);
    // The middle part keeps the dot, and with three digits before it starts after the hundreds.
    parts.middle = s.substr(at == 3 ? 1 : 0, at - (at == 3 ? 1 : 0)) + ".";
    parts.decimals = s.substr(at + 1, 2);
    return parts;
}

// The separators belong to the parts, so 83456 ms gives "1", "'23" and ".45". Hundredths are
// truncated, and minutes are not wrapped at 60.
TClockParts FormatClock(uint32_t ms)
{
    char text[32];
    TClockParts parts;
    std::snprintf(text, sizeof text, "%u", ms / 60000);
    parts.minutes = text;
    const uint32_t seconds = ms / 1000 % 60, hundredths = ms / 10 % 100;
    std::snprintf(text, sizeof text, seconds < 10 ? "'0%u" : "'%u", seconds);
    parts.seconds = text;
    std::snprintf(text, sizeof text, hundredths < 10 ? ".0%u" : ".%u", hundredths);
    parts.hundredths = text;
    return parts;
}

TInterfaceGame::TInterfaceGame()
{
    for (int i = 0; i < kInterfaceColours; ++i) colours[i] = kInitialColours[i];
    // The objects must be loaded before the lookups below can find them by name.
    InterfaceMenuLoadInterfaceObj(gTInterfaceMenu, "interface_game");
    auto find = [](const char* name) { return InterfaceMenuGetInterfaceObj(gTInterfaceMenu, name); };
    const char* malusNames[3] = {"NB01", "NB02", "NB03"};
    const char* bonusNames[3] = {"B01", "B02", "B03"};
    for (int i = 0; i < 3; ++i) {
        // The assignment inside the condition is intended: an icon that is not found stays null
        // and is skipped, one that is found starts hidden.
        if ((malusIcons[i] = find(malusNames[i]))) EntitySetVisible(malusIcons[i], 0);
        if ((bonusIcons[i] = find(bonusNames[i]))) EntitySetVisible(bonusIcons[i], 0);
    }
    lifeGauge[0] = find("lg02bis");
    lifeGauge[1] = find("lg01");
    powerGauge[0] = find("eg03bis");
    powerGauge[2] = find("eg03ter");
    powerGauge[1] = find("eg10");
    powerGauge[3] = find("eg02bis");
    InitProgBar();
    targetIcon = find("target");
    TNetRaceView net;
    NetGetRaceView(&net);
    // Only an initialised network game of type 3 or 4 sets flagMode, which turns on the respawn
    // countdown and lets CreateRatSFX build its effect.
    if (net.initialized && (net.gameType == 3 || net.gameType == 4)) flagMode = 1;
    respawnCountdownOn = flagMode;
    // Fills the screen box and creates the brush and font that the readouts draw with. Its result
    // is not checked, as the readouts test font and brush themselves.
    InitIG();
    // This comes last because it overrides the switches set above, such as the countdown that
    // follows flagMode. Display looks at the same flag and leaves before drawing the readouts.
    if (gInterfaceGameOff) {
        for (TEntity* icon : bonusIcons)
            if (icon) EntitySetVisible(icon, 0);
        lifeGaugeOn = powerGaugeOn = progressBarOn = targetIconOn = podNamesOn = respawnCountdownOn = 0;
    }
}

TInterfaceGame::~TInterfaceGame()
{
    InterfaceMenuUnloadInterfaceObj(gTInterfaceMenu);
    if (brush) Rt2dBrushDestroy(brush);
    fadeTexts.clear();
    // The flag is global and outlives this object; clearing it lets the next race interface start
    // with its displays on.
    gInterfaceGameOff = 0;
}

// Clears each pointer held here to the given entity, so that no later frame uses it. The entity is
// only compared, never read, so it need not be intact. A new entity pointer in the class has to be
// added here too. If the shown pod is forgotten, Display fails with a trace until another is
// assigned.
void TInterfaceGame::ForgetEntity(const TEntity* entity)
{
    auto forget = [entity](TEntity*& held) {
        if (held == entity) held = nullptr;
    };
    for (TEntity** held : {&shownPod, &previousPod, &progressBar, &targetIcon, &flagHolder, &respawnPod}) forget(*held);
    for (TEntity*& held : malusIcons) forget(held);
    for (TEntity*& held : bonusIcons) forget(held);
    for (TEntity*& held : lifeGauge) forget(held);
    for (TEntity*& held : powerGauge) forget(held);
    for (TEntity*& held : markers) forget(held);
}

// One missing texture does not stop the others from loading: its slot stays null and the result
// becomes 0.
int TInterfaceGame::LoadBPTexture()
{
    int all = 1;
    for (int i = 0; i < 5; ++i) {
        awardTextures[i] = InterfaceLoadTexture(kAwardFolder, kAwardNames[i]);
        if (!awardTextures[i]) {
            TraceError("ERROR in TInterfaceGame::LoadBPTexture(): A problem occured loading the texture '%s' !",
                       kAwardNames[i]);
            all = 0;
        }
    }
    return all;
}

int TInterfaceGame::InitIG()
{
    LoadBPTexture();
    // The path is only a means to get the bounding box of the screen and is destroyed again on
    // each way out.
    Rt2dPath* path = Rt2dPathCreate();
    if (!path) {
        TraceError("ERROR in TInterfaceGame::InitIG(): Cannot allocate memory for the camera clip path !");
        return 0;
    }
    if (!Rt2dPathSetScreenRect(path)) {
        TraceError("ERROR in TInterfaceGame::InitIG(): Cannot get the camera clip path !");
        Rt2dPathDestroy(path);
        return 0;
    }
    // The box is what the centring of texts and the projection of pod names work from.
    Rt2dPathGetBoundingBox(path, &screen);
    if (!Rt2dPathDestroy(path)) TraceError("ERROR in TInterfaceGame::InitIG(): Cannot destroy the clip path !");
    // A brush that exists already is kept, so a repeated call does not leak one.
    if (!brush) {
        brush = Rt2dBrushCreate();
        if (!brush) return 0;
        brush->halfwidth = 0;
    }
    // A font that cannot be set does not make the initialisation fail.
    SetFont("AB16");
    return 1;
}

// Looks the font up by its name key, and on a miss loads it and looks again. The current font is
// replaced only at the end, so after a failure the previous one stays in use.
int TInterfaceGame::SetFont(const char* name)
{
    if (!name) {
        TraceError("ERROR in TInterfaceGame::SetFont(): 'fontName' is NULL !");
        return 0;
    }
    if (!gTText) return 0;
    const uint64_t key = NameKey(0, name);
    Rt2dFont* found = gTText->FindFont(key);
    if (!found) {
        if (!gTText->LoadFont(name)) return 0;
        found = gTText->FindFont(key);
    }
    if (!found) {
        TraceError("ERROR in TInterfaceGame::SetFont(): Cannot find the font '%s' !", name);
        return 0;
    }
    font = found;
    return 1;
}

int TInterfaceGame::CreateRatSFX()
{
    if (!flagMode) return 1;
    TSFX* rat = CreateRatEffect();
    if (!rat) return 1;
    // A registered effect is left to the manager. With no manager, or after a refusal, nothing
    // else holds it, so it is deleted here; the result is 1 either way.
    if (gTSFXManager && gTSFXManager->Register(rat->GetName(), rat))
        rat->SetActive(1);
    else
        delete rat;
    return 1;
}

int TInterfaceGame::SetLimitTime(uint32_t h, uint32_t m, uint32_t s)
{
    TPodRaceView player;
    TEntity* pod = RacePlayer1();
    // Remembers the lap clock's reading so that DisplayTime counts from this moment and not from
    // the start of the lap. A one-minute limit set at 20000 ms leaves 60000 + 20000 - 50000 =
    // 30000 ms at 50000.
    if (pod && PodGetRaceView(pod, &player)) limitReference = ClockOf(player.lapClock)->Elapsed();
    // A time of zero removes the limit. limitOn keeps its value, which is harmless because
    // DisplayTime asks for a limit above 0 as well.
    if (h == 0 && m == 0 && s == 0) {
        limit = 0;
        return 0;
    }
    limitOn = 1;
    // Hours, minutes and seconds become milliseconds: 0, 1, 30 gives 90000.
    limit = ((h * 60 + m) * 60 + s) * 1000;
    return 1;
}

// Sets, in milliseconds, the remaining time below which DisplayTime starts its warning pulse and
// timer sound.
int TInterfaceGame::SetFinishTime(uint32_t seconds)
{
    timeWarning = seconds * 1000;
    return 1;
}

int TInterfaceGame::StartRespawnChrono(TEntity* pod)
{
    if (!pod) return 0;
    respawnPod = pod;
    respawnClock.Start();
    // DisplayRespawnChrono speaks only when the second falls below this value. Starting at 4 makes
    // 3 the first one announced, and a longer delay counts down silently until then.
    lastSecond = 4;
    return 1;
}

float TInterfaceGame::Width(const char* text, float height) const
{
    return font && text ? Rt2dFontGetStringWidth(font, text, height) : 0.0f;
}

// The font call moves the anchor past the printed string, which DisplaySpeed uses to chain its
// parts. Without font, brush or text nothing is drawn and the result is false.
bool TInterfaceGame::Show(const char* text, float height, RwVector2* anchor)
{
    return font && brush && text && Rt2dFontShow(font, text, height, anchor, brush) != nullptr;
}

void TInterfaceGame::SetColour(RwRGBA colour)
{
    // The same colour at all four corners gives an even fill without a gradient.
    if (brush) Rt2dBrushSetCornerColors(brush, &colour, &colour, &colour, &colour);
}

int TInterfaceGame::PrintTextAt(const char* string, float height, RwRGBA colour, float x, float y)
{
    SetColour(colour);
    // y is measured from the opposite edge of the 480-unit page to the readouts' y, so 100 becomes
    // Y(380).
    RwVector2 anchor = {X(x), Y(480.0f - y)};
    Show(string, Y(height), &anchor);
    return 1;
}

// The precondition check shared by the readouts; the readout's name is passed only for the trace.
// DisplayPodName asks for the pod check alone and tests font and brush itself without a trace.
bool TInterfaceGame::Ready(const char* readout, bool fontAndBrush)
{
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::%s(): No pod assigned to the game interface !", readout);
        return false;
    }
    if (!fontAndBrush) return true;
    if (!font) {
        TraceError("ERROR in TInterfaceGame::%s(): No font assigned to the game interface !", readout);
        return false;
    }
    if (!brush) {
        TraceError("ERROR in TInterfaceGame::%s(): No brush was allocated for the game interface !", readout);
        return false;
    }
    return true;
}

template <class Value>
void TInterfaceGame::NumberPulse(Value& last, Value value, TPulseAnim& pulse, float base, float amplitude,
                                 uint32_t duration)
{
    // Only a change of the same pod's value pulses. When another pod is shown, its value is taken
    // over silently and a running pulse is stopped, since the difference is no event in the race.
    // previousPod moves on at the end of Display, so the readouts of one frame agree on this.
    if (shownPod == previousPod) {
        if (value != last) {
            last = value;
            pulse.Start(base, amplitude, duration, 0);
        }
    } else {
        last = value;
        pulse.Stop();
    }
}

// Fade texts.

namespace {

// The first state of a new fade text; 3 when it would show nothing.
uint8_t FirstState(uint32_t fadeIn, uint32_t stay, uint32_t fadeOut, int32_t permanent)
{
    // The states are 0 fading in, 1 staying, 2 fading out and 3 finished; phases of zero length
    // are skipped.
    if (fadeIn > 0) return 0;
    if (stay > 0) return 1;
    if (fadeOut > 0) return 2;
    return permanent ? 1 : 3;
}

}  // namespace

int TInterfaceGame::SetFadeText(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, uint32_t stay,
                                uint32_t fadeOut, float x, float y, int32_t permanent)
{
    return AddFade(index, height, colour, fadeIn, stay, fadeOut, x, y, nullptr, permanent);
}

int TInterfaceGame::SetFadeTextBox(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, uint32_t stay,
                                   uint32_t fadeOut, float x, float y, float width, float boxHeight,
                                   int32_t permanent)
{
    // The size travels as a pointer, and a null one is how AddFade recognises a text without a
    // box.
    const float box[2] = {width, boxHeight};
    return AddFade(index, height, colour, fadeIn, stay, fadeOut, x, y, box, permanent);
}

int TInterfaceGame::AddFade(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, uint32_t stay,
                            uint32_t fadeOut, float x, float y, const float* box, int32_t permanent)
{
    // Both kinds trace a missing text under SetFadeText's name.
    const char* text = gTText ? gTText->GetTextAtIndex(index) : nullptr;
    if (!text) {
        TraceError("ERROR in TInterfaceGame::SetFadeText(): Cannot find the text at index %d !", index);
        return 0;
    }
    // The list holds one entry for an index, so a new request replaces the old text. This happens
    // before the state check below, so a request that would show nothing still removes the text
    // already there.
    for (auto it = fadeTexts.begin(); it != fadeTexts.end(); ++it)
        if (it->index == index) {
            fadeTexts.erase(it);
            break;
        }
    TFadeText node;
    node.index = index;
    node.colour = colour;
    node.height = Y(height);
    // What x and y below 0 centre: the box, or the string at its height.
    float across = 0, down = 0;
    if (box) {
        node.boxed = 1;
        // The factor is 1/640: a box 320 wide covers half of the page width. A negative width
        // takes the whole screen.
        node.boxWidth = box[0] < 0 ? screen.w : box[0] * PageSpanIn(screen.w, screen.h).width * 0.0015625f;
        node.boxHeight = box[1] < 0 ? screen.h : Y(box[1]);
        across = node.boxWidth;
        down = node.boxHeight;
    } else {
        across = Width(text, node.height);
        down = node.height;
    }
    // A negative coordinate centres on its axis: a width of 200 on a screen 640 wide starts at
    // 220.
    node.x = x < 0 ? (screen.w - across) / 2 : X(x);
    node.y = y < 0 ? (screen.h - down) / 2 : Y(y);
    node.fadeIn = fadeIn;
    node.stay = stay;
    node.fadeOut = fadeOut;
    node.permanent = permanent;
    node.state = FirstState(fadeIn, stay, fadeOut, permanent);
    if (node.state == 3) return 0;
    // A failed allocation is turned into the result 0 here and does not leave the function as an
    // exception.
    try {
        fadeTexts.push_back(node);
    } catch (...) {
        return 0;
    }
    // The clock is started on the copy in the list, because that is the one ShowFadeTextAt reads.
    fadeTexts.back().clock.Start();
    return 1;
}

// With no stay or fade-out and the permanent mark set, the text remains after its fade-in until
// StopFadeText is called for its index.
int TInterfaceGame::StartFadeText(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, float x, float y)
{
    return SetFadeText(index, height, colour, fadeIn, 0, 0, x, y, 1);
}

int TInterfaceGame::StartFadeTextBox(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, float x, float y,
                                     float width, float boxHeight)
{
    return SetFadeTextBox(index, height, colour, fadeIn, 0, 0, x, y, width, boxHeight, 1);
}

// Ends a permanent text, either at once when fadeOut is 0 or by sending it to the fading state.
// Timed texts are passed over and run their own course; 0 means no permanent text had that index.
int TInterfaceGame::StopFadeText(int32_t index, uint32_t fadeOut)
{
    for (auto it = fadeTexts.begin(); it != fadeTexts.end(); ++it) {
        if (it->index != index || !it->permanent) continue;
        if (fadeOut == 0) {
            fadeTexts.erase(it);
            return 1;
        }
        // The fade starts from the text's full alpha, even if it was still fading in.
        it->state = 2;
        it->fadeOut = fadeOut;
        // Without the mark a second stop request no longer matches this text, so it cannot restart
        // the fade.
        it->permanent = 0;
        it->clock.Start();
        return 1;
    }
    return 0;
}

// Advances one text through its states and draws it. With no font, brush or text it returns before
// the state changes, so the entry stays in the list.
int TInterfaceGame::ShowFadeTextAt(TFadeText& node)
{
    if (!font) {
        TraceError("ERROR in TInterfaceGame::ShowFadeTextAt(): No font assigned to the game interface !");
        return 0;
    }
    if (!brush) {
        TraceError("ERROR in TInterfaceGame::ShowFadeTextAt(): No brush was allocated for the game interface !");
        return 0;
    }
    if (!gTText) {
        TraceError("ERROR in TInterfaceGame::ShowFadeTextAt(): 'gTText' is NULL !");
        return 0;
    }
    const char* text = gTText->GetTextAtIndex(node.index);
    if (!text) {
        TraceError("ERROR in TInterfaceGame::ShowFadeTextAt(): Cannot find the text at index %d !", node.index);
        return 0;
    }
    const uint32_t t = node.clock.Elapsed();
    // Held in 32 bits so that the product with the time does not overflow a byte: 200 at 500 of
    // 1000 ms gives 100.
    uint32_t a = node.colour.alpha;
    switch (node.state) {
    case 0:
        // The division is by a fadeIn above 0, as FirstState gives state 0 only then.
        if (t <= node.fadeIn) {
            a = a * t / node.fadeIn;
        } else if (node.permanent) {
            // The clock is not restarted, because a permanent text's stay is not timed.
            node.state = 1;
        } else if (node.stay > 0) {
            node.state = 1;
            // Each phase measures from its own start, so the clock restarts with each timed state.
            node.clock.Start();
        } else if (node.fadeOut > 0) {
            node.state = 2;
            node.clock.Start();
        } else {
            node.state = 3;
        }
        break;
    case 1:
        if (!node.permanent && t > node.stay) {
            if (node.fadeOut > 0) {
                node.state = 2;
                node.clock.Start();
            } else {
                node.state = 3;
            }
        }
        break;
    // fadeOut is above 0 on each way into this state: FirstState and the cases above test it, and
    // StopFadeText erases the text at 0.
    case 2:
        if (t <= node.fadeOut)
            a = a - a * t / node.fadeOut;
        else
            node.state = 3;
        break;
    default:
        node.state = 3;
        break;
    }
    // A finished text is not drawn; UpdateFadeTexts removes it right after this call.
    if (node.state == 3) return 1;
    RwRGBA colour = node.colour;
    colour.alpha = static_cast<RwUInt8>(a);
    SetColour(colour);
    if (node.boxed) {
        const Rt2dBox box = {node.x, node.y, node.boxWidth, node.boxHeight};
        Rt2dFontShowWrapped(font, text, node.height, &box, rt2dJUSTIFYCENTER, brush);
    } else {
        RwVector2 anchor = {node.x, node.y};
        Rt2dFontShow(font, text, node.height, &anchor, brush);
    }
    return 1;
}

int TInterfaceGame::UpdateFadeTexts()
{
    // The iterator advances only when nothing is erased, as erase already returns the next entry.
    // A text that could not be shown does not change the result.
    for (auto it = fadeTexts.begin(); it != fadeTexts.end();) {
        ShowFadeTextAt(*it);
        if (it->state == 3)
            it = fadeTexts.erase(it);
        else
            ++it;
    }
    return 1;
}

// Readouts.

int TInterfaceGame::Display()
{
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::Display(): No pod assigned to the game interface !");
        return 0;
    }
    // The 2D drawing that follows goes to the interface camera, so this comes before any text is
    // shown.
    if (TCamera* iface = EngineGetInterfaceCamera()) Rt2dSetCamera(CameraGetEngineCamera(iface));
    Rt2dSetCurveTolerance(0.5f);
    TPodRaceView pod;
    const bool isPod = PodGetRaceView(shownPod, &pod);
    // wrongWayShown makes the start and the stop happen once per change. Without it AddFade would
    // replace the text each frame and its fade-in would begin anew.
    if (!wrongWayShown && isPod && pod.wrongWay && wrongWayDisplayOn) {
        StartFadeText(404, 40, colours[0], 1000, -1, 310);
        wrongWayShown = 1;
    } else if (wrongWayShown && !(isPod && pod.wrongWay) && wrongWayDisplayOn) {
        StopFadeText(404, 1000);
        wrongWayShown = 0;
    }
    // The wrong-way state above is still followed while the interface is off, but nothing is
    // drawn, and previousPod stays as it is.
    if (gInterfaceGameOff) return 0;
    const float m = margin;
    // The results are joined with &= and not &&, so a failing readout does not keep the later ones
    // from being drawn.
    bool ok = UpdateFadeTexts() != 0;
    if (rankOn) ok &= DisplayRank(colours[1], m, 480 - m - 20, 35, 25) != 0;
    ok &= DisplaySpeed(colours[2], m, 480 - m - 50, 35, 25, 15) != 0;
    if (lapOn) ok &= DisplayLapNum(colours[3], 640 - m, 480 - m - 20, 35, 25) != 0;
    ok &= DisplayTime(colours[4], colours[5], 640 - m, 480 - m - 50, 25, 15) != 0;
    ok &= DisplayMode(colours[6], 590, 50, 32) != 0;
    if (percentOn) ok &= DisplayPercent(percentValue, colours[7], -1, 415, 40, 20) != 0;
    // The row is chosen by the number of counters shown: two of them stand at 275 and 417.
    static constexpr float kCounterX[3][3] = {{345, 0, 0}, {275, 417, 0}, {275, 345, 417}};
    if (shownCount >= 1 && shownCount <= 3)
        for (int i = 0; i < shownCount; ++i)
            if (shownSlots[i]) DisplayNum(colours[8], kCounterX[shownCount - 1][i], 250, 16, shownSlots[i]->count);
    ok &= DisplayPodName(15, 200) != 0;
    ok &= DisplayRespawnChrono(colours[14], -1, 330, 40) != 0;
    // This must come after the readouts, because NumberPulse and DisplayTime compare the two pods
    // to notice a change.
    previousPod = shownPod;
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplayRank(RwRGBA colour, float x, float y, float h, float hs)
{
    if (!Ready("DisplayRank")) return 0;
    TTrackRaceView track;
    // Eight stands in when the track cannot be read; the readout goes on after the warning.
    uint16_t n = 8;
    if (gTrack && TrackGetRaceView(gTrack, &track))
        n = track.podCount > 99 ? 99 : track.podCount;
    else
        TraceError("WARNING in TInterfaceGame::DisplayRank(): Cannot get the pod number !");
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    // The rank is kept within the pod count, so it cannot read 9/8.
    uint16_t rank = pod.rank > n ? n : pod.rank;
    float hp = Y(h);
    // hp is the resting height and the base of the pulse; Apply then raises it by up to half.
    NumberPulse(lastRank, rank, rankPulse, hp, 0.5f, 500);
    rankPulse.Apply(&hp);
    char rankText[8], countText[8];
    std::snprintf(rankText, sizeof rankText, "%d", rank);
    std::snprintf(countText, sizeof countText, "/%d", n);
    SetColour(colour);
    brush->halfwidth = 0;
    // Below nine pods the rank needs a single digit, so one digit's width is taken off and the
    // total moves closer. From nine on, room for two digits is kept.
    const float c9 = n < 9 ? Width("9", hp) : 0;
    const float c99 = Width("99", hp);
    // Drawing starts from an identity transform and the pop restores the previous one. The pop
    // must be reached on each path, which is why failures here set a result and do not return.
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    RwVector2 anchor = {X(x), Y(y)};
    bool ok = Show(rankText, hp, &anchor);
    if (!ok) TraceError("ERROR in TInterfaceGame::DisplayRank(): Cannot print the current lap !");
    anchor = {X(x) + c99 - c9, Y(y)};
    if (ok && !(ok = Show(countText, Y(hs), &anchor)))
        TraceError("ERROR in TInterfaceGame::DisplayRank(): Cannot print the total lap !");
    Rt2dTransformPop();
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplayLapNum(RwRGBA colour, float x, float y, float h, float hs)
{
    if (!Ready("DisplayLapNum")) return 0;
    TTrackRaceView track;
    uint16_t total = gTrack && TrackGetRaceView(gTrack, &track) ? track.lapCount : 0;
    if (total > 99) total = 99;
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    // The lap under way is one more than the laps done. After the last lap the limit below keeps
    // it at the total, so 3 of 3 done shows 3/3 and not 4/3.
    uint16_t lap = static_cast<uint16_t>(pod.lapsDone + 1);
    if (lap > total) lap = total;
    float hp = Y(h);
    NumberPulse(lastLap, lap, lapPulse, hp, 0.5f, 500);
    lapPulse.Apply(&hp);
    char lapText[8], totalText[8];
    std::snprintf(lapText, sizeof lapText, "%d", lap);
    std::snprintf(totalText, sizeof totalText, "/%d", total);
    // x is the right edge, so both widths are measured first; the lap's width includes its pulse,
    // and it grows to the left while the total stays in place.
    const float w1 = Width(lapText, hp), w2 = Width(totalText, Y(hs));
    SetColour(colour);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    RwVector2 anchor = {X(x) - w1 - w2, Y(y)};
    bool ok = Show(lapText, hp, &anchor);
    anchor = {X(x) - w2, Y(y)};
    ok = Show(totalText, Y(hs), &anchor) && ok;
    Rt2dTransformPop();
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplaySpeed(RwRGBA colour, float x, float y, float hA, float hB, float hC)
{
    if (!Ready("DisplaySpeed")) return 0;
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    const TSpeedParts parts = FormatSpeed(pod.speedKmh);
    if (parts.middle.empty()) {
        TraceError("ERROR in TInterfaceGame::DisplaySpeed(): Cannot find the dot '.' in the speed string !");
        return 0;
    }
    SetColour(colour);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    RwVector2 anchor = {X(x), Y(y)};
    int result = 1;
    // The chain stops at the first part that fails. When there are no hundreds, or they were
    // printed, control falls to the next part, and all three use the one anchor that Show moves
    // along.
    if (!parts.hundreds.empty() && !Show(parts.hundreds.c_str(), Y(hA), &anchor)) {
        TraceError("ERROR in TInterfaceGame::DisplaySpeed(): Cannot print the hundred !");
        result = 0;
    } else if (!Show(parts.middle.c_str(), Y(hB), &anchor)) {
        TraceError("ERROR in TInterfaceGame::DisplaySpeed(): Cannot print the ten, unit and dot !");
        result = 0;
    } else if (!Show(parts.decimals.c_str(), Y(hC), &anchor)) {
        TraceError("ERROR in TInterfaceGame::DisplaySpeed(): Cannot print the tenth and hundredth !");
        result = 0;
    } else {
        // The unit is placed by the widest layout, not by the anchor, so it stays still while the
        // number of digits changes.
        anchor = {X(x) + Width("9", Y(hA)) + Width("99.", Y(hB)) + Width("99", Y(hC)), Y(y)};
        if (!Show(" nmh", Y(hC), &anchor)) {
            TraceError("ERROR in TInterfaceGame::DisplaySpeed(): Cannot print the unit !");
            result = 0;
        }
    }
    Rt2dTransformPop();
    return result;
}

// x is the right edge in screen units, already converted by the caller. Seconds and hundredths get
// slots as wide as "'99", so they keep their places while the digits change, and the minutes grow
// to the left.
int TInterfaceGame::DrawClock(uint32_t ms, float x, float y, float h)
{
    const TClockParts parts = FormatClock(ms);
    const float c = Width("'99", h);
    RwVector2 anchor = {x - 2 * c - Width(parts.minutes.c_str(), h), y};
    bool ok = Show(parts.minutes.c_str(), h, &anchor);
    anchor = {x - 2 * c, y};
    ok = Show(parts.seconds.c_str(), h, &anchor) && ok;
    anchor = {x - c, y};
    ok = Show(parts.hundredths.c_str(), h, &anchor) && ok;
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplayTime(RwRGBA colour, RwRGBA bestColour, float x, float y, float h, float hs)
{
    if (!Ready("DisplayTime")) return 0;
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    TClock* lapClock = ClockOf(pod.lapClock);
    TClock* lifeClock = ClockOf(pod.lifeClock);
    int64_t t;
    bool countdown = true;
    // A lap limit comes before a total limit; with neither, the lap time counts up. The 64-bit
    // type lets the difference go below 0 instead of wrapping, and it is then held at 0.
    if (limitOn && limit > 0)
        t = static_cast<int64_t>(limit) + limitReference - lapClock->Elapsed();
    else if (totalLimitOn && totalLimit > 0)
        t = static_cast<int64_t>(totalLimit) - lifeClock->Elapsed();
    else {
        t = lapClock->Elapsed();
        countdown = false;
    }
    if (t < 0) t = 0;
    float hp = Y(h);
    RwRGBA shown = colour;
    if (countdown) {
        auto stopTimer = [] {
            if (!gTSoundManager) return;
            if (TSoundInstance* inst = gTSoundManager->GetSoundInst("Timer", "timer_inst"))
                gTSoundManager->StopSound(inst);
        };
        // The warning belonged to the pod shown before, so it is cut off at once; the new pod can
        // start its own below.
        if (shownPod != previousPod && timeColourPulse.active) {
            timePulse.Stop();
            timeColourPulse.Stop();
            stopTimer();
        }
        // When the race is over, the clock is paused or the time has run out, only the looping
        // ends. The current round plays out and the colour does not jump, while the sound stops at
        // once.
        if (pod.raceOver || lapClock->paused || t == 0) {
            if (timeColourPulse.active) {
                timePulse.StopLooping();
                timeColourPulse.StopLooping();
                stopTimer();
            }
        } else if (t < timeWarning && !timeColourPulse.active) {
            // timeColourPulse.active guards this branch, so the pulses and the looping sound start
            // once per warning and not each frame.
            timePulse.Start(hp, 0.5f, 1000, 1);
            timeColourPulse.Start(colour, colours[10], 1000, 1);
            if (gTSoundManager) gTSoundManager->Play2DSound("Timer", "timer_inst", 1, -1);
        }
        timePulse.Apply(&hp);
        timeColourPulse.Apply(&shown);
    }
    SetColour(shown);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    bool ok = DrawClock(static_cast<uint32_t>(t), X(x), Y(y), hp) != 0;
    SetColour(bestColour);
    float hb = Y(hs);
    // An amplitude of 1 doubles the height at the peak when the best lap changes.
    NumberPulse(lastBestLap, pod.bestLap, bestLapPulse, hb, 1.0f, 1000);
    bestLapPulse.Apply(&hb);
    if (pod.hasLapTime) {
        // The row is offset by the resting height h, not the pulsing hp, so the best lap does not
        // move during the warning.
        ok = DrawClock(pod.bestLap, X(x), Y(y) - Y(h), hb) && ok;
    } else {
        const char* none = "-'- -.- -";
        RwVector2 anchor = {X(x) - Width(none, hb), Y(y) - Y(h)};
        ok = Show(none, hb, &anchor) && ok;
    }
    Rt2dTransformPop();
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplayMode(RwRGBA colour, float x, float y, float h)
{
    // A hidden label counts as success, so Display does not report a failure for it.
    if (!moduleLabelOn || gGameState == kPodDestroyedState) return 1;
    if (!Ready("DisplayMode")) return 0;
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    // The cast turns a negative module into a large number, which the test against 3 below rejects
    // along with other unknown modules.
    const uint16_t module = static_cast<uint16_t>(pod.module);
    float hp = Y(h);
    NumberPulse(lastModule, module, modulePulse, hp, 0.5f, 500);
    modulePulse.Apply(&hp);
    // The text indices do not follow the module order: module 1 uses 127 and module 2 uses 126.
    static constexpr int32_t kLabels[3] = {125, 127, 126};
    const char* text = gTText && module < 3 ? gTText->GetTextAtIndex(kLabels[module]) : nullptr;
    if (!text) return 0;
    char label[4] = {};
    // Three characters at most are copied into four zeroed ones, so the label always ends in a
    // zero.
    std::strncpy(label, text, 3);
    const float w = Width(label, hp);
    SetColour(colour);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    // x is the centre of the label. The anchor drops by 0.3 of the extra height, so a pulse that
    // adds 10 lowers it by 3 and the label grows both ways.
    RwVector2 anchor = {x < 0 ? (screen.w - w) / 2 : X(x) - w / 2, Y(y) - 0.3f * (hp - Y(h))};
    const bool ok = Show(label, hp, &anchor);
    Rt2dTransformPop();
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplayPercent(int8_t value, RwRGBA colour, float x, float y, float h, float hs)
{
    if (!Ready("DisplayLapNum")) return 0;
    char text[16];
    std::snprintf(text, sizeof text, "%3d %%", value);
    const char* word = "Contaminate";
    SetColour(colour);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    // Centring uses the width of "100 %" and not of the current text, so the number does not shift
    // as its value changes.
    RwVector2 anchor = {x < 0 ? (screen.w - Width("100 %", Y(h))) / 2 : X(x), Y(y - h + 4)};
    bool ok = Show(text, Y(h), &anchor);
    // The word goes its own height hs below the number.
    anchor = {x < 0 ? (screen.w - Width(word, Y(hs))) / 2 : X(x), Y(y - h - hs + 4)};
    ok = Show(word, Y(hs), &anchor) && ok;
    Rt2dTransformPop();
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplayNum(RwRGBA colour, float x, float y, float h, uint8_t count)
{
    if (!Ready("DisplayNum")) return 0;
    char text[8];
    // The count is held at two digits, and the text is right-aligned at x.
    std::snprintf(text, sizeof text, "%d", count > 99 ? 99 : count);
    SetColour(colour);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    RwVector2 anchor = {X(x) - Width(text, Y(h)), Y(y)};
    const bool ok = Show(text, Y(h), &anchor);
    Rt2dTransformPop();
    return ok ? 1 : 0;
}

// Writes names over the other pods as the race camera sees them, up to maxDistance in depth. A
// missing camera, pod list, font or brush counts as nothing to draw and gives 1.
int TInterfaceGame::DisplayPodName(float h, float maxDistance)
{
    if (!podNamesOn) return 1;
    if (!Ready("DisplayPodName", false)) return 0;
    TCamera* race = EngineGetRaceCamera();
    RwCamera* camera = race ? CameraGetEngineCamera(race) : nullptr;
    TKeyList* pods = RacePodList();
    if (!camera || !pods || !font || !brush) return 1;
    TNetRaceView net;
    NetGetRaceView(&net);
    SetColour(colours[11]);
    for (TKeyListNode* node = pods->head; node; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        RwVector3 p;
        if (pod == shownPod || !EntityGetNamePoint(pod, &p)) continue;
        RwVector3 c;
        // The view matrix gives a point whose x and y, divided by its depth z, run from 0 to 1
        // across the view.
        RwVector3TransformPoints(&c, &p, 1, &camera->viewMatrix);
        // Points behind the camera or too far away are left out, and a depth of 0 must be, because
        // z is the divisor below.
        if (c.z < 0 || c.z > maxDistance || c.z == 0) continue;
        const char* name = EntityGetName(pod);
        if (!name) continue;
        if (net.initialized) {
            // The player number is the digit of "POD_NET%d" or "Player%d".
            const size_t at = std::strncmp(name, "POD_NET", 7) == 0 ? 7 : 6;
            // "POD_NET2" gives 2 from position 7 and "Player3" gives 3 from position 6. A name too
            // short to have a digit gives -1.
            const int32_t number = std::strlen(name) > at ? name[at] - '0' : -1;
            if (const char* player = NetGetPlayerName(number)) {
                // Game types 2 and 3 colour the name by team: slot 13 for team 1 and slot 12 for
                // the rest.
                if (net.gameType == 2 || net.gameType == 3)
                    SetColour(NetGetPlayerTeam(number) == 1 ? colours[13] : colours[12]);
                name = player;
            }
        }
        Rt2dTransformPush();
        Rt2dTransformSetIdentity();
        // With a screen of 640 by 480, the point (5, 2.5, 10) lands at 320 across, less half the
        // name's width, and at (1 - 0.25) * 480 = 360. The subtraction from 1 turns the view's y
        // over to that of the 2D page.
        RwVector2 anchor = {c.x * screen.w / c.z - Width(name, Y(h)) / 2, (1 - c.y / c.z) * screen.h};
        Show(name, Y(h), &anchor);
        Rt2dTransformPop();
    }
    return 1;
}

int TInterfaceGame::DisplayRespawnChrono(RwRGBA colour, float x, float y, float h)
{
    if (!respawnCountdownOn || !respawnPod) return 1;
    TPodRaceView pod;
    if (PodGetRaceView(respawnPod, &pod) && pod.raceOver) return 1;
    TTrackRaceView track;
    const float delay = gTrack && TrackGetRaceView(gTrack, &track) ? track.respawnDelay : 0;
    // Both terms are cut to whole seconds: a delay of 5 with 2300 ms gone leaves 3.
    int32_t s = static_cast<int32_t>(delay) - static_cast<int32_t>(respawnClock.Elapsed() / 1000);
    if (s < 0) s = 0;
    // Every whole second at or below the last one announced is announced, so
    // that the countdown ends whatever the delay and the frame time.
    if (s < lastSecond) {
        const bool voice = gTSoundManager && !gTSoundManager->voiceOff;
        lastSecond = s;
        static constexpr const char* kVoices[4] = {"go", "one", "two", "three"};
        // The second is the index into the voice names; 0 is handled apart because it also ends
        // the countdown.
        if (s <= 3 && s >= 1 && voice) gTSoundManager->Play2DSound(kVoices[s], nullptr, 0, -1);
        if (s == 0) {
            if (voice) gTSoundManager->Play2DSound("go", nullptr, 0, -1);
            // The closing text is a timed one, with 400 ms fading in, 600 staying and 1000 fading
            // out, so UpdateFadeTexts removes it without a stop call.
            SetFadeText(403, h, colour, 400, 600, 1000, x, y, 0);
            // Clearing the pod ends the countdown: later frames leave at the top until
            // StartRespawnChrono sets one again.
            respawnPod = nullptr;
            TNetRaceView net;
            NetGetRaceView(&net);
            // The game state goes back to the one the network race view reports.
            gGameState = net.raceGameState;
            return 1;
        }
    }
    // Tested only after the announcements, so the countdown still ends and restores the game state
    // when nothing can be drawn.
    if (!font || !brush) return 0;
    char text[12];
    std::snprintf(text, sizeof text, "%d", s);
    SetColour(colour);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    RwVector2 anchor = {x < 0 ? (screen.w - Width(text, Y(h))) / 2 : X(x), Y(y)};
    const bool ok = Show(text, Y(h), &anchor);
    Rt2dTransformPop();
    return ok ? 1 : 0;
}
