#include "watchpost.h"

#include "report.h"

HWND g_hBoxWnd;

namespace {

const DWORD kClosePauseMs = 10;
// A status box ends on its first WM_QUIT; a window of the class that outlives this much
// of posting is left alone, so it cannot hold the pipe thread.
const DWORD kCloseGiveUpMs = 2000;
const int kMaxGivenUp = 16;
// Room for the given-up windows and the one being posted to. Foreign windows that trade
// places are posted to side by side; those that find no room are left, as past the cap.
const int kMaxPosted = kMaxGivenUp + 1;

// The windows of the class posted to, each with the time of its first post, whatever order
// the search finds them in.
class PostedWindows {
public:
    PostedWindows() : m_count(0), m_givenUpCount(0) {}

    bool GivenUp(HWND hWnd) const
    {
        int i = IndexOf(hWnd);
        return i >= 0 && m_windows[i].givenUp;
    }

    // Notes a post to hWnd: its clock starts with the first one. False when there is no
    // room left for it.
    bool Note(HWND hWnd)
    {
        if (IndexOf(hWnd) >= 0)
            return true;
        if (m_count == kMaxPosted)
            DropGone();
        if (m_count == kMaxPosted)
            return false;
        m_windows[m_count].hWnd = hWnd;
        m_windows[m_count].firstPostTick = GetTickCount();
        m_windows[m_count].givenUp = false;
        m_count++;
        return true;
    }

    // How long a noted window has been posted to.
    DWORD PostedFor(HWND hWnd) const
    {
        int i = IndexOf(hWnd);
        return i >= 0 ? GetTickCount() - m_windows[i].firstPostTick : 0;
    }

    // False once kMaxGivenUp windows are given up on.
    bool GiveUp(HWND hWnd)
    {
        int i = IndexOf(hWnd);
        if (i < 0 || m_givenUpCount == kMaxGivenUp)
            return false;
        m_windows[i].givenUp = true;
        m_givenUpCount++;
        return true;
    }

    // Forgets the windows that are gone; true when there were any.
    bool DropGone()
    {
        int kept = 0;
        m_givenUpCount = 0;
        for (int i = 0; i < m_count; i++) {
            if (!IsWindow(m_windows[i].hWnd))
                continue;
            if (m_windows[i].givenUp)
                m_givenUpCount++;
            m_windows[kept++] = m_windows[i];
        }
        bool dropped = kept != m_count;
        m_count = kept;
        return dropped;
    }

private:
    struct PostedWindow {
        HWND hWnd;
        DWORD firstPostTick;
        bool givenUp;
    };

    int IndexOf(HWND hWnd) const
    {
        for (int i = 0; i < m_count; i++) {
            if (m_windows[i].hWnd == hWnd)
                return i;
        }
        return -1;
    }

    PostedWindow m_windows[kMaxPosted];
    int m_count;
    int m_givenUpCount;
};

// The topmost window of the class and title that has not been given up on. A search that
// steps behind a given-up window ends early once that window is gone, so it starts over.
HWND FindBoxToClose(const WCHAR *title, PostedWindows *posted, WindowFinder find)
{
    for (;;) {
        HWND hAfter = NULL;
        HWND hWnd;
        while ((hWnd = find(NULL, hAfter, BOX_CLASS_NAME, title)) != NULL &&
               posted->GivenUp(hWnd))
            hAfter = hWnd;
        if (hWnd || !hAfter || !posted->DropGone())
            return hWnd;
    }
}

}  // namespace

void CloseStatusBoxes(const WCHAR *title, HANDLE hWait, WindowFinder find)
{
    PostedWindows posted;
    for (;;) {
        g_hBoxWnd = FindBoxToClose(title, &posted, find);
        if (!g_hBoxWnd)
            return;
        // Too many foreign windows: leave the rest rather than hold the pipe thread.
        if (!posted.Note(g_hBoxWnd))
            return;
        if (posted.PostedFor(g_hBoxWnd) >= kCloseGiveUpMs) {
            if (!posted.GiveUp(g_hBoxWnd))
                return;
            continue;
        }
        PostMessageW(g_hBoxWnd, WM_QUIT, 0, 0);
        PauseOn(hWait, kClosePauseMs);
    }
}
