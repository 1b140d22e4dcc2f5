/* Type supports registered at the factory: type names with the application's function that
 * registers each type with a participant, kept for participants made from an XML configuration. */
#include <cstring>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

struct DDS_FactoryTypeSupportEntry {
    struct DDS_FactoryTypeSupportEntry *next;
    char *typeName;
    DDS_DomainParticipantFactory_RegisterTypeFunction registerFunction;
};

namespace {

DDS_FactoryTypeSupportEntry *findEntry(DDS_DomainParticipantFactory *self, const char *typeName)
{
    for (DDS_FactoryTypeSupportEntry *entry = self->typeSupports; entry != nullptr; entry = entry->next) {
        if (std::strcmp(entry->typeName, typeName) == 0) {
            return entry;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_supportI(
        DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactory_RegisterTypeFunction register_type_fcn,
        const char *type_name)
{
    if (self == nullptr || register_type_fcn == nullptr || type_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : register_type_fcn == nullptr ? "register_type_fcn" : "type_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_FactoryTypeSupportEntry *entry = nullptr;
    if (findEntry(self, type_name) != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SEQUENCE_ELEMENT_ALREADY_EXISTS_s, type_name);
        result = DDS_RETCODE_ERROR;
    } else if (!VOXOsapiHeap_allocateStructure(&entry, struct DDS_FactoryTypeSupportEntry)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "type support");
        result = DDS_RETCODE_ERROR;
    } else if ((entry->typeName = DDS_String_dup(type_name)) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "type name");
        VOXOsapiHeap_freeStructure(entry);
        result = DDS_RETCODE_ERROR;
    } else {
        entry->registerFunction = register_type_fcn;
        entry->next = self->typeSupports;
        self->typeSupports = entry;
    }
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_support(
        DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactory_RegisterTypeFunction register_type_fcn,
        const char *type_name)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_register_type_supportI(self, register_type_fcn,
                                                                                       type_name);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_ss, "Register type support with name: ",
                         type_name != nullptr ? type_name : "(null)");
    }
    return result;
}

DDS_DomainParticipantFactory_RegisterTypeFunction DDS_DomainParticipantFactory_find_type_supportI(
        DDS_DomainParticipantFactory *self, const char *type_name)
{
    if (self == nullptr || type_name == nullptr) {
        return nullptr;
    }
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        return nullptr;
    }
    DDS_FactoryTypeSupportEntry *entry = findEntry(self, type_name);
    DDS_DomainParticipantFactory_RegisterTypeFunction function = entry != nullptr ? entry->registerFunction : nullptr;
    DDS_DomainParticipantFactory_unlockI(self);
    return function;
}

void DDS_DomainParticipantFactory_clear_type_supportsI(DDS_DomainParticipantFactory *self)
{
    while (self->typeSupports != nullptr) {
        DDS_FactoryTypeSupportEntry *entry = self->typeSupports;
        self->typeSupports = entry->next;
        DDS_String_free(entry->typeName);
        VOXOsapiHeap_freeStructure(entry);
    }
}

}  // extern "C"
