// The service's close protocol in this process, on real windows of the box class, with its
// window search wrapped so that a window can go at the exact moment the search steps
// behind it.
#include <gtest/gtest.h>
#include <windows.h>

#include "report.h"
#include "watchpost.h"

namespace {

const DWORD kBoxTimeoutMs = 30000;  // a thread's window shows up or goes
const WCHAR kTitle[] = L"Close protocol test  " BOX_VERSION_TEXT;

LRESULT CALLBACK TestBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND CreateBoxWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc;
        ZeroMemory(&wc, sizeof wc);
        wc.lpfnWndProc = TestBoxProc;
        wc.hInstance = GetModuleHandleW(NULL);
        wc.lpszClassName = BOX_CLASS_NAME;
        registered = RegisterClassW(&wc) != 0;
    }
    // Hidden, so that Wine does not restack it when X events arrive.
    return CreateWindowExW(WS_EX_TOOLWINDOW, BOX_CLASS_NAME, kTitle, WS_POPUP, 0, 0, 60, 20, NULL,
                           NULL, GetModuleHandleW(NULL), NULL);
}

// A window of the class on a thread of its own that ends on WM_QUIT, as a box does.
class ThreadBox {
public:
    ThreadBox()
    {
        m_ready = CreateEventW(NULL, TRUE, FALSE, NULL);
        m_thread = CreateThread(NULL, 0, Run, this, 0, NULL);
        WaitForSingleObject(m_ready, kBoxTimeoutMs);
    }
    ~ThreadBox()
    {
        if (WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) {
            PostMessageW(m_hwnd, WM_QUIT, 0, 0);
            WaitForSingleObject(m_thread, kBoxTimeoutMs);
        }
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    HWND Window() const { return m_hwnd; }
    // Wine takes a window out of the search before its handle goes: the thread's end is
    // what says the box has closed.
    bool Ended(DWORD timeoutMs) const
    {
        return WaitForSingleObject(m_thread, timeoutMs) == WAIT_OBJECT_0;
    }

private:
    static DWORD WINAPI Run(LPVOID param)
    {
        ThreadBox *self = (ThreadBox *)param;
        self->m_hwnd = CreateBoxWindow();
        SetEvent(self->m_ready);
        MSG msg;
        while (GetMessageW(&msg, NULL, 0, 0) > 0)
            DispatchMessageW(&msg);
        DestroyWindow(self->m_hwnd);
        return 0;
    }
    HWND m_hwnd = NULL;
    HANDLE m_ready, m_thread;
};

// The window that goes when the search steps behind it, and whether it went so.
HWND g_goesOnStep;
bool g_wentOnStep;

HWND WINAPI FindWindowGoingOnStep(HWND parent, HWND after, LPCWSTR className, LPCWSTR title)
{
    if (after && after == g_goesOnStep) {
        g_wentOnStep = DestroyWindow(after) != FALSE;
        g_goesOnStep = NULL;
    }
    return FindWindowExW(parent, after, className, title);
}

struct StepCase {
    const char *name;
    bool goesOnStep;  // the given-up window goes as the search steps behind it
};

// A window above the box ignores WM_QUIT (this thread reads no messages meanwhile) and is
// given up on; the box behind it is closed all the same, also when the given-up window
// goes between the search's two calls, which ends that search early.
TEST(CloseProtocol, BoxBehindAGivenUpWindowClosesAlsoWhenThatWindowGoesMidSearch)
{
    static const StepCase cases[] = {
        {"given-up window stays", false},
        {"given-up window goes as the search steps behind it", true},
    };
    HANDLE wait = CreateEventW(NULL, TRUE, FALSE, NULL);
    ASSERT_NE(wait, (HANDLE)NULL);
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadBox box;
        ASSERT_NE(box.Window(), (HWND)NULL);
        HWND stubborn = CreateBoxWindow();
        ASSERT_NE(stubborn, (HWND)NULL);
        SetWindowPos(stubborn, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        HWND first = FindWindowExW(NULL, NULL, BOX_CLASS_NAME, kTitle);
        ASSERT_EQ(first, stubborn);
        ASSERT_EQ(FindWindowExW(NULL, first, BOX_CLASS_NAME, kTitle), box.Window());

        g_goesOnStep = c.goesOnStep ? stubborn : NULL;
        g_wentOnStep = false;
        CloseStatusBoxes(kTitle, wait, FindWindowGoingOnStep);
        EXPECT_EQ(g_wentOnStep, c.goesOnStep);
        EXPECT_TRUE(box.Ended(kBoxTimeoutMs) && !IsWindow(box.Window()))
            << "the box behind the given-up window is open";
        EXPECT_EQ(IsWindow(stubborn) != FALSE, !c.goesOnStep);

        g_goesOnStep = NULL;
        if (IsWindow(stubborn))
            DestroyWindow(stubborn);
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        }
    }
    CloseHandle(wait);
}

}  // namespace
