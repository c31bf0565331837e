// CCmdTarget and the message map: a static table of entries per class, walked by one
// dispatcher from the most derived class to the root.
#pragma once

#include <windows.h>

class CCmdTarget;

// Every entry calls its handler through a small thunk that unpacks the message's own
// parameters; the thunk's result is the message's result.
typedef LRESULT (*MessageThunk)(CCmdTarget *target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry
{
    UINT message;      // WM_xxx; WM_COMMAND for commands and control notifications
    UINT code;         // notification code (WM_COMMAND only; 0 for a plain command)
    UINT id;           // control or command id (WM_COMMAND only)
    MessageThunk thunk;  // NULL ends the table
};

struct MessageMap
{
    const MessageMap *(*getBase)();  // NULL at the root
    const MessageMapEntry *entries;
};

class CCmdTarget
{
public:
    virtual ~CCmdTarget() {}

    // Finds the first entry for the message, this class first, and runs it.
    // FALSE when no class of the chain has one.
    BOOL DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

protected:
    static const MessageMap *GetThisMessageMap();
    virtual const MessageMap *GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP() \
protected: \
    static const MessageMap *GetThisMessageMap(); \
    const MessageMap *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const MessageMap *theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const MessageMap *theClass::GetThisMessageMap() \
    { \
        using ThisClass [[maybe_unused]] = theClass; \
        using TheBaseClass = baseClass; \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP() \
            { 0, 0, 0, nullptr } \
        }; \
        static const MessageMap map = { &TheBaseClass::GetThisMessageMap, entries }; \
        return &map; \
    }

// Handler: void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND() \
    { WM_SYSCOMMAND, 0, 0, [](CCmdTarget *t, WPARAM w, LPARAM l) -> LRESULT { \
        static_cast<ThisClass *>(t)->OnSysCommand(static_cast<UINT>(w), l); return 0; } },

// Handler: void OnPaint()
#define ON_WM_PAINT() \
    { WM_PAINT, 0, 0, [](CCmdTarget *t, WPARAM, LPARAM) -> LRESULT { \
        static_cast<ThisClass *>(t)->OnPaint(); return 0; } },

// Handler: HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON() \
    { WM_QUERYDRAGICON, 0, 0, [](CCmdTarget *t, WPARAM, LPARAM) -> LRESULT { \
        return reinterpret_cast<LRESULT>(static_cast<ThisClass *>(t)->OnQueryDragIcon()); } },

// Handler of a command or a control notification: void OnXxx()
#define ON_CONTROL(code, id, memberFxn) \
    { WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), \
      [](CCmdTarget *t, WPARAM, LPARAM) -> LRESULT { \
        (static_cast<ThisClass *>(t)->*(memberFxn))(); return 0; } },

#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
