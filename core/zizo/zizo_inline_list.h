/* Intrusive doubly linked lists of the core. The list record and its nodes belong to their owner;
 * these helpers only link and unlink. */
#ifndef daduvoriraz_zizo_inline_list_h
#define daduvoriraz_zizo_inline_list_h

#include "osapi/osapi_types.h"

struct ZIZOInlineListNode;

struct ZIZOInlineList {
    struct ZIZOInlineListNode *head;
    struct ZIZOInlineListNode *tail;
    uint32_t count;
};

/* A node carrying one user pointer; its first members are those of every list node. */
struct ZIZOInlineListUserDataNode {
    struct ZIZOInlineList *list;
    struct ZIZOInlineListUserDataNode *next;
    struct ZIZOInlineListUserDataNode *previous;
    void *userData;
};

#define ZIZO_INLINE_LIST_INITIALIZER {NULL, NULL, 0}

VOX_EXTERN_C_BEGIN

VOXDllExport void ZIZOInlineList_init(struct ZIZOInlineList *self);
/* Links the node in front of the list. */
VOXDllExport void ZIZOInlineList_addNodeToFront(struct ZIZOInlineList *self, struct ZIZOInlineListUserDataNode *node);
/* Unlinks a node of this list (nothing happens for a node of another list). */
VOXDllExport void ZIZOInlineList_removeNode(struct ZIZOInlineList *self, struct ZIZOInlineListUserDataNode *node);
VOXDllExport struct ZIZOInlineListUserDataNode *ZIZOInlineList_getFirst(const struct ZIZOInlineList *self);

VOX_EXTERN_C_END

#endif
