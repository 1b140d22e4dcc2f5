/* The teardown of the process globals' list of participant factories, and the switch of
 * thread-specific storage destructors. */
#include "common/dds_c_domain_participant_globals.h"

#include "osapi/osapi_heap.h"
#include "osapi/osapi_thread.h"

extern "C" {

void DDS_DomainParticipantGlobals_clearFactoryListI(struct DDS_DomainParticipantGlobals *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_DomainParticipantGlobalsFactoryNode *node = self->factoryList.head;
    while (node != nullptr) {
        DDS_DomainParticipantGlobalsFactoryNode *next = node->next;
        VOXOsapiHeap_freeStructure(node);
        node = next;
    }
    self->factoryList.head = nullptr;
    self->factoryList.tail = nullptr;
    self->factoryList.count = 0;
}

void KOVA_Config_enable_automatic_tss_cleanup(DDS_Boolean enable)
{
    VOXOsapiThread_enableTssDestructors(enable != 0 ? VOX_TRUE : VOX_FALSE);
}

}  // extern "C"
