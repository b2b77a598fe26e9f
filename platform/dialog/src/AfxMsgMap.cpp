/*
 * Finds handlers by walking the message maps from the object's own class towards its bases, so a
 * derived class's entry wins over a base's for the same message, code and id.
 */
#include "platdialog/AfxApp.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map holds just the end marker and has no base, which ends the search.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e)
            if (e->nMessage == message && e->nCode == code && e->nID == id) return e;
    }
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(UINT id, UINT code)
{
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, code, id);
    if (!e || e->nSig != AfxSig_vv) return false;
    (this->*e->pfn)();
    return true;
}
