#include "game/core/TTextTable.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFile.h"

namespace {
constexpr ptrdiff_t kMaxIndexField = 127;
}  // namespace

int16_t TextIndexFromDigits(const char* field, size_t length)
{
    int64_t value = 0;
    for (size_t i = 0; i < length && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

int TTextTable::AddText(int32_t index, const char* text, size_t length)
{
    if (byIndex_.count(index)) return 0;
    TTextEntry* entry = LinkNew();
    if (!entry) return 0;
    entry->index = index;
    entry->text.assign(text, length);
    byIndex_[index] = entry;
    return 1;
}

const char* TTextTable::GetTextAtIndex(int32_t index) const
{
    auto found = byIndex_.find(index);
    return found == byIndex_.end() ? nullptr : found->second->text.c_str();
}

void TTextTable::Clear()
{
    TListBase::Clear();
    byIndex_.clear();
}

void TTextTable::ParseTexts(const char* bytes, size_t size) { ParseLines(std::string(bytes, size)); }

void TTextTable::ParseLines(std::string buffer)
{
    // The file's lines end in CR LF; so does the last one, whatever the file says.
    buffer += "\r\n";
    const char* cursor = buffer.data();
    const char* end = buffer.data() + buffer.size();
    while (cursor < end) {
        const char* lf = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
        if (!lf) break;
        size_t length = static_cast<size_t>(lf - cursor);
        if (length > 0 && cursor[length - 1] == '\r') --length;

        if (length > 0 && cursor[0] >= '0' && cursor[0] <= '9') {
            // A digit line without a TAB, or with an index field longer than
            // the reader's 127-byte field, is not a text.
            const char* tab = static_cast<const char*>(std::memchr(cursor, '\t', length));
            if (tab && tab - cursor <= kMaxIndexField) {
                size_t field = static_cast<size_t>(tab - cursor);
                AddText(TextIndexFromDigits(cursor, field), tab + 1, length - field - 1);
            }
        }
        // The next line starts after the LF, whether a CR came before it or not.
        cursor = lf + 1;
    }
}

int TTextTable::LoadTexts(const char* path)
{
    void* file = PackFileOpen(path, "rb");
    if (!file) return 0;
    std::string buffer;
    try {
        const size_t size = PackFileGetSize(file);
        buffer.reserve(size + 2);  // room for the line end added after the last line
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        PackFileClose(file);
        return 0;
    }
    buffer.resize(PackFileRead(buffer.data(), 1, buffer.size(), file));
    PackFileClose(file);
    ParseLines(std::move(buffer));
    return 1;
}
