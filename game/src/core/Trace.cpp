/*
 * Prints trace lines to stderr when KV_GAME_TRACE is defined; otherwise the same functions have
 * empty bodies, so callers need no conditions of their own.
 */
#include "game/core/Trace.h"

#include <cstdarg>
#include <cstdio>

#ifdef KV_GAME_TRACE
namespace {
// Consumes the caller's started va_list; the caller still has to end it.
void Print(const char* kind, const char* format, va_list args)
{
    std::fprintf(stderr, "[%s] ", kind);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}
}  // namespace

void TraceOpen() {}

void TraceError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Print("error", format, args);
    va_end(args);
}

void TraceInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Print("info", format, args);
    va_end(args);
}

void TraceMessage(const char* caption, const char* text) { std::fprintf(stderr, "[message] %s: %s\n", caption, text); }
void TraceAlert(const char* caption, const char* text) { std::fprintf(stderr, "[alert] %s: %s\n", caption, text); }
#else
// Call arguments are still evaluated in this build, so they cost time and keep their side effects.
void TraceOpen() {}
void TraceError(const char*, ...) {}
void TraceInfo(const char*, ...) {}
void TraceMessage(const char*, const char*) {}
void TraceAlert(const char*, const char*) {}
#endif
