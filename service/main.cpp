#include <windows.h>

// Not built yet: starts and ends at once.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    return 0;
}
