/* Intrusive lists: see zizo_inline_list.h. */
#include "zizo/zizo_inline_list.h"

namespace {

// The record stores its ends as ZIZOInlineListNode pointers, so the head is cast to the node type
// linked here; an empty list gives null.
ZIZOInlineListUserDataNode *first(const ZIZOInlineList *list)
{
    return reinterpret_cast<ZIZOInlineListUserDataNode *>(list->head);
}

}  // namespace

extern "C" {

void ZIZOInlineList_init(ZIZOInlineList *self)
{
    self->head = nullptr;
    self->tail = nullptr;
    self->count = 0;
}

// The node must be in no list: its old links are overwritten unread, which would leave former
// neighbours pointing at it.
void ZIZOInlineList_addNodeToFront(ZIZOInlineList *self, ZIZOInlineListUserDataNode *node)
{
    ZIZOInlineListUserDataNode *oldFirst = first(self);
    node->list = self;
    node->previous = nullptr;
    node->next = oldFirst;
    if (oldFirst != nullptr) {
        oldFirst->previous = node;
    } else {
        self->tail = reinterpret_cast<ZIZOInlineListNode *>(node);
    }
    self->head = reinterpret_cast<ZIZOInlineListNode *>(node);
    ++self->count;
}

void ZIZOInlineList_removeNode(ZIZOInlineList *self, ZIZOInlineListUserDataNode *node)
{
    // The owner pointer proves membership without a walk, and since unlinking clears it, a second
    // removal does nothing.
    if (node == nullptr || node->list != self) {
        return;
    }
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        self->head = reinterpret_cast<ZIZOInlineListNode *>(node->next);
    }
    // Removing the only node takes both else branches, so head and tail become null together and
    // count goes from 1 to 0.
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    } else {
        self->tail = reinterpret_cast<ZIZOInlineListNode *>(node->previous);
    }
    node->list = nullptr;
    node->next = nullptr;
    node->previous = nullptr;
    --self->count;
}

ZIZOInlineListUserDataNode *ZIZOInlineList_getFirst(const ZIZOInlineList *self)
{
    return first(self);
}

}  // extern "C"
