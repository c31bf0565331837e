#include "watchpost.h"

#include "report.h"

HWND g_hBoxWnd;

namespace {

const DWORD kClosePauseMs = 10;
// A status box ends on its first WM_QUIT; a window of the class that outlives this much
// of posting is left alone, so it cannot hold the pipe thread.
const DWORD kCloseGiveUpMs = 2000;
const int kMaxGivenUp = 16;

// Windows of the box class that outlived kCloseGiveUpMs of posting.
class GivenUpWindows {
public:
    GivenUpWindows() : m_count(0) {}
    bool Contains(HWND hWnd) const
    {
        for (int i = 0; i < m_count; i++) {
            if (m_windows[i] == hWnd)
                return true;
        }
        return false;
    }
    bool Add(HWND hWnd)
    {
        if (m_count == kMaxGivenUp)
            return false;
        m_windows[m_count++] = hWnd;
        return true;
    }
    // Forgets the windows that are gone; true when there were any.
    bool DropGone()
    {
        int kept = 0;
        for (int i = 0; i < m_count; i++) {
            if (IsWindow(m_windows[i]))
                m_windows[kept++] = m_windows[i];
        }
        bool dropped = kept != m_count;
        m_count = kept;
        return dropped;
    }

private:
    HWND m_windows[kMaxGivenUp];
    int m_count;
};

// The topmost window of the class and title that has not been given up on. A search that
// steps behind a given-up window ends early once that window is gone, so it starts over.
HWND FindBoxToClose(const WCHAR *title, GivenUpWindows *givenUp, WindowFinder find)
{
    for (;;) {
        HWND hAfter = NULL;
        HWND hWnd;
        while ((hWnd = find(NULL, hAfter, BOX_CLASS_NAME, title)) != NULL &&
               givenUp->Contains(hWnd))
            hAfter = hWnd;
        if (hWnd || !hAfter || !givenUp->DropGone())
            return hWnd;
    }
}

}  // namespace

void CloseStatusBoxes(const WCHAR *title, HANDLE hWait, WindowFinder find)
{
    GivenUpWindows givenUp;
    HWND hPosting = NULL;  // the window being posted to, and since when
    DWORD firstPostTick = 0;
    for (;;) {
        g_hBoxWnd = FindBoxToClose(title, &givenUp, find);
        if (!g_hBoxWnd)
            return;
        if (g_hBoxWnd != hPosting) {
            hPosting = g_hBoxWnd;
            firstPostTick = GetTickCount();
        } else if (GetTickCount() - firstPostTick >= kCloseGiveUpMs) {
            // Too many foreign windows: leave the rest rather than hold the pipe thread.
            if (!givenUp.Add(g_hBoxWnd))
                return;
            hPosting = NULL;
            continue;
        }
        PostMessageW(g_hBoxWnd, WM_QUIT, 0, 0);
        PauseOn(hWait, kClosePauseMs);
    }
}
