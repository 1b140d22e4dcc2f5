/* The process globals' list of participant factories, and the switch of thread-specific storage
 * destructors. */
#include "common/dds_c_domain_participant_globals.h"

#include "osapi/osapi_heap.h"
#include "osapi/osapi_thread.h"

extern "C" {

int DDS_DomainParticipantGlobals_addFactoryToList(struct DDS_DomainParticipantGlobals *self, void *factory)
{
    if (self == nullptr || factory == nullptr) {
        return 0;
    }
    ZIZOInlineListUserDataNode *node = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&node, struct ZIZOInlineListUserDataNode)) {
        return 1;
    }
    node->list = nullptr;
    node->next = nullptr;
    node->previous = nullptr;
    node->userData = factory;
    ZIZOInlineList_addNodeToFront(&self->factoryList, node);
    return 0;
}

void DDS_DomainParticipantGlobals_deleteFactoryFromList(struct DDS_DomainParticipantGlobals *self, void *factory)
{
    if (self == nullptr || factory == nullptr) {
        return;
    }
    for (ZIZOInlineListUserDataNode *node = ZIZOInlineList_getFirst(&self->factoryList); node != nullptr;
         node = node->next) {
        if (node->userData == factory) {
            ZIZOInlineList_removeNode(&self->factoryList, node);
            VOXOsapiHeap_freeStructure(node);
            return;
        }
    }
}

struct ZIZOInlineList *DDS_DomainParticipantGlobals_getParticipantFactoryList(void)
{
    return &DDS_DomainParticipantGlobals_get_instanceI()->factoryList;
}

void DDS_DomainParticipantGlobals_clearFactoryListI(struct DDS_DomainParticipantGlobals *self)
{
    ZIZOInlineListUserDataNode *node = ZIZOInlineList_getFirst(&self->factoryList);
    while (node != nullptr) {
        ZIZOInlineListUserDataNode *next = node->next;
        ZIZOInlineList_removeNode(&self->factoryList, node);
        VOXOsapiHeap_freeStructure(node);
        node = next;
    }
    ZIZOInlineList_init(&self->factoryList);
}

void KOVA_Config_enable_automatic_tss_cleanup(DDS_Boolean enable)
{
    VOXOsapiThread_enableTssDestructors(enable != 0 ? VOX_TRUE : VOX_FALSE);
}

}  // extern "C"
