#pragma once
// The window the Direct3D 8 driver draws into over OpenGL, for the rendering
// tests (ViewCamera.h gives them a camera, BackBufferReadback.h the pixels).
// The engine starts after OpenWindow and stops before CloseWindow.
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "platwin/WinWindow.h"

struct OpenGLWindow {
    HWND window = nullptr;

    // The OpenGL back end and a w x h window.
    bool OpenWindow(const char *title, int w, int h)
    {
        D3D8SelectBackend(D3D8Backend::OpenGL);
        window = WinCreateWindow(title, w, h, 0);
        return window != nullptr;
    }
    void CloseWindow()
    {
        if (window != nullptr) DestroyWindow(window);
        window = nullptr;
    }
};
