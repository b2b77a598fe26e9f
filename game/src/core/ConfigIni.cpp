/*
 * Reads and writes a small text file that holds two settings, a device number and a video mode
 * number. One parser template runs over either a string or an open file through the same Peek and
 * Get pair, so both inputs follow one grammar. Writing goes to a temporary file that replaces the
 * real one only after every byte is out and the close has succeeded, so a failed write leaves the
 * old settings in place.
 */
#include "game/core/ConfigIni.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platwin/FileReplace.h"
#include "platwin/PathResolver.h"

namespace {

constexpr int kCommentSkip = 1000;
// Longer than any key: a longer word is an unknown one, read to its end.
constexpr size_t kWordBytes = 32;

class FileSource {
public:
    explicit FileSource(FILE* f) : f_(f) {}
    int Peek()
    {
        int c = std::getc(f_);
        if (c != EOF) std::ungetc(c, f_);
        return c;
    }
    int Get() { return std::getc(f_); }

private:
    FILE* f_;
};

// Holds a view, not a copy: the text must outlive the source.
class MemorySource {
public:
    explicit MemorySource(std::string_view text) : text_(text) {}
    // The cast keeps a byte of 0xFF apart from EOF, which is negative.
    int Peek() { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : EOF; }
    int Get() { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : EOF; }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// The C locale's white space.
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <class Source>
void SkipSpace(Source& in)
{
    while (IsSpace(in.Peek())) in.Get();
}

// A decimal int as a formatted stream read takes it: white space, an optional
// sign, then digits up to the first other character. False when there is no
// digit or the number does not fit.
template <class Source>
bool ReadNumber(Source& in, int* out)
{
    SkipSpace(in);
    bool negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') negative = in.Get() == '-';
    if (in.Peek() < '0' || in.Peek() > '9') return false;
    long long value = 0;
    bool fits = true;
    while (in.Peek() >= '0' && in.Peek() <= '9') {
        value = value * 10 + (in.Get() - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            fits = false;
            // Holding the value at 2147483648 stops it overflowing while the remaining digits are
            // still consumed. That limit is one above INT_MAX because -2147483648 is a valid int.
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) value = -value;
    if (!fits || value > INT_MAX || value < INT_MIN) return false;
    *out = static_cast<int>(value);
    return true;
}

// False means an unknown or overlong word; numbers stored before it stay stored.
template <class Source>
bool Parse(Source& in, int* device, int* videoMode)
{
    for (;;) {
        SkipSpace(in);
        if (in.Peek() == EOF) return true;
        char word[kWordBytes + 1];
        size_t length = 0;
        while (in.Peek() != EOF && !IsSpace(in.Peek())) {
            int c = in.Get();
            // The length goes on counting past the buffer, so a word of 33 or more characters is
            // rejected rather than matched by its first 32.
            if (length < kWordBytes) word[length] = static_cast<char>(c);
            ++length;
        }
        if (length > kWordBytes) return false;
        word[length] = '\0';

        if (word[0] == '#') {
            // Stops after the line's LF or after 1000 characters; what is left of a longer comment
            // is parsed as words.
            for (int i = 0; i < kCommentSkip; ++i) {
                int c = in.Get();
                if (c == '\n' || c == EOF) break;
            }
        } else if (std::strcmp(word, "DeviceSelected") == 0) {
            // A missing or unfitting number ends the parse with success: the target keeps the
            // caller's value and later lines stay unread.
            if (!ReadNumber(in, device)) return true;
        } else if (std::strcmp(word, "VideoModeSelected") == 0) {
            if (!ReadNumber(in, videoMode)) return true;
        } else {
            return false;
        }
    }
}

}  // namespace

bool ParseConfigIni(std::string_view text, int* device, int* videoMode)
{
    MemorySource in(text);
    return Parse(in, device, videoMode);
}

bool ReadConfigIni(const char* path, int* device, int* videoMode)
{
    FILE* f = plat::OpenFile(path, "rb");
    if (!f) return false;
    FileSource in(f);
    bool ok = Parse(in, device, videoMode);
    std::fclose(f);
    return ok;
}

std::string FormatConfigIni(int device, int videoMode)
{
    return "# Kolvanta3 Video Configuration\r\n"
           "\r\n"
           "DeviceSelected\t" +
           std::to_string(device) +
           "\r\n"
           "\r\n"
           "VideoModeSelected\t" +
           std::to_string(videoMode) + "\r\n";
}

bool WriteConfigIni(const char* path, int device, int videoMode)
{
    const std::string temporary = std::string(path) + ".tmp";
    FILE* f = plat::OpenFile(temporary, "wb");
    if (!f) return false;
    const std::string bytes = FormatConfigIni(device, videoMode);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    bool closed = std::fclose(f) == 0;
    if (written && closed && plat::ReplaceFile(temporary, path)) return true;
    std::remove(plat::ResolvePath(temporary).c_str());
    return false;
}
