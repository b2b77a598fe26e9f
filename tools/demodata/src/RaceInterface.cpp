#include "demodata/RaceInterface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Mesh.h"
#include "Paint.h"
#include "demodata/DemoEngine.h"
#include "demodata/Settings.h"
#include "mgrwriter/MgrWriter.h"

namespace demo {

namespace {

// The interface camera looks at the page from this far in front of it, with
// the view window of Setup.ini: a pixel of the 640 x 480 view spans kUnit
// page units. Page x grows to the view's right, y upwards.
constexpr float kCameraDistance = 457;
constexpr float kUnit = 2 * kInterfaceFocal * kCameraDistance / 640;

enum class Shape {
    Plain,    // a quad showing its whole texture
    Bar,      // a quad showing the filled half of a bar texture, filling from the left
    Upright,  // the progress bar: its length along the model's z, which the page turns upwards
};

struct Model {
    const char* name;
    const char* texture;
    Shape shape;
    float width, height;  // in pixels of the view
};

// Lengths in pixels of the view.
constexpr float kGaugeWidth = 184, kGaugeHeight = 16, kBarWidth = 176, kBarHeight = 8;
constexpr float kProgressLength = 240;

constexpr Model kModels[] = {
    {"hud_gauge_frame", "hud_frame", Shape::Plain, kGaugeWidth, kGaugeHeight},
    {"hud_life_bar", "hud_life", Shape::Bar, kBarWidth, kBarHeight},
    {"hud_power_bar", "hud_power", Shape::Bar, kBarWidth, kBarHeight},
    {"hud_lowpower_bar", "hud_lowpower", Shape::Bar, kBarWidth, kBarHeight},
    {"hud_charge_bar", "hud_charge", Shape::Bar, kBarWidth, 4},
    {"hud_icon", "hud_icon", Shape::Plain, 30, 30},
    {"hud_target", "hud_target", Shape::Plain, 40, 40},
    {"hud_progress", "hud_progress", Shape::Upright, 6, kProgressLength},
    {"hud_marker_own", "hud_marker_own", Shape::Plain, 12, 8},
    {"hud_marker", "hud_marker", Shape::Plain, 12, 8},
    {"hud_marker_flag", "hud_marker_flag", Shape::Plain, 12, 8},
    {"hud_backing", "hud_backing", Shape::Plain, 224, 84},
    {"popup_backing", "popup_backing", Shape::Plain, 420, 170},
};

// An indicator with its place on the view: the centre of its model (the
// bottom of the progress bar and of the markers), and how far it stands in
// front of the others (a bar over its frame).
struct Placed {
    RaceIndicator indicator;
    float x, y, lift;
};

// The life gauge and the power gauge at the bottom left, the charge bar
// between them; the stored bonuses at the bottom right; the award and malus
// icons and the warning icon at the top centre; the progress bar upright at
// the right edge, the shown pod's marker on its left, the others' on its right.
constexpr float kProgressX = 616, kProgressBottom = 400;
const Placed kPlaced[] = {
    {{"lg01", "hud_gauge_frame"}, 112, 446, 0},
    {{"lg02bis", "hud_life_bar"}, 112, 446, 1},
    {{"eg10", "hud_gauge_frame"}, 112, 424, 0},
    {{"eg03bis", "hud_power_bar"}, 112, 424, 1},
    {{"eg03ter", "hud_lowpower_bar"}, 112, 424, 1},
    {{"eg02bis", "hud_charge_bar"}, 112, 435, 1},
    {{"B01", "hud_icon"}, 540, 446, 0},
    {{"B02", "hud_icon"}, 574, 446, 0},
    {{"B03", "hud_icon"}, 608, 446, 0},
    {{"NB01", "hud_icon"}, 284, 64, 0},
    {{"NB02", "hud_icon"}, 320, 64, 0},
    {{"NB03", "hud_icon"}, 356, 64, 0},
    {{"target", "hud_target"}, 320, 112, 0},
    {{"eg05bis", "hud_progress"}, kProgressX, kProgressBottom, 0},
    {{"pod", "hud_marker_own"}, kProgressX - 10, kProgressBottom, 2},
    {{"ia1", "hud_marker"}, kProgressX + 10, kProgressBottom, 1},
    {{"ia02", "hud_marker"}, kProgressX + 10, kProgressBottom, 1},
    {{"ia03", "hud_marker"}, kProgressX + 10, kProgressBottom, 1},
    {{"ia04", "hud_marker"}, kProgressX + 10, kProgressBottom, 1},
    {{"ia05", "hud_marker"}, kProgressX + 10, kProgressBottom, 1},
    {{"ia06", "hud_marker"}, kProgressX + 10, kProgressBottom, 1},
    {{"ia07", "hud_marker"}, kProgressX + 10, kProgressBottom, 1},
    {{"rat", "hud_marker_flag"}, kProgressX + 10, kProgressBottom, 2},
    // Dark backings behind the top corners' readouts (rank and speed on the
    // left, lap and lap times on the right): their pale text reads on any sky.
    {{"backing_left", "hud_backing"}, 124, 50, 0},
    {{"backing_right", "hud_backing"}, 516, 50, 0},
};

// The textures: a bar is its colour on the left half (lighter at the top)
// and a dim, see-through right half.
Painter BarTexture(RwRGBA colour)
{
    return [colour](int x, int y, int size) {
        if (x >= size / 2) return RwRGBA{20, 20, 26, 110};
        return Shifted(colour, 40.0f * float(size / 2 - y) / float(size));
    };
}

// A pale edge round a clear middle: whichever of a gauge's frame and bar is
// drawn last, the bar shows in its own colours.
Painter FrameTexture()
{
    return [](int x, int y, int size) {
        const int edge = size / 16;
        if (x < edge || y < edge || x >= size - edge || y >= size - edge) return RwRGBA{200, 200, 210, 230};
        return RwRGBA{0, 0, 0, 0};
    };
}

// A disc of the colour with a pale ring round it, clear outside.
Painter DiscTexture(RwRGBA colour)
{
    return [colour](int x, int y, int size) {
        const float half = float(size) / 2, d = std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half;
        if (d > 1) return RwRGBA{0, 0, 0, 0};
        if (d > 0.8f) return RwRGBA{230, 230, 236, 255};
        return Shifted(colour, 30 * (0.8f - d));
    };
}

// A popup's backdrop: dark and nearly opaque, with a pale edge.
Painter BackdropTexture()
{
    return [](int x, int y, int size) {
        const int edge = size / 32;
        if (x < edge || y < edge || x >= size - edge || y >= size - edge) return RwRGBA{200, 200, 210, 255};
        return RwRGBA{8, 10, 22, 245};
    };
}

// The loading screen's picture: a dark blue ground, lighter towards the
// bottom, with a pale band across the middle.
Painter LoadingTexture()
{
    return [](int, int y, int size) {
        if (std::abs(2 * y - size) < size / 16) return RwRGBA{90, 110, 150, 255};
        return RwRGBA{14, 18, RwUInt8(34 + 40 * y / size), 255};
    };
}

// The warning icon: a bright ring and cross hairs, clear elsewhere.
Painter TargetTexture()
{
    return [](int x, int y, int size) {
        const float half = float(size) / 2, d = std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half;
        const bool ring = d > 0.7f && d < 0.9f;
        const bool hair = (std::abs(x - size / 2) < size / 20 || std::abs(y - size / 2) < size / 20) && d < 1;
        return ring || hair ? RwRGBA{255, 60, 160, 255} : RwRGBA{0, 0, 0, 0};
    };
}

Painter FlatTexture(RwRGBA colour)
{
    return [colour](int, int, int) { return colour; };
}

struct Texture {
    const char* name;
    Painter paint;
};

std::vector<Texture> Textures()
{
    return {
        {"hud_frame", FrameTexture()},
        {"hud_life", BarTexture({70, 210, 90, 255})},
        {"hud_power", BarTexture({40, 190, 235, 255})},
        {"hud_lowpower", BarTexture({240, 120, 20, 255})},
        {"hud_charge", BarTexture({170, 80, 220, 255})},
        {"hud_icon", FrameTexture()},
        {"hud_target", TargetTexture()},
        {"hud_progress", FlatTexture({200, 200, 210, 140})},
        {"hud_marker_own", FlatTexture({255, 255, 255, 255})},
        {"hud_marker", FlatTexture({150, 150, 160, 255})},
        {"hud_marker_flag", FlatTexture({60, 220, 120, 255})},
        {"hud_backing", FlatTexture({10, 14, 28, 200})},
        {"popup_backing", BackdropTexture()},
        {"INTERFACE_chargement", LoadingTexture()},
        {"loading", FlatTexture({90, 170, 240, 255})},
    };
}

// The awards a pod's statistics show: loop, spin, the overtaking "dep",
// shots home and shields held.
std::vector<Texture> AwardTextures()
{
    return {
        {"bp_loop", DiscTexture({250, 210, 60, 255})},
        {"bp_spin", DiscTexture({250, 140, 40, 255})},
        {"bp_dep", DiscTexture({80, 200, 110, 255})},
        {"bp_shoot", DiscTexture({230, 70, 60, 255})},
        {"bp_shield", DiscTexture({70, 130, 230, 255})},
    };
}

Mesh ModelMesh(const Model& model)
{
    const float w = model.width * kUnit / 2, h = model.height * kUnit;
    Mesh mesh;
    const RwRGBA white{255, 255, 255, 255};
    if (model.shape == Shape::Upright) {
        // Seen from the camera once turned: the model's -y faces it.
        mesh.Quad({RwVector3{-w, 0, 0}, {w, 0, 0}, {w, 0, h}, {-w, 0, h}}, {RwTexCoords{0, 1}, {1, 1}, {1, 0}, {0, 0}},
                  {0, -1, 0}, white, 0);
        return mesh;
    }
    const float top = h / 2;
    // Bottom left, bottom right, top right, top left; the bar's left edge
    // shows the texture's middle and its right edge the texture's left.
    const float left = model.shape == Shape::Bar ? 0.5f : 0, right = model.shape == Shape::Bar ? 0 : 1;
    mesh.Quad({RwVector3{-w, -top, 0}, {w, -top, 0}, {w, top, 0}, {-w, top, 0}},
              {RwTexCoords{left, 1}, {right, 1}, {right, 0}, {left, 0}}, {0, 0, 1}, white, 0);
    return mesh;
}

std::vector<uint8_t> ModelFile(const Model& model)
{
    RpMaterial* material = RpMaterialCreate();
    NameMaterial(material, model.texture);
    RwTexture* texture = NamedTexture(model.texture);
    RpMaterialSetTexture(material, texture);
    RwTextureDestroy(texture);
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    RpGeometry* geometry = MeshGeometry(ModelMesh(model), {material},
                                        rpGEOMETRYPOSITIONS | rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT |
                                            rpGEOMETRYMODULATEMATERIALCOLOR);
    AddClumpPart(clump, root, geometry, model.name);
    RpMaterialDestroy(material);
    std::vector<uint8_t> bytes = DemoEngine::Written([&](RwStream* s) { RpClumpStreamWrite(clump, s); });
    RpClumpDestroy(clump);
    return bytes;
}

const Model* ModelNamed(const char* name)
{
    for (const Model& model : kModels)
        if (std::string(model.name) == name) return &model;
    return nullptr;
}

}  // namespace

const std::vector<RaceIndicator>& RaceIndicators()
{
    static const std::vector<RaceIndicator> indicators = [] {
        std::vector<RaceIndicator> all;
        for (const Placed& placed : kPlaced) all.push_back(placed.indicator);
        return all;
    }();
    return indicators;
}

RwVector3 PagePosition(float x, float y, float lift)
{
    return {(x - 320) * kUnit / 100, (240 - y) * kUnit / 100, lift / 100};
}

std::vector<TMgrRecord> RaceIndicatorRecords()
{
    std::vector<TMgrRecord> records;
    for (const Placed& placed : kPlaced) {
        TMgrRecord record = mgr::Record(kMgrObject, 0, placed.indicator.name, PagePosition(placed.x, placed.y, placed.lift));
        std::snprintf(record.model, sizeof record.model, "%s", placed.indicator.model);
        if (ModelNamed(placed.indicator.model)->shape == Shape::Upright) {
            // The model's z becomes the page's y (upwards), its -y the page's z (towards the camera).
            record.up = {0, 0, -1};
            record.at = {0, 1, 0};
        }
        records.push_back(record);
    }
    return records;
}

TMgrRecord PopupBackdropRecord()
{
    // Centred on the view, in front of the race interface's indicators.
    TMgrRecord record = mgr::Record(kMgrObject, 0, "backdrop", PagePosition(320, 255, 3));
    std::snprintf(record.model, sizeof record.model, "%s", "popup_backing");
    return record;
}

void AddRaceInterface(DataSet& data, DemoEngine& engine)
{
    for (const Model& model : kModels) data.Add(std::string("INTERFACES\\") + model.name + ".dff", ModelFile(model));
    for (const Texture& texture : Textures())
        data.Add(std::string("INTERFACES\\TEXTURES\\") + texture.name + ".png", PaintPng(engine, kTextureSize, texture.paint));
    for (const Texture& texture : AwardTextures())
        data.Add(std::string("INTERFACES\\GAME\\TEXTURES\\") + texture.name + ".png",
                 PaintPng(engine, kTextureSize, texture.paint));
}

}  // namespace demo
