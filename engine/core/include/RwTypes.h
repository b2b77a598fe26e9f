#pragma once
// Scalar types and small records shared by every module of the engine core.
#include <cstddef>
#include <cstdint>

typedef int32_t RwInt32;
typedef uint32_t RwUInt32;
typedef int16_t RwInt16;
typedef uint16_t RwUInt16;
typedef int8_t RwInt8;
typedef uint8_t RwUInt8;
typedef float RwReal;
typedef char RwChar;
typedef RwInt32 RwBool;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The version every chunk header written by this engine carries.
#define rwLIBRARYVERSION 0x310
#define rwLIBRARYOLDESTVERSION 0x301

typedef struct RwVector2 {
    RwReal x, y;
} RwVector2;

typedef struct RwVector3 {
    RwReal x, y, z;
} RwVector3;

typedef struct RwSphere {
    RwVector3 center;
    RwReal radius;
} RwSphere;

typedef struct RwRGBA {
    RwUInt8 red, green, blue, alpha;
} RwRGBA;

// One link of an intrusive circular doubly linked list; a head is a link too.
typedef struct RwLLLink {
    struct RwLLLink *next;
    struct RwLLLink *prev;
} RwLLLink;

typedef struct RwLinkList {
    RwLLLink link;
} RwLinkList;

inline void RwLinkListInitialize(RwLinkList *list)
{
    list->link.next = &list->link;
    list->link.prev = &list->link;
}
inline RwBool RwLinkListEmpty(const RwLinkList *list) { return list->link.next == &list->link; }
inline void RwLinkListAddLLLink(RwLinkList *list, RwLLLink *link)
{
    link->next = list->link.next;
    link->prev = &list->link;
    list->link.next->prev = link;
    list->link.next = link;
}
inline void RwLLLinkRemove(RwLLLink *link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
}

// The common head of every engine object.
typedef struct RwObject {
    RwUInt8 type;
    RwUInt8 subType;
    RwUInt8 flags;
    RwUInt8 privateFlags;
    void *parent;
} RwObject;

// Recovers the record that holds `link` as its member `member`.
#define rwLLLinkGetData(link, type, member) \
    ((type *)(void *)((RwUInt8 *)(link) - offsetof(type, member)))
