/* The security plug-in suite: its validity rules, loading it from a library or a function address
 * named in the participant's properties, shutting it down and releasing it, and handing changed
 * properties to it. */
#include "security/dds_c_trust_plugins_impl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/dds_activity.h"
#include "osapi/osapi_library.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "redevadi/common/dds_c_string.h"

// Turns a participant's security properties into a checked plug-in suite and later takes that
// suite down again. Initialization resolves a create function, hands it a property list built from
// the QoS, and accepts the suite it returns only if the validity checks pass. Those checks view
// each function table as an array of pointer-sized words and use the slot-name arrays below to
// report what is missing. The suite and library handle are kept in the
// DDS_DomainParticipantTrustPlugins object even when initialization fails, so finalize is the call
// that releases them. Shutdown only signals the suite, and later property changes go to a suite
// that already exists.
static_assert(sizeof(DDS_TrustLoggingPlugin) == 6 * sizeof(void *), "logging table: 6 slots");
// slotOf addresses members by index, so the slot numbers used in the checks hold only while a
// table keeps its size and order. These assertions stop the build when a member is added or
// removed. They do not notice two members trading places, so a reordering must be carried into the
// name arrays and the kRequired lists by hand.
static_assert(sizeof(DDS_TrustInterceptorPlugin) == 47 * sizeof(void *), "interceptor table: 47 slots");
static_assert(sizeof(DDS_TrustAuthenticationPlugin) == 35 * sizeof(void *), "authentication table: 35 slots");
static_assert(sizeof(DDS_TrustAccessControlPlugin) == 25 * sizeof(void *), "access-control table: 25 slots");
// The four tables take 6 + 47 + 35 + 25 = 113 words, which leaves three words for the suite's own
// members beside them, such as delete_plugins and shutdown_plugins.
static_assert(sizeof(DDS_TrustPluginSuite) == 116 * sizeof(void *), "suite: 116 words");

extern "C" {

// Zero-initialized, so every function slot is null. Passed as it is to checkValidity it is
// rejected; it can serve only as a blank to fill in.
const DDS_TrustPluginSuite DDS_TRUST_PLUGIN_SUITE_DEFAULT = {};

// The position in the array is the slot number in the table. A null entry marks a slot without a
// printable name, and the logging check does not look at those slots.
const char *const DDS_TRUST_LOGGING_SLOT_NAMES[6] = {nullptr, nullptr, "log", nullptr, "set_domain_participant",
                                                     "delete_function"};

// Indexed by slot number, as in the key-revision list, where 39 stands for
// create_local_key_revision. An entry inserted in the middle shifts every later name, so the
// messages would then name the wrong function. Slots 0 and 1 have no name and must stay out of the
// required lists, because the name is printed through %s.
const char *const DDS_TRUST_INTERCEPTOR_SLOT_NAMES[47] = {
        nullptr,
        nullptr,
        "register_local_participant",
        "register_matched_remote_participant",
        "register_local_datawriter",
        "register_matched_remote_datareader",
        "register_local_datareader",
        "register_matched_remote_datawriter",
        "preunregister_datawriter",
        "preunregister_datareader",
        "unregister_participant",
        "unregister_datawriter",
        "unregister_datareader",
        "create_local_participant_interceptor_state",
        "set_remote_participant_interceptor_state",
        "create_local_datawriter_interceptor_state",
        "set_remote_datawriter_interceptor_state",
        "create_local_datareader_interceptor_state",
        "set_remote_datareader_interceptor_state",
        "set_local_datawriter_interceptor_state",
        "return_interceptor_state",
        "transform_outgoing_local_datawriter_interceptor_state",
        "transform_incoming_local_datawriter_interceptor_state",
        "transform_outgoing_serialized_data",
        "transform_outgoing_datawriter_submessage",
        "transform_outgoing_datareader_submessage",
        "transform_outgoing_rtps_message",
        "transform_outgoing_rtps_message_with_preshared_secret",
        "preprocess_interceptor_submsg",
        "transform_incoming_rtps_message_with_preshared_secret",
        "transform_incoming_rtps_message",
        "transform_incoming_datawriter_submessage",
        "transform_incoming_datareader_submessage",
        "transform_incoming_serialized_data",
        "get_transformed_outgoing_serialized_sample_size",
        "get_submessage_overhead_bound_1",
        "get_submessage_overhead_bound_2",
        "get_rtps_overhead_bound",
        "get_transformed_rtps_message_with_preshared_secret_max_serialized_size",
        "create_local_key_revision",
        "create_local_key_revision_tokens",
        "set_remote_key_revision_tokens",
        "return_local_key_revision_tokens",
        "activate_local_key_revision",
        "retransform_outgoing_serialized_data",
        "retransform_outgoing_serialized_data_from_durable_writer_history",
        "set_properties",
};

// Same indexing as the interceptor names. Besides slots 0 and 1, slot 32 has no name, so it cannot
// be made a required slot without giving it one here first.
const char *const DDS_TRUST_AUTHENTICATION_SLOT_NAMES[35] = {
        nullptr,
        nullptr,
        "validate_local_identity",
        "get_identity_token",
        "set_permissions_credential_and_token",
        "validate_remote_identity",
        "validate_identity_status",
        "begin_handshake_request",
        "begin_handshake_reply",
        "process_handshake",
        "return_handshake_message_token",
        "get_authenticated_peer_credential_token",
        "get_local_credential_token",
        "get_shared_secret",
        "return_sharedsecret_handle",
        "return_authenticated_peer_credential_token",
        "return_identity_token",
        "return_handshake_handle",
        "return_identity_handle",
        "set_local_participant_trusted_state",
        "verify_remote_participant_trusted_state",
        "get_max_private_signature_size",
        "private_sign",
        "verify_private_signature",
        "set_remote_participant_info",
        "set_properties",
        "set_participant_sec_attributes",
        "get_subject_name_string_from_subject_name_handle",
        "get_subject_name_handle_from_subject_name_string",
        "return_subject_name_handle",
        "get_subject_name_handle_from_identity_handle",
        "check_identity_matches_subject_name",
        nullptr,
        "get_domain_participant",
        "set_remote_credential_token",
};

// Same indexing again; names run without a gap from slot 2 to slot 24.
const char *const DDS_TRUST_ACCESS_CONTROL_SLOT_NAMES[25] = {
        nullptr,
        nullptr,
        "validate_local_permissions",
        "return_permission_handle",
        "check_create_participant",
        "get_permissions_token",
        "get_permissions_credential_token",
        "return_permissions_token",
        "return_permissions_credential_token",
        "validate_remote_permissions",
        "check_remote_participant",
        "check_create_datawriter",
        "check_create_datareader",
        "check_create_topic",
        "check_remote_datawriter",
        "check_remote_datareader",
        "check_local_datawriter_match",
        "check_local_datareader_match",
        "get_participant_sec_attributes",
        "get_topic_sec_attributes",
        "get_datawriter_sec_attributes",
        "get_datareader_sec_attributes",
        "return_participant_sec_attributes",
        "return_datawriter_sec_attributes",
        "return_datareader_sec_attributes",
};

}  // extern "C"

namespace {

using dds::trust::Exception;
using dds::trust::lookup;

const char *const kDp = "DP";
// The value of this property is itself a prefix. With the value "com.vox.serv.x", the library path
// is looked up under "com.vox.serv.x.library" and the function name under
// "com.vox.serv.x.create_function".
const char *const kLoadPlugin = "com.vox.serv.load_plugin";

/* A table's slots as words (every member is a function pointer). */
template <typename Table>
const void *slotOf(const Table *table, int slot)
{
    // The word is copied byte by byte instead of being read through a cast pointer, which keeps
    // clear of the aliasing rules for members of differing function-pointer types. With 8-byte
    // pointers, slot 7 is read from byte offset 56. There is no bounds check, so the caller must
    // pass an index below the table's slot count.
    const void *word = nullptr;
    std::memcpy(&word, reinterpret_cast<const unsigned char *>(table) + static_cast<size_t>(slot) * sizeof(void *),
                sizeof(void *));
    return word;
}

/* Checks the listed required slots of a table; each missing one is logged. */
template <typename Table>
bool checkRequired(const Table *table, const int *slots, size_t count, const char *const *names)
{
    // The loop carries on after a miss, so a single run logs every absent function and a plug-in
    // writer need not find them one at a time. Each index in slots must have a non-null entry in
    // names.
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        if (slotOf(table, slots[i]) == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "Trust plugins %s function is not set.\n", names[slots[i]]);
            ok = false;
        }
    }
    return ok;
}

DDS_ReturnCode_t addProperty(DDS_PropertySeq *list, const char *name, const char *value)
{
    // Used for the entries that initialize adds beyond those gathered from the QoS. The result has
    // to be checked at each call, since a failed add would let the create function run with an
    // incomplete list.
    return DDS_PropertySeq_add_element(list, nullptr, name, value);
}

}  // namespace

extern "C" {

// The plain property takes precedence and the ".test" one is read only when the plain one is not
// found. If neither is found the depth is 0, so a caller cannot tell an explicit 0 from an absent
// property.
DDS_UnsignedLong DDS_DomainParticipantTrustPlugins_getKeyRevisionDepthI(const DDS_PropertyQosPolicy *policy)
{
    DDS_UnsignedLong depth = 0;
    // The lookup helper takes a non-const policy, hence the cast.
    auto *p = const_cast<DDS_PropertyQosPolicy *>(policy);
    if (DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(
                p, &depth, "dds.participant.trust_plugins.key_revision_max_history_depth")) {
        return depth;
    }
    // Reset so that nothing the first lookup may have written is carried into the second.
    depth = 0;
    if (DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(
                p, &depth, "dds.participant.trust_plugins.key_revision_max_history_depth.test")) {
        return depth;
    }
    return 0;
}

// ---- Validity ------------------------------------------------------------------------------------

DDS_Boolean DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent(const void *const *functions,
                                                                                   const char *const *names,
                                                                                   DDS_Long count,
                                                                                   ZIZOWorker * /*worker*/)
{
    // An empty package has nothing that could disagree, so it counts as consistent.
    if (count <= 0) {
        return DDS_BOOLEAN_TRUE;
    }
    // A package is an optional feature made of several functions: a plug-in supplies all of them
    // or none. With count 6, a total of 0 or 6 passes; a total of 4 fails and the second loop logs
    // the two missing names. The names array must run parallel to functions.
    DDS_Long set = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        set += functions[i] != nullptr ? 1 : 0;
    }
    if (set == 0 || set == count) {
        return DDS_BOOLEAN_TRUE;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        if (functions[i] == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "Trust plugins '%s' function is not set.\n", names[i]);
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Checks the three named logging slots directly by member, without checkRequired. All three are
// tested even after a miss, so the log lists each one that is absent. The table pointer must not
// be null; checkValidity passes the address of a member of the suite.
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkLoggingValidity(const DDS_TrustLoggingPlugin *table,
                                                                   ZIZOWorker * /*worker*/)
{
    bool ok = true;
    if (table->log == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Trust plugins log function is not set.");
        ok = false;
    }
    if (table->set_domain_participant == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Trust plugins set_domain_participant function is not set.");
        ok = false;
    }
    if (table->delete_function == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Trust plugins delete_function is not set.");
        ok = false;
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(const DDS_TrustAuthenticationPlugin *table,
                                                                          ZIZOWorker * /*worker*/)
{
    // The numbers index DDS_TRUST_AUTHENTICATION_SLOT_NAMES, and their order affects only the
    // order of the log messages. Named slots left out are optional: 6, 12, 19 to 25, 33 and 34.
    // Slot 25, set_properties, is one of these, which is why setupSecureProperties tests it for
    // null before the call.
    static const int kRequired[] = {7, 8, 9, 10, 11, 13, 14, 15, 17, 2, 3, 4, 16, 18, 5, 26, 27, 28, 29, 30, 31};
    return checkRequired(table, kRequired, sizeof(kRequired) / sizeof(kRequired[0]),
                         DDS_TRUST_AUTHENTICATION_SLOT_NAMES)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(const DDS_TrustAccessControlPlugin *table,
                                                                         ZIZOWorker * /*worker*/)
{
    // Covers every slot from 2 to 24 except 19, get_topic_sec_attributes, so a plug-in may leave
    // that one null. Code that calls slot 19 has to test it first.
    static const int kRequired[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24};
    return checkRequired(table, kRequired, sizeof(kRequired) / sizeof(kRequired[0]),
                         DDS_TRUST_ACCESS_CONTROL_SLOT_NAMES)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Applies three kinds of rule to one table: slots that must be set, pairs or packages that must be
// set together, and one slot that is needed only when another is present. Failures add up in ok
// and nothing returns early, so the log shows every problem in the table at once.
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(const DDS_TrustInterceptorPlugin *table,
                                                                       ZIZOWorker *worker)
{
    // These 29 slots are needed unconditionally. The pre-unregister pair (8, 9), the
    // pre-shared-secret functions (27, 29, 38) and the key-revision package (39 to 44) are left
    // out because they have conditional rules further down. Slots 35, 36, 37, 45 and 46 are not
    // checked in this function at all, so a caller must be ready to find them null.
    static const int kRequired[] = {2,  10, 3,  4,  11, 6,  12, 5,  7,  13, 20, 14, 15, 16, 17,
                                    18, 19, 21, 22, 26, 30, 23, 33, 34, 24, 25, 28, 31, 32};
    bool ok = true;
    // Loops here instead of calling checkRequired because one slot needs its own message text.
    for (int slot : kRequired) {
        if (slotOf(table, slot) != nullptr) {
            continue;
        }
        ok = false;
        if (slot == 31) {
            /* This slot's message has always been printed without the space. */
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                     "Trust plugins transform_incoming_datawriter_submessagefunction is not set.\n");
        } else {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "Trust plugins %s function is not set.\n", DDS_TRUST_INTERCEPTOR_SLOT_NAMES[slot]);
        }
    }
    /* The pre-unregister pair. */
    if (table->preunregister_datawriter == nullptr && table->preunregister_datareader != nullptr) {
        // Both null or both set passes. The pair is tested by hand instead of through the package
        // helper, so that the message can say which of the two is missing and which is present.
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "preunregister_datawriter function is not set while preunregister_datareader is set. "
                                 "Both of them have to be either set or unset simultaneously.\n");
        ok = false;
    } else if (table->preunregister_datareader == nullptr && table->preunregister_datawriter != nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "preunregister_datareader function is not set while preunregister_datawriter is set. "
                                 "Both of them have to be either set or unset simultaneously.\n");
        ok = false;
    }
    /* The legacy pre-shared-secret pair, and its size bound. */
    const void *legacy[] = {slotOf(table, 27), slotOf(table, 29)};
    // Slot 27 transforms outgoing messages and slot 29 incoming ones; the names stay in the same
    // order as the functions so that the helper reports the right one.
    const char *legacyNames[] = {DDS_TRUST_INTERCEPTOR_SLOT_NAMES[27], DDS_TRUST_INTERCEPTOR_SLOT_NAMES[29]};
    if (!DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent(legacy, legacyNames, 2, worker)) {
        ok = false;
    }
    // Testing legacy[0] alone is enough. If the pair is consistent, slot 27 stands for both
    // functions, and if only slot 29 is set the table has already failed above. With slot 27 set,
    // slot 38 must supply the size bound.
    if (legacy[0] != nullptr && slotOf(table, 38) == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "get_transformed_rtps_message_with_preshared_secret_max_serialized_size function is "
                                 "not set while one of the legacy preshared secret transformation APIs is set.\n");
        ok = false;
    }
    /* The key-revision package. */
    static const int kKeyRevision[] = {39, 40, 41, 43, 42, 44};
    // The arrays hold exactly the six slots listed in kKeyRevision, so the three sizes, the loop
    // limit and the count given to the helper must change together.
    const void *keyRevision[6];
    const char *keyRevisionNames[6];
    // Gathers the scattered slots into two parallel arrays, the form the package helper expects.
    // Slot 42 comes after 43 in the list, which changes nothing but the order of the messages.
    for (int i = 0; i < 6; ++i) {
        keyRevision[i] = slotOf(table, kKeyRevision[i]);
        keyRevisionNames[i] = DDS_TRUST_INTERCEPTOR_SLOT_NAMES[kKeyRevision[i]];
    }
    if (!DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent(keyRevision, keyRevisionNames, 6,
                                                                                worker)) {
        ok = false;
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Runs the check of each table and adds a summary line for each one that fails, so the log first
// names the missing functions and then the plug-in they belong to. Only a null suite ends it
// early, because the tables are embedded in the suite and cannot be reached without it.
// shutdown_plugins is not required here; the shutdown call accepts it being null.
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkValidity(const DDS_TrustPluginSuite *suite, ZIZOWorker *worker)
{
    if (suite == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, "suite");
        return DDS_BOOLEAN_FALSE;
    }
    bool ok = true;
    if (suite->delete_plugins == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                 "%s trust plugins delete function is not set.\n", kDp);
        ok = false;
    }
    if (!DDS_DomainParticipantTrustPlugins_checkLoggingValidity(&suite->logging, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                 "%s trust plugins' logging plugin is invalid.\n", kDp);
        ok = false;
    }
    if (!DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(&suite->authentication, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                 "%s trust plugins' authentication plugin is invalid.\n", kDp);
        ok = false;
    }
    if (!DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(&suite->access_control, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                 "%s trust plugins' access control plugin is invalid.\n", kDp);
        ok = false;
    }
    if (!DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(&suite->interceptor, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                 "%s trust plugins' interceptor plugin is invalid.\n", kDp);
        ok = false;
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Lifecycle -----------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_initialize(DDS_DomainParticipantTrustPlugins *self,
                                                              const DDS_DomainParticipantQos *qos,
                                                              void *worker_factory, DDS_UnsignedLong worker_tss_key,
                                                              ZIZOWorker *worker)
{
    // Nothing in self has been touched yet when a bad argument is returned. After this point a
    // failure may leave a library or suite in self, so the caller has to run finalize on failure
    // as well as on success.
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    const DDS_PropertyQosPolicy *properties = &qos->property;
    /* 1. */
    self->suite = nullptr;
    // The locals are declared up here because C++ does not allow a goto to jump forward past an
    // initialized variable in the same scope. A new initialized local must likewise go above the
    // first "goto done" or inside its own block.
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    char *name = nullptr;
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    DDS_TrustPluginSuiteCreateFunction create = nullptr;
    char text[64];
    DDS_Long validationAction = 0;
    const DDS_Property_t *property = nullptr;
    const DDS_Property_t *loadPlugin = lookup(properties, kLoadPlugin);
    // A missing property and one with a null value both end as a null prefix and take the same
    // error path.
    const char *prefix = loadPlugin != nullptr && loadPlugin->value != nullptr ? loadPlugin->value : nullptr;
    size_t nameSize = 0;
    if (prefix == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "\"%s\" property.\n",
                                 kLoadPlugin);
        goto done;
    }
    /* 2. */
    nameSize = std::strlen(prefix) + 128;
    // One buffer serves for each key built from the prefix. The longest suffix,
    // ".create_function_ptr", is 20 characters plus the terminator, so the 128 spare bytes are
    // ample. For a prefix of 22 characters the buffer has 150 bytes.
    name = static_cast<char *>(std::malloc(nameSize));
    if (name == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "%s Security Plugins. Need %lu bytes.", kDp, static_cast<unsigned long>(nameSize));
        goto done;
    }
    /* 3. A create function given by address wins. */
    if (std::snprintf(name, nameSize, "%s.create_function_ptr", prefix) < 0) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_COPY_TEMPLATE,
                                 "\"%s\".create_function_ptr property name.", prefix);
        goto done;
    }
    property = lookup(properties, name);
    // The presence of the property decides the route, not its validity. A null value, text that %p
    // cannot read, or a null address is an error and does not fall back to the library.
    if (property != nullptr) {
        void *address = nullptr;
        if (property->value == nullptr || std::sscanf(property->value, "%p", &address) != 1 || address == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "Security Plugins create function from property \"%s\".", name);
            goto done;
        }
        // The address was made by this same process, or it means nothing; the text carries no
        // type, so the function behind it must have the DDS_TrustPluginSuiteCreateFunction
        // signature.
        create = reinterpret_cast<DDS_TrustPluginSuiteCreateFunction>(address);
    } else {
        /* 4. The library. */
        if (std::snprintf(name, nameSize, "%s.library", prefix) < 0) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_COPY_TEMPLATE,
                                     "\"%s\".library property name.", prefix);
            goto done;
        }
        property = lookup(properties, name);
        if (property == nullptr || property->value == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "Security Plugins library from property. Check that your Security Plugins "
                                     "prefix begins with com.vox.serv..");
            goto done;
        }
        // The handle goes straight into self and not into a local, so that if the symbol lookup or
        // a later step fails, finalize still finds it and closes it.
        self->library = VOXOsapiLibrary_open(property->value,
                                             VOX_OSAPI_LIBRARY_MODE_NOW | VOX_OSAPI_LIBRARY_MODE_GLOBAL);
        if (self->library == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_LOAD_TEMPLATE,
                                     "Security Plugins library \"%s\" or one of its dependencies (e.g., OpenSSL).",
                                     property->value);
            goto done;
        }
        /* 5. The create function in it. */
        if (std::snprintf(name, nameSize, "%s.create_function", prefix) < 0) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_COPY_TEMPLATE,
                                     "\"%s\".create_function property name.", prefix);
            goto done;
        }
        property = lookup(properties, name);
        if (property == nullptr || property->value == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "Security Plugins create function from property \"%s\".", name);
            goto done;
        }
        // The property value is the exported symbol's name, taken as it is. A C++ function would
        // need C linkage to be found under its plain name.
        void *symbol = VOXOsapiLibrary_getSymbolAddress(self->library, property->value);
        if (symbol == nullptr) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "Pointer to Security Plugins create function \"%s\".", property->value);
            goto done;
        }
        create = reinterpret_cast<DDS_TrustPluginSuiteCreateFunction>(symbol);
    }
    /* 6. The plug-in's own properties and every "dds.sec." one. */
    if (DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(const_cast<DDS_PropertyQosPolicy *>(properties), &list,
                                                              prefix, nullptr) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "Security plugins properties.");
        goto done;
    }
    /* 7. */
    property = lookup(properties, "dds.participant.cds_name");
    // Forwarded only if the participant sets it. The copy gets a "dds.sec." name, and a null value
    // is sent as an empty string so that add_element is not given a null value.
    if (property != nullptr &&
        addProperty(&list, "dds.sec.dds.participant.cds_name", property->value != nullptr ? property->value : "") !=
                DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                 "\"dds.sec.dds.participant.cds_name\" property.");
        goto done;
    }
    /* 8. */
    self->preshared_secret = lookup(properties, "dds.sec.crypto.rtps_psk_secret_passphrase") != nullptr ? 1 : 0;
    /* 9. */
    std::snprintf(text, sizeof(text), "%p", worker_factory);
    // The plug-in gets the factory as pointer text through an ordinary string property, so the
    // value is good only inside this process. The text buffer is overwritten for the entries that
    // follow, so the list must hold its own copy of each value.
    if (addProperty(&list, "internal_plugin_context.worker_factory", text) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                 "internal_plugin_context.worker_factory property.");
        goto done;
    }
    // An unsigned 32-bit value takes at most 10 digits, well within the 64-byte buffer.
    std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(worker_tss_key));
    if (addProperty(&list, "internal_plugin_context.worker_tss_key", text) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                 "internal_plugin_context.worker_tss_key property.");
        goto done;
    }
    /* 10. */
    std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(DDS_DomainParticipantTrustPlugins_getKeyRevisionDepthI(properties)));
    // Sent even when the depth is 0, so the plug-in sees the same name whether the value came from
    // the plain property, the ".test" one or neither.
    if (addProperty(&list, "dds.sec.dds.participant.trust_plugins.key_revision_max_history_depth", text) !=
        DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                 "dds.sec.dds.participant.trust_plugins.key_revision_max_history_depth property.");
        goto done;
    }
    /* 11. */
    if (!DDS_PropertyQosPolicy_parse_property_validation_action(&validationAction, properties)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "\"%s\" from %s QoS.",
                                 "property_validation_action", kDp);
        goto done;
    }
    // The policy's action was parsed to a number first, so an unusable setting fails here before
    // the plug-in is created; the number is then turned back into text for the list.
    if (addProperty(&list, "property_validation_action", DDS_PropertyValidation_action_text(validationAction)) !=
        DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                 "\"property_validation_action\" property.");
        goto done;
    }
    /* 12. */
    create(&self->suite, &list);
    // The create function reports through its output argument and its result is the only thing
    // tested. The test is meaningful because self->suite was set to null at the start, so a
    // pointer from before cannot pass for a new suite.
    if (self->suite == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", "Security Plugins.");
        goto done;
    }
    /* 13. */
    if (!DDS_DomainParticipantTrustPlugins_checkValidity(self->suite, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "%s Security Plugins.",
                                 kDp);
        goto done;
    }
    result = DDS_RETCODE_OK;
// Success and failure both come through here. name may still be null, which free accepts, and the
// list may still be empty.
done:
    /* 14. What was loaded or created stays for finalize. */
    std::free(name);
    // The list ends with this call, so a plug-in that needs a property later must have taken its
    // own copy during create.
    DDS_PropertySeq_finalize(&list);
    return result;
}

// Asks the suite to stop but frees nothing: suite and library stay in self until finalize. Missing
// pieces at any level, or a suite without shutdown_plugins, count as success because there is
// nothing to stop. A second call would invoke the plug-in's function again, since no state here
// records the first.
DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_shutdown(DDS_DomainParticipantTrustPlugins **self,
                                                            ZIZOWorker * /*worker*/)
{
    if (self == nullptr || *self == nullptr || (*self)->suite == nullptr) {
        return DDS_RETCODE_OK;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    DDS_TrustPluginSuite *suite = (*self)->suite;
    if (suite->shutdown_plugins != nullptr && !suite->shutdown_plugins(suite)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SHUTDOWN_TEMPLATE, "%s", "Trust plugins.");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Releases in a fixed order: the three pools, then the suite, then the library. A failed step is
// logged and remembered but does not stop the ones after it, so as much as possible is released
// and the result is false if any step failed. It does not call shutdown, so a caller that wants
// the plug-ins told to stop must do that first.
DDS_Boolean DDS_DomainParticipantTrustPlugins_finalize(DDS_DomainParticipantTrustPlugins *self,
                                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    bool ok = true;
    /* 1. */
    if (!DDS_DomainParticipantTrustPlugins_finalizeSubscriptionPool(self)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "subscription pool");
        ok = false;
    }
    if (!DDS_DomainParticipantTrustPlugins_finalizePublicationPool(self)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "publication pool");
        ok = false;
    }
    if (!DDS_DomainParticipantTrustPlugins_finalizeParticipantPool(self)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "participant pool");
        ok = false;
    }
    /* 2. */
    if (self->suite != nullptr) {
        DDS_TrustPluginSuite *suite = self->suite;
        // The token is handed back through the suite's own access-control table, so this has to
        // come before delete_plugins. The null test matters because a suite that failed validation
        // also ends up here.
        if (suite->access_control.return_permissions_credential_token != nullptr &&
            !suite->access_control.return_permissions_credential_token(&suite->access_control,
                                                                      &self->permissions_credential_token, nullptr)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s",
                                     "permissions credential token");
            ok = false;
        }
        // Tested for null for the same reason: validation reports a missing delete function, yet
        // the suite still reaches finalize.
        if (suite->delete_plugins != nullptr && !suite->delete_plugins(suite)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s", "trust plugins");
            ok = false;
        }
        // Cleared even if the deletion failed, so a second finalize does not delete the suite
        // twice.
        self->suite = nullptr;
    }
    /* 3. */
    if (self->library != nullptr) {
        // Must come after delete_plugins, because the suite's functions may live in this library
        // and closing it could unmap their code. When the create function was given by address,
        // initialize opens no library. A result of 0 means success.
        if (VOXOsapiLibrary_close(self->library) != 0) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s", "dynamic library");
            ok = false;
        }
        self->library = nullptr;
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Passes changed properties to the running suite without creating it again. The list holds only
// what getTrustPluginsProperties gathers; the entries that initialize adds itself, such as the
// worker factory and the key-revision depth, are not repeated. With no suite or no load_plugin
// property there is nobody to inform, and the call succeeds.
DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_setupSecureProperties(DDS_DomainParticipantTrustPlugins **self,
                                                                         DDS_PropertyQosPolicy *properties,
                                                                         ZIZOWorker * /*worker*/)
{
    /* 1. */
    if (self == nullptr || *self == nullptr || (*self)->suite == nullptr || properties == nullptr) {
        return DDS_RETCODE_OK;
    }
    const DDS_Property_t *loadPlugin = lookup(properties, kLoadPlugin);
    if (loadPlugin == nullptr) {
        return DDS_RETCODE_OK;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    // A null value becomes an empty string, which then gives a count of 0 and is refused below.
    const char *value = loadPlugin->value != nullptr ? loadPlugin->value : "";
    /* 2. One prefix only. */
    std::string prefix;
    int count = 0;
    {
        // Splits the value at commas and counts the non-empty parts, keeping the first. "a," gives
        // one part and is accepted as "a", "a,b" gives two, and "," gives none. Spaces are not
        // trimmed, and a repeated name such as "a,a" counts twice.
        const char *start = value;
        while (true) {
            const char *comma = std::strchr(start, ',');
            std::string token = comma != nullptr ? std::string(start, comma) : std::string(start);
            if (!token.empty()) {
                ++count;
                if (count == 1) {
                    prefix = token;
                }
            }
            if (comma == nullptr) {
                break;
            }
            start = comma + 1;
        }
    }
    // Refuses zero parts as well as several; the logged text shows the whole value and not the
    // count.
    if (count != 1) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILURE_TEMPLATE,
                                 "Only one Security Plugin is supported at a time. Unexpected value of the sequence "
                                 "length from property value (%s).\n",
                                 value);
        return DDS_RETCODE_ERROR;
    }
    /* 3. */
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(properties, &list, prefix.c_str(), nullptr) !=
        DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "Security plugins properties.");
        result = DDS_RETCODE_ERROR;
    } else {
        /* 4. Authentication first; the interceptor only after it agreed. */
        DDS_TrustPluginSuite *suite = (*self)->suite;
        // One exception object serves both calls. The interceptor runs only if authentication
        // succeeded, so a failure always leaves the details of the call that failed.
        Exception ex;
        // Starts as true because both set_properties slots are optional; a suite with neither is
        // reported as success.
        bool ok = true;
        if (suite->authentication.set_properties != nullptr) {
            ok = suite->authentication.set_properties(&suite->authentication, &list, &ex.value) != 0;
        }
        if (ok && suite->interceptor.set_properties != nullptr) {
            ok = suite->interceptor.set_properties(&suite->interceptor, &list, &ex.value) != 0;
        }
        if (!ok) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Property QoS.%s%s\n",
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            // A refusal on security grounds keeps its own return code, so the caller can tell a
            // forbidden change from any other failure, which becomes a plain error.
            result = ex.value.code == DDS_TRUST_PLUGIN_EXCEPTION_CODE_NOT_ALLOWED ? DDS_RETCODE_NOT_ALLOWED_BY_SECURITY
                                                                                 : DDS_RETCODE_ERROR;
        }
    }
    /* 5. */
    DDS_PropertySeq_finalize(&list);
    return result;
}

}  // extern "C"
