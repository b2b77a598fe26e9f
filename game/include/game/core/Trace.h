#pragma once
// Every message of the game goes through these calls. The Release build prints
// nothing; building with KV_GAME_TRACE sends them to standard error.

void TraceOpen();
void TraceError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceMessage(const char* caption, const char* text);
void TraceAlert(const char* caption, const char* text);
