/*
 * Orders and cuts up names for code that treats both slashes as separators and ignores the case of
 * ASCII letters.
 */
#include "BigFileNames.h"

namespace bigfile {

namespace {
unsigned char Fold(char c)
{
    // Through unsigned char, bytes from 0x80 up sort after the ASCII letters even where char is
    // signed.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

int CompareNames(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // When the common part is equal the shorter name sorts first: "ab" comes before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::vector<std::string> SplitComponents(std::string_view path)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (IsSeparator(c)) {
            parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next
            // component is gathered.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

void SplitPath(std::string_view path, std::string& dir, std::string& name)
{
    // "C:\SONS\Bip.wav" loses "C:" and gives dir "\SONS\" and name "Bip.wav".
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    const size_t sep = path.find_last_of("\\/");
    if (sep == std::string_view::npos) {
        dir.clear();
        name = path;
    } else {
        dir = path.substr(0, sep + 1);
        name = path.substr(sep + 1);
    }
}

}  // namespace bigfile
