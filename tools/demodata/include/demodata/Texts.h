#pragma once
// The text table TEXTES\Textes.txt and the font TEXTES\FONTS\AB16 (a
// METRICS2 page drawn from the engine's debug character set, its glyphs
// doubled, with a mask page for their alpha), both packed into LOC.BFZ.
#include <string>
#include <vector>

#include "demodata/DataSet.h"
#include "demodata/TextFiles.h"

namespace demo {

class DemoEngine;

constexpr const char* kTextTablePath = "TEXTES\\Textes.txt";
constexpr const char* kFontFolder = "TEXTES\\FONTS\\";
constexpr const char* kFontName = "AB16";
// Texels of the page per pixel of a debug glyph.
constexpr int kFontScale = 2;
constexpr int kFontPageWidth = 512;

// The texts the race interface and the configuration program read: the
// module labels (125 attack, 127 defence, 126 speed), the start countdown
// (400-403), the wrong-way warning (404) and the configuration dialog
// (410-414).
std::vector<TextLine> DemoTexts();

// The font's characters in the order of their cells on the page: the debug
// set (blank to "z") and the accented letters of French texts, drawn from
// their base letters (Windows-1252 bytes).
std::string FontCharacters();

void AddTexts(DataSet& data);
void AddFont(DataSet& data, DemoEngine& engine);

}  // namespace demo
