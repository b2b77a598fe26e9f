#pragma once
// The text table, the fonts every text is drawn with, the alphabet of name
// entry, and the queues of texts printed during one frame: the frame render
// draws them on its camera and empties them, the popup queue last.
#include <cstdint>
#include <vector>

#include "Rt2d.h"
#include "game/core/TTextTable.h"

class TEntity;

// One queued print, in 640 x 480 screen units.
struct TTextPrint {
    char* string;  // owned copy of a literal string, null for a table text
    int32_t textIndex;
    uint64_t fontKey;
    int32_t height;
    RwRGBA colour1;
    RwRGBA colour2;
    float x, y;
    TEntity* entity;
    int32_t justification;
    int32_t spare;
};

struct TFontEntry {
    uint64_t key;
    Rt2dFont* font;
};

class TText {
public:
    TText() = default;
    ~TText();
    TText(const TText&) = delete;
    TText& operator=(const TText&) = delete;

    int Init();
    int LoadTextTable();
    int LoadFont(const char* name);
    Rt2dFont* FindFont(uint64_t key) const;
    const char* GetTextAtIndex(int32_t index) const;
    int PrintText(int32_t index, const char* font, int32_t height, int32_t justification, RwRGBA colour1,
                  RwRGBA colour2, RwVector2 position, TEntity* entity);
    int PrintString(const char* string, const char* font, int32_t height, int32_t justification, RwRGBA colour1,
                    RwRGBA colour2, RwVector2 position, TEntity* entity);
    int PrintTextOnCamera(RwCamera* camera);
    int PrintPopupTextOnCamera(RwCamera* camera);
    int LoadAlphabet(const char* unused);
    int RemoveEntityTexts(TEntity* entity);
    void ClearPrintQueue() { printQueue.clear(); }
    void ClearPopupPrintQueue() { popupQueue.clear(); }

    Rt2dBrush* brush = nullptr;
    TTextTable table;
    std::vector<TFontEntry> fonts;
    std::vector<TTextPrint> printQueue;
    std::vector<TTextPrint> popupQueue;
    char* alphabet = nullptr;
    uint8_t alphabetSize = 0;

private:
    int Queue(const char* string, int32_t index, const char* font, int32_t height, int32_t justification,
              RwRGBA colour1, RwRGBA colour2, RwVector2 position, TEntity* entity);
    int DrawQueue(std::vector<TTextPrint>& queue, RwCamera* camera, const char* caller);
    const char* TextOf(const TTextPrint& print) const;
    void ShowTextAt(const TTextPrint& print, RwCamera* camera);
    void ShowText(const TTextPrint& print, RwCamera* camera);
    void SetBrush(const TTextPrint& print);
};
