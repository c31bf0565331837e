// Paths beside the running program, in fixed MAX_PATH buffers.
#pragma once

#include <windows.h>

// The folder of the program's executable with its trailing backslash. FALSE (and an
// empty folder) when the path does not fit or has no backslash.
BOOL GetModuleFolder(WCHAR *folder, int cchFolder);

// folder followed by name. FALSE (and an empty result) when it would not fit.
BOOL JoinPath(WCHAR *path, int cchPath, const WCHAR *folder, const WCHAR *name);
