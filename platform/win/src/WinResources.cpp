/*
 * Serves strings, icons and accelerator tables from the resource table registered for an instance
 * handle. WinSetModuleResources has to run first, since loads for an unregistered instance find
 * nothing. Each table load scans linearly under one mutex, and icon and accelerator handles point
 * at records held in that instance's Module. TranslateAcceleratorA and IconSurface later read
 * those records through the handle without taking the mutex.
 */
#include "platwin/WinResources.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>

#include "WindowInternal.h"

// Handles name the table's own records; a cursor handle is only a token.
struct HICON__ {
    WinIconResource resource;
};
struct HACCEL__ {
    WinAcceleratorResource resource;
};
struct HCURSOR__ {
    int system;
};

namespace {

// Handles stay valid for the life of the process, as resources of a loaded
// module do: they are kept by the record they were loaded from.
struct Module {
    const WinResourceTable* table = nullptr;
    // Keyed by the address of the table entry, so loading the same icon twice gives the same
    // handle. Map nodes do not move, so later inserts leave earlier handles valid.
    std::map<const WinIconResource*, HICON__> icons;
    std::map<const WinAcceleratorResource*, HACCEL__> accelerators;
};

// Built on first use, so a call made during another file's static initialisation finds it ready.
std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::map<HINSTANCE, Module>& modules() {
    static std::map<HINSTANCE, Module> m;
    return m;
}

// Call with lock() held. It uses find, so asking about an unknown instance adds no entry.
const WinResourceTable* tableOf(HINSTANCE instance) {
    auto it = modules().find(instance);
    return it == modules().end() ? nullptr : it->second.table;
}

// Resource names are numbers here: MAKEINTRESOURCE keeps them below 0x10000.
bool idOf(const char* name, UINT* id) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(name);
    // Accepts 1 to 65535; a pointer to a real name is larger and is refused.
    if (value == 0 || value > 0xFFFF) return false;
    *id = static_cast<UINT>(value);
    return true;
}

}  // namespace

void WinSetModuleResources(HINSTANCE instance, const WinResourceTable* table) {
    std::lock_guard<std::mutex> hold(lock());
    // Only the pointer is kept, so the table must outlive its use here. Records made from an
    // earlier table stay in place.
    modules()[instance].table = table;
}

int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::lock_guard<std::mutex> hold(lock());
    const WinResourceTable* table = tableOf(instance);
    for (int i = 0; table && i < table->stringCount; ++i) {
        if (table->strings[i].id != id) continue;
        // One byte is kept for the terminator: with size 4, "Hello" is cut to "Hel" and 3 is
        // returned.
        const size_t length = std::min(std::strlen(table->strings[i].text), static_cast<size_t>(size - 1));
        std::memcpy(buffer, table->strings[i].text, length);
        buffer[length] = '\0';
        return static_cast<int>(length);
    }
    // An unknown id still leaves a terminated, empty buffer.
    buffer[0] = '\0';
    return 0;
}

HICON LoadIconA(HINSTANCE instance, const char* name) {
    UINT id;
    if (!idOf(name, &id)) return nullptr;
    std::lock_guard<std::mutex> hold(lock());
    const WinResourceTable* table = tableOf(instance);
    for (int i = 0; table && i < table->iconCount; ++i) {
        const WinIconResource& icon = table->icons[i];
        // An unusable entry is passed over instead of ending the search, so a later one with the
        // same id can still match.
        if (icon.id != id || icon.size <= 0 || icon.size > 256 || !icon.pixel) continue;
        // When the entry was loaded before, emplace keeps the existing record and returns that
        // one.
        return &modules()[instance].icons.emplace(&icon, HICON__{icon}).first->second;
    }
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    static HCURSOR__ arrow{32512};
    // The name is compared as a pointer value, never read as text.
    return instance == nullptr && name == IDC_ARROW ? &arrow : nullptr;
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, const char* name) {
    UINT id;
    if (!idOf(name, &id)) return nullptr;
    std::lock_guard<std::mutex> hold(lock());
    const WinResourceTable* table = tableOf(instance);
    for (int i = 0; table && i < table->acceleratorCount; ++i) {
        const WinAcceleratorResource& accelerators = table->accelerators[i];
        // An empty table may have null entries; one with a positive count may not.
        if (accelerators.id != id || accelerators.count < 0 || (accelerators.count && !accelerators.entries)) continue;
        return &modules()[instance].accelerators.emplace(&accelerators, HACCEL__{accelerators}).first->second;
    }
    return nullptr;
}

int TranslateAcceleratorA(HWND window, HACCEL table, const MSG* msg) {
    if (!window || !table || !msg || msg->message != WM_KEYDOWN) return 0;
    for (int i = 0; i < table->resource.count; ++i) {
        const ACCEL& a = table->resource.entries[i];
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam) continue;
        // The 1 in the high word marks the command as coming from an accelerator: command 40 is
        // sent as 0x10028.
        SendMessage(window, WM_COMMAND, WPARAM(a.cmd) | (WPARAM(1) << 16), 0);
        return 1;
    }
    return 0;
}

namespace winresources {

// The caller owns the returned surface and has to free it.
SDL_Surface* IconSurface(HICON__* icon) {
    if (!icon) return nullptr;
    const int size = icon->resource.size;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    for (int y = 0; y < size; ++y) {
        // Rows are stepped by pitch in bytes, because SDL may pad a row beyond size * 4.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < size; ++x) row[x] = icon->resource.pixel(x, y, size);
    }
    return surface;
}

}  // namespace winresources
