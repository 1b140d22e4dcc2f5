/* The participant's QoS record: initial and default values, deep copy, equality, the consistency
 * rules every participant QoS passes before it is used, and the queries that read security and
 * wire-protocol settings out of its properties. */
#include "redevadi/domain/dds_c_domain_participant_qos.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/dds_log.h"
#include "osapi/osapi_process.h"
#include "osapi/osapi_sysinfo.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/qos/dds_c_property_validation.h"

namespace {

// Property names filled in by DDS_DomainParticipantQos_add_system_propertiesI. Each is written on
// its own, so a record can carry some of them and lack others when the host cannot supply a value.
constexpr const char *kSysInfoHostname = "dds.sys_info.hostname";
constexpr const char *kSysInfoProcessId = "dds.sys_info.process_id";
constexpr const char *kSysInfoExecutable = "dds.sys_info.executable_filepath";
constexpr const char *kSysInfoTarget = "dds.sys_info.target";
constexpr const char *kSysInfoCreation = "dds.sys_info.creation_timestamp";
constexpr const char *kSysInfoExecution = "dds.sys_info.execution_timestamp";
constexpr const char *kSysInfoUsername = "dds.sys_info.username";

// The next four strings depend on each other: kLbedPlugin is the value stored under
// kEndpointLoadPlugins and also the stem of the two keys after it, which add ".library" and
// ".create_function". Changing the plug-in's name means changing all three strings that contain
// it.
constexpr const char *kEndpointLoadPlugins = "dds.discovery.endpoint.load_plugins";
constexpr const char *kLbedPlugin = "dds.discovery.endpoint.zazevizevure";
constexpr const char *kLbedLibrary = "dds.discovery.endpoint.zazevizevure.library";
constexpr const char *kLbedCreateFunction = "dds.discovery.endpoint.zazevizevure.create_function";
// These two are property values, not names: they are stored under kLbedLibrary and
// kLbedCreateFunction.
constexpr const char *kLbedLibraryName = "voxlbedisc";
constexpr const char *kLbedCreateFunctionName = "DDS_ZAZEvizevurePlugin_create";

// Names looked up by the consistency check and by the header-extension and security queries. They
// must match what users write in the property list, since a misspelt name simply looks like an
// absent property.
constexpr const char *kValidatePropertyMutability = "dds.participant.validate_property_mutability";
constexpr const char *kDomainTag = "dds.domain_participant.domain_tag";
constexpr const char *kMessageLengthExtension = "dds.participant.wire_protocol.enable_message_length_header_extension";
constexpr const char *kTimestampExtension = "dds.participant.wire_protocol.enable_timestamp_header_extension";
constexpr const char *kComputedCrcKind = "dds.participant.wire_protocol.computed_crc_kind";
constexpr const char *kSecurityPlugin = "com.vox.serv.load_plugin";
// Tail of a property name, kept without a leading dot. The consistency check puts the security
// plug-in's own prefix and a dot in front of it before the lookup.
constexpr const char *kAadSuffix = "cryptography.enable_additional_authenticated_data";

// Longest accepted tag in bytes, terminator not counted: 255 characters pass and 256 are refused.
// The constant is signed, so it is cast before it is compared with strlen.
constexpr DDS_Long kDomainTagMaxLength = 255;
// Size of the one buffer that the host name and the other host readings share in turn.
constexpr size_t kSysInfoBufferSize = 1024;
// Ample for a decimal process id: the largest 64-bit value has 20 digits plus the terminator.
constexpr size_t kProcessIdBufferSize = 100;

// Bit of discovery_config.builtin_discovery_plugins that asks for the endpoint discovery plug-in.
constexpr DDS_Long kDpseBit = DDS_DISCOVERYCONFIG_BUILTIN_DPSE;

// Builds the value of DDS_PARTICIPANT_QOS_DEFAULT. It adds no system properties, unlike
// DDS_DomainParticipantQos_get_defaultI, so the constant does not depend on the host or process it
// is built in.
DDS_DomainParticipantQos makeInitial()
{
    // Value-initialization zeroes the record first, so a member that no line below sets still
    // starts at zero instead of holding stack contents.
    DDS_DomainParticipantQos qos {};
    DDS_UserDataQosPolicy_initialize(&qos.user_data);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_WireProtocolQosPolicy_get_default(&qos.wire_protocol);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_MASK_DEFAULT;
    DDS_TransportUnicastQosPolicy_initialize(&qos.default_unicast);
    DDS_DiscoveryQosPolicy_initialize(&qos.discovery);
    DDS_DomainParticipantResourceLimitsQosPolicy_initialize(&qos.resource_limits);
    DDS_EventQosPolicy_initialize(&qos.event);
    DDS_ReceiverPoolQosPolicy_initialize(&qos.receiver_pool);
    DDS_DatabaseQosPolicy_initialize(&qos.database);
    DDS_DiscoveryConfigQosPolicy_initialize(&qos.discovery_config);
    DDS_ExclusiveAreaQosPolicy_get_default(&qos.exclusive_area);
    DDS_PropertyQosPolicy_initialize(&qos.property);
    DDS_EntityNameQosPolicy_initialize(&qos.participant_name);
    DDS_TransportMulticastMappingQosPolicy_initialize(&qos.multicast_mapping);
    DDS_ServiceQosPolicy_get_default(&qos.service);
    DDS_PartitionQosPolicy_initialize(&qos.partition);
    DDS_UserObjectQosPolicy_get_default(&qos.user_object);
    DDS_DomainParticipantProtocolQosPolicy_get_default(&qos.protocol);
    DDS_TypeSupportQosPolicy_get_default(&qos.type_support);
    return qos;
}

// The property helpers take writable policies but only read for lookups.
DDS_PropertyQosPolicy *readable(const DDS_PropertyQosPolicy *policy)
{
    // Dropping const is valid only as long as the callee does not write. A record passed here may
    // be DDS_PARTICIPANT_QOS_DEFAULT itself, which is a const object, so do not use this cast with
    // helpers that add, assert or remove properties.
    return const_cast<DDS_PropertyQosPolicy *>(policy);
}

// Returns null both when the property is absent and when it is present without a value. Code that
// must tell the two apart, such as the CRC test in
// DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled, does its own lookup. The returned pointer
// refers to the property's own text, so it must not outlive the policy.
const char *propertyValue(const DDS_PropertyQosPolicy *policy, const char *name)
{
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(readable(policy), name);
    return property != nullptr ? property->value : nullptr;
}

// The caller passes its own name because __func__ in here would put this helper's name in the log.
// A failed add is only a warning: system properties are informative, and the caller goes on with
// the next one.
void addSystemProperty(const char *function, DDS_PropertyQosPolicy *property, const char *name, const char *value)
{
    if (DDS_PropertyQosPolicyHelper_add_property(property, name, value, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ADD_FAILURE_s, name);
    }
}

// Reads a boolean property for the header-extension query: a value that is not a boolean is
// reported and counts as FALSE.
bool headerExtensionFlag(const char *function, const DDS_PropertyQosPolicy *policy, const char *name,
                         bool configTemplate)
{
    // Starts as FALSE so that the result is defined even if the lookup does not store anything.
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    const DDS_ReturnCode_t result =
            DDS_PropertyQosPolicyHelper_lookup_boolean_property(readable(policy), &value, name, DDS_BOOLEAN_FALSE);
    // NO_DATA is treated as a normal outcome next to OK: a property that was not set is not an
    // error and leaves the flag off. Other codes are logged.
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_NO_DATA) {
        // The flag selects the message template alone; the text, the property name and the FALSE
        // result are the same on both paths.
        if (configTemplate) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                        "Invalid property \"%s\" value.\n", name);
        } else {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                        "Invalid property \"%s\" value.\n", name);
        }
        return false;
    }
    return value != DDS_BOOLEAN_FALSE;
}

// The scratch records of the consistency check, released on every exit.
struct ConsistencyScratch {
    // Filled only if the check gets as far as comparing with the participant's current QoS.
    DDS_DomainParticipantQos qos;
    // Filled only when the endpoint discovery plug-in bit is set. It must live as long as the
    // check, because the property pointer used by the later rules may refer to it.
    DDS_PropertyQosPolicy property;

    // Both records are initialized up front, even if a check never fills them, so that the
    // destructor can finalize them after a return at any point.
    ConsistencyScratch()
    {
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_PropertyQosPolicy_initialize(&property);
    }
    ~ConsistencyScratch()
    {
        DDS_PropertyQosPolicy_finalize(&property);
        // A destructor has no return code to hand back, so a failure is logged under the name of
        // the function that owns the scratch and the check's own result stands.
        if (DDS_DomainParticipantQos_finalize(&qos) != DDS_RETCODE_OK) {
            DDSLog_warnFor("DDS_DomainParticipantQos_is_consistentI", DDS_SUBMODULE_MASK_DOMAIN,
                           DDS_LOG_FINALIZE_FAILURE_s, "participant qos");
        }
    }
    // Copying is disabled because both copies would finalize the same policies in their
    // destructors.
    ConsistencyScratch(const ConsistencyScratch &) = delete;
    ConsistencyScratch &operator=(const ConsistencyScratch &) = delete;
};

// Reads the participant's current QoS into `current`; FALSE when it cannot be read.
bool readCurrentQos(DDS_DomainParticipant *participant, DDS_DomainParticipantQos *current)
{
    return DDS_DomainParticipant_get_qos(participant, current) == DDS_RETCODE_OK;
}

// Whether `value` lies in 0 .. limit, where a negative limit is unlimited.
bool withinLimit(DDS_Long value, DDS_Long limit)
{
    // Both bounds are inclusive. With limit 10, the values 0 and 10 pass while 11 and -1 fail;
    // with limit -1 everything passes, -1 included. An unlimited value therefore does not fit
    // under a finite limit.
    return limit < 0 || (value >= 0 && value <= limit);
}

}  // namespace

extern "C" {

/* Built when the library loads from the policies' initializers, some of which copy constants of
 * their own (the discovery configuration's defaults); the policy module is linked ahead of this
 * one, so those are in place first. The constant owns no memory and can be copied bytewise into
 * a record that owns nothing yet. */
const struct DDS_DomainParticipantQos DDS_PARTICIPANT_QOS_DEFAULT = makeInitial();
// Holds the address of the default record, not a copy of it, so it can be told apart from other
// records by comparing pointers. Comparing contents would not work, since a user's record may hold
// equal values.
const void *const DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL = &DDS_PARTICIPANT_QOS_DEFAULT;

// Gives raw storage its starting state. The whole record is overwritten without finalizing what it
// held, so call this on new or already finalized storage; on a record in use, the memory its
// policies own would be lost.
DDS_ReturnCode_t DDS_DomainParticipantQos_initialize(struct DDS_DomainParticipantQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_PARTICIPANT_QOS_DEFAULT;
    // After the bytewise copy, these policies run their own initializers so that each one starts
    // from its own state in this record. The remaining policies keep the values copied from the
    // constant.
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    DDS_TransportUnicastQosPolicy_initialize(&self->default_unicast);
    DDS_DiscoveryQosPolicy_initialize(&self->discovery);
    DDS_EventQosPolicy_initialize(&self->event);
    DDS_ReceiverPoolQosPolicy_initialize(&self->receiver_pool);
    DDS_DatabaseQosPolicy_initialize(&self->database);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_EntityNameQosPolicy_initialize(&self->participant_name);
    DDS_TransportMulticastMappingQosPolicy_initialize(&self->multicast_mapping);
    DDS_DiscoveryConfigQosPolicy_initialize(&self->discovery_config);
    DDS_PartitionQosPolicy_initialize(&self->partition);
    return DDS_RETCODE_OK;
}

// Adds what the host can report about itself and the process to the given list. Each reading that
// fails is left out without stopping the others, and there is no result to check. A null list is
// ignored.
void DDS_DomainParticipantQos_add_system_propertiesI(struct DDS_PropertyQosPolicy *property)
{
    if (property == nullptr) {
        return;
    }
    char value[kSysInfoBufferSize];

    // Here -1 marks failure, unlike the readers in the table below, which return a boolean.
    if (VOXOsapiHost_getHostName(value, sizeof(value)) != -1) {
        addSystemProperty(__func__, property, kSysInfoHostname, value);
    }

    char processId[kProcessIdBufferSize];
    // The cast makes the argument match %llu whatever integer type the process id has; a mismatch
    // would be undefined behaviour in a variadic call.
    const int written = std::snprintf(processId, sizeof(processId), "%llu",
                                      static_cast<unsigned long long>(VOXOsapiProcess_getId()));
    // snprintf returns the length the full text would need, so a result at or above the buffer
    // size means it was cut off, and a negative one means an error. In both cases the property is
    // left out rather than stored with a wrong id.
    if (written > 0 && static_cast<size_t>(written) < sizeof(processId)) {
        addSystemProperty(__func__, property, kSysInfoProcessId, processId);
    }

    // Pairs a property name with the function that reads it. A further property with a reader of
    // the same signature needs just one more row.
    const struct {
        const char *name;
        VOXBoolean (*read)(char *, size_t);
    } readers[] = {
            {kSysInfoExecutable, VOXOsapiUtility_getSelfFullpath},
            {kSysInfoTarget, VOXOsapiUtility_getTarget},
            {kSysInfoCreation, VOXOsapiUtility_getCreationTimestamp},
            {kSysInfoExecution, VOXOsapiUtility_getExecutionTimestamp},
            {kSysInfoUsername, VOXOsapiUtility_getUsername},
    };
    for (const auto &reader : readers) {
        // The buffer is reused from row to row, so its contents count only when the reader reports
        // success; otherwise it may still hold the previous row's text.
        if (reader.read(value, sizeof(value))) {
            addSystemProperty(__func__, property, reader.name, value);
        }
    }
}

// Fills a record with the defaults that a participant gets when none are given, including the
// system properties. Unlike DDS_DomainParticipantQos_initialize it does not first overwrite the
// whole record, so it expects one that is already initialized.
DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(struct DDS_DomainParticipantQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UserDataQosPolicy_get_default(&self->user_data);
    self->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_WireProtocolQosPolicy_get_default(&self->wire_protocol);
    self->transport_builtin.mask = DDS_TRANSPORTBUILTIN_MASK_DEFAULT;
    DDS_TransportUnicastQosPolicy_initialize(&self->default_unicast);

    const DDS_ReturnCode_t discovery = DDS_DiscoveryQosPolicy_get_default(&self->discovery);
    // An early return leaves the policies above at their defaults and those below as they were, so
    // after a failure the record is a mixture and should not be used as a default QoS.
    if (discovery != DDS_RETCODE_OK) {
        return discovery;
    }

    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&self->resource_limits);
    DDS_EventQosPolicy_get_default(&self->event);
    DDS_ReceiverPoolQosPolicy_get_default(&self->receiver_pool);
    DDS_DatabaseQosPolicy_get_default(&self->database);
    DDS_DiscoveryConfigQosPolicy_get_default(&self->discovery_config);
    DDS_UserObjectQosPolicy_get_default(&self->user_object);
    DDS_ExclusiveAreaQosPolicy_get_default(&self->exclusive_area);
    DDS_PropertyQosPolicy_get_default(&self->property);
    DDS_EntityNameQosPolicy_get_default(&self->participant_name);
    DDS_TransportMulticastMappingQosPolicy_initialize(&self->multicast_mapping);
    DDS_ServiceQosPolicy_get_default(&self->service);
    DDS_DomainParticipantProtocolQosPolicy_get_default(&self->protocol);
    DDS_TypeSupportQosPolicy_get_default(&self->type_support);

    // Must come after the property policy has been set to its default above, since the system
    // properties are added to that list and resetting it later would undo them.
    DDS_DomainParticipantQos_add_system_propertiesI(&self->property);
    DDS_PartitionQosPolicy_initialize(&self->partition);
    return DDS_RETCODE_OK;
}

// Releases what the policies own; the record itself belongs to the caller. The list covers the
// same policies that DDS_DomainParticipantQos_initialize sets up one by one, so a policy added to
// one function needs adding to the other.
DDS_ReturnCode_t DDS_DomainParticipantQos_finalize(struct DDS_DomainParticipantQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_TransportUnicastQosPolicy_finalize(&self->default_unicast);
    DDS_DiscoveryQosPolicy_finalize(&self->discovery);
    DDS_EventQosPolicy_finalize(&self->event);
    DDS_ReceiverPoolQosPolicy_finalize(&self->receiver_pool);
    DDS_DatabaseQosPolicy_finalize(&self->database);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_EntityNameQosPolicy_finalize(&self->participant_name);
    DDS_TransportMulticastMappingQosPolicy_finalize(&self->multicast_mapping);
    DDS_DiscoveryConfigQosPolicy_finalize(&self->discovery_config);
    DDS_PartitionQosPolicy_finalize(&self->partition);
    return DDS_RETCODE_OK;
}

// Deep copy without null checks; DDS_DomainParticipantQos_copy does them for outside callers. The
// target must be initialized, because its policies are handed to their own copy functions. With
// copy_user_data FALSE the target keeps the user data it had.
DDS_ReturnCode_t DDS_DomainParticipantQos_copyI(struct DDS_DomainParticipantQos *self,
                                               const struct DDS_DomainParticipantQos *source,
                                               DDS_Boolean copy_user_data)
{
    // Plain assignment serves policies treated as simple values. If one of these ever gains a
    // pointer or sequence it owns, it needs a copy function here, since assignment would leave
    // both records sharing the same memory.
    self->entity_factory = source->entity_factory;
    self->wire_protocol = source->wire_protocol;
    self->transport_builtin = source->transport_builtin;
    DDS_TransportUnicastQosPolicy_copy(&self->default_unicast, &source->default_unicast);
    DDS_DiscoveryQosPolicy_copy(&self->discovery, &source->discovery);
    self->resource_limits = source->resource_limits;
    DDS_EventQosPolicy_copy(&self->event, &source->event);
    DDS_ReceiverPoolQosPolicy_copy(&self->receiver_pool, &source->receiver_pool);
    DDS_DatabaseQosPolicy_copy(&self->database, &source->database);
    DDS_DiscoveryConfigQosPolicy_copy(&self->discovery_config, &source->discovery_config);
    self->user_object = source->user_object;
    self->exclusive_area = source->exclusive_area;

    // Names the first policy whose copy failed. The chain stops there and nothing is rolled back:
    // if "partition" fails, for instance, the name, the mapping, the service and the protocol are
    // already the source's, while user data, property and type support are still the target's.
    const char *failed = nullptr;
    if (DDS_EntityNameQosPolicy_copy(&self->participant_name, &source->participant_name) == nullptr) {
        failed = "participant_name";
    } else if (DDS_TransportMulticastMappingQosPolicy_copy(&self->multicast_mapping, &source->multicast_mapping) ==
               nullptr) {
        failed = "multicast_mapping";
    } else {
        DDS_ServiceQosPolicy_copy(&self->service, &source->service);
        self->protocol = source->protocol;
        if (DDS_PartitionQosPolicy_copy(&self->partition, &source->partition) == nullptr) {
            failed = "partition";
        } else if (copy_user_data && DDS_UserDataQosPolicy_copy(&self->user_data, &source->user_data) == nullptr) {
            failed = "user_data";
        } else if (DDS_PropertyQosPolicy_copy(&self->property, &source->property) == nullptr) {
            failed = "property";
        } else if (DDS_TypeSupportQosPolicy_copy(&self->type_support, &source->type_support) == nullptr) {
            failed = "type_support";
        }
    }
    if (failed != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, failed);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The log names the parameters "out" and "in", while the code calls them self and source.
DDS_ReturnCode_t DDS_DomainParticipantQos_copy(struct DDS_DomainParticipantQos *self,
                                              const struct DDS_DomainParticipantQos *source)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (source == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipantQos_copyI(self, source, DDS_BOOLEAN_TRUE);
}

// Compares policy by policy and stops at the first difference, so at most one policy is named in
// the output even when several differ. The report flag affects the output and not the result.
DDS_Boolean DDS_DomainParticipantQos_equals_w_params(const struct DDS_DomainParticipantQos *left,
                                                    const struct DDS_DomainParticipantQos *right,
                                                    DDS_Boolean report)
{
    if (left == nullptr || right == nullptr) {
        // Two null pointers count as equal and one null pointer as unequal; neither case prints
        // anything.
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Compared in the alphabetical order of the policy types.
    const char *unequal = nullptr;
    if (!DDS_DatabaseQosPolicy_equals(&left->database, &right->database)) {
        unequal = "DDS_DatabaseQosPolicy";
    } else if (!DDS_TransportUnicastQosPolicy_equals(&left->default_unicast, &right->default_unicast)) {
        unequal = "DDS_TransportUnicastQosPolicy";
    } else if (!DDS_DiscoveryQosPolicy_equals(&left->discovery, &right->discovery)) {
        unequal = "DDS_DiscoveryQosPolicy";
    } else if (!DDS_DiscoveryConfigQosPolicy_equals(&left->discovery_config, &right->discovery_config)) {
        unequal = "DDS_DiscoveryConfigQosPolicy";
    } else if (!DDS_EntityFactoryQosPolicy_equals(&left->entity_factory, &right->entity_factory)) {
        unequal = "DDS_EntityFactoryQosPolicy";
    } else if (!DDS_EventQosPolicy_equals(&left->event, &right->event)) {
        unequal = "DDS_EventQosPolicy";
    } else if (!DDS_ExclusiveAreaQosPolicy_equals(&left->exclusive_area, &right->exclusive_area)) {
        unequal = "DDS_ExclusiveAreaQosPolicy";
    } else if (!DDS_TransportMulticastMappingQosPolicy_is_equalI(&left->multicast_mapping, &right->multicast_mapping,
                                                                 DDS_BOOLEAN_TRUE)) {
        unequal = "DDS_TransportMulticastQosPolicy";
    } else if (!DDS_ServiceQosPolicy_equals(&left->service, &right->service)) {
        unequal = "DDS_ServiceQosPolicy";
    } else if (!DDS_PartitionQosPolicy_equals(&left->partition, &right->partition)) {
        unequal = "DDS_PartitionQosPolicy";
    } else if (!DDS_EntityNameQosPolicy_equals(&left->participant_name, &right->participant_name)) {
        unequal = "DDS_EntityNameQosPolicy";
    } else if (!DDS_PropertyQosPolicy_equals(&left->property, &right->property, DDS_BOOLEAN_FALSE)) {
        unequal = "DDS_PropertyQosPolicy";
    } else if (!DDS_DomainParticipantProtocolQosPolicy_equals(&left->protocol, &right->protocol)) {
        unequal = "DDS_DomainParticipantProtocolQosPolicy";
    } else if (!DDS_ReceiverPoolQosPolicy_equals(&left->receiver_pool, &right->receiver_pool)) {
        unequal = "DDS_ReceiverPoolQosPolicy";
    } else if (!DDS_DomainParticipantResourceLimitsQosPolicy_equals(&left->resource_limits,
                                                                    &right->resource_limits)) {
        unequal = "DDS_DomainParticipantResourceLimitsQosPolicy";
    } else if (!DDS_TransportBuiltinQosPolicy_equals(&left->transport_builtin, &right->transport_builtin)) {
        unequal = "DDS_TransportBuiltinQosPolicy";
    } else if (!DDS_TypeSupportQosPolicy_equals(&left->type_support, &right->type_support)) {
        unequal = "DDS_TypeSupportQosPolicy";
    } else if (!DDS_UserDataQosPolicy_equals(&left->user_data, &right->user_data)) {
        unequal = "DDS_UserDataQosPolicy";
    } else if (!DDS_UserObjectQosPolicy_equals(&left->user_object, &right->user_object)) {
        unequal = "DDS_UserObjectQosPolicy";
    } else if (!DDS_WireProtocolQosPolicy_equals(&left->wire_protocol, &right->wire_protocol)) {
        unequal = "DDS_WireProtocolQosPolicy";
    }
    if (unequal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        // Prints the plain name of the policy type, so the output tells which policy differs but
        // not which of its fields.
        VOXLogParamString_printWithParams(0, 0, 0, nullptr, 0, nullptr, "%s: %s unequal\n",
                                          "DDS_DomainParticipantQos_equals_w_params", unequal);
    }
    return DDS_BOOLEAN_FALSE;
}

// Equality with reporting on, so an unequal pair prints a line. Code that merely wants to probe
// for a difference should call DDS_DomainParticipantQos_equals_w_params with report FALSE.
DDS_Boolean DDS_DomainParticipantQos_equals(const struct DDS_DomainParticipantQos *left,
                                           const struct DDS_DomainParticipantQos *right)
{
    return DDS_DomainParticipantQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

// Presence alone decides: the property counts even if it has no value or an odd one. The pointer
// is not checked, so qos must not be null.
DDS_Boolean DDS_DomainParticipantQos_is_security_enabled(const struct DDS_DomainParticipantQos *qos)
{
    return DDS_PropertyQosPolicyHelper_lookup_property(readable(&qos->property), kSecurityPlugin) != nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// TRUE when at least one of three reasons applies: the message length, the timestamp, or a CRC
// kind that travels in the extension. The two flags are tested first, so a CRC setting cannot turn
// off what they turn on. The consistency check relies on this answer for its security rules.
DDS_Boolean DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(const struct DDS_DomainParticipantQos *qos)
{
    if (headerExtensionFlag(__func__, &qos->property, kMessageLengthExtension, false)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (headerExtensionFlag(__func__, &qos->property, kTimestampExtension, true)) {
        return DDS_BOOLEAN_TRUE;
    }
    // Without CRC computation the kind has no effect, so the property is not even looked up.
    if (!qos->wire_protocol.compute_crc) {
        return DDS_BOOLEAN_FALSE;
    }
    // A direct lookup instead of propertyValue, because an absent property and one without a value
    // have opposite results here: absent means the default kind, which uses the extension, and a
    // missing value means no extension.
    const DDS_Property_t *kind = DDS_PropertyQosPolicyHelper_lookup_property(readable(&qos->property), kComputedCrcKind);
    if (kind == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (kind->value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *accepted : {"CRC_32", "CRC_64", "CRC_128"}) {
        // The whole text must match, ignoring case: "crc_32" is accepted, while "CRC_32_LEGACY"
        // matches none of the three and ends in FALSE.
        if (strcasecmp(kind->value, accepted) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Writes the library, the create function and then the load list. The list comes last so that the
// plug-in is not named for loading before its library and create function are in place. If a step
// fails, the properties written by the earlier steps are removed.
DDS_Boolean DDS_DomainParticipantQos_assertLBEDProperties(struct DDS_PropertyQosPolicy *property)
{
    const std::string libraryMessage = std::string("LBED property ") + kLbedLibrary;
    const std::string createMessage = std::string("LBED property ") + kLbedCreateFunction;
    const std::string loadMessage = std::string("LBED property ") + kEndpointLoadPlugins;

    if (DDS_PropertyQosPolicyHelper_assert_property(property, kLbedLibrary, kLbedLibraryName, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ASSERT_FAILURE_s, libraryMessage.c_str());
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertyQosPolicyHelper_assert_property(property, kLbedCreateFunction, kLbedCreateFunctionName,
                                                    DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ASSERT_FAILURE_s, createMessage.c_str());
        // A failed removal is only a warning, since the function already returns FALSE for the
        // original failure.
        if (DDS_PropertyQosPolicyHelper_remove_property(property, kLbedLibrary) != DDS_RETCODE_OK) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_REMOVE_FAILURE_s, libraryMessage.c_str());
        }
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertyQosPolicyHelper_assert_property(property, kEndpointLoadPlugins, kLbedPlugin, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ASSERT_FAILURE_s, loadMessage.c_str());
        // Both removals are attempted independently, so a failure of the first does not leave the
        // second undone.
        if (DDS_PropertyQosPolicyHelper_remove_property(property, kLbedLibrary) != DDS_RETCODE_OK) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_REMOVE_FAILURE_s, libraryMessage.c_str());
        }
        if (DDS_PropertyQosPolicyHelper_remove_property(property, kLbedCreateFunction) != DDS_RETCODE_OK) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_REMOVE_FAILURE_s, createMessage.c_str());
        }
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Runs the rules in a fixed order and returns at the first one broken, so a record with several
// faults reports one at a time. The qos must not be null; a null participant is accepted and skips
// the comparison with its current QoS. The record itself is not changed, as adjustments are made
// in scratch copies.
DDS_ReturnCode_t DDS_DomainParticipantQos_is_consistentI(const struct DDS_DomainParticipantQos *qos,
                                                        DDS_DomainParticipant *participant, DDS_Long domain_id)
{
    ConsistencyScratch scratch;
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits = qos->resource_limits;
    // Saved outside the lambdas because __func__ inside one would name the lambda's call operator,
    // not this function.
    const char *const function = __func__;
    // Logs one policy and yields the code to return, so a rule can log and leave in a single
    // statement.
    auto inconsistent = [function](const char *policy) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_POLICY_s, policy);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    };
    // For rules between two fields, where naming both shows the user that either one can be
    // adjusted.
    auto inconsistentPair = [function](const char *first, const char *second) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    };

    auto *userData = const_cast<DDS_OctetSeq *>(&qos->user_data.value);
    // A length equal to the limit is accepted: with a maximum of 256, 256 octets pass and 257 are
    // refused.
    if (DDS_OctetSeq_get_length(userData) > limits.participant_user_data_max_length) {
        return inconsistentPair("user_data.value.length", "resource_limits.participant_user_data_max_length");
    }
    if (!DDS_TransportUnicastQosPolicy_is_consistentI(&qos->default_unicast)) {
        return inconsistent("default_unicast");
    }
    if (!DDS_TransportMulticastMappingQosPolicy_is_consistentI(&qos->multicast_mapping)) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_POLICY_s, "multicast_mapping");
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // The domain id is passed along because this policy is judged for a particular domain, so the
    // same QoS is checked again for each domain it is used in.
    if (!DDS_WireProtocolQosPolicy_is_consistentI(&qos->wire_protocol, domain_id)) {
        return inconsistent("wire_protocol");
    }
    if (!DDS_DiscoveryQosPolicy_is_consistentI(&qos->discovery)) {
        return inconsistent("discovery");
    }
    if (!DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&limits)) {
        return inconsistent("resource_limits");
    }
    if (!DDS_EventQosPolicy_is_consistentI(&qos->event)) {
        return inconsistent("event");
    }
    if (!DDS_ReceiverPoolQosPolicy_is_consistentI(&qos->receiver_pool)) {
        return inconsistent("receiver_pool");
    }
    if (!DDS_DatabaseQosPolicy_is_consistentI(&qos->database)) {
        return inconsistent("database");
    }
    // Receives the participant and the properties of the record itself, since the copy with the
    // plug-in added is made further down.
    if (!DDS_DiscoveryConfigQosPolicy_is_consistent(&qos->discovery_config, participant, readable(&qos->property))) {
        return inconsistent("discovery_config");
    }
    if (!DDS_UserObjectQosPolicy_is_consistentI(&qos->user_object)) {
        return inconsistent("user_object");
    }

    // With the endpoint discovery plug-in bit, the property rules see the property list as the
    // participant will use it: with the plug-in in its list of endpoint plug-ins.
    const DDS_PropertyQosPolicy *properties = &qos->property;
    if ((qos->discovery_config.builtin_discovery_plugins & kDpseBit) != 0) {
        // The plug-in is added to a copy because the caller's record is const and must come out of
        // the check unchanged.
        if (DDS_PropertyQosPolicy_copy(&scratch.property, &qos->property) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "property");
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
        if (DDS_PropertyQosPolicyHelper_assert_property(&scratch.property, kEndpointLoadPlugins, kLbedPlugin,
                                                        DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ASSERT_FAILURE_s,
                             "LBED property dds.discovery.endpoint.load_plugins");
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
        // From here on the property rules go through this pointer, so they see the added plug-in.
        // Reading qos->property in them instead would check a different list from the one
        // described above.
        properties = &scratch.property;
    }

    if (!DDS_PropertyQosPolicy_is_consistentI(properties, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT,
                                              limits.participant_property_list_max_length,
                                              limits.participant_property_string_max_length)) {
        return inconsistent("property");
    }
    // The parser reads the action from the property list itself, so it has to run before the names
    // are validated. An action that cannot be parsed makes the record inconsistent.
    DDS_Long action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    if (!DDS_PropertyQosPolicy_parse_property_validation_action(&action, properties)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_PARSER_FAILURE_s,
                         "dds.participant.property_validation_action");
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // SKIP turns off the check of the names alone; the length limits tested above still apply.
    // Other actions are handed to the validator, which takes them into account.
    if (action != DDS_PROPERTY_VALIDATION_ACTION_SKIP &&
        !DDS_PropertyQosPolicy_validate_property_names_per_entity(properties, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT,
                                                                  action)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_PROPERTY);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }

    // A value that is not a boolean leaves the default, TRUE.
    DDS_Boolean validateMutability = DDS_BOOLEAN_TRUE;
    DDS_PropertyQosPolicyHelper_lookup_boolean_property(readable(properties), &validateMutability,
                                                        kValidatePropertyMutability, DDS_BOOLEAN_TRUE);
    // Needs both a participant to compare with and the switch left on. The switch is read from the
    // new properties, not from those the participant has now.
    if (validateMutability && participant != nullptr) {
        // Being unable to read the current QoS counts as a failure, because without it a change to
        // an immutable property could not be detected.
        if (!readCurrentQos(participant, &scratch.qos)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "participant QoS");
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
        // The enabled state goes into the comparison because what may change can depend on whether
        // the entity is already enabled.
        const DDS_Boolean enabled = DDS_Entity_is_enabled(reinterpret_cast<DDS_Entity *>(participant));
        if (!DDS_PropertyQosPolicy_isMutabilityConsistent(properties, &scratch.qos.property, enabled)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_PROPERTY_FAILURE_s, "DomainParticipant");
            // The one rule in this function with a different code: it tells the caller that the
            // value is refused as a change to this participant, rather than as a contradiction
            // within the QoS.
            return DDS_RETCODE_IMMUTABLE_POLICY;
        }
    }

    const char *domainTag = propertyValue(properties, kDomainTag);
    // A missing tag passes, and the null test must come first because strlen needs a string.
    if (domainTag != nullptr && std::strlen(domainTag) > static_cast<size_t>(kDomainTagMaxLength)) {
        return inconsistent(kDomainTag);
    }

    // Takes two limits from the same record: one for the number of partitions and one for their
    // characters added together.
    if (!DDS_PartitionQosPolicy_is_consistent(&qos->partition, limits.max_partitions,
                                              limits.max_partition_cumulative_characters)) {
        return inconsistent("partition");
    }

    // Splits the security rules into two cases: with the extension the additional authenticated
    // data must not be turned off, and without it the legacy CRC is refused. The query reads the
    // original list, which differs from the scratch copy only in the plug-in entry and so gives
    // the same answer.
    const bool headerExtension = DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled(qos) != DDS_BOOLEAN_FALSE;
    if (headerExtension) {
        const char *securityPrefix = propertyValue(&qos->property, kSecurityPlugin);
        if (securityPrefix != nullptr) {
            // The value of the security property is itself a prefix for that plug-in's settings.
            // With the value "sec", the name looked up is
            // "sec.cryptography.enable_additional_authenticated_data".
            const std::string aadName = std::string(securityPrefix) + "." + kAadSuffix;
            const char *aad = propertyValue(&qos->property, aadName.c_str());
            // Only an explicit FALSE, in upper or lower case, breaks the rule; leaving the
            // property out is accepted.
            if (aad != nullptr && strcasecmp(aad, "FALSE") == 0) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                         "RTPS Header Extension is enabled and Additional Authenticated Data "
                                         "(AAD) is explicitly disabled. This is an invalid configuration when "
                                         "using security. Please enable AAD (%s).\n",
                                         kAadSuffix);
                return DDS_RETCODE_INCONSISTENT_POLICY;
            }
        }
    } else if (DDS_DomainParticipantQos_is_security_enabled(qos) &&
               (qos->wire_protocol.compute_crc || qos->wire_protocol.check_crc)) {
        // Reached for computing as well as for checking a CRC, so a participant that only checks
        // is held to the same rule. An absent kind passes, since just the legacy kind is refused.
        const char *crcKind = propertyValue(&qos->property, kComputedCrcKind);
        if (crcKind != nullptr && strcasecmp(crcKind, "CRC_32_LEGACY") == 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                     "Legacy CRC can't be enabled when using security. Use Header Extension for a "
                                     "similar functionality.\n");
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
    }

    if (!DDS_EntityNameQosPolicy_is_consistentI(&qos->participant_name)) {
        return inconsistent("participant_name");
    }

    // Limits for the discovery rules below. The publication writer is measured against the local
    // writers and the subscription writer against the local readers, so the two must not be
    // swapped.
    const DDS_Long writers = limits.local_writer_allocation.max_count;
    const DDS_Long readers = limits.local_reader_allocation.max_count;
    const DDS_DiscoveryConfigQosPolicy &config = qos->discovery_config;
    // For example, a high watermark of 40 with at most 32 local writers is refused, and 32 passes.
    // With an unlimited writer count any watermark passes.
    if (!withinLimit(config.publication_writer.high_watermark, writers)) {
        return inconsistentPair("discovery_config.publication_writer.high_watermark",
                                "resource_limits.local_writer_allocation.max_count");
    }
    // The same bound applies to the heartbeat count, so lowering the writer limit can make this
    // field inconsistent although nobody touched it.
    if (!withinLimit(config.publication_writer.heartbeats_per_max_samples, writers)) {
        return inconsistentPair("discovery_config.publication_writer.heartbeats_per_max_samples",
                                "resource_limits.local_writer_allocation.max_count");
    }
    if (!withinLimit(config.subscription_writer.high_watermark, readers)) {
        return inconsistentPair("discovery_config.subscription_writer.high_watermark",
                                "resource_limits.local_reader_allocation.max_count");
    }
    if (!withinLimit(config.subscription_writer.heartbeats_per_max_samples, readers)) {
        return inconsistentPair("discovery_config.subscription_writer.heartbeats_per_max_samples",
                                "resource_limits.local_reader_allocation.max_count");
    }
    // Reached when no rule was broken; the scratch records are released on the way out, as on the
    // earlier returns.
    return DDS_RETCODE_OK;
}

}  // extern "C"
