/*
 * Checks that the keyboard layout is derived from the locale variables until a program activates
 * one of its own.
 */
#include "dinput/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets the locale variables for the life of the object.
class Locale {
public:
    explicit Locale(const char* lang)
    {
        // Clears all three variables, so that LANG alone decides and a null lang leaves none set.
        // The marker "\x01" records a variable that was unset, which differs from one set to
        // empty.
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::string(v) : std::string("\x01"));
            unsetenv(name);
        }
        if (lang) setenv("LANG", lang, 1);
    }
    ~Locale()
    {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i] == "\x01") unsetenv(kNames[i]);
            else setenv(kNames[i], saved_[i].c_str(), 1);
        }
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::string> saved_;
};

TEST(KeyboardLayout, FollowsTheLocaleUntilALayoutIsActivated)
{
    const struct {
        const char* lang;
        WORD language;
    } cases[] = {
        {"fr_FR.UTF-8", 0x040C}, {"fr_BE", 0x080C}, {"fr_CH.UTF-8", 0x100C}, {"fr_LU", 0x140C},
        {"fr_MC", 0x180C}, {"fr_CA.UTF-8", 0x0C0C}, {"fr", 0x040C}, {"en_GB.UTF-8", 0x0409},
        {"fy_NL", 0x0409}, {"C", 0x0409}, {nullptr, 0x0409},
    };
    // Each Locale ends with its pass, restoring the variables before the next. The cases precede
    // the activation below, which would override them.
    for (const auto& c : cases) {
        Locale locale(c.lang);
        EXPECT_EQ(KeyboardLayoutLanguage(GetKeyboardLayout(0)), c.language) << (c.lang ? c.lang : "(none)");
    }

    Locale locale("en_US.UTF-8");
    // Activating returns the layout in force before, here the locale's.
    HKL previous = ActivateKeyboardLayout(MakeKeyboardLayout(0x080C), 0);
    EXPECT_EQ(KeyboardLayoutLanguage(previous), 0x0409);
    EXPECT_EQ(KeyboardLayoutLanguage(GetKeyboardLayout(0)), 0x080C);
    // A null layout hands the choice back to the locale.
    ActivateKeyboardLayout(nullptr, 0);
    EXPECT_EQ(KeyboardLayoutLanguage(GetKeyboardLayout(0)), 0x0409);
}

} // namespace
