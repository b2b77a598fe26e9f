// The text object as the game core's start-up, frame render and entities reach it.
#include <new>

#include "game/calls/Presentation.h"
#include "presentation/interface/TText.h"

TText* TextCreate() { return new (std::nothrow) TText; }
void TextDestroy(TText* text) { delete text; }
void TextLoadTextTable(TText* text) { text->LoadTextTable(); }
void TextInit(TText* text) { text->Init(); }
void TextPrintTextOnCamera(TText* text, RwCamera* camera) { text->PrintTextOnCamera(camera); }
void TextPrintPopupTextOnCamera(TText* text, RwCamera* camera) { text->PrintPopupTextOnCamera(camera); }
void TextRemoveEntityTexts(TText* text, TEntity* entity) { text->RemoveEntityTexts(entity); }
