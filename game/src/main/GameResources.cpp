// The program's resources: the window title and class name, the window icon
// (drawn here rather than loaded) and the accelerator table of the Escape key.
#include <cmath>

#include "game/main/Startup.h"

namespace {

// A hover pod seen from the front over a dark sky: a red hull with a pale
// canopy, a cyan glow beneath.
uint32_t PodIcon(int x, int y, int size)
{
    const double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
    const double hull = (u * u) / 0.16 + ((v + 0.02) * (v + 0.02)) / 0.03;
    const double canopy = (u * u) / 0.02 + ((v + 0.12) * (v + 0.12)) / 0.012;
    if (canopy <= 1) return 0xFFD8E8F0u;
    if (hull <= 1) return v < -0.02 ? 0xFFC02020u : 0xFF801010u;
    const double glow = std::fabs(u) < 0.3 ? 1 - std::fabs(v - 0.2) / 0.06 : 0;
    if (glow > 0) {
        const uint32_t g = static_cast<uint32_t>(80 + 175 * glow);
        return 0xFF000000u | (g / 4) << 16 | g << 8 | g;
    }
    return 0xFF101828u;
}

const WinStringResource kStrings[] = {
    {IDS_WINDOW_TITLE, "kolvanta3"},
    {IDS_WINDOW_CLASS, "KOLVANTA3"},
};
const WinIconResource kIcons[] = {{IDI_MAIN_ICON, 32, PodIcon}};
const ACCEL kAccelerators[] = {{FVIRTKEY, static_cast<uint16_t>(VK_ESCAPE), static_cast<uint16_t>(IDM_ESCAPE)}};
const WinAcceleratorResource kAcceleratorTables[] = {{IDR_MAIN_ACCELERATORS, kAccelerators, 1}};

}  // namespace

const WinResourceTable kGameResources = {kStrings, 2, kIcons, 1, kAcceleratorTables, 1};
