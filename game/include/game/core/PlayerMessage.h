#pragma once
// What the player must be told, whatever the build: damaged data, a setting
// the machine cannot honour, a start-up that cannot go on. Unlike the traces,
// which the Release build keeps silent, each message goes to standard error as
// a line of its own and into a message box.

// Shows `text` in a message box with the caption "Kolvanta3" (an OK button and
// the exclamation icon) after writing "kolvanta3: <text>" on standard error.
// True once the player has closed the box (or, without a display, the text is
// written); false when a termination signal took the box away.
bool ShowPlayerMessage(const char* text);
// The same, formatted.
bool ShowPlayerMessagef(const char* format, ...) __attribute__((format(printf, 1, 2)));
