#pragma once
// The race interface: the overlay drawn over a race (rank, speed, lap count,
// lap time with its countdowns, module label, percentage, fading texts, the
// other pods' names, the award and malus counters, the respawn countdown) on
// a virtual 640 x 480 screen whose y counts from the bottom, and the 3D
// indicators of the interface world (gauges, bonus icons, award and malus
// icons, progress bar, target icon, flag holder).
#include <cstdint>
#include <list>
#include <string>

#include "Rt2d.h"
#include "game/core/TClock.h"
#include "presentation/interface/PageSpan.h"
#include "presentation/calls/Race.h"

class TEntity;

// While set the race interface draws and updates nothing; the game core sets
// it from Game.ini's DrawInterfaceGame at the first tick.
extern int32_t gInterfaceGameOff;

// A height (or value) that rises and falls back once over its duration.
struct TPulseAnim {
    int32_t active = 0;
    int32_t loop = 0;
    float base = 0;
    float amplitude = 0;
    TClock clock;
    uint32_t duration = 0;
    uint32_t offset = 0;

    void Init() { *this = TPulseAnim(); }
    int Start(float base, float amplitude, uint32_t duration, int32_t loop);
    void Stop() { active = 0; }
    void StopLooping() { loop = 0; }
    void Apply(float* value);
};

struct TColorAnim {
    int32_t active = 0;
    int32_t loop = 0;
    float start[4] = {};
    float delta[4] = {};
    TClock clock;
    uint32_t duration = 0;
    uint32_t offset = 0;

    void Init() { *this = TColorAnim(); }
    int Start(RwRGBA from, RwRGBA to, uint32_t duration, int32_t loop);
    void Stop() { active = 0; }
    void StopLooping() { loop = 0; }
    void Apply(RwRGBA* colour);
};

struct TFadeText {
    int32_t index = 0;
    RwRGBA colour = {};
    float height = 0;
    int32_t boxed = 0;
    float x = 0, y = 0;
    float boxWidth = 0, boxHeight = 0;
    TClock clock;
    uint32_t stay = 0, fadeIn = 0, fadeOut = 0;
    uint8_t state = 0;  // 0 fading in, 1 shown, 2 fading out, 3 ended
    int32_t permanent = 0;
};

struct TIconSlot {
    RwTexture* key = nullptr;
    TClock clock;
    uint8_t count = 0;
};

// The speed readout's three parts: hundreds, the other whole digits with the
// dot, the two decimals; empty parts when the speed string has no dot.
struct TSpeedParts {
    std::string hundreds, middle, decimals;
};
TSpeedParts FormatSpeed(float speedKmh);
// A time's three parts as the lap clock shows them: "%d" minutes, "'SS", ".CC".
struct TClockParts {
    std::string minutes, seconds, hundredths;
};
TClockParts FormatClock(uint32_t ms);

constexpr int kProgressMarkers = 9;
constexpr int kFlagMarker = 8;
constexpr int kInterfaceColours = 15;

class TInterfaceGame {
public:
    TInterfaceGame();
    ~TInterfaceGame();
    TInterfaceGame(const TInterfaceGame&) = delete;
    TInterfaceGame& operator=(const TInterfaceGame&) = delete;

    int InitIG();
    int LoadBPTexture();
    int SetFont(const char* name);
    int CreateRatSFX();
    int SetLimitTime(uint32_t hours, uint32_t minutes, uint32_t seconds);
    int SetFinishTime(uint32_t seconds);
    int StartRespawnChrono(TEntity* pod);
    int PrintTextAt(const char* string, float height, RwRGBA colour, float x, float y);

    int SetFadeText(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, uint32_t stay, uint32_t fadeOut,
                    float x, float y, int32_t permanent);
    int SetFadeTextBox(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, uint32_t stay, uint32_t fadeOut,
                       float x, float y, float width, float boxHeight, int32_t permanent);
    int StartFadeText(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, float x, float y);
    int StartFadeTextBox(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, float x, float y, float width,
                         float boxHeight);
    int StopFadeText(int32_t index, uint32_t fadeOut);
    int ShowFadeTextAt(TFadeText& node);
    int UpdateFadeTexts();

    int Display();
    int DisplayRank(RwRGBA colour, float x, float y, float h, float hs);
    int DisplaySpeed(RwRGBA colour, float x, float y, float hA, float hB, float hC);
    int DisplayLapNum(RwRGBA colour, float x, float y, float h, float hs);
    int DisplayTime(RwRGBA colour, RwRGBA bestColour, float x, float y, float h, float hs);
    int DisplayMode(RwRGBA colour, float x, float y, float h);
    int DisplayPercent(int8_t value, RwRGBA colour, float x, float y, float h, float hs);
    int DisplayNum(RwRGBA colour, float x, float y, float h, uint8_t count);
    int DisplayPodName(float h, float maxDistance);
    int DisplayRespawnChrono(RwRGBA colour, float x, float y, float h);

    // The indicators.
    int UpdateIG();
    int DisplayLifeGauge();
    int DisplayPowerGauge();
    int DisplayBonusPlus();
    int DisplayBonus();
    int UpdateFlagInfo();
    int UpdateProgBar();
    int DisplayTargIcon();
    int SetBonusDirty(int32_t flag);
    int ShowBonusNeg(RwTexture* key, uint8_t count);
    int InitProgBar();
    // An entity about to be deleted: every pod and indicator object that is
    // it becomes none.
    void ForgetEntity(const TEntity* entity);

    TEntity* shownPod = nullptr;
    TEntity* previousPod = nullptr;
    int32_t pilotDiagnostics[2] = {};
    Rt2dFont* font = nullptr;
    Rt2dBrush* brush = nullptr;
    float margin = 32.0f;
    Rt2dBox screen = {0, 0, 0, 0};
    std::list<TFadeText> fadeTexts;
    RwTexture* awardTextures[5] = {};
    RwTexture* malusTextures[6] = {};
    TEntity* malusIcons[3] = {};
    TIconSlot slots[3];
    TIconSlot* shownSlots[3] = {};
    uint8_t shownCount = 0;
    uint32_t slotLifetime = 4000;
    uint32_t blinkPeriod = 150;
    TClock blinkClock;
    int32_t blinkPhase = 0;
    TEntity* bonusIcons[3] = {};
    int32_t bonusDirty = 0;
    TEntity* lifeGauge[2] = {};  // bar, frame
    float lifeOffset = 0;
    int32_t lifeGaugeOn = 1;
    TEntity* powerGauge[4] = {};  // normal bar, frame, low-energy bar, charge bar
    float powerOffsets[3] = {};
    int32_t powerGaugeOn = 1;
    int32_t limitOn = 0;
    int32_t totalLimitOn = 0;
    uint32_t limit = 0;
    uint32_t limitReference = 0;
    uint32_t totalLimit = 0;
    uint32_t calibrateTime = 0;
    int32_t lapOn = 1;
    int32_t rankOn = 1;
    int32_t podNamesOn = 0;
    int32_t moduleLabelOn = 1;
    int8_t percentValue = 100;
    int32_t percentOn = 0;
    int32_t wrongWayAllowed = 1;
    int32_t wrongWayShown = 0;
    int32_t wrongWayDisplayOn = 1;
    RwRGBA colours[kInterfaceColours];
    TEntity* markers[kProgressMarkers] = {};
    RwVector3 markerStarts[kProgressMarkers] = {};
    float barLength = 0;
    int32_t barShown = 0;
    int32_t progressBarOn = 1;
    TEntity* progressBar = nullptr;
    TEntity* targetIcon = nullptr;
    int32_t targetIconOn = 1;
    uint16_t lastLap = 0;
    TPulseAnim lapPulse;
    uint16_t lastRank = 0;
    TPulseAnim rankPulse;
    uint16_t lastModule = 0;
    TPulseAnim modulePulse;
    uint32_t lastBestLap = 0;
    TPulseAnim bestLapPulse;
    uint32_t timeWarning = 10000;
    TPulseAnim timePulse;
    TColorAnim timeColourPulse;
    TEntity* flagHolder = nullptr;
    int32_t flagHolderNumber = 0;
    int32_t flagMode = 0;
    TClock respawnClock;
    TEntity* respawnPod = nullptr;
    int32_t lastSecond = 0;
    int32_t respawnCountdownOn = 0;

private:
    // x and y in 2D units from virtual ones; the 4:3 layout stays centred
    // on a wide screen.
    float X(float x) const { return PageSpanIn(screen.w, screen.h).X(x); }
    float Y(float y) const { return y * screen.h * 0.0020833334f; }
    float Width(const char* text, float height) const;
    // Shows the string at the anchor, which then sits at the string's end.
    bool Show(const char* text, float height, RwVector2* anchor);
    void SetColour(RwRGBA colour);
    // The pod, the font and the brush of a readout, traced by name when missing.
    bool Ready(const char* readout, bool fontAndBrush = true);
    // The number pulse of a readout: started on a change for the same pod.
    template <class Value>
    void NumberPulse(Value& last, Value value, TPulseAnim& pulse, float base, float amplitude, uint32_t duration);
    int DrawClock(uint32_t ms, float x, float y, float h);
    // SetFadeText's new fade text, in a box of box[0] x box[1] (virtual
    // units; below 0 the whole screen) when box is given.
    int AddFade(int32_t index, float height, RwRGBA colour, uint32_t fadeIn, uint32_t stay, uint32_t fadeOut, float x,
                float y, const float* box, int32_t permanent);
    // Slides a bar to value / maximum; `last` keeps the applied offset.
    void SlideBar(TEntity* bar, float value, float maximum, float& last);
};
