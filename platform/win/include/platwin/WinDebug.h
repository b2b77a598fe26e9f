#pragma once
// The debugger output channel: with no debugger to talk to, lines go to stderr.
void OutputDebugStringA(const char* text);
