#pragma once
// .\config.ini: the display device and video mode the configuration program
// writes and the game reads at start-up. Both numbers are engine indices: the
// sub-system (adapter) and the video mode of that sub-system, as
// RwEngineSetSubSystem and RwEngineSetVideoMode take them.
//
// Reading: whitespace-separated words; a word starting with "#" skips the rest
// of its line (at most 1000 characters, its line feed included); "DeviceSelected"
// and "VideoModeSelected" are each followed by a decimal number; keys come in
// any order and the last of two wins. Any other word fails the read. A key
// whose number is missing or not a number ends the read there, successfully,
// and that key keeps its previous value.
#include <string>
#include <string_view>

constexpr const char* kConfigIniPath = ".\\config.ini";

// Reads the file straight from the disk (never from the pack archives). Each
// value is stored as soon as it is read, so a read that fails on a later word
// keeps what it had set. False when the file cannot be opened or a word fails.
bool ReadConfigIni(const char* path, int* device, int* videoMode);
// The same rules over bytes in memory.
bool ParseConfigIni(std::string_view text, int* device, int* videoMode);

// The file's bytes: a header, the two keys, an empty line between, CR LF ends.
std::string FormatConfigIni(int device, int videoMode);
// Writes a temporary file beside `path` and renames it over `path`, so that a
// failed write leaves the previous file whole. False when any step fails.
bool WriteConfigIni(const char* path, int device, int videoMode);
