/*
 * Converts texts between the Windows code page the framework stores and the UTF-8 GTK needs,
 * rewrites mnemonics in GTK's form and scales dialog units to pixels.
 */
#include <cwchar>

#include "AfxInternal.h"
#include "platwin/WinString.h"

namespace {

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes are enough for the characters of Windows-1252: the euro sign, U+20AC,
        // becomes E2 82 AC.
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string AnsiToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        wchar_t wide = 0;
        MultiByteToWideChar(CP_ACP, 0, &c, 1, &wide, 1);
        AppendUtf8(out, static_cast<uint32_t>(wide));
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view text)
{
    std::string out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        // GLib answers -1 for an invalid sequence and -2 for one cut off at the end. Skipping a
        // single byte lets the next valid character be found.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out += '?';
            ++p;
            continue;
        }
        wchar_t wide = static_cast<wchar_t>(c);
        char ansi = '?';
        WideCharToMultiByte(CP_ACP, 0, &wide, 1, &ansi, 1, "?", nullptr);
        out += ansi;
        p = g_utf8_next_char(p);
    }
    return out;
}

std::string MnemonicToGtk(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // GTK would read a single underscore as a mnemonic, so it is doubled: "&Save_as" becomes
        // "_Save__as".
        if (utf8[i] == '_') {
            out += "__";
        } else if (utf8[i] == '&') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else {
            out += utf8[i];
        }
    }
    return out;
}

int AfxMulDiv(int number, int numerator, int denominator)
{
    int64_t product = static_cast<int64_t>(number) * numerator;
    // Half the divisor, added with the product's sign, rounds halves away from zero: 10 * 1 / 4
    // gives 3 and -10 * 1 / 4 gives -3.
    int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}
