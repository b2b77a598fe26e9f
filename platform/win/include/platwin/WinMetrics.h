#pragma once
// System metrics, shared by the window layer and the dialog layer: one owner
// answers them for every program.

// The width and height of a window border and of a large icon, in pixels.
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// The metric's size in pixels; 0 for a metric this layer does not know.
int GetSystemMetrics(int index);
