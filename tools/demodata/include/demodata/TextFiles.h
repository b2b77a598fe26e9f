#pragma once
// The plain-text formats of the data set: parameter files ("key value" lines)
// and the numbered text table, both with the CR LF line ends the game reads.
#include <string>
#include <utility>
#include <vector>

namespace demo {

// One parameter line: a key and its number.
using IniEntry = std::pair<std::string, float>;
using IniEntries = std::vector<IniEntry>;

// "# comment" first when given, then one "key value" line per entry; numbers
// in their shortest form that reads back exactly.
std::string IniText(const IniEntries& entries, const std::string& comment = {});

// One text of the table: its number and its Windows-1252 bytes.
struct TextLine {
    int index;
    std::string text;
};
// "index TAB text" lines, after a comment line (a line that does not start
// with a digit, which the reader skips).
std::string TextTableText(const std::vector<TextLine>& lines, const std::string& comment);

}  // namespace demo
