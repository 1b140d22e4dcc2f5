/* Registration of the builtin data types with a new participant. */
#include "domain/dds_c_domain_participant_builtin_types.h"

#include <cstring>

#include "common/dds_log.h"
#include "redevadi/builtin/dds_c_builtin_octets.h"
#include "redevadi/builtin/dds_c_builtin_types.h"
#include "redevadi/topic/dds_c_topic.h"

namespace {

/* "0", "false" and "no" (any case) turn the automatic registration off. */
bool autoRegister(const DDS_DomainParticipantQos *qos)
{
    if (qos == nullptr) {
        // A caller without a QoS gets the same result as one that never set the property, which is
        // that the types are registered.
        return true;
    }
    // The lookup takes a non-const policy, hence the cast.
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&qos->property), "dds.builtin_type.auto_register");
    if (property == nullptr || property->value == nullptr) {
        return true;
    }
    const char *value = property->value;
    // Whole strings are compared, so "FALSE" and "No" turn registration off, while "off" or " no"
    // with a leading space leave it on.
    return !(std::strcmp(value, "0") == 0 || strcasecmp(value, "false") == 0 || strcasecmp(value, "no") == 0);
}

// Makes one plugin, registers it under the name and drops it again. The drop comes after the
// registration call, which needs the plugin alive, and runs whatever that call returned, so a
// failed registration does not leak the plugin.
DDS_ReturnCode_t registerOne(DDS_DomainParticipant *participant, const char *name, DAVETypePlugin *(*make)(),
                             void (*drop)(DAVETypePlugin *))
{
    DAVETypePlugin *plugin = make();
    if (plugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_CREATE_FAILURE_s, name);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_DomainParticipant_register_type(participant, name, plugin, nullptr);
    drop(plugin);
    return result;
}

}  // namespace

extern "C" DDS_ReturnCode_t DDS_BuiltinTypes_register_typesI(DDS_DomainParticipant *participant,
                                                              const DDS_DomainParticipantQos *qos)
{
    if (participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Switched-off registration is a success, so OK alone does not tell the caller that the types
    // are there.
    if (!autoRegister(qos)) {
        return DDS_RETCODE_OK;
    }
    // In this order; the first failure ends the registration (those before it stay registered).
    struct Builtin {
        const char *name;
        // make and drop in a row must belong to the same plugin kind, because registerOne hands
        // the result of one straight to the other.
        DAVETypePlugin *(*make)();
        void (*drop)(DAVETypePlugin *);
    };
    static const Builtin kBuiltins[] = {
            {DDS_StringTYPENAME, DDS_StringPlugin_new, DDS_StringPlugin_delete},
            {DDS_OctetsTYPENAME, DDS_OctetsPlugin_new, DDS_OctetsPlugin_delete},
            {DDS_KeyedStringTYPENAME, DDS_KeyedStringPlugin_new, DDS_KeyedStringPlugin_delete},
            {DDS_KeyedOctetsTYPENAME, DDS_KeyedOctetsPlugin_new, DDS_KeyedOctetsPlugin_delete},
    };
    // If the third row fails, for example, string and octets are already registered, keyed octets
    // is never tried, and the caller gets the third row's code.
    for (const Builtin &builtin : kBuiltins) {
        DDS_ReturnCode_t result = registerOne(participant, builtin.name, builtin.make, builtin.drop);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}
