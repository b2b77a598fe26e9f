// The text table and fonts before the presentation has them: no text shows.
#include <new>

#include "game/calls/Presentation.h"

class TText {};

TText* TextCreate() { return new (std::nothrow) TText; }
void TextDestroy(TText* text) { delete text; }
void TextLoadTextTable(TText*) {}
void TextInit(TText*) {}
void TextPrintTextOnCamera(TText*, RwCamera*) {}
void TextPrintPopupTextOnCamera(TText*, RwCamera*) {}
void TextRemoveEntityTexts(TText*, TEntity*) {}
