// Looking at another program's windows from a test: polling and reading texts.
#pragma once

#include <windows.h>

#include <string>

// Polls done() every 20 ms until it holds or ms have passed; the last answer counts.
template <typename F>
bool WaitFor(F done, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        Sleep(20);
    }
    return done();
}

// A window's text, also across processes, without hanging on a window that does not answer.
std::wstring WindowText(HWND h);
