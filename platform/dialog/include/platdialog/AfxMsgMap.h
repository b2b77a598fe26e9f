#pragma once
// Message maps: each class lists the messages it handles and the member that
// handles each; a message a class does not list goes to its base class's map.
#include "platdialog/AfxTypes.h"

#define afx_msg

class CCmdTarget;
using AFX_PMSG = void (CCmdTarget::*)();
using AFX_PMSG_HV = HCURSOR (CCmdTarget::*)();

// The handler's signature: void () or HCURSOR ().
enum AfxSig { AfxSig_end = 0, AfxSig_vv, AfxSig_hv };

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;  // notification code of WM_COMMAND
    UINT nID;    // control or command id of WM_COMMAND
    AfxSig nSig;
    AFX_PMSG pfn;          // for AfxSig_vv
    AFX_PMSG_HV pfnHv;     // for AfxSig_hv
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    // The entry for the message in this object's maps, nearest class first.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
    // Runs the handler of WM_COMMAND (id, code); false when no map lists it.
    bool OnCmdMsg(UINT id, UINT code);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

#define DECLARE_MESSAGE_MAP()                    \
protected:                                       \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                  \
        typedef theClass ThisClass;                                                    \
        typedef baseClass TheBaseClass;                                                \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                 \
    {0, 0, 0, AfxSig_end, nullptr, nullptr}                               \
    }                                                                     \
    ;                                                                     \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                          \
    }

#define AFX_VV(member) static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(member))

#define ON_WM_PAINT() {WM_PAINT, 0, 0, AfxSig_vv, AFX_VV(&ThisClass::OnPaint), nullptr},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, AfxSig_vv, AFX_VV(&ThisClass::OnDestroy), nullptr},
#define ON_WM_QUERYDRAGICON()       \
    {WM_QUERYDRAGICON, 0, 0, AfxSig_hv, nullptr, \
     static_cast<AFX_PMSG_HV>(static_cast<HCURSOR (ThisClass::*)()>(&ThisClass::OnQueryDragIcon))},
#define ON_COMMAND(id, member) {WM_COMMAND, 0, static_cast<UINT>(id), AfxSig_vv, AFX_VV(member), nullptr},
#define ON_BN_CLICKED(id, member) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AfxSig_vv, AFX_VV(member), nullptr},
#define ON_CBN_SELCHANGE(id, member) \
    {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), AfxSig_vv, AFX_VV(member), nullptr},
