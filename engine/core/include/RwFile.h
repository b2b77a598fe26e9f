#pragma once
// The default file functions: the C run time over paths resolved the way the
// game names them (Windows separators, any case). A file opened in text mode
// reads CR LF as LF, as on Windows.
#include "RwTypes.h"

RwBool RwFileExistsDefault(const RwChar *name);
RwBool RwFileFunctionsInstall(void);
RwBool RwFileFunctionsClose(void);
