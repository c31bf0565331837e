/*
 * Finds the folder of the running executable and joins a folder with a file name, both in wide
 * buffers the caller supplies. On failure each function empties the output buffer and returns
 * FALSE.
 */
#include "paths.h"

BOOL GetModuleFolder(WCHAR *folder, int cchFolder)
{
    DWORD length = GetModuleFileNameW(NULL, folder, cchFolder);
    // A result equal to cchFolder means the path was cut off, and zero means the call failed.
    if (length == 0 || length >= (DWORD)cchFolder) {
        folder[0] = L'\0';
        return FALSE;
    }
    WCHAR *slash = NULL;
    for (WCHAR *p = folder; *p; p++) {
        if (*p == L'\\')
            slash = p;
    }
    if (!slash) {
        folder[0] = L'\0';
        return FALSE;
    }
    // The string is cut just after the last backslash, which stays: C:\app\x.exe becomes C:\app\.
    slash[1] = L'\0';
    return TRUE;
}

BOOL JoinPath(WCHAR *path, int cchPath, const WCHAR *folder, const WCHAR *name)
{
    int folderLength = lstrlenW(folder);
    int nameLength = lstrlenW(name);
    // The sum must leave room for the NUL: lengths 5 and 4 fit a cchPath of 10 but not one of 9.
    if (folderLength + nameLength >= cchPath) {
        path[0] = L'\0';
        return FALSE;
    }
    CopyMemory(path, folder, folderLength * sizeof(WCHAR));
    CopyMemory(path + folderLength, name, (nameLength + 1) * sizeof(WCHAR));
    return TRUE;
}
