// PopupBox mouse handling on real windows: the real mouse messages with points taken from
// the items' rectangles, then the state, the face in the back buffer, the cursor, the
// capture and what the box posted to itself.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <sstream>
#include <string>
#include <vector>

#include "popup_fixture.h"

namespace {

// RunStep paints this colour at the probe pixel before each message; if it is still there
// afterwards, the step did not render the box.
const COLORREF kSentinel = RGB(1, 2, 3);
const int kProbeX = 140;  // a back-buffer pixel every render writes
const int kProbeY = 60;

// The cursor a step should leave showing. kNoSetCursor means the box called no SetCursor, so the
// cross set by RunStep stays.
enum CursorSeen { kNoSetCursor, kArrow, kHand };

// One mouse message with its client point, and the box's state expected right after it.
struct Step {
    UINT message;
    int x;
    int y;
    int hover;     // fields after the step
    int pressed;
    bool redraw;   // whether the step rendered the box afresh
    CursorSeen cursor;
};

// One queued message as RunQueue saw it; two are equal only when message, wParam and lParam all
// match.
struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted &o) const
    {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

// Writes a list for failure output. A click shows its item index and the two words of lParam, so a
// click on the view button at (270,70) reads CLICKED(1, 270,70).
std::string Describe(const std::vector<Posted> &list)
{
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < list.size(); i++) {
        const Posted &p = list[i];
        out << (i ? ", " : "");
        if (p.message == WM_POPUP_ITEM_CLICKED)
            out << "CLICKED(" << (long long)p.wParam << ", " << LOWORD(p.lParam) << "," << HIWORD(p.lParam) << ")";
        else if (p.message == WM_CLOSE)
            out << "WM_CLOSE";
        else if (p.message == WM_QUIT)
            out << "WM_QUIT(" << (long long)p.wParam << ")";
        else
            out << "0x" << std::hex << p.message << std::dec;
    }
    return out.str() + "]";
}

// Runs the thread's queue dry and returns the box's clicks and closes and the quit,
// in the order they arrived.
std::vector<Posted> RunQueue()
{
    std::vector<Posted> seen;
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_POPUP_ITEM_CLICKED || msg.message == WM_CLOSE || msg.message == WM_QUIT) {
            Posted p = {msg.message, msg.wParam, msg.lParam};
            seen.push_back(p);
        }
        // The quit is only recorded. Everything else is dispatched, so a WM_CLOSE the box posted
        // reaches it in this same loop, and the quit that its destroy posts is seen too, after it.
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    }
    return seen;
}

void ExpectPosted(const char *name, const std::vector<Posted> &want, const std::vector<Posted> &got)
{
    EXPECT_TRUE(want == got) << name << ": posted " << Describe(got) << ", want " << Describe(want);
}

// Skin column of a button's cell on the face: the probe skin's red is its x.
int CellColumn(PopupBox &b, int kind)
{
    // Reads the pixel at the cell's top-left corner. With the probe skin, a hovered view button
    // (width 50) shows column 50 and a pressed one shows 100.
    const RECT &r = A::Items(b)[kind].rect;
    COLORREF c = Back(b, r.left, r.top);
    return GetRValue(c);
}

// Each button's cells sit side by side in the skin: normal at 0, hovered at one width, pressed at
// two. Pressed wins, so a close box (width 40) that is both hovered and pressed gives 80.
int WantColumn(int kind, int width, int hover, int pressed)
{
    if (pressed == kind)
        return 2 * width;
    if (hover == kind)
        return width;
    return 0;
}

// A cursor that is neither the box's arrow nor its hand. LoadCursorW on a system cursor returns
// the same shared handle each time, so the handle can be compared.
HCURSOR Sentinel()
{
    return LoadCursorW(NULL, IDC_CROSS);
}

std::string CursorName(PopupBox &b, HCURSOR c)
{
    if (c == A::ArrowCursor(b))
        return "arrow";
    if (c == A::HandCursor(b))
        return "hand";
    if (c == Sentinel())
        return "untouched";
    return "other";
}

// Sends one step's message and checks the state it leaves.
void RunStep(const char *name, int index, PopupBox &box, const Step &s)
{
    // The probe pixel and the shown cursor are reset first, so redraw and cursor changes are
    // measured for this one message only.
    HWND hwnd = A::Hwnd(box);
    SetPixel(A::BackDC(box), kProbeX, kProbeY, kSentinel);
    SetCursor(Sentinel());
    LPARAM lParam = MAKELPARAM(s.x, s.y);
    WPARAM wParam = s.message == WM_LBUTTONDOWN ? MK_LBUTTON : 0;
    // A WM_SETCURSOR carries the window and, in lParam, HTCLIENT with the triggering mouse
    // message, as the system sends it; the step's x and y are unused.
    if (s.message == WM_SETCURSOR) {
        wParam = (WPARAM)hwnd;
        lParam = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    }
    LRESULT result = SendMessageW(hwnd, s.message, wParam, lParam);

    std::ostringstream where;
    where << name << ", step " << index;
    const std::string at = where.str();
    // WM_SETCURSOR answers TRUE when the window has set the cursor itself; the other mouse
    // messages answer 0 when handled.
    if (s.message == WM_SETCURSOR)
        EXPECT_EQ(TRUE, result) << at;
    else
        EXPECT_EQ(0, result) << at;
    EXPECT_EQ(s.hover, A::Hover(box)) << at << ": hoverIndex";
    EXPECT_EQ(s.pressed, A::Pressed(box)) << at << ": pressedIndex";
    bool redrawn = Back(box, kProbeX, kProbeY) != kSentinel;
    EXPECT_EQ(s.redraw, redrawn) << at << ": redraw";
    // Cursors are compared by name, so a failure shows arrow, hand, untouched or other.
    HCURSOR want = s.cursor == kArrow ? A::ArrowCursor(box) : s.cursor == kHand ? A::HandCursor(box) : Sentinel();
    EXPECT_EQ(CursorName(box, want), CursorName(box, GetCursor())) << at << ": cursor shown";
    // No step may leave the mouse captured, not even while an item is held.
    EXPECT_EQ((HWND)NULL, GetCapture()) << at << ": capture";
    // Both button cells must match hover and press after every step: the close box is 40 pixels
    // wide and the view button 50.
    EXPECT_EQ(WantColumn(kCloseBox, 40, s.hover, s.pressed), CellColumn(box, kCloseBox)) << at << ": close box cell";
    EXPECT_EQ(WantColumn(kViewButton, 50, s.hover, s.pressed), CellColumn(box, kViewButton))
        << at << ": view button cell";
}

// Points in the 280 x 80 box: close box (240,1)-(280,19), view button (225,55)-(275,75),
// message line (8,26)-(272,46), detail area empty, everything else free.
const int MM = WM_MOUSEMOVE, LD = WM_LBUTTONDOWN, LU = WM_LBUTTONUP, LV = WM_MOUSELEAVE,
          SC = WM_SETCURSOR, HV = WM_MOUSEHOVER;
// R and N fill a Step's redraw column, as MM, LD, LU, LV, SC and HV fill its message column.
const bool R = true, N = false;

// One scenario: up to seven steps and three expected posts, with stepCount and postedCount telling
// how many are used, and alive telling whether the window should still exist once the queue has
// run.
struct Case {
    const char *name;
    const WCHAR *link;
    Step steps[7];
    int stepCount;
    Posted posted[3];
    int postedCount;
    bool alive;
};

// Rules the rows encode: an item rectangle takes its left and top edges but not its right and
// bottom ones, so (240,1) hits the close box and (250,19) does not. A move calls SetCursor only
// when the cursor changes between arrow and hand. A click needs a press and a release on the same
// item, and then posts the click with the release point, WM_CLOSE and the quit. A release
// elsewhere, a leave, or a release with nothing held posts nothing.
const Case kCases[] = {
    {"hover across the items", L"",
     {{MM, 100, 15, -1, -1, N, kNoSetCursor},
      {MM, 250, 10, kCloseBox, -1, R, kNoSetCursor},  // arrow already
      {MM, 250, 30, kMessageText, -1, R, kHand},
      {MM, 200, 40, kMessageText, -1, N, kNoSetCursor},
      {MM, 230, 60, kViewButton, -1, R, kNoSetCursor},  // hand already
      {MM, 100, 60, -1, -1, R, kArrow},  // detail area: no item
      {MM, 279, 18, kCloseBox, -1, R, kNoSetCursor}},
     7, {}, 0, true},
    {"edges belong to no item", L"",
     {{MM, 240, 1, kCloseBox, -1, R, kNoSetCursor},
      {MM, 272, 30, -1, -1, R, kNoSetCursor},
      {MM, 8, 26, kMessageText, -1, R, kHand},
      {MM, 250, 19, -1, -1, R, kArrow},
      {MM, 274, 74, kViewButton, -1, R, kHand},
      {MM, 275, 60, -1, -1, R, kArrow}},
     6, {}, 0, true},
    {"negative positions hit nothing", L"",
     {{MM, 20, 30, kMessageText, -1, R, kHand},
      {MM, -3, 30, -1, -1, R, kArrow},
      {MM, 20, 30, kMessageText, -1, R, kHand},
      {MM, 20, -2, -1, -1, R, kArrow}},
     4, {}, 0, true},
    {"click on the close box", L"",
     {{LD, 250, 10, -1, kCloseBox, R, kNoSetCursor},
      {LU, 251, 11, -1, -1, R, kNoSetCursor}},
     2, {{WM_POPUP_ITEM_CLICKED, 0, MAKELPARAM(251, 11)}, {WM_CLOSE, 0, 0}, {WM_QUIT, 0, 0}}, 3, false},
    {"click on the view button", L"",
     {{MM, 230, 60, kViewButton, -1, R, kHand},
      {LD, 230, 60, kViewButton, kViewButton, R, kNoSetCursor},
      {LU, 270, 70, kViewButton, -1, R, kNoSetCursor}},
     3, {{WM_POPUP_ITEM_CLICKED, 1, MAKELPARAM(270, 70)}, {WM_CLOSE, 0, 0}, {WM_QUIT, 0, 0}}, 3, false},
    {"click on the message line", L"",
     {{LD, 20, 30, -1, kMessageText, R, kNoSetCursor},
      {LU, 21, 31, -1, -1, R, kNoSetCursor}},
     2, {{WM_POPUP_ITEM_CLICKED, 2, MAKELPARAM(21, 31)}, {WM_CLOSE, 0, 0}, {WM_QUIT, 0, 0}}, 3, false},
    {"link that cannot be opened: still closes", L"Z:\\no\\such\\folder\\nothing.txt",
     {{LD, 230, 60, -1, kViewButton, R, kNoSetCursor},
      {LU, 230, 60, -1, -1, R, kNoSetCursor}},
     2, {{WM_POPUP_ITEM_CLICKED, 1, MAKELPARAM(230, 60)}, {WM_CLOSE, 0, 0}, {WM_QUIT, 0, 0}}, 3, false},
    {"press close box, release on the message line", L"",
     {{LD, 250, 10, -1, kCloseBox, R, kNoSetCursor},
      {LU, 20, 30, -1, -1, R, kNoSetCursor}},
     2, {}, 0, true},
    {"press close box, move off and back, release on it", L"",
     {{LD, 250, 10, -1, kCloseBox, R, kNoSetCursor},
      {MM, 20, 30, kMessageText, kCloseBox, R, kHand},
      {MM, 260, 5, kCloseBox, kCloseBox, R, kArrow},
      {LU, 260, 5, kCloseBox, -1, R, kNoSetCursor}},
     4, {{WM_POPUP_ITEM_CLICKED, 0, MAKELPARAM(260, 5)}, {WM_CLOSE, 0, 0}, {WM_QUIT, 0, 0}}, 3, false},
    {"press close box, move off, release off it", L"",
     {{LD, 250, 10, -1, kCloseBox, R, kNoSetCursor},
      {MM, 200, 60, -1, kCloseBox, N, kNoSetCursor},
      {LU, 200, 60, -1, -1, R, kNoSetCursor}},
     3, {}, 0, true},
    {"press elsewhere then release on the close box", L"",
     {{LD, 20, 30, -1, kMessageText, R, kNoSetCursor},
      {MM, 250, 10, kCloseBox, kMessageText, R, kNoSetCursor},
      {LU, 250, 10, kCloseBox, -1, R, kNoSetCursor}},
     3, {}, 0, true},
    {"release with nothing held", L"",
     {{MM, 250, 10, kCloseBox, -1, R, kNoSetCursor},
      {LU, 250, 10, kCloseBox, -1, N, kNoSetCursor}},
     2, {}, 0, true},
    {"press the held item again", L"",
     {{LD, 250, 10, -1, kCloseBox, R, kNoSetCursor},
      {LD, 255, 12, -1, kCloseBox, N, kNoSetCursor}},
     2, {}, 0, true},
    {"leave clears the press: no click on return", L"",
     {{MM, 230, 60, kViewButton, -1, R, kHand},
      {LD, 230, 60, kViewButton, kViewButton, R, kNoSetCursor},
      {LV, 0, 0, -1, -1, R, kNoSetCursor},
      {MM, 230, 60, kViewButton, -1, R, kHand},
      {LU, 230, 60, kViewButton, -1, N, kNoSetCursor}},
     5, {}, 0, true},
    {"leave with nothing hovered or held", L"",
     {{LV, 0, 0, -1, -1, N, kNoSetCursor}},
     1, {}, 0, true},
    {"set cursor before any move, then after a leave from the hand", L"",
     {{SC, 0, 0, -1, -1, N, kArrow},
      {MM, 20, 30, kMessageText, -1, R, kHand},
      {SC, 0, 0, kMessageText, -1, N, kHand},
      {LV, 0, 0, -1, -1, R, kNoSetCursor},
      {SC, 0, 0, -1, -1, N, kArrow},
      {MM, 100, 15, -1, -1, N, kNoSetCursor}},
     6, {}, 0, true},
    {"hover message changes nothing", L"",
     {{MM, 20, 30, kMessageText, -1, R, kHand},
      {LD, 20, 30, kMessageText, kMessageText, R, kNoSetCursor},
      {HV, 20, 30, kMessageText, kMessageText, N, kNoSetCursor}},
     3, {}, 0, true},
};

}  // namespace

// Points at and just past each item's corners, outside the client area and very far off; the same
// answer is wanted from HitTest and from HitTestLParam.
TEST(PopupMouse, HitTestPoints)
{
    static const struct {
        const char *name;
        int x, y;
        int hit;
    } rows[] = {
        {"close box top left", 240, 1, kCloseBox},
        {"close box bottom right", 279, 18, kCloseBox},
        {"right of the close box", 280, 10, -1},
        {"below the close box", 250, 19, -1},
        {"view button top left", 225, 55, kViewButton},
        {"view button bottom right", 274, 74, kViewButton},
        {"message line top left", 8, 26, kMessageText},
        {"message line right edge", 272, 30, -1},
        {"message line bottom edge", 100, 46, -1},
        {"detail area", 100, 60, -1},
        {"title band", 100, 15, -1},
        {"left of the client area", -3, 30, -1},
        {"above the client area", 250, -1, -1},
        {"far off", 30000, 30000, -1},
    };
    TestBox t;
    ASSERT_TRUE(t.box.IsAlive());
    for (const auto &row : rows) {
        EXPECT_EQ(row.hit, t.box.HitTest(row.x, row.y)) << row.name;
        EXPECT_EQ(row.hit, t.box.HitTestLParam(MAKELPARAM(row.x, row.y))) << row.name << " (lParam)";
    }
    // A box never created and a box whose window has been destroyed must both answer -1.
    PopupBox bare;
    EXPECT_EQ(-1, bare.HitTest(250, 10)) << "before Create";
    DestroyWindow(A::Hwnd(t.box));
    EXPECT_EQ(-1, t.box.HitTest(250, 10)) << "after WM_DESTROY";
}

TEST(PopupMouse, MessageSequences)
{
    for (const Case &c : kCases) {
        // Leftovers from an earlier case are dispatched first, so RunQueue sees only this case's
        // posts.
        DrainMessages();
        TestBox t;
        ASSERT_TRUE(t.box.IsAlive()) << c.name;
        // Quit-on-destroy makes each case's destroy observable as a WM_QUIT: in RunQueue for
        // clicked boxes, and in QuitPosted for the rest.
        t.box.SetQuitOnDestroy(TRUE);
        // The detail text is empty, which leaves the detail area with no item, as the points in
        // kCases assume.
        ASSERT_TRUE(t.box.SetTexts(L"Temperature too high", L"", c.link)) << c.name;
        HWND hwnd = A::Hwnd(t.box);
        EXPECT_EQ(A::ArrowCursor(t.box), A::CurrentCursor(t.box)) << c.name;
        EXPECT_FALSE(A::MouseTracking(t.box)) << c.name;
        for (int i = 0; i < c.stepCount; i++)
            RunStep(c.name, i, t.box, c.steps[i]);

        std::vector<Posted> want(c.posted, c.posted + c.postedCount);
        ExpectPosted(c.name, want, RunQueue());
        EXPECT_EQ(c.alive, IsWindow(hwnd) != FALSE) << c.name << ": window alive";
        // Boxes still alive are destroyed here, so the reset of hover, press and tracking is
        // checked in both outcomes.
        if (c.alive) {
            EXPECT_TRUE(t.box.IsAlive()) << c.name;
            DestroyWindow(hwnd);
        }
        EXPECT_EQ(-1, A::Hover(t.box)) << c.name << ": after destroy";
        EXPECT_EQ(-1, A::Pressed(t.box)) << c.name << ": after destroy";
        EXPECT_FALSE(A::MouseTracking(t.box)) << c.name << ": after destroy";
        // A box closed by a click posted its quit already (RunQueue took it).
        EXPECT_EQ(c.alive, QuitPosted()) << c.name << ": quit after the destroy";
    }
}

// Tracking is requested on the first move, and the flag stays set across further moves until a
// leave clears it; after that, a move requests it again.
TEST(PopupMouse, TrackingRequestedOnceUntilLeave)
{
    TestBox t;
    HWND hwnd = A::Hwnd(t.box);
    EXPECT_FALSE(A::MouseTracking(t.box));
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 15));
    EXPECT_TRUE(A::MouseTracking(t.box));
    SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(A::MouseTracking(t.box));
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(101, 15));
    EXPECT_TRUE(A::MouseTracking(t.box));
}

TEST(PopupMouse, ClickedOutOfRangeIsIgnored)
{
    static const struct {
        const char *name;
        WPARAM index;
    } rows[] = {
        {"index 4", 4},
        {"index -1", (WPARAM)-1},
        {"index 0x7fffffff", 0x7fffffff},
        {"index 0x80000000", 0x80000000u},
    };
    // Each index here, whether large or negative when read as a 32-bit int, must be ignored: the
    // send returns 0, nothing is posted and the window stays.
    for (const auto &row : rows) {
        DrainMessages();
        TestBox t;
        t.box.SetQuitOnDestroy(TRUE);
        HWND hwnd = A::Hwnd(t.box);
        EXPECT_EQ(0, SendMessageW(hwnd, WM_POPUP_ITEM_CLICKED, row.index, 0)) << row.name;
        ExpectPosted(row.name, std::vector<Posted>(), RunQueue());
        EXPECT_TRUE(IsWindow(hwnd)) << row.name;
    }
}

TEST(PopupMouse, ClickedPostedFromOutsideClosesLikeAClick)
{
    static const struct {
        const char *name;
        int index;
    } rows[] = {
        {"close box", kCloseBox},
        {"view button", kViewButton},
        {"message line", kMessageText},
        {"detail area", kDetailText},
    };
    for (const auto &row : rows) {
        DrainMessages();
        TestBox t;
        t.box.SetQuitOnDestroy(TRUE);
        t.box.SetTexts(L"m", L"", L"");
        HWND hwnd = A::Hwnd(t.box);
        EXPECT_TRUE(A::CloseAfterAction(t.box));
        // The click is posted, not sent, so RunQueue sees the test's own message first and then
        // the close and the quit the box answers with.
        PostMessageW(hwnd, WM_POPUP_ITEM_CLICKED, row.index, MAKELPARAM(1, 2));
        std::vector<Posted> want = {{WM_POPUP_ITEM_CLICKED, (WPARAM)row.index, MAKELPARAM(1, 2)},
                                    {WM_CLOSE, 0, 0},
                                    {WM_QUIT, 0, 0}};
        ExpectPosted(row.name, want, RunQueue());
        EXPECT_FALSE(IsWindow(hwnd)) << row.name;
    }
}

namespace {
std::vector<std::pair<UINT, WPARAM>> g_sent;
// WH_CALLWNDPROC hook: it sees each message sent to a window of this thread before the window
// procedure runs, and keeps the non-client button-downs and system commands in order.
LRESULT CALLBACK RecordSent(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT *msg = (const CWPSTRUCT *)lParam;
    if (code == HC_ACTION && (msg->message == WM_NCLBUTTONDOWN || msg->message == WM_SYSCOMMAND))
        g_sent.push_back(std::make_pair(msg->message, msg->wParam));
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// Ends a move loop that a posted button-up did not end, so a fault cannot hang the run.
HANDLE g_moveDone;
bool g_watchdogFired;
// Waits up to 60 seconds on g_moveDone, which the test sets once its SendMessageW returns. Only on
// a timeout does it mark the failure and post Escape, which ends a system move loop.
DWORD WINAPI Watchdog(void *param)
{
    if (WaitForSingleObject(g_moveDone, 60000) == WAIT_TIMEOUT) {
        g_watchdogFired = true;
        PostMessageW((HWND)param, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return 0;
}
}  // namespace

// Pressing where there is no item should make the box send itself WM_NCLBUTTONDOWN with HTCAPTION,
// which the default handling turns into an SC_MOVE system command and its modal move loop. Any
// item held before is let go, with a redraw only in that case, and a release that lands on the
// close box still posts nothing.
TEST(PopupMouse, PressOnNoItemDragsTheBox)
{
    static const struct {
        const char *name;
        int x, y;
        int heldBefore;
        bool redraw;
        int upX, upY;
    } rows[] = {
        {"title band, nothing held", 100, 15, -1, false, 100, 15},
        {"detail area, nothing held", 100, 60, -1, false, 100, 60},
        {"detail area, close box held", 100, 60, kCloseBox, true, 100, 60},
        {"detail area, released on the close box", 100, 60, -1, false, 250, 10},
    };
    for (const auto &row : rows) {
        DrainMessages();
        TestBox t;
        t.box.SetTexts(L"Temperature too high", L"", L"");
        HWND hwnd = A::Hwnd(t.box);
        SetWindowPos(hwnd, NULL, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        DrainMessages();
        // Holds an item first by pressing one pixel inside its top-left corner.
        if (row.heldBefore >= 0) {
            const RECT &r = A::Items(t.box)[row.heldBefore].rect;
            SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 1, r.top + 1));
            ASSERT_EQ(row.heldBefore, A::Pressed(t.box)) << row.name;
        }
        SetPixel(A::BackDC(t.box), kProbeX, kProbeY, kSentinel);

        g_sent.clear();
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordSent, NULL, GetCurrentThreadId());
        ASSERT_NE((HHOOK)NULL, hook);
        g_moveDone = CreateEventW(NULL, TRUE, FALSE, NULL);
        g_watchdogFired = false;
        HANDLE watchdog = CreateThread(NULL, 0, Watchdog, hwnd, 0, NULL);
        // The send does not return until the move loop ends, so the release that ends the loop
        // must already be in the queue; it is posted before the press is sent.
        PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(row.upX, row.upY));  // the release
        LRESULT result = SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.x, row.y));
        SetEvent(g_moveDone);
        UnhookWindowsHookEx(hook);
        EXPECT_FALSE(g_watchdogFired) << row.name << ": the release did not end the move";

        EXPECT_EQ(0, result) << row.name;
        EXPECT_EQ(-1, A::Pressed(t.box)) << row.name;
        EXPECT_EQ(row.redraw, Back(t.box, kProbeX, kProbeY) != kSentinel) << row.name << ": redraw";
        ASSERT_GE(g_sent.size(), 1u) << row.name;
        EXPECT_EQ((UINT)WM_NCLBUTTONDOWN, g_sent[0].first) << row.name;
        EXPECT_EQ((WPARAM)HTCAPTION, g_sent[0].second) << row.name;
        bool moveLoop = false;
        for (const auto &sent : g_sent)
            moveLoop |= sent.first == WM_SYSCOMMAND && (sent.second & 0xfff0) == SC_MOVE;
        EXPECT_TRUE(moveLoop) << row.name << ": no system move";
        EXPECT_EQ((HWND)NULL, GetCapture()) << row.name;
        ExpectPosted(row.name, std::vector<Posted>(), RunQueue());
        EXPECT_EQ(-1, A::Pressed(t.box)) << row.name;
        EXPECT_TRUE(IsWindow(hwnd)) << row.name;
        // The watchdog ends once the event is set; waiting for it keeps the thread from outliving
        // this row's window and event handle.
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
        CloseHandle(g_moveDone);
        DrainMessages();
    }
}

namespace {
// Runs the queue until cond holds or ms pass.
template <typename Cond>
bool PumpUntil(Cond cond, DWORD ms)
{
    // Unsigned tick arithmetic stays right across a GetTickCount wraparound. The Sleep keeps the
    // loop from spinning while it waits for the system's messages.
    DWORD start = GetTickCount();
    while (!cond()) {
        if (GetTickCount() - start > ms)
            return false;
        DrainMessages();
        Sleep(5);
    }
    return true;
}
}  // namespace

// The system's own tracking: with the pointer over the box a move starts it, and taking
// the pointer away brings WM_MOUSELEAVE, which clears hover and press.
TEST(PopupMouse, RealTrackingBringsLeave)
{
    TestBox t;
    t.box.SetTexts(L"Temperature too high", L"", L"");
    HWND hwnd = A::Hwnd(t.box);
    SetWindowPos(hwnd, NULL, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    DrainMessages();

    // Screen point = window origin (200,200) + the view button's client point (230,60); this holds
    // while the client area starts at the window's corner.
    ASSERT_TRUE(SetCursorPos(200 + 230, 200 + 60));  // view button
    DrainMessages();
    // The move is sent by hand while the real pointer is over the box, so the tracking request it
    // makes is one the system will answer with a leave.
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(230, 60));
    EXPECT_TRUE(A::MouseTracking(t.box));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(230, 60));
    EXPECT_EQ(kViewButton, A::Hover(t.box));
    EXPECT_EQ(kViewButton, A::Pressed(t.box));
    // A pressed view button shows the third cell: column 2 * 50 = 100.
    EXPECT_EQ(CellColumn(t.box, kViewButton), 100);

    ASSERT_TRUE(SetCursorPos(50, 50));  // off the box
    // Moving the real pointer off lets the system post WM_MOUSELEAVE; the pump runs until the
    // leave arrives and clears the flag, or until 30 seconds pass.
    EXPECT_TRUE(PumpUntil([&] { return !A::MouseTracking(t.box); }, 30000)) << "no WM_MOUSELEAVE";
    EXPECT_EQ(-1, A::Hover(t.box));
    EXPECT_EQ(-1, A::Pressed(t.box));
    EXPECT_EQ(CellColumn(t.box, kViewButton), 0);
    EXPECT_EQ(A::ArrowCursor(t.box), A::CurrentCursor(t.box));
    EXPECT_TRUE(IsWindow(hwnd));
}

namespace {
// Processes this one started that still run (the shell starts a batch file's interpreter
// as a child before it returns).
std::vector<DWORD> ChildProcesses()
{
    // Takes a snapshot of all processes and keeps those whose parent id is this process.
    std::vector<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == self && entry.th32ProcessID != self)
            children.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
}

// Waits up to ms for the children to end; ends those still there. True when they ended.
bool ChildrenEnded(DWORD ms)
{
    // The ms budget is shared, so each wait gets only what is left: with 60000 and a first child
    // that took 45000 ms, the next may wait 15000 and later ones 0. A child that cannot be opened
    // is taken as ended; one still running is terminated and makes the result false.
    bool ended = true;
    DWORD start = GetTickCount();
    for (DWORD id : ChildProcesses()) {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
        if (!process)
            continue;  // gone already
        DWORD spent = GetTickCount() - start;
        if (WaitForSingleObject(process, spent < ms ? ms - spent : 0) != WAIT_OBJECT_0) {
            ended = false;
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
    }
    return ended;
}

// A batch file that writes its first argument into opened.txt beside it.
struct OpenProbe {
    WCHAR dir[MAX_PATH];
    WCHAR script[MAX_PATH];
    WCHAR marker[MAX_PATH];
    // The folder name holds the process id, so parallel runs do not share a script, and a space,
    // so the link's path contains one. %~dp0 is the script's own folder. The script writes [arg],
    // so a run with no argument leaves the line []. A stale marker is deleted, so only this run's
    // output counts.
    OpenProbe()
    {
        WCHAR temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wsprintfW(dir, L"%sopen probe %lu", temp, GetCurrentProcessId());
        CreateDirectoryW(dir, NULL);
        wsprintfW(script, L"%s\\open_probe.bat", dir);
        wsprintfW(marker, L"%s\\opened.txt", dir);
        HANDLE file = CreateFileW(script, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        const char text[] = "@echo [%1]> \"%~dp0opened.txt\"\r\n";
        DWORD written;
        WriteFile(file, text, sizeof(text) - 1, &written, NULL);
        CloseHandle(file);
        DeleteFileW(marker);
    }
    // Children are waited for, and ended if needed, before deleting, since a script still running
    // may hold its folder or marker open.
    ~OpenProbe()
    {
        ChildrenEnded(60000);
        DeleteFileW(marker);
        DeleteFileW(script);
        RemoveDirectoryW(dir);
    }
    // What the script has written so far; "" when there is no file.
    std::string Marker()
    {
        char text[64] = "";
        // Sharing every access lets the file be read while the script may still be writing or
        // replacing it.
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE file = CreateFileW(marker, GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return "";
        DWORD read = 0;
        ReadFile(file, text, sizeof(text) - 1, &read, NULL);
        CloseHandle(file);
        // read is at most 63, so the terminator stays inside the buffer.
        text[read] = 0;
        return text;
    }
    // The line the script wrote, once it is whole (its end of line written) and the script
    // has ended; what there was when ms ran out otherwise.
    std::string WaitForLine(DWORD ms)
    {
        // Polls every 50 ms for the newline, then waits for the child processes. Trailing CR, LF
        // and spaces are cut, so a file holding "[]\r\n" gives "[]".
        DWORD start = GetTickCount();
        std::string s = Marker();
        while (s.find('\n') == std::string::npos && GetTickCount() - start < ms) {
            Sleep(50);
            s = Marker();
        }
        ChildrenEnded(ms);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    }
};
}  // namespace

// A click on the view button or the message line opens the link, so the script runs with no
// argument and writes []. The close box opens nothing. With words after the path, the whole link
// is taken as one file that does not exist, and nothing runs.
TEST(PopupMouse, LinkOpenedOnClick)
{
    static const struct {
        const char *name;
        const WCHAR *suffix;  // appended to the script's path
        int x, y;
        const char *opened;  // what the script saw as its argument; "" when it did not run
    } rows[] = {
        {"view button", L"", 230, 60, "[]"},
        {"message line", L"", 20, 30, "[]"},
        {"close box opens nothing", L"", 250, 10, ""},
        {"words after the path are no parameters", L" extra", 230, 60, ""},
    };
    for (const auto &row : rows) {
        DrainMessages();
        OpenProbe probe;
        // Room for the script path plus the suffix.
        WCHAR link[MAX_PATH + 16];
        wsprintfW(link, L"%s%s", probe.script, row.suffix);
        TestBox t;
        t.box.SetQuitOnDestroy(TRUE);
        t.box.SetTexts(L"m", L"", link);
        HWND hwnd = A::Hwnd(t.box);
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.x, row.y));
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(row.x, row.y));
        // Running the queue lets the box handle its click, close and destroy, so the link has been
        // acted on before anything is checked.
        RunQueue();
        EXPECT_FALSE(IsWindow(hwnd)) << row.name;
        // The shell has started whatever it started by now; a script that already ended has
        // written its file.
        std::vector<DWORD> started = ChildProcesses();
        std::string written = probe.Marker();
        // A script may already have ended by now, so either a running child or a written marker
        // shows that it started.
        if (row.opened[0]) {
            EXPECT_TRUE(!started.empty() || !written.empty()) << row.name << ": nothing started";
            EXPECT_EQ(row.opened, probe.WaitForLine(60000)) << row.name;
        } else {
            EXPECT_EQ(0u, started.size()) << row.name << ": a process was started";
            EXPECT_EQ("", written) << row.name;
        }
    }
}
