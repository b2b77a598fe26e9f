/*
 * Collects text requests and draws them later in one pass per camera, emptying the queue as it
 * goes. PrintText and PrintString both end in Queue, which loads a font on demand and files the
 * request with the popup texts while a popup is open, otherwise with the page texts. DrawQueue
 * then sends a request tied to an entity to ShowText, which wraps it in the entity's screen box,
 * and the others to ShowTextAt, which uses a fixed page position. Init has to create the brush
 * before drawing, and fonts stay loaded until the destructor.
 */
#include "presentation/interface/TText.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "game/calls/Presentation.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "presentation/calls/GameCore.h"
#include "presentation/interface/PageSpan.h"

namespace {

constexpr const char* kTextTablePath = "TEXTES\\Textes.txt";
constexpr const char* kFontFolder = "TEXTES\\FONTS\\";
constexpr const char* kDefaultFont = "AB16";
constexpr const char* kDefaultAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";

// The camera's view-window aspect: 2D units across for one unit up.
float Aspect(const RwCamera* camera)
{
    // A window of 0.8 by 0.6 gives 1.333; a zero height falls back to 4:3 instead of dividing by
    // zero.
    return camera->viewWindow.y != 0 ? camera->viewWindow.x / camera->viewWindow.y : 4.0f / 3.0f;
}

// Source alpha over inverse source alpha, in the engine's numbering.
void SetBlendForText()
{
    EngineSetRenderState(10, 5);
    EngineSetRenderState(11, 6);
}

// The caller owns the copy and frees it with delete[]; null means the allocation failed. The text
// itself must not be null.
char* Copy(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

TText::~TText()
{
    for (TFontEntry& entry : fonts) Rt2dFontDestroy(entry.font);
    fonts.clear();
    for (auto* queue : {&printQueue, &popupQueue}) {
        // Requests that were not drawn still own their strings. Those that use the text table hold
        // null here, which delete[] accepts.
        for (TTextPrint& print : *queue) delete[] print.string;
        queue->clear();
    }
    delete[] alphabet;
    if (brush && !Rt2dBrushDestroy(brush)) TraceError("ERROR in TText::~TText(): Cannot destroy the brush !");
}

int TText::Init()
{
    // A missing default font is only traced; the result depends on the brush alone.
    LoadFont(kDefaultFont);
    if (!brush) brush = Rt2dBrushCreate();
    if (!brush) {
        TraceError("ERROR in TText::TText(): Cannot create the brush !");
        return 0;
    }
    return 1;
}

int TText::LoadTextTable() { return table.LoadTexts(kTextTablePath); }

Rt2dFont* TText::FindFont(uint64_t key) const
{
    for (const TFontEntry& entry : fonts)
        if (entry.key == key) return entry.font;
    return nullptr;
}

int TText::LoadFont(const char* name)
{
    if (!name) return 0;
    const uint64_t key = NameKey(0, name);
    // A font already held counts as success, so repeated calls neither reload nor duplicate it.
    if (FindFont(key)) return 1;
    Rt2dFontSetPath(kFontFolder);
    Rt2dFont* font = Rt2dFontLoad(name);
    if (!font) {
        TraceError("ERROR in TText::LoadFont(%s): The font can't be loaded !", name);
        return 0;
    }
    fonts.push_back({key, font});
    return 1;
}

const char* TText::GetTextAtIndex(int32_t index) const
{
    const char* text = table.GetTextAtIndex(index);
    if (!text) TraceError("ERROR in TText::GetTextAtIndex(): Cannot find the text at index '%d' !", index);
    return text;
}

// Takes either a string, which is copied so the caller may free its own, or a table index, which
// is looked up again at drawing time. Returns 0 with nothing queued when the font, height,
// position or copy fails.
int TText::Queue(const char* string, int32_t index, const char* font, int32_t height, int32_t justification,
                 RwRGBA colour1, RwRGBA colour2, RwVector2 position, TEntity* entity)
{
    if (!font || height < 1) return 0;
    // Only fixed texts need a valid position; with an entity the place comes from its screen box.
    if (!entity && (position.x < 0 || position.y < 0)) return 0;
    const uint64_t key = NameKey(0, font);
    if (!FindFont(key) && !LoadFont(font)) return 0;
    TTextPrint print{};
    if (string) {
        print.string = Copy(string);
        if (!print.string) return 0;
    } else {
        print.textIndex = index;
    }
    print.fontKey = key;
    print.height = height;
    print.colour1 = colour1;
    print.colour2 = colour2;
    print.x = position.x;
    print.y = position.y;
    print.entity = entity;
    print.justification = justification;
    // The queue is settled when the text is queued, so opening or closing a popup later does not
    // move it.
    const bool popup = gTInterfaceMenu && InterfaceMenuHasPopup(gTInterfaceMenu);
    (popup ? popupQueue : printQueue).push_back(print);
    return 1;
}

int TText::PrintText(int32_t index, const char* font, int32_t height, int32_t justification, RwRGBA colour1,
                     RwRGBA colour2, RwVector2 position, TEntity* entity)
{
    // Tested here because Queue does not check the index itself.
    if (!table.GetTextAtIndex(index)) return 0;
    return Queue(nullptr, index, font, height, justification, colour1, colour2, position, entity);
}

int TText::PrintString(const char* string, const char* font, int32_t height, int32_t justification,
                       RwRGBA colour1, RwRGBA colour2, RwVector2 position, TEntity* entity)
{
    // Queue reads a null string as "use the table index", so letting null through would print
    // table text 0.
    if (!string) return 0;
    return Queue(string, 0, font, height, justification, colour1, colour2, position, entity);
}

const char* TText::TextOf(const TTextPrint& print) const
{
    return print.string ? print.string : table.GetTextAtIndex(print.textIndex);
}

void TText::SetBrush(const TTextPrint& print)
{
    // The first and last corners take colour1 and the middle two colour2, which makes a two-colour
    // blend; equal colours give flat text.
    Rt2dBrushSetCornerColors(brush, &print.colour1, &print.colour2, &print.colour2, &print.colour1);
    brush->halfwidth = 0.015f;
    Rt2dSetCurveTolerance(0.5f);
}

void TText::ShowTextAt(const TTextPrint& print, RwCamera* camera)
{
    const char* text = TextOf(print);
    Rt2dFont* font = FindFont(print.fontKey);
    if (print.x < 0 || print.y < 0 || !text || !font || print.height < 1) return;
    Rt2dSetCamera(camera);
    // The view is one unit high, so y 240 becomes 0.5 and a height of 24 becomes 0.05. The width
    // in units varies with the aspect, hence the separate mapping for x.
    RwVector2 anchor = {PageSpanIn(Aspect(camera), 1).X(print.x), print.y / 480.0f};
    SetBrush(print);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    Rt2dFontShow(font, text, static_cast<float>(print.height) / 480.0f, &anchor, brush);
    Rt2dTransformPop();
}

void TText::ShowText(const TTextPrint& print, RwCamera* camera)
{
    const char* text = TextOf(print);
    Rt2dFont* font = FindFont(print.fontKey);
    if (!print.entity || !text || !font || print.height < 1) return;
    Rt2dSetCamera(camera);
    float box[4];
    if (!EntityComputeScreenBox(print.entity, camera, box)) {
        TraceError("ERROR in TText::ShowText(): Can't compute the 2D-bbox !");
        return;
    }
    const float a = Aspect(camera);
    // Position and width across are scaled by the aspect to match 2D units; the vertical values
    // already run over a height of 1.
    box[0] *= a;
    box[2] *= a;
    // Integer division takes an eighth off: 16 becomes 14, while heights below 8 stay as they are.
    const float height = static_cast<float>(print.height - print.height / 8) / 480.0f;
    // Counts the full box widths the text fills: 2.5 widths give 2. A box without width gives 0
    // and avoids the division.
    const float lines = box[2] > 0 ? std::floor(Rt2dFontGetStringWidth(font, text, height) / box[2]) : 0;
    box[1] = box[1] - box[3] / 2 + (lines + 1.5f) * height / 2;
    const Rt2dBox area = {box[0], box[1], box[2], box[3]};
    SetBrush(print);
    Rt2dTransformPush();
    Rt2dTransformSetIdentity();
    Rt2dFontShowWrapped(font, text, height, &area, print.justification, brush);
    Rt2dTransformPop();
}

int TText::DrawQueue(std::vector<TTextPrint>& queue, RwCamera* camera, const char* caller)
{
    // Without a camera the queue is kept for a later call; without a brush it is emptied undrawn.
    if (!camera) return 0;
    SetBlendForText();
    if (!brush) {
        TraceError("ERROR in TText::%s(): 'brush' is NULL !", caller);
    } else {
        for (const TTextPrint& print : queue) {
            if (print.entity)
                ShowText(print, camera);
            else
                ShowTextAt(print, camera);
        }
    }
    // The entries do not free their strings themselves, so this must come before the clear.
    for (TTextPrint& print : queue) delete[] print.string;
    queue.clear();
    return 1;
}

int TText::PrintTextOnCamera(RwCamera* camera) { return DrawQueue(printQueue, camera, "PrintTextOnCamera"); }

int TText::PrintPopupTextOnCamera(RwCamera* camera)
{
    return DrawQueue(popupQueue, camera, "PrintPopupTextOnCamera");
}

// The argument is ignored: the alphabet is the 26 capitals and a space, 27 in all. The old one is
// freed only once the new copy exists.
int TText::LoadAlphabet(const char*)
{
    char* copy = Copy(kDefaultAlphabet);
    if (!copy) {
        TraceError("ERROR in TText::LoadAlphabet(): Can't allocate memory for 'alphabet' !");
        return 0;
    }
    delete[] alphabet;
    alphabet = copy;
    alphabetSize = static_cast<uint8_t>(std::strlen(kDefaultAlphabet));
    return 1;
}

// Queued requests hold a bare entity pointer that ShowText follows, so an entity's texts must go
// before the entity does. A null entity would match, and drop, the fixed-position texts.
int TText::RemoveEntityTexts(TEntity* entity)
{
    for (auto* queue : {&printQueue, &popupQueue}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->entity == entity) {
                delete[] it->string;
                it = queue->erase(it);
            } else {
                ++it;
            }
        }
    }
    return 1;
}
