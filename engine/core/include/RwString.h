#pragma once
// The engine's own string helpers that stand in the string-function table.
#include "RwTypes.h"

int RwStringCompareNoCase(const RwChar *a, const RwChar *b);
RwChar *RwStringToUpper(RwChar *text);
RwChar *RwStringToLower(RwChar *text);
RwChar *RwStringFindChar(const RwChar *text, int c);
RwChar *RwStringFindLastChar(const RwChar *text, int c);

RwBool RwStringFunctionsInstall(void);
RwBool RwStringFunctionsClose(void);

void *RwStringModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwStringModuleClose(void *instance, RwInt32 offset, RwInt32 size);
