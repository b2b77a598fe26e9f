#pragma once
// Support for tests of the file-version query's callers (the library
// plat_mmsys_testing; no program links it).

// Sets the FileVersion that a system module answers; null removes the module.
// Lets tests stand in for other driver versions.
void MmsysSetFileVersion(const char* module, const char* fileVersion);
