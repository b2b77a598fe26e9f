// The menu interface's progress bars: queued by the scripts, drawn by the menu
// frame before the texts, on the virtual 640 x 480 screen.
#include <new>

#include "Rt2d.h"
#include "game/core/Trace.h"
#include "presentation/calls/GameCore.h"
#include "presentation/interface/PageSpan.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace {

// Queues progress bars and draws them with Rt2d in a single pass per queue. AddProgressBar
// allocates a bar and appends it; PrintProgressBarOnCamera later draws, deletes and clears them
// all, so a bar that should stay visible has to be queued again. A bar tied to an entity goes
// through DrawProgressBarOn, which turns the entity's screen box into layout units and hands over
// to DrawProgressBar. Drawing depends on the menu's shared brush and path.
void Corners(Rt2dBrush* brush, RwRGBA a, RwRGBA b, RwRGBA c, RwRGBA d) { Rt2dBrushSetCornerColors(brush, &a, &b, &c, &d); }

// The path is reused for every rectangle, so it is emptied first; otherwise earlier rectangles
// would be filled again. The result reflects the stroke alone.
bool FillRect(Rt2dPath* path, Rt2dBrush* brush, float x, float y, float w, float h)
{
    Rt2dPathEmpty(path);
    Rt2dPathAddRect(path, x, y, w, h);
    Rt2dPathFill(path, brush);
    return Rt2dPathStroke(path, brush) != nullptr;
}

}  // namespace

// The list owns the bar once it is appended. A null entity means the given rectangle is used; with
// an entity, its screen box replaces the rectangle. Returns 0 when allocation or appending fails,
// with nothing left behind.
int TInterfaceMenu::AddProgressBar(TEntity* entity, float value, float x, float y, float width, float height,
                                   RwRGBA colour1, RwRGBA colour2, RwRGBA colour3)
{
    auto* bar = new (std::nothrow) TProgressBar{entity, x, y, width, height, value, colour1, colour2, colour3};
    if (!bar) return 0;
    if (!progressBars.Append(bar)) {
        delete bar;
        return 0;
    }
    return 1;
}

// Removes what the menu holds on an entity: the popup starter, both selections and the queued bars
// tied to it. Left in place, those bars would be measured through a stale pointer at the next
// drawing.
void TInterfaceMenu::ForgetEntity(const TEntity* entity)
{
    for (TEntity** held : {&popupStarter, &pageSelection, &popupSelection})
        if (*held == entity) *held = nullptr;
    for (TPtrListNode* node = progressBars.head; node;) {
        auto* bar = static_cast<TProgressBar*>(node->value);
        // The next node is read before Remove, since the current node can't be relied on
        // afterwards.
        TPtrListNode* next = node->next;
        if (bar->entity == entity) {
            delete bar;
            progressBars.Remove(node);
        }
        node = next;
    }
}

// Draws and empties the queue. Without a camera it returns 0 and keeps the bars; without a brush
// or path it logs once and still discards them, so the queue can't grow. A bar that fails to draw
// doesn't stop the others.
int TInterfaceMenu::PrintProgressBarOnCamera(RwCamera* camera)
{
    if (!camera) return 0;
    const bool drawing = brush && path;
    if (!drawing) TraceError("ERROR in TInterfaceMenu::PrintProgressBarOnCamera(): 'brush' or 'path2D' is NULL !");
    for (TPtrListNode* node = progressBars.head; node; node = node->next) {
        auto* bar = static_cast<TProgressBar*>(node->value);
        if (drawing) {
            if (bar->entity)
                DrawProgressBarOn(camera, bar->entity, bar->value, bar->colour1, bar->colour2, bar->colour3);
            else
                DrawProgressBar(camera, bar->value, bar->x, bar->y, bar->width, bar->height, bar->colour1,
                                bar->colour2, bar->colour3);
        }
        delete bar;
    }
    // The nodes still point to deleted bars at this stage, so the list must be cleared before
    // anyone walks it again.
    progressBars.Clear();
    return 1;
}

// Draws one bar given in 640 x 480 layout units, with value as a percentage from 0 to 100. Sizes
// below 1 are refused. colour3 fills the whole background, colour1 the first half and colour2
// comes in only above 50.
int TInterfaceMenu::DrawProgressBar(RwCamera* camera, float value, float x, float y, float width, float height,
                                    RwRGBA colour1, RwRGBA colour2, RwRGBA colour3)
{
    const char* refusal = nullptr;
    if (!camera) {
        TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): camera is NULL !");
        return 0;
    }
    if (value < 0 || value > 100) {
        TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): The percent value (%f) is out of range !", value);
        return 0;
    }
    if (height < 1.0f) {
        TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): The height value (%f) is out of range !", height);
        return 0;
    }
    if (width < 1.0f) {
        TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): The width value (%f) is out of range !", width);
        return 0;
    }
    if (!brush) refusal = "ERROR in TInterfaceMenu::DrawProgressBar(): 'brush' is NULL !";
    else if (!path) refusal = "ERROR in TInterfaceMenu::DrawProgressBar(): 'path2D' is NULL !";
    else if (!Rt2dSetCamera(camera)) refusal = "ERROR in TInterfaceMenu::DrawProgressBar(): Cannot set the camera for 2D drawing !";
    if (refusal) {
        TraceError("%s", refusal);
        return 0;
    }

    const PageSpan span = PageSpanIn(viewWidth, viewHeight);
    // Horizontal values scale with the centred span, vertical ones with the full view height. With
    // a view 960 high, y 120 becomes 240; with a span 1280 wide, width 320 becomes 640.
    const float X = span.X(x), Y = y * viewHeight / 480;
    const float W = width * span.width / 640, H = height * viewHeight / 480;

    Rt2dTransformPush();
    Corners(brush, colour3, colour3, colour3, colour3);
    const bool background = FillRect(path, brush, X, Y, W, H);
    // The pop comes before the check so that the early return leaves the transform stack balanced.
    Rt2dTransformPop();
    if (!background) {
        TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): Cannot draw the bg-path !");
        return 0;
    }

    Rt2dTransformPush();
    // P is the filled width in view units. For W 200 and value 75 it is 150: 100 in plain colour1,
    // then a piece 50 wide that blends colour1 and colour2.
    const float P = W * value * 0.01f;
    int result = 1;
    if (value <= 50) {
        Corners(brush, colour1, colour1, colour1, colour1);
        if (!FillRect(path, brush, X, Y, P, H)) {
            TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): Cannot draw the progress-path (1) !");
            result = 0;
        }
    } else {
        Corners(brush, colour1, colour1, colour1, colour1);
        if (!FillRect(path, brush, X, Y, W / 2, H)) {
            TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): Cannot draw the progress-path (2a)!");
            result = 0;
        } else {
            Corners(brush, colour1, colour2, colour2, colour1);
            if (!FillRect(path, brush, X + W / 2, Y, P - W / 2, H)) {
                TraceError("ERROR in TInterfaceMenu::DrawProgressBar(): Cannot draw the progress-path (2b) !");
                result = 0;
            }
        }
    }
    Rt2dTransformPop();
    return result;
}

// Fits a bar to an entity's box on the screen. The box arrives as fractions of the view and is
// converted to layout units, because DrawProgressBar scales them back to the view.
int TInterfaceMenu::DrawProgressBarOn(RwCamera* camera, TEntity* entity, float value, RwRGBA colour1,
                                      RwRGBA colour2, RwRGBA colour3)
{
    const char* refusal = nullptr;
    if (!camera) refusal = "ERROR in TInterfaceMenu::DrawProgressBarOn(): camera is NULL !";
    else if (!entity) refusal = "ERROR in TInterfaceMenu::DrawProgressBarOn(): pentity is NULL !";
    if (refusal) {
        TraceError("%s", refusal);
        return 0;
    }
    if (value < 0 || value > 100) {
        TraceError("ERROR in TInterfaceMenu::DrawProgressBarOn(): The percent value (%f) is out of range !", value);
        return 0;
    }
    if (!brush) refusal = "ERROR in TInterfaceMenu::DrawProgressBarOn(): 'brush' is NULL !";
    else if (!path) refusal = "ERROR in TInterfaceMenu::DrawProgressBarOn(): 'path2D' is NULL !";
    if (refusal) {
        TraceError("%s", refusal);
        return 0;
    }
    float box[4];
    if (!EntityComputeScreenBox(entity, camera, box)) {
        TraceError("ERROR in TInterfaceMenu::DrawProgressBarOn(): Cannot compute the 2D-bbox !");
        return 0;
    }
    // The box spans the whole view; the bar's units are the centred layout's.
    const PageSpan span = PageSpanIn(viewWidth, viewHeight);
    // With a view 800 wide and a span of 640 starting at 80, a left edge of 0.5 gives 400 - 80 =
    // 320. The width is a size and not a position, so span.left is not subtracted from it.
    const float toLayout = 640 / span.width;
    return DrawProgressBar(camera, value, (box[0] * viewWidth - span.left) * toLayout, box[1] * 480,
                           box[2] * viewWidth * toLayout, box[3] * 480, colour1, colour2, colour3);
}
