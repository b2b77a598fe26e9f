/*
 * Formats settings and numbered texts as CRLF lines in the order given, escaping nothing.
 */
#include "demodata/TextFiles.h"

#include <charconv>

namespace demo {

std::string IniText(const IniEntries& entries, const std::string& comment)
{
    std::string text;
    if (!comment.empty()) text += "# " + comment + "\r\n";
    for (const auto& [key, value] : entries) {
        char number[32];
        // The shortest digits that read back exactly, with a dot in any locale; no null is
        // written, so the end pointer bounds the string.
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        text += key + " " + std::string(number, end) + "\r\n";
    }
    return text;
}

std::string TextTableText(const std::vector<TextLine>& lines, const std::string& comment)
{
    std::string text = "# " + comment + "\r\n";
    for (const TextLine& line : lines) text += std::to_string(line.index) + "\t" + line.text + "\r\n";
    return text;
}

}  // namespace demo
