#pragma once
// The pages and the race interface are laid out on a virtual 640 x 480
// screen. On a wider screen that layout keeps its shape: it fills the
// screen's height and stands centred, as the 3D objects of the interface
// camera do (its view window follows the screen's shape at a fixed height).
// A narrower screen spreads the layout over its width.

// The left edge and width, in 2D units, of the 640 units of the virtual
// screen's width inside a 2D area `width` x `height`.
struct PageSpan {
    float left;
    float width;
    // A virtual x in 2D units.
    float X(float x) const { return left + x * width * 0.0015625f; }
};

inline PageSpan PageSpanIn(float width, float height)
{
    const float page = height * 4.0f / 3.0f;
    return page < width ? PageSpan{(width - page) / 2, page} : PageSpan{0, width};
}
