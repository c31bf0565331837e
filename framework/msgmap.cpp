/*
 * Provides the root message map, an empty table with no base, and the dispatcher that walks each
 * class's table up to that root.
 */
#include "msgmap.h"

const MessageMap *CCmdTarget::GetThisMessageMap()
{
    static const MessageMapEntry entries[] = { { 0, 0, 0, nullptr } };
    static const MessageMap map = { nullptr, entries };
    return &map;
}

const MessageMap *CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    for (const MessageMap *map = GetMessageMap(); map; map = map->getBase ? map->getBase() : nullptr) {
        for (const MessageMapEntry *e = map->entries; e->thunk; ++e) {
            if (e->message != message)
                continue;
            // For commands both the notification code and the id must match, so a CBN_SELCHANGE
            // entry for one combo box ignores that box's other notifications and every other
            // control.
            if (message == WM_COMMAND && (e->code != HIWORD(wParam) || e->id != LOWORD(wParam)))
                continue;
            *result = e->thunk(this, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}
