/* The QoS provider's catalogue at the factory and XML elements edited at run time: the factory
 * forms of the listings and type-code queries, the participant-factory QoS of profiles (and the
 * reset of the factory QoS from the default participant-factory profile), and elements added to,
 * removed from and saved out of the loaded tree. */
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "common/dds_log.h"
#include "domain/dds_c_factory_lock.hpp"
#include "osapi/osapi_heap.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "domain/dds_c_entity_monitoring.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/provider/dds_c_factory_xml.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode.h"

namespace {

/* The factory QoS of a resolved participant-factory QoS element: the defaults with the element's
 * entity factory, logging and monitoring policies over them. */
DDS_ReturnCode_t factoryQosFromPayload(DDS_DomainParticipantFactoryQos *out, const DDS_XMLQosPayload *payload)
{
    // The result is assembled in a local and copied to `out` as the last step, so a failed logging
    // or monitoring copy leaves `out` as the caller passed it.
    DDS_DomainParticipantFactoryQos resolved;
    DDS_DomainParticipantFactoryQos_initialize(&resolved);
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    resolved.entity_factory = payload->entity_factory;
    if (DDS_LoggingQosPolicy_copy(&resolved.logging, &payload->logging) == nullptr ||
        DDS_MonitoringQosPolicy_copy(&resolved.monitoring, &payload->monitoring) == nullptr ||
        DDS_DomainParticipantFactoryQos_copy(out, &resolved) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "qos copy failure");
        rc = DDS_RETCODE_ERROR;
    }
    // The finalize runs on the success path and the failure path alike, because `resolved` holds
    // its own copies of the logging and monitoring policies.
    DDS_DomainParticipantFactoryQos_finalize(&resolved);
    return rc;
}

// Takes a void pointer so that its address can be stored in the `view_delete` field of an XML QoS
// element. Finalize must come before delete, which by itself would not release what the policies
// hold.
void deleteFactoryQosView(void *view)
{
    auto *qos = static_cast<DDS_DomainParticipantFactoryQos *>(view);
    DDS_DomainParticipantFactoryQos_finalize(qos);
    delete qos;
}

/* The element a name designates for adding (`forSaving` false) or saving, by the special names
 * "" (the root), "::" and "types" (the first types element). */
DDS_XMLObject *elementByName(DDS_QosProvider *self, const char *name, bool forSaving)
{
    // The two modes differ when a special name has no match. With no types element in the tree,
    // "types" gives the root for adding, so that new text goes directly under it, but null for
    // saving, since there is nothing to write. "::" means the root for adding alone; for saving it
    // goes through the ordinary lookup.
    DDS_XMLObject *root = DDS_QosProvider_get_xml_root(self);
    if (root == nullptr || name == nullptr) {
        return nullptr;
    }
    if (name[0] == '\0' || (!forSaving && std::strcmp(name, "::") == 0)) {
        return root;
    }
    if (std::strcmp(name, "types") == 0) {
        DDS_XMLObject *types = DDS_XMLObject_get_first_child_with_tag(root, "types");
        return types != nullptr || forSaving ? types : root;
    }
    return DDS_XMLObject_lookup(root, name);
}

/* Runs a provider operation under the factory mutex (the profiles are not loaded first). */
template <typename Operation>
DDS_ReturnCode_t underFactoryLock(const char *function, DDS_DomainParticipantFactory *self, Operation &&operation)
{
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    // The operation's own result is returned even if the unlock then fails, which is logged and
    // nothing more. A caller that gets an error from here cannot tell a failed lock from a failed
    // operation except by the log.
    const DDS_ReturnCode_t result = operation();
    if (!lock.unlock()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}

/* An element operation followed by the two resets of the factory defaults. */
template <typename Operation>
DDS_ReturnCode_t editAndReset(const char *function, DDS_DomainParticipantFactory *self, const char *what,
                              Operation &&operation)
{
    // The edit and both resets run under one hold of the factory mutex, so no other holder of it
    // sees the edited tree with the old defaults. Nothing is rolled back: if a reset fails, the
    // error is returned but the element stays added or removed.
    return underFactoryLock(function, self, [&] {
        DDS_ReturnCode_t result = operation();
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, what);
            return result;
        }
        // The participant defaults are reset before the factory's own QoS, and a failure here
        // skips the second reset, so the factory QoS then keeps its earlier values.
        result = DDS_DomainParticipantFactory_reset_default_participant_qosI(self);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                                "reset Domain Participant Qos");
            return result;
        }
        result = DDS_DomainParticipantFactory_reset_default_qosI(self);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                                "reset Domain Participant Factory Qos");
        }
        return result;
    });
}

/* The checks and load before a factory listing; OK to go on, NO_DATA when nothing is loaded. */
DDS_ReturnCode_t prepareFactoryCall(const char *function, DDS_DomainParticipantFactory *self, const void *argument,
                                    const char *argumentName)
{
    // `self` is tested first and named in the log if both pointers are null; `argumentName` is
    // used when `self` is valid.
    if (self == nullptr || argument == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : argumentName);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The load is done before the caller enters underFactoryLock, so this function must not be
    // called from inside an operation that already runs there.
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    // NO_DATA is not logged and is no failure in itself: the listings turn it into OK, and the
    // type-code queries turn it into a null result.
    return DDS_QosProvider_are_profiles_loaded(self->qosProvider) ? DDS_RETCODE_OK : DDS_RETCODE_NO_DATA;
}

// Shared path of the three listings: check and load, then run `listing` on the provider under the
// factory mutex. `namesArg` is the parameter name that is logged if `names` is null.
template <typename Listing>
DDS_ReturnCode_t factoryListing(const char *function, DDS_DomainParticipantFactory *self, DDS_StringSeq *names,
                                const char *namesArg, Listing &&listing)
{
    const DDS_ReturnCode_t prepared = prepareFactoryCall(function, self, names, namesArg);
    if (prepared != DDS_RETCODE_OK) {
        // With nothing loaded the call succeeds without running `listing`, so the caller's
        // sequence keeps whatever it held before.
        return prepared == DDS_RETCODE_NO_DATA ? DDS_RETCODE_OK : prepared;
    }
    return underFactoryLock(function, self, [&] { return listing(self->qosProvider); });
}

/* The TypeCode of a type of the first unnamed types element of the tree, or NULL (logged). */
DDS_TypeCode *typeCodeInUnnamedTypes(DDS_QosProvider *self, const char *typeName)
{
    DDS_XMLObject *root = DDS_QosProvider_get_xml_root(self);
    // Walks the root's direct children. A container with a name is skipped, and an absent name
    // counts the same as an empty one. A null root skips the loop and ends in the warning.
    for (DDS_XMLObject *child = root != nullptr ? root->firstChild : nullptr; child != nullptr;
         child = child->nextSibling) {
        if ((std::strcmp(child->tagName, "types") != 0 && std::strcmp(child->tagName, "type_library") != 0) ||
            (child->name != nullptr && child->name[0] != '\0')) {
            continue;
        }
        // The lookup starts at the container, so `typeName` is relative to it. A match whose tag
        // is not a type tag counts as not found, which also keeps the cast below to elements that
        // are types.
        DDS_XMLObject *type = DDS_XMLObject_lookup(child, typeName);
        if (type != nullptr && DDS_QosProvider_is_type_tagI(type->tagName)) {
            return DDS_XMLTypeCode_get_dds_typecode(reinterpret_cast<DDS_XMLTypeCode *>(type));
        }
        // The search ends at the first unnamed container even if the type is not in it; a second
        // unnamed one is not consulted.
        break;
    }
    DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_TYPE_NOT_FOUND_ss, "types", typeName);
    return nullptr;
}

/* Forgets the root's default profiles that lie in the subtree of `removed` (about to be freed), so
 * that the defaults are recomputed without them. */
void forgetDefaultsWithin(DDS_XMLObject *root, const DDS_XMLObject *removed)
{
    // The tag is checked before the cast below, because the default-profile slots exist in the
    // structure of a "dds" element and not in every XML object.
    if (root == nullptr || root->tagName == nullptr || std::strcmp(root->tagName, "dds") != 0) {
        return;
    }
    auto *dds = reinterpret_cast<DDS_XMLDds *>(root);
    // Each slot is tested by climbing from the default profile through its parents. If the default
    // is profile P in library L and L is removed, the climb goes P, then L, matches, and clears
    // the slot. The comparison comes before `parent` is read, so the removed element's own parent
    // link, already detached by then, does not matter.
    for (DDS_XMLObject **slot : {&dds->default_qos_profile, &dds->default_participant_factory_profile}) {
        for (const DDS_XMLObject *at = *slot; at != nullptr; at = at->parent) {
            if (at == removed) {
                *slot = nullptr;
                break;
            }
        }
    }
}

}  // namespace

extern "C" {

// ---- Participant-factory QoS of profiles ---------------------------------------------------------

DDS_ReturnCode_t DDS_QosProvider_get_participant_factory_qos_from_profile(DDS_QosProvider *self,
                                                                          struct DDS_DomainParticipantFactoryQos *qos,
                                                                          const char *library_name,
                                                                          const char *profile_name)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The payload is a scratch area for every kind of policy the element can carry. It is
    // initialized before the lookup and finalized on both outcomes, while `qos` is written after a
    // successful lookup alone.
    DDS_XMLQosPayload payload;
    DDS_XMLQosPayload_initialize(&payload);
    DDS_ReturnCode_t rc = redevadi::provider::qosFromProfile(__func__, self, DDS_XML_PARTICIPANT_FACTORY_QOS, &payload,
                                                             library_name, profile_name, nullptr);
    if (rc == DDS_RETCODE_OK) {
        rc = factoryQosFromPayload(qos, &payload);
    }
    DDS_XMLQosPayload_finalize(&payload);
    return rc;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_factory_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_DomainParticipantFactoryQos *qos, const char *library_name,
        const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A null `qos` is not tested here; the provider function rejects it, after the profiles have
    // been loaded.
    return withLoadedProfiles(self, [&] {
        return DDS_QosProvider_get_participant_factory_qos_from_profile(self->qosProvider, qos, library_name,
                                                                        profile_name);
    });
}

// The QoS returned belongs to the XML element that holds it, so the caller must neither free nor
// change it. Null means that no default applies or that the view could not be built.
const struct DDS_DomainParticipantFactoryQos *DDS_QosProvider_get_default_participant_factory_qos(
        DDS_QosProvider *self, struct DDS_XMLQosSetFlags *set_flags)
{
    // The flags are cleared before the first early return, so a caller that gets null also gets
    // flags that are all zero.
    if (set_flags != nullptr) {
        std::memset(set_flags, 0, sizeof(*set_flags));
    }
    // The builtin documents mark no default profile: they need not be parsed to answer.
    DDS_XMLObject *root = DDS_QosProvider_get_xml_root_for_defaultsI(self);
    if (root == nullptr) {
        return nullptr;
    }
    // A profile marked as default for the participant factory wins over the general default QoS
    // profile, which is asked for when there is no such mark.
    DDS_XMLObject *element = DDS_XMLDds_get_default_participant_factory_profile(reinterpret_cast<DDS_XMLDds *>(root));
    if (element == nullptr) {
        element = DDS_QosProvider_get_default_qos_profileI(self);
    }
    if (element == nullptr) {
        return nullptr;
    }
    DDS_XMLQos *qos = nullptr;
    // A profile has to be searched for its participant-factory QoS, whereas a
    // "participant_factory_qos" element already is one and is used as it stands. An element with
    // another tag leaves `qos` null, and the function returns null.
    if (std::strcmp(element->tagName, "qos_profile") == 0) {
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        qos = DDS_XMLQosProfile_get_generic_dds_qos_filtered(element, DDS_XML_PARTICIPANT_FACTORY_QOS, nullptr,
                                                             &failed);
    } else if (std::strcmp(element->tagName, "participant_factory_qos") == 0) {
        qos = reinterpret_cast<DDS_XMLQos *>(element);
    }
    if (qos == nullptr) {
        return nullptr;
    }
    // Built once from the element and kept with it, so that it lives as long as the documents.
    if (qos->view == nullptr) {
        auto *record = new (std::nothrow) DDS_DomainParticipantFactoryQos;
        if (record == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                             static_cast<int>(sizeof(DDS_DomainParticipantFactoryQos)));
            return nullptr;
        }
        // The record must be initialized first, since factoryQosFromPayload copies over an
        // existing QoS. If that fails, the record is deleted and `view` stays null, so the next
        // call tries to build it again.
        DDS_DomainParticipantFactoryQos_initialize(record);
        if (factoryQosFromPayload(record, &qos->qos) != DDS_RETCODE_OK) {
            deleteFactoryQosView(record);
            return nullptr;
        }
        // The view is attached once it is complete, together with the function that matches the
        // way it was allocated.
        qos->view = record;
        qos->view_delete = &deleteFactoryQosView;
    }
    // The flags are read from the element at each call, not from the cached view. They tell
    // policies written in the XML from those that merely hold default values.
    if (set_flags != nullptr) {
        set_flags->entity_factory = qos->entity_factory_set ? 1 : 0;
        set_flags->logging = qos->logging_set ? 1 : 0;
        set_flags->monitoring = qos->monitoring_set ? 1 : 0;
    }
    return static_cast<const DDS_DomainParticipantFactoryQos *>(qos->view);
}

// Expects a valid `self` and takes no lock itself; editAndReset calls it with the factory mutex
// held. Policies that the profile does not set keep their present values, and without a default
// profile nothing changes and the result is OK.
DDS_ReturnCode_t DDS_DomainParticipantFactory_reset_default_qosI(DDS_DomainParticipantFactory *self)
{
    // `flags` needs no initial value, because the call below zeroes the whole structure before it
    // can return.
    DDS_XMLQosSetFlags flags;
    const DDS_DomainParticipantFactoryQos *profile =
            DDS_QosProvider_get_default_participant_factory_qos(self->qosProvider, &flags);
    if (profile == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The logger is configured before the policy is stored, so if configuring fails, the factory
    // QoS still shows the old logging policy.
    if (flags.logging) {
        if (!KOVA_Config_Logger_configure_from_qos_policy(self, &profile->logging)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                     "Logger instance.");
            return DDS_RETCODE_ERROR;
        }
        if (DDS_LoggingQosPolicy_copy(&self->qos.logging, &profile->logging) == nullptr) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "logging.");
            return DDS_RETCODE_ERROR;
        }
    }
    if (flags.entity_factory) {
        self->qos.entity_factory.autoenable_created_entities =
                profile->entity_factory.autoenable_created_entities;
    }
    // Monitoring comes last and its result becomes that of the function. If it fails, the logging
    // and entity-factory settings above have already been applied and stay so.
    if (flags.monitoring) {
        return DDS_DomainParticipantFactory_apply_monitoring_qosI(self, &profile->monitoring);
    }
    return DDS_RETCODE_OK;
}

// ---- Listings and type codes at the factory ------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos_profile_libraries(DDS_DomainParticipantFactory *self,
                                                                       struct DDS_StringSeq *library_names)
{
    return factoryListing(__func__, self, library_names, "library_names", [&](DDS_QosProvider *provider) {
        return DDS_QosProvider_get_qos_profile_libraries(provider, library_names);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos_profiles(DDS_DomainParticipantFactory *self,
                                                              struct DDS_StringSeq *profile_names,
                                                              const char *library_name)
{
    // `library_name` is not checked at the factory level and goes to the provider as given.
    return factoryListing(__func__, self, profile_names, "profile_names", [&](DDS_QosProvider *provider) {
        return DDS_QosProvider_get_qos_profiles(provider, profile_names, library_name);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_type_libraries(DDS_DomainParticipantFactory *self,
                                                                struct DDS_StringSeq *library_names)
{
    return factoryListing(__func__, self, library_names, "library_names", [&](DDS_QosProvider *provider) {
        return DDS_QosProvider_get_type_libraries(provider, library_names);
    });
}

struct VOXCdrTypeCode *DDS_DomainParticipantFactory_get_typecode_from_type_library(DDS_DomainParticipantFactory *self,
                                                                                   const char *library_name,
                                                                                   const char *type_name)
{
    // Every result but OK ends in null here, NO_DATA included, so a caller cannot tell "nothing
    // loaded" from a failed load except by the log.
    if (prepareFactoryCall(__func__, self, type_name, "type_name") != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_TypeCode *result = nullptr;
    // The operation reports OK in every case because the answer travels through the captured
    // `result`. If the lock cannot be taken, the operation does not run and `result` is still
    // null, so the returned code needs no check.
    underFactoryLock(__func__, self, [&] {
        result = DDS_QosProvider_get_typecode_from_type_library(self->qosProvider, library_name, type_name);
        return DDS_RETCODE_OK;
    });
    return result;
}

struct VOXCdrTypeCode *DDS_DomainParticipantFactory_get_typecode_from_config(DDS_DomainParticipantFactory *self,
                                                                             const char *type_name)
{
    // Inside a lambda `__func__` names the lambda's own call operator, so the name is saved here
    // for the log entries.
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (prepareFactoryCall(__func__, self, type_name, "type_name") != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_TypeCode *result = nullptr;
    underFactoryLock(__func__, self, [&] {
        DDS_StringSeq libraries = DDS_SEQUENCE_INITIALIZER;
        if (DDS_QosProvider_get_type_libraries(self->qosProvider, &libraries) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "get type libraries");
        } else if (DDS_StringSeq_get_length(&libraries) > 0) {
            // The first library alone is asked. With libraries "A" and "B" and the type defined in
            // "B", the query goes to "A" and "B" is not tried. `first` comes out of the sequence,
            // so it has to be used before the finalize below.
            const char *first = DDS_StringSeq_get(&libraries, 0);
            if (first != nullptr && first[0] != '\0') {
                result = DDS_QosProvider_get_typecode_from_type_library(self->qosProvider, first, type_name);
            } else {
                // An unnamed types element is found by its tag, its types by their names in it.
                result = typeCodeInUnnamedTypes(self->qosProvider, type_name);
            }
        }
        // Reached on every path through the lambda, including a failed listing. A finalize failure
        // is logged but does not discard a type code already found.
        if (!DDS_StringSeq_finalize(&libraries)) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FINALIZE_s, "libraries");
        }
        return DDS_RETCODE_OK;
    });
    return result;
}

// ---- XML elements at run time ---------------------------------------------------------------------

DDS_ReturnCode_t DDS_QosProvider_unload_xml_elementI(DDS_QosProvider *self, DDS_XMLObject *element)
{
    // The root has no parent and so cannot be unloaded; it is refused in the same way as a null
    // element.
    DDS_XMLObject *parent = element != nullptr ? element->parent : nullptr;
    if (parent == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The element is unlinked first, so that the tree never points to freed nodes. If unlinking
    // fails, nothing has been freed and the element stays where it was.
    if (!VOXXMLObject_removeChild(parent, element)) {
        return DDS_RETCODE_ERROR;
    }
    // This must come before the free, because it climbs parent links of nodes that the next call
    // releases.
    forgetDefaultsWithin(DDS_QosProvider_get_xml_root(self), element);
    DDS_XMLParser_free_dom(DDS_QosProvider_get_xml_parser(self), element);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_unload_xml_element(DDS_QosProvider *self, const char *element_name)
{
    // The name goes straight to the lookup, so the special meanings that elementByName gives to ""
    // and "types" do not apply to unloading.
    DDS_XMLObject *root = DDS_QosProvider_get_xml_root(self);
    DDS_XMLObject *element = root != nullptr && element_name != nullptr ? DDS_XMLObject_lookup(root, element_name)
                                                                        : nullptr;
    if (element == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, element_name != nullptr ? element_name : "NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_QosProvider_unload_xml_elementI(self, element);
}

// Parses `xml_text` as content of an existing parent: the text is wrapped in the parent's tags,
// checked against a document type definition that starts at the parent, and parsed with the parent
// as target. On failure the children added are removed again. `element_name` may be null and is
// written on success alone.
DDS_ReturnCode_t DDS_QosProvider_load_xml_element(DDS_QosProvider *self, const char **element_name,
                                                  const char *parent_name, const char *xml_text)
{
    DDS_XMLObject *parent = elementByName(self, parent_name, false);
    if (parent == nullptr || xml_text == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, parent_name != nullptr ? parent_name : "NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Holds the opening of the parent's element declaration, for example the ELEMENT keyword,
    // "types" and a space. The space at the end keeps a tag from matching a longer one that begins
    // with the same letters.
    char declaration[523];
    if (std::snprintf(declaration, sizeof(declaration), "<!ELEMENT %s ", parent->tagName) < 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s",
                                 "Parent tag name is too large");
        return DDS_RETCODE_ERROR;
    }
    const char *tag = parent->tagName;
    const char *name = parent->name != nullptr ? parent->name : "";
    // Nine is the longest case, an element with a name: the tag twice, the name, the text and five
    // fixed pieces. The "dds" case uses seven and "types" one. The array must grow if a form gets
    // more pieces.
    const char *pieces[9];
    int pieceCount = 0;
    if (std::strcmp(tag, "dds") == 0) {
        const char *dds[] = {"<", tag, ">\n", xml_text, "\n</", tag, ">"};
        for (const char *piece : dds) {
            pieces[pieceCount++] = piece;
        }
    } else if (std::strcmp(tag, "types") == 0) {
        // Text for a "types" parent is passed on without a wrapper, so it has to bring its own
        // outer element. A "type_library" parent takes the branch below and is wrapped with its
        // name.
        pieces[pieceCount++] = xml_text;
    } else {
        const char *other[] = {"<", tag, " name=\"", name, "\">\n", xml_text, "\n</", tag, ">"};
        for (const char *piece : other) {
            pieces[pieceCount++] = piece;
        }
    }
    // The document type definition: the policy's pieces from the one declaring the parent on, or
    // the compiled-in one.
    DDS_StringSeq *dtd = &self->profile_policy.string_profile_dtd;
    const DDS_Long dtdLength = DDS_StringSeq_get_length(dtd);
    const char **dtdPieces = nullptr;
    int dtdCount = 0;
    if (dtdLength > 0) {
        // The parser is given an array of string pointers, so the sequence has to be available as
        // one contiguous buffer.
        char **buffer = DDS_StringSeq_get_contiguous_buffer(dtd);
        if (buffer == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "profileQos.string_profile_dtd");
            return DDS_RETCODE_ERROR;
        }
        for (DDS_Long i = 0; i < dtdLength; ++i) {
            if (buffer[i] != nullptr && std::strstr(buffer[i], declaration) != nullptr) {
                // With four pieces and the declaration in the one at index 1, `dtdPieces` points
                // to that entry and `dtdCount` is 4 - 1 = 3. If no piece matches, the pointer
                // stays null and the count 0, which selects the compiled-in definition.
                dtdPieces = const_cast<const char **>(buffer + i);
                dtdCount = dtdLength - i;
                break;
            }
        }
    }
    // Piece i of the DTD is used from the declaration onwards.
    const char *firstPiece = dtdPieces != nullptr ? std::strstr(dtdPieces[0], declaration) : nullptr;
    // `dtdPieces` points into the policy's own sequence, so the original pointer is kept to be put
    // back after the parse. Left in place, the pointer into the middle of the string would lose
    // the text before it and could not be freed by the sequence.
    const char *savedFirst = dtdPieces != nullptr ? dtdPieces[0] : nullptr;
    // Looked up before any shared state is altered, so the early return below has nothing to
    // restore.
    DDS_XMLExtensionClass *extension = DDS_XMLParser_find_extension_class(DDS_QosProvider_get_xml_parser(self), tag);
    if (extension == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, tag);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The number of children before the parse marks how many were there already, and the cleanup
    // after a failure removes just the surplus.
    const int childrenBefore = parent->childCount;
    // Text added inside a types (or type_library) element merges into it: its start and end tags
    // stand in for the existing element, so the names it leaves unresolved go to that element's
    // list, whose end tag has long been read. They are resolved here instead, as the end tag would.
    auto isContainer = [](const DDS_XMLObject *element) {
        return std::strcmp(element->tagName, "types") == 0 || std::strcmp(element->tagName, "type_library") == 0;
    };
    // Climbs from the parent to the nearest enclosing type container. A module inside "types"
    // leads to that "types" element; a QoS library climbs to "dds", which is no container, and
    // ends with null, so that the symbol handling below is skipped.
    DDS_XMLObject *types = parent;
    while (types != nullptr && !isContainer(types) && std::strcmp(types->tagName, "dds") != 0) {
        types = types->parent;
    }
    if (types != nullptr && !isContainer(types)) {
        types = nullptr;
    }
    DDS_XMLSymbolList *pending = types != nullptr ? &reinterpret_cast<DDS_XMLTypes *>(types)->unresolved : nullptr;
    // Remembers the head of the list before the parse. Since new symbols go in front of it,
    // everything ahead of this one afterwards came from the new text.
    DDS_XMLSymbol *pendingBefore = pending != nullptr ? pending->first : nullptr;
    // `topLevel` belongs to the parser's extension class, which other parses use too. It is raised
    // for this one parse, in which the parent's tag can be the outermost element, and restored
    // whatever the outcome.
    const VOXBoolean topLevel = extension->topLevel;
    extension->topLevel = 1;
    if (dtdPieces != nullptr) {
        dtdPieces[0] = firstPiece;
    }
    DDS_XMLObject *parsed = DDS_XMLParser_parse_from_string(DDS_QosProvider_get_xml_parser(self), dtdPieces,
                                                            dtdCount, pieces, pieceCount, parent);
    if (dtdPieces != nullptr) {
        dtdPieces[0] = savedFirst;
    }
    extension->topLevel = topLevel;
    if (parsed != nullptr && pending != nullptr && pending->count > 0) {
        // The context is value-initialized so that `error` starts out clear and reports this
        // resolution alone. A failure sets `parsed` to null and so joins the cleanup for a failed
        // parse below.
        DDS_XMLContext context{};
        DDS_XMLTypes_on_end_tag(types, types->tagName, "", &context);
        if (context.error) {
            parsed = nullptr;  // the failed resolution has emptied the list
        }
    } else if (parsed == nullptr && pending != nullptr) {
        // Symbols are linked in at the front: drop those of the elements about to be removed.
        while (pending->first != nullptr && pending->first != pendingBefore) {
            DDS_XMLSymbol *symbol = pending->first;
            pending->first = symbol->next;
            if (pending->first != nullptr) {
                pending->first->prev = nullptr;
            } else {
                pending->last = nullptr;
            }
            --pending->count;
            DDS_XMLSymbol_delete(symbol);
        }
    }
    if (parsed == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "xml_element_str");
        // With 3 children before and 5 now, `extra` starts at 2 and the last two are unloaded,
        // which relies on new children being appended at the end. The countdown also ends the loop
        // if an unload fails. Symbols were dropped first, so none of theirs remains listed when
        // the elements are freed.
        for (int extra = parent->childCount - childrenBefore; extra > 0 && parent->lastChild != nullptr; --extra) {
            DDS_QosProvider_unload_xml_elementI(self, parent->lastChild);
        }
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Gives the name of the parent's last child, so text that adds several elements reports the
    // final one. A leading "::" is skipped: "::Lib::Prof" becomes "Lib::Prof". The pointer may
    // then lie two characters into the string, so the caller must not free it.
    if (element_name != nullptr) {
        const char *full = parent->lastChild != nullptr ? DDS_XMLObject_get_fully_qualified_name(parent->lastChild)
                                                        : nullptr;
        *element_name = full != nullptr && std::strncmp(full, "::", 2) == 0 ? full + 2 : full;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_save_xml_element(DDS_QosProvider *self, struct VOXXMLSaveContext *context,
                                                  const char *element_name)
{
    // In saving mode a missing "types" element is an error here, where loading would fall back to
    // the root.
    DDS_XMLObject *element = elementByName(self, element_name, true);
    if (element == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, element_name != nullptr ? element_name : "NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_XMLObject_save(element, context);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_save_xml_element_children(DDS_QosProvider *self, struct VOXXMLSaveContext *context,
                                                           const char *element_name)
{
    // Names resolve exactly as in DDS_QosProvider_save_xml_element, so both accept the same set;
    // what differs is the save call below.
    DDS_XMLObject *element = elementByName(self, element_name, true);
    if (element == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, element_name != nullptr ? element_name : "NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_XMLObject_save_children(element, context);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_load_xml_element(DDS_DomainParticipantFactory *self,
                                                               const char **element_name, const char *parent_name,
                                                               const char *xml_text)
{
    return editAndReset(__func__, self, "load xml element", [&] {
        return DDS_QosProvider_load_xml_element(self->qosProvider, element_name, parent_name, xml_text);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_unload_xml_element(DDS_DomainParticipantFactory *self,
                                                                 const char *element_name)
{
    // If the removed element held the default profile, its slot is already cleared when the resets
    // run. Should no default remain for the factory, its QoS keeps the values applied earlier
    // rather than returning to built-in ones.
    return editAndReset(__func__, self, "unload xml element",
                        [&] { return DDS_QosProvider_unload_xml_element(self->qosProvider, element_name); });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_save_xml_element(DDS_DomainParticipantFactory *self,
                                                               struct VOXXMLSaveContext *context,
                                                               const char *element_name)
{
    // Saving leaves the tree as it is, so the mutex is enough and the resets of editAndReset are
    // not needed.
    return underFactoryLock(__func__, self,
                            [&] { return DDS_QosProvider_save_xml_element(self->qosProvider, context, element_name); });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_save_xml_element_children(DDS_DomainParticipantFactory *self,
                                                                        struct VOXXMLSaveContext *context,
                                                                        const char *element_name)
{
    return underFactoryLock(__func__, self, [&] {
        return DDS_QosProvider_save_xml_element_children(self->qosProvider, context, element_name);
    });
}

}  // extern "C"
