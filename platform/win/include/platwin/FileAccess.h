#pragma once
// The run time's existence check and folder creation, on Windows-style paths
// (resolved like every data path).

// 0 when the path exists and allows `mode` (0 existence, 2 write, 4 read, 6 both), else -1.
int _access(const char* path, int mode);
// 0 when the folder was created, else -1 (errno EEXIST when it is already there).
int _mkdir(const char* path);
