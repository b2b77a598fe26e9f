/*
 * Writes small settings files to disk or into archives, loads them through the reader and compares
 * what each key returns. One shared sample with its table of expected answers covers the syntax,
 * and a helper checks a key's return code, number and text together. Further tests pin the edges:
 * failed loads, bare line feeds, overlong tokens and numbers a float cannot hold. The tokenizer is
 * also called directly, to check where it stops.
 */
#include <cmath>
#include <string>

#include "PackFixture.h"
#include "game/core/TIniFile.h"

using TIniFileTest = PackFixture;

namespace {

struct Expect {
    const char* key;
    int found;
    float number;
    const char* text;
};

// The outputs start at -1 and "x", values no expectation uses, so a missing key passes only if
// GetValue really overwrites them with 0 and null.
void Check(const TIniFile& ini, const Expect& e, const std::string& where)
{
    float number = -1;
    const char* text = "x";
    EXPECT_EQ(ini.GetValue(e.key, &number, &text), e.found) << where << " key " << e.key;
    EXPECT_FLOAT_EQ(number, e.number) << where << " key " << e.key;
    if (e.text)
        EXPECT_STREQ(text, e.text) << where << " key " << e.key;
    else
        EXPECT_EQ(text, nullptr) << where << " key " << e.key;
}

const char kSample[] =
    "# Sound settings\r\n"
    "Volume 80\r\n"
    "Volume 20\r\n"
    "Speed 1.5e2\r\n"
    "Name abc\r\n"
    "\r\n"
    "   \t  \r\n"
    "#Hidden 5\r\n"
    "Comment #80\r\n"
    "Lonely\r\n"
    "Trailing \r\n"
    "\"Pod Name\" \"Big Red One\"\r\n"
    "Tabbed\t0.5\r\n"
    "Extra 1 2 3\r\n"
    "Last 7";

// The first of two equal keys wins (Volume 80, not 20) and case matters. A # hides a line only at
// its start, so "#80" is a value whose number is 0. A key without a value counts as not found, and
// further tokens after the first value are ignored, as in Extra.
const Expect kSampleExpect[] = {
    {"Volume", 1, 80, "80"},       {"Speed", 1, 150, "1.5e2"},  {"Name", 1, 0, "abc"},
    {"#Hidden", 0, 0, nullptr},    {"Hidden", 0, 0, nullptr},   {"Comment", 1, 0, "#80"},
    {"Lonely", 0, 0, nullptr},     {"Trailing", 0, 0, nullptr}, {"Pod Name", 1, 0, "Big Red One"},
    {"Tabbed", 1, 0.5f, "0.5"},    {"Extra", 1, 1, "1"},        {"Last", 1, 7, "7"},
    {"volume", 0, 0, nullptr},
};

}  // namespace

TEST_F(TIniFileTest, ReadsTheSyntaxFromDiskAndFromArchives)
{
    TestDir::Write("Game.ini", kSample);
    bfz::BfzWriter w;
    w.Add("PODS\\Pod.ini", kSample, bfz::Storage::Compressed);
    w.Add("SFX\\Stored.ini", kSample, bfz::Storage::Stored);
    Mount(w, "a.bfz");

    // The second path differs in case from the packed name and must still be found. A new reader
    // for each path keeps entries of the previous one from hiding a failed load.
    for (const char* path : {"Game.ini", "pods\\pod.ini", "SFX\\Stored.ini"}) {
        TIniFile ini;
        ASSERT_EQ(ini.Load(path), 1) << path;
        for (const Expect& e : kSampleExpect) Check(ini, e, path);
    }
}

TEST_F(TIniFileTest, MissingFileKeepsWhatTheReaderHeld)
{
    TIniFile ini;
    EXPECT_EQ(ini.Load("none.ini"), 0);
    Check(ini, {"Volume", 0, 0, nullptr}, "empty");
    EXPECT_EQ(ini.GetValue("Volume", nullptr, nullptr), 0);

    TestDir::Write("a.ini", "Volume 80\r\n");
    TestDir::Write("b.ini", "Music 30\r\n");
    ASSERT_EQ(ini.Load("a.ini"), 1);
    // A failed load leaves the earlier entries in place, whereas a successful one replaces them:
    // after b.ini, Volume is gone instead of merged.
    EXPECT_EQ(ini.Load("none.ini"), 0);
    Check(ini, {"Volume", 1, 80, "80"}, "kept");
    ASSERT_EQ(ini.Load("b.ini"), 1);
    Check(ini, {"Volume", 0, 0, nullptr}, "reload drops old entries");
    Check(ini, {"Music", 1, 30, "30"}, "reload");
}

TEST_F(TIniFileTest, BareLineFeedsLoseACharacterAsTheGameExpects)
{
    // The cut drops the character before each LF; an empty bare-LF line also
    // costs the next line its first character. Data files rely on CR LF.
    TestDir::Write("lf.ini", "Volume 80\nSpeed 12\n\nXMusic 55\n\n");
    TIniFile ini;
    ASSERT_EQ(ini.Load("lf.ini"), 1);
    // Traced: "Volume 80" loses its 0 and reads 8, "Speed 12" reads 1. The empty line takes the X
    // of "XMusic 55", whose last 5 is cut as well, leaving Music 5.
    Check(ini, {"Volume", 1, 8, "8"}, "lf");
    Check(ini, {"Speed", 1, 1, "1"}, "lf");
    Check(ini, {"Music", 1, 5, "5"}, "lf");
}

TEST_F(TIniFileTest, LongTokensAndValuesAreCut)
{
    std::string longKey(3000, 'k');
    std::string longValue = std::string("1") + std::string(400, '0');
    // Tells the two limits apart: the first 255 characters are all zeros, so a number read from
    // the cut text would be 0, while the whole token gives 5.
    std::string padded = std::string(300, '0') + "5";
    TestDir::Write("long.ini", longKey + " 5\r\nBig " + longValue + "\r\nPadded " + padded + "\r\n\"Quoted\" \"" +
                                   std::string(2000, 'q') + "\"\r\n");
    TIniFile ini;
    ASSERT_EQ(ini.Load("long.ini"), 1);
    float number;
    const char* text;
    // The text keeps 255 characters; the number is read from the whole token
    // (here beyond the float range: 0).
    ASSERT_EQ(ini.GetValue("Big", &number, &text), 1);
    EXPECT_EQ(std::string(text), longValue.substr(0, 255));
    EXPECT_EQ(number, 0);
    ASSERT_EQ(ini.GetValue("Padded", &number, &text), 1);
    EXPECT_EQ(std::string(text), std::string(255, '0'));
    EXPECT_FLOAT_EQ(number, 5);
    ASSERT_EQ(ini.GetValue("Quoted", &number, &text), 1);
    EXPECT_EQ(std::string(text), std::string(255, 'q'));
    // A key is cut to 1,023 characters before it is keyed.
    EXPECT_EQ(ini.GetValue(longKey.substr(0, 1023).c_str(), &number, &text), 1);
    // Reading 5 also shows that the rest of the overlong key is skipped; otherwise the remaining k
    // characters would become the value.
    EXPECT_FLOAT_EQ(number, 5);
}

TEST(IniNextTokenTest, TokenEnds)
{
    // The returned pointer stands right after the token, past a closing quote but before the
    // separator, so calls can be chained. An empty quoted token counts as none and returns null,
    // just like an empty source.
    struct Case {
        const char* source;
        const char* token;  // null: no token
        const char* rest;
    } cases[] = {
        {"Key value", "Key", " value"},
        {"  \t\"Key\" \"v w\"", "Key", " \"v w\""},
        {"Key\tvalue x", "Key", "\tvalue x"},
        {"word", "word", ""},
        {"tab\tonly", "tab", "\tonly"},
        {"\"\" \t", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char token[16] = "unchanged";
        const char* rest = IniNextToken(c.source, token, sizeof token);
        if (!c.token) {
            EXPECT_EQ(rest, nullptr) << c.source;
            continue;
        }
        ASSERT_NE(rest, nullptr) << c.source;
        EXPECT_STREQ(token, c.token) << c.source;
        EXPECT_STREQ(rest, c.rest) << c.source;
    }
}

TEST_F(TIniFileTest, ValuesThatAreNoFiniteFloatReadZero)
{
    // Every parameter file goes through this reader: a pod's top speed of
    // "inf" or "nan" must not reach the physics.
    TestDir::Write("odd.ini",
                   "A nan\r\nB inf\r\nC -infinity\r\nD 1e39\r\nE -1e39\r\nF 0x1p200\r\nG NAN(1)\r\n"
                   "H 3.4e38\r\nI -2.5\r\nJ 1e-50\r\n");
    TIniFile ini;
    ASSERT_EQ(ini.Load("odd.ini"), 1);
    // 1e39 and 0x1p200 exceed the largest float, about 3.4028e38, and read 0, while 3.4e38 still
    // fits. 1e-50 is too small for a float and becomes 0 as well. The text is kept in every case,
    // so only the number is filtered.
    const struct {
        const char* key;
        float number;
        const char* text;
    } cases[] = {{"A", 0, "nan"},   {"B", 0, "inf"},       {"C", 0, "-infinity"}, {"D", 0, "1e39"},
                 {"E", 0, "-1e39"}, {"F", 0, "0x1p200"},   {"G", 0, "NAN(1)"},    {"H", 3.4e38f, "3.4e38"},
                 {"I", -2.5f, "-2.5"}, {"J", 0, "1e-50"}};
    for (const auto& c : cases) {
        float number = -1;
        const char* text = nullptr;
        ASSERT_EQ(ini.GetValue(c.key, &number, &text), 1) << c.key;
        EXPECT_TRUE(std::isfinite(number)) << c.key;
        EXPECT_EQ(number, c.number) << c.key;
        EXPECT_STREQ(text, c.text) << c.key;
    }
}
