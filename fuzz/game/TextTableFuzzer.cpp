// Feeds arbitrary bytes to the text-table reader, then looks every entry up.
#include <cstdint>
#include <cstring>

#include "game/core/TTextTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TTextTable table;
    table.ParseTexts(reinterpret_cast<const char*>(data), size);
    for (const TTextEntry* e = table.head; e; e = e->next) {
        const char* text = table.GetTextAtIndex(e->index);
        if (!text || std::strlen(text) > e->text.size()) __builtin_trap();
    }
    return 0;
}
