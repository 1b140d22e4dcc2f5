/* The participant factory's XML plug-in: a domain_participant element of an XML application
 * configuration becomes a participant with its registered types, topics, publishers, subscribers,
 * writers and readers, every entity made through the plug-in's creation table. Types named by the
 * configuration are registered through proxy type supports: an application's compiled type
 * registered at the factory, or a type defined in the document, registered as dynamic data. */
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "domain/dds_c_entity_impl.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_factory_lock.hpp"
#include "provider/dds_c_qos_provider_impl.h"
#include "provider/dds_c_xml_application_qos.h"
#include "osapi/osapi_heap.h"
#include "redevadi/builtin/dds_c_builtin_octets.h"
#include "redevadi/builtin/dds_c_builtin_types.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/provider/dds_c_factory_plugin.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "xml/dds_c_xml_application.h"

// Builds DDS entities out of the elements of an XML application configuration, either a whole
// participant or single topics, publishers, subscribers, writers and readers added to an existing
// one. The plug-in record is the shared state: it holds the table of creation hooks, the owned
// list of proxy type supports and an optional service kind. Control runs from an entry point,
// which finds the element by name, down to the creation functions, where each writer or reader
// asserts its topic and each topic asserts its type before the hook is called. Type supports and a
// replacement hook table have to be in place before the creations that rely on them.
struct DDS_FactoryXmlPlugin {
    // Held by value, so replacing the hooks means copying a whole table in, and the table a caller
    // passed is not referenced afterwards.
    DDS_FactoryPluginSupport factoryPluginSupport;
    // Borrowed: DDS_FactoryXmlPlugin_delete does not release it. It is used for profile lookups,
    // for finding participants by name and for the lock taken while the type list is consulted in
    // assertRegisteredType.
    DDS_DomainParticipantFactory *factory;
    // Doubly linked list that owns its records and their proxies. When it is empty, first and last
    // are both null and count is 0; whoever links or unlinks a record has to keep all three in
    // step, as appendInfo and DDS_FactoryXmlPlugin_removeUserTypeInfosI do.
    struct {
        DDS_ProxyTypeSupportInfo *first;
        DDS_ProxyTypeSupportInfo *last;
        DDS_Long count;
    } proxyTypeSupportInfoList;
    // Zero means no override. Another value is cast to DDS_ServiceQosPolicyKind and replaces the
    // service kind in the QoS of participants, writers and readers, whichever source that QoS came
    // from.
    DDS_Long serviceQos;
};

namespace {

constexpr DDS_UnsignedLong MODULE = DDS_SUBMODULE_MASK_FACTORY_PLUGIN;
// The numbers appended to names start at 1, so the longest suffix is "#2147483647", which is 11
// characters. The terminating null is not counted in this figure.
constexpr std::size_t NAME_ROOM = 11;  // "#" and a 32-bit number with its sign

// The entries are positional, so their order has to follow the member order of
// DDS_FactoryPluginSupport. A new plug-in starts with a copy of this table, with both proxy
// creation hooks filled in.
const DDS_FactoryPluginSupport DEFAULT_SUPPORT = {
        DDS_FactoryPluginSupportC_createParticipant,
        DDS_FactoryPluginSupportC_deleteParticipant,
        DDS_FactoryPluginSupportC_createPublisher,
        DDS_FactoryPluginSupportC_getImplicitPublisher,
        DDS_FactoryPluginSupportC_createSubscriber,
        DDS_FactoryPluginSupportC_getImplicitSubscriber,
        DDS_FactoryPluginSupportC_createTopic,
        DDS_FactoryPluginSupportC_createContentFilteredTopic,
        DDS_FactoryPluginSupportC_createDatawriter,
        DDS_FactoryPluginSupportC_createDatareader,
        DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport,
        DDS_FactoryPluginSupportC_createUserProxyTypeSupport,
};

// Turns a missing object or a missing name into an empty string, so that callers can hand the
// result to strlen, strcpy or a %s format without a test of their own.
const char *nameOf(DDS_XMLObject *object)
{
    const char *name = object != nullptr ? DDS_XMLObject_get_name(object) : nullptr;
    return name != nullptr ? name : "";
}

// Same null handling as nameOf, for the fully qualified name. In this code it goes into log
// messages, where it tells apart elements with equal short names.
const char *fullNameOf(DDS_XMLObject *object)
{
    const char *name = object != nullptr ? DDS_XMLObject_get_fully_qualified_name(object) : nullptr;
    return name != nullptr ? name : "";
}

// A null name is not the sentinel. A caller that leaves both names null is therefore sent to the
// profile lookup and not to the QoS of the XML element.
bool isSentinel(const char *name)
{
    return name != nullptr && std::strcmp(name, DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG) == 0;
}

/* Whether an entity takes its QoS from the configuration (the library and profile names given are
 * the sentinel), with the status message when one of the names is then ignored. */
bool qosFromConfiguration(const char *function, const char *library, const char *profile, const char *libraryMessage,
                          const char *profileMessage)
{
    // One sentinel is enough to choose the configuration, and the other name is then dropped with
    // a local status message. For example, the sentinel as library with "Fast" as profile gives
    // true and the message that the profile is ignored; "Lib" with "Fast" gives false and no
    // message.
    const bool librarySentinel = isSentinel(library);
    const bool profileSentinel = isSentinel(profile);
    if (librarySentinel && !profileSentinel) {
        DDSLog_messageFor(function, VOX_LOG_BIT_LOCAL, MODULE, VOX_LOG_ANY_s, libraryMessage);
    } else if (!librarySentinel && profileSentinel) {
        DDSLog_messageFor(function, VOX_LOG_BIT_LOCAL, MODULE, VOX_LOG_ANY_s, profileMessage);
    }
    return librarySentinel || profileSentinel;
}

/* The per-copy entity names of a multiplied element: name, name#1, name#2, ... */
DDS_ReturnCode_t makeCopyNames(const char *function, DDS_StringSeq *names, DDS_XMLObject *element, DDS_Long count,
                               const char *what)
{
    // A negative multiplicity is treated as zero: the sequence becomes empty and the result is
    // still DDS_RETCODE_OK, so the element simply yields no copies.
    const DDS_Long n = count > 0 ? count : 0;
    // The sequence gets its full length before any slot is filled, so the loop can write through
    // references without growing it.
    if (!DDS_StringSeq_ensure_length(names, n, n)) {
        char message[64];
        std::snprintf(message, sizeof(message), "Ensure %s name sequence length", what);
        DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, message);
        return DDS_RETCODE_ERROR;
    }
    const char *base = nameOf(element);
    for (DDS_Long i = 0; i < n; ++i) {
        char **slot = DDS_StringSeq_get_reference(names, i);
        // A slot of a sequence that was used before may still own a string; it is released before
        // the pointer is replaced, since the old name would leak otherwise.
        DDS_String_free(*slot);
        *slot = DDS_String_alloc(std::strlen(base) + NAME_ROOM);
        if (*slot == nullptr) {
            char message[64];
            std::snprintf(message, sizeof(message), "Allocate space for %s name", what);
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, message);
            // The slot that failed is null at this point. Cutting the length to zero keeps a
            // caller from reading a null name out of a half-filled sequence.
            DDS_StringSeq_set_length(names, 0);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // Copy 0 keeps the plain element name and numbering begins with the second copy. An
        // element "Writer" with a count of 3 gives "Writer", "Writer#1" and "Writer#2", so an
        // element of multiplicity one never gets a suffix.
        if (i == 0) {
            std::strcpy(*slot, base);
        } else {
            DDS_FactoryXmlPlugin_composeName(*slot, base, "#", i);
        }
    }
    return DDS_RETCODE_OK;
}

/* An entity QoS record of kind Qos that is initialized when made and finalized when it goes. */
template <typename Qos, DDS_ReturnCode_t (*Initialize)(Qos *), DDS_ReturnCode_t (*Finalize)(Qos *)>
struct Scoped {
    // The record lives inside the object, and callers pass &qos.qos to the getters and setters.
    // Those need an initialized record, which the constructor provides before the first use.
    Qos qos;
    Scoped() { Initialize(&qos); }
    // Finalizing in the destructor lets the creation functions return from the middle of a failure
    // path without releasing the strings and sequences of the QoS by hand.
    ~Scoped() { Finalize(&qos); }
    // Copying is ruled out because a member-wise copy would share the pointers inside the QoS, and
    // both destructors would then finalize the same memory.
    Scoped(const Scoped &) = delete;
    Scoped &operator=(const Scoped &) = delete;
};
using ScopedParticipantQos =
        Scoped<DDS_DomainParticipantQos, DDS_DomainParticipantQos_initialize, DDS_DomainParticipantQos_finalize>;
using ScopedTopicQos = Scoped<DDS_TopicQos, DDS_TopicQos_initialize, DDS_TopicQos_finalize>;
using ScopedPublisherQos = Scoped<DDS_PublisherQos, DDS_PublisherQos_initialize, DDS_PublisherQos_finalize>;
using ScopedSubscriberQos = Scoped<DDS_SubscriberQos, DDS_SubscriberQos_initialize, DDS_SubscriberQos_finalize>;
using ScopedWriterQos = Scoped<DDS_DataWriterQos, DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize>;
using ScopedReaderQos = Scoped<DDS_DataReaderQos, DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize>;

// Compares the exact name against the four built-in string and octets types. The name must not be
// null, as it goes straight to strcmp.
bool isBuiltinTypeName(const char *name)
{
    for (const char *builtin : {DDS_StringTYPENAME, DDS_KeyedStringTYPENAME, DDS_OctetsTYPENAME,
                                DDS_KeyedOctetsTYPENAME}) {
        if (std::strcmp(name, builtin) == 0) {
            return true;
        }
    }
    return false;
}

// A nil handle on either side works as a wildcard. A type added by the application with a nil
// handle thus serves every participant, while a record made for one participant is found only with
// that participant's handle or with a nil one. Two valid handles match when their lengths and
// their bytes are equal.
bool handlesMatch(const DDS_InstanceHandle_t &entry, const DDS_InstanceHandle_t *given)
{
    if (!entry.isValid || given == nullptr || !given->isValid) {
        return true;
    }
    // The lengths are compared first, so memcmp reads the same number of meaningful bytes from
    // both values.
    return entry.length == given->length && std::memcmp(entry.value, given->value, entry.length) == 0;
}

// Links the record at the tail, which keeps the list in order of registration, and lookups return
// the first match from the head. Ownership of the record passes to the list here. No duplicate
// test is made; DDS_FactoryXmlPlugin_addProxyTypeSupportInfo does that before calling.
void appendInfo(DDS_FactoryXmlPlugin *plugin, DDS_ProxyTypeSupportInfo *record)
{
    auto &list = plugin->proxyTypeSupportInfoList;
    record->list = &list;
    record->prev = list.last;
    record->next = nullptr;
    // With an empty list there is no last record to link from, so the new record becomes the head
    // as well as the tail.
    if (list.last != nullptr) {
        list.last->next = record;
    } else {
        list.first = record;
    }
    list.last = record;
    ++list.count;
}

/* Registers the type N of a topic element with the participant (the step that asserts the
 * registered type); false after logging. */
bool assertRegisteredType(const char *function, DDS_FactoryXmlPlugin *plugin, DDS_DomainParticipant *participant,
                          DDS_XMLParticipant *xmlParticipant, DDS_XMLRegisterType *registerType, const char *typeName)
{
    // Built-in types need no proxy and no register_type element, so they leave before the lock is
    // taken. Without this exit a topic of a built-in type would fail below as a type that was not
    // found.
    if (isBuiltinTypeName(typeName)) {
        return true;
    }
    // The lock covers the lookup and the possible insertion together, so that two threads
    // asserting the same type cannot both miss it and both add a record. From here on, failures
    // set ok instead of returning, so that every path reaches the single unlock.
    if (DDS_DomainParticipantFactory_lockI(plugin->factory) != 0) {
        DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return false;
    }
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(participant));
    // The search uses this participant's handle, but records with a nil handle match too. A
    // compiled type registered by the application is therefore found here and takes precedence
    // over a definition of the same name in the XML document.
    DDS_ProxyTypeSupportInfo *info = DDS_FactoryXmlPlugin_lookProxyTypeSupportInfo(plugin, &handle, typeName);
    DDS_ProxyTypeSupport *proxy = info != nullptr ? info->proxyTypeSupport : nullptr;
    bool ok = true;
    bool registerWithParticipant = true;
    // Reached on the first use of a type that only the document describes. The proxy made here is
    // stored under the participant's handle, so a second topic of the same type in that
    // participant finds it in the list and skips this branch.
    if (proxy == nullptr && registerType != nullptr) {
        DDS_TypeCode *type = DDS_XMLRegisterType_get_type_code(registerType);
        if (type != nullptr) {
            // The hooks table and its members may be absent. The property then stays null and the
            // proxy is requested without one; otherwise it carries the participant element's
            // sample buffer settings.
            const DDS_DynamicDataProxyHooks *hooks = DDS_FactoryPluginSupport_get_dynamic_data_proxy_hooksI();
            DDS_DynamicDataTypeProperty_t *property =
                    hooks != nullptr && hooks->new_xml_property != nullptr
                            ? hooks->new_xml_property(xmlParticipant->sample_buffer_min_size,
                                                      xmlParticipant->sample_buffer_trim_to_size)
                            : nullptr;
            // Goes through the plug-in's table, so an installed table decides what kind of proxy
            // stands behind a type defined in XML.
            proxy = plugin->factoryPluginSupport.createDynamicDataProxyTypeSupport(type, property);
            // The property is released right after the call whether or not a proxy came back. The
            // test on property also guards the hooks pointer, because a non-null property can only
            // have come from a non-null hooks table.
            if (property != nullptr && hooks->delete_property != nullptr) {
                hooks->delete_property(property);
            }
            if (proxy == nullptr) {
                DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                            "%s:!create ProxyTypeSupport for registered type name \"%s\"\n", __func__,
                                            typeName);
                ok = false;
            } else if (DDS_FactoryXmlPlugin_addProxyTypeSupportInfo(plugin, &handle, typeName, proxy) == nullptr) {
                DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                            "%s:Error adding ProxyTypeSupportInfo for registered type name \"%s\"\n",
                                            __func__, typeName);
                // The list takes ownership only when the record was added. After a refusal the
                // proxy still belongs to this function and has to be deleted here.
                DDS_ProxyTypeSupport_delete(proxy);
                proxy = nullptr;
                ok = false;
            }
        } else if (plugin->factoryPluginSupport.createUserProxyTypeSupport ==
                   DDS_ProxyTypeSupport_create_noop_proxy_typesupport) {
            // The no-op creator in the table marks a setup that registers types by other means. A
            // register_type element without a type definition is accepted in that case: nothing is
            // registered here, true is returned and the topic is still created under the type
            // name. The test is on the function's address, so a wrapper around the no-op creator
            // would not be recognized.
            registerWithParticipant = false;
        } else {
            DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                        "%s:failed to get type definition for XML <register_type name=\"%s\">\n",
                                        __func__, nameOf(&registerType->base));
            // With any other creator, a type that is named in the document, has no definition
            // there and was not registered at the factory is an error.
            ok = false;
        }
    } else if (proxy == nullptr) {
        // There is neither a registered type support nor a register_type element for the name, so
        // there is nothing a proxy could be made from.
        DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                    "%s:type support or XML RegisterType \"%s\" not found in XML Participant \"%s\"\n",
                                    __func__, typeName, nameOf(&xmlParticipant->base));
        ok = false;
    }
    if (DDS_DomainParticipantFactory_unlockI(plugin->factory) != 0) {
        DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return false;
    }
    // Covers two outcomes after the unlock: a logged failure returns false, and the no-op case
    // returns true without calling a proxy, since it has none.
    if (!ok || !registerWithParticipant) {
        return ok;
    }
    // Runs after the factory lock is released, so the register function behind the proxy is not
    // called with that lock held. It runs for each topic created by
    // DDS_FactoryXmlPlugin_assertTopic, including one whose type name an earlier topic already
    // used.
    if (DDS_ProxyTypeSupport_registerType(proxy, participant, typeName) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                    "%s:Error registering type with registered name \"%s\"\n", __func__, typeName);
        return false;
    }
    return true;
}

/* The content-filtered topic of copy i of a filtered reader element: F, F#1, F#2, ... */
DDS_TopicDescription *assertContentFilteredTopic(const char *function, DDS_FactoryXmlPlugin *plugin,
                                                 DDS_DomainParticipant *participant, DDS_Topic *topic,
                                                 DDS_XMLDataReader *xmlReader, DDS_XMLParticipant *xmlParticipant,
                                                 DDS_Long copy)
{
    char name[256];
    // A missing filtered topic name is composed as an empty string. Copy 0 uses the name unchanged
    // and later copies append their number, so "Hot" with copy 2 becomes "Hot#2".
    const char *filtered = DDS_XMLDataReader_get_filtered_topic_name(xmlReader);
    int written = copy > 0 ? std::snprintf(name, sizeof(name), "%s#%d", filtered != nullptr ? filtered : "",
                                           static_cast<int>(copy))
                           : std::snprintf(name, sizeof(name), "%s", filtered != nullptr ? filtered : "");
    DDS_TopicDescription *description = nullptr;
    // snprintf returns the length the full text would have had, so a result of 256 or more means
    // the name was cut. A cut name is rejected, since two long names could otherwise collapse into
    // the same one; 255 characters is the longest that passes.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof(name)) {
        DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, "compose ContentFilteredTopic name");
    } else {
        DDS_TopicDescription *existing = DDS_DomainParticipant_lookup_topicdescription(participant, name);
        // An existing filtered topic of that name is reused as it stands, with a warning that the
        // reader's own filter settings are ignored. This happens, for example, when a subscriber
        // element has two copies: the reader under the second subscriber composes the same name
        // "Hot" and finds the topic made for the first.
        if (existing != nullptr && DDS_ContentFilteredTopic_narrow(existing) != nullptr) {
            DDSLog_warnTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                   "%s: ContentFilteredTopic with name\"%s\" already exists.\nFilter settings in XML "
                                   "DataReader \"%s\" will be ignored\n",
                                   __func__, name, fullNameOf(&xmlReader->base));
            description = existing;
        } else {
            // The filter expression, parameters and filter name come from the reader element,
            // while the related topic is the one the caller has already asserted.
            description = plugin->factoryPluginSupport.createContentFilteredTopic(
                    participant, name, topic, DDS_XMLDataReader_get_filter_expression(xmlReader),
                    DDS_XMLDataReader_get_filter_parameters(xmlReader), DDS_XMLDataReader_get_filter_name(xmlReader));
            if (description == nullptr) {
                DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                            "%s:!create ContentFilteredTopic \"%s\" from XML DataReader \"%s\"\n",
                                            __func__, name, fullNameOf(&xmlReader->base));
            }
        }
    }
    // Common exit for all failures above; it adds the reader and participant names to the more
    // specific message logged before. The caller ends the creation of readers when it gets null.
    if (description == nullptr) {
        DDSLog_exceptionTemplateFor(
                function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                "%s:!assert ContentFilteredTopic for XML DataReader \"%s\" in XML Participant \"%s\"\n", __func__,
                nameOf(&xmlReader->base), nameOf(&xmlParticipant->base));
    }
    return description;
}

/* The properties and service kind every writer and reader of a configuration gets. */
template <typename Qos>
DDS_ReturnCode_t applyEndpointSettings(const char *function, DDS_FactoryXmlPlugin *plugin,
                                       DDS_XMLParticipant *xmlParticipant, Qos *qos, const char *fastPoolProperty)
{
    // Callers run this after the QoS has been filled from its profile, element or default, so the
    // plug-in's service kind wins over the one found there.
    if (plugin->serviceQos != 0) {
        qos->service.kind = static_cast<DDS_ServiceQosPolicyKind>(plugin->serviceQos);
    }
    // DDS_LENGTH_UNLIMITED stands for no setting and leaves the property alone. Any other size is
    // written as decimal text, so 4096 becomes "4096"; a 32-bit number needs at most 11 characters
    // and the null, which fits in 16.
    if (xmlParticipant->sample_buffer_min_size != DDS_LENGTH_UNLIMITED) {
        char value[16];
        std::snprintf(value, sizeof(value), "%d", static_cast<int>(xmlParticipant->sample_buffer_min_size));
        // The property name differs between writers and readers and is passed in by the caller,
        // which is what lets one template serve both QoS types.
        if (DDS_PropertyQosPolicyHelper_assert_property(&qos->property, fastPoolProperty, value, DDS_BOOLEAN_FALSE) !=
            DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_ASSERT_FAILURE_s, "Memory manager fast pool property");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// ---- The plug-in ------------------------------------------------------------------------------------

DDS_FactoryXmlPlugin *DDS_FactoryXmlPlugin_new(DDS_DomainParticipantFactory *factory)
{
    DDS_FactoryXmlPlugin *plugin = nullptr;
    // Allocated from the middleware's own heap, so the record has to be released with
    // VOXOsapiHeap_freeStructure, as DDS_FactoryXmlPlugin_delete does. Every member is then set by
    // hand.
    if (!VOXOsapiHeap_allocateStructure(&plugin, DDS_FactoryXmlPlugin)) {
        DDSLog_exception(MODULE, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_FactoryXmlPlugin");
        return nullptr;
    }
    plugin->factoryPluginSupport = DEFAULT_SUPPORT;
    plugin->factory = factory;
    plugin->proxyTypeSupportInfoList.first = nullptr;
    plugin->proxyTypeSupportInfoList.last = nullptr;
    plugin->proxyTypeSupportInfoList.count = 0;
    plugin->serviceQos = 0;
    return plugin;
}

// Releases the type supports together with the plug-in and accepts null. Proxies still in the list
// are destroyed here, so pointers obtained from a lookup are not valid afterwards.
void DDS_FactoryXmlPlugin_delete(DDS_FactoryXmlPlugin *plugin)
{
    if (plugin == nullptr) {
        return;
    }
    DDS_ProxyTypeSupportInfo *record = plugin->proxyTypeSupportInfoList.first;
    while (record != nullptr) {
        // The successor is read before the record is deleted, since record->next cannot be read
        // once the record is gone.
        DDS_ProxyTypeSupportInfo *next = record->next;
        // The proxy is released separately from its record, and first, while the record still
        // holds the pointer to it.
        DDS_ProxyTypeSupport_delete(record->proxyTypeSupport);
        DDS_ProxyTypeSupportInfo_delete(record);
        record = next;
    }
    VOXOsapiHeap_freeStructure(plugin);
}

DDS_Boolean DDS_FactoryXmlPlugin_setFactoryPluginSupportI(DDS_FactoryXmlPlugin *plugin,
                                                          DDS_FactoryPluginSupport *support,
                                                          DDS_Boolean allow_noop_user_proxy,
                                                          DDS_Boolean allow_default_dynamic_data_proxy)
{
    // Ten of the twelve hooks are mandatory and are tested before anything is changed, so a
    // rejected table leaves both the plug-in and the caller's structure as they were.
    if (support->createParticipant == nullptr || support->deleteParticipant == nullptr ||
        support->createPublisher == nullptr || support->getImplicitPublisher == nullptr ||
        support->createSubscriber == nullptr || support->getImplicitSubscriber == nullptr ||
        support->createTopic == nullptr || support->createContentFilteredTopic == nullptr ||
        support->createDatawriter == nullptr || support->createDatareader == nullptr) {
        DDSLog_exception(MODULE, DDS_LOG_BAD_PARAMETER_s, "FactoryPluginSupport. Incomplete implementation");
        return DDS_BOOLEAN_FALSE;
    }
    // The two proxy hooks may be left out only if the caller allows the matching replacement
    // through its flag. Without the flag a missing hook is reported as a bad parameter.
    if (support->createUserProxyTypeSupport == nullptr && !allow_noop_user_proxy) {
        DDSLog_exception(MODULE, DDS_LOG_BAD_PARAMETER_s,
                         "FactoryPluginSupport: createUserProxyTypeSupport not specified");
        return DDS_BOOLEAN_FALSE;
    }
    if (support->createDynamicDataProxyTypeSupport == nullptr && !allow_default_dynamic_data_proxy) {
        DDSLog_exception(MODULE, DDS_LOG_BAD_PARAMETER_s,
                         "FactoryPluginSupport: createDynamicDataProxyTypeSupport not specified");
        return DDS_BOOLEAN_FALSE;
    }
    // The defaults are written into the caller's structure, not just into the plug-in's copy, so
    // the caller sees which functions were filled in. The no-op creator set here is the one
    // assertRegisteredType later compares against.
    if (support->createUserProxyTypeSupport == nullptr) {
        support->createUserProxyTypeSupport = DDS_ProxyTypeSupport_create_noop_proxy_typesupport;
    }
    if (support->createDynamicDataProxyTypeSupport == nullptr) {
        support->createDynamicDataProxyTypeSupport = DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport;
    }
    // Copies the whole table. Proxies already in the list keep the functions they were made with;
    // only later creations go through the new hooks.
    plugin->factoryPluginSupport = *support;
    return DDS_BOOLEAN_TRUE;
}

// Stores the kind without checking it. It takes effect for entities created afterwards, and
// setting 0 removes the override again.
DDS_ReturnCode_t DDS_FactoryXmlPlugin_setServiceQos(DDS_FactoryXmlPlugin *plugin, DDS_Long kind)
{
    plugin->serviceQos = kind;
    return DDS_RETCODE_OK;
}

// The caller supplies a destination large enough for base, separator, number and the terminating
// null, because sprintf does not check. Callers in this code allocate the length of base plus
// NAME_ROOM, which suits a one-character separator and a positive number.
void DDS_FactoryXmlPlugin_composeName(char *destination, const char *base, const char *separator, DDS_Long number)
{
    std::sprintf(destination, "%s%s%d", base, separator, static_cast<int>(number));
}

// Decides for topics, publishers, subscribers, writers and readers alike. The participant's QoS
// has its own pair of names and is judged separately in
// DDS_FactoryXmlPlugin_createParticipantWithNameI, so a caller can take one from a profile and the
// other from the document.
DDS_Boolean DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(
        const struct DDS_DomainParticipantConfigParams_t *params)
{
    return qosFromConfiguration(__func__, params->domain_entity_qos_library_name,
                                params->domain_entity_qos_profile_name,
                                "domain_entity_qos_library_name indicates to use the QoS specified in the "
                                "configuration file.\nThe content of domain_entity_qos_profile_name will be ignored",
                                "domain_qos_profile_name indicates to use the QoS specified in the configuration "
                                "file.\nThe content of domain_entity_qos_library_name will be ignored")
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Linear search from the oldest record. Because nil handles match anything, passing a null or nil
// participant handle finds the first record of that name, whichever participant it was made for.
// The result stays owned by the list.
DDS_ProxyTypeSupportInfo *DDS_FactoryXmlPlugin_lookProxyTypeSupportInfo(DDS_FactoryXmlPlugin *plugin,
                                                                        const DDS_InstanceHandle_t *participant_handle,
                                                                        const char *type_name)
{
    for (DDS_ProxyTypeSupportInfo *record = plugin->proxyTypeSupportInfoList.first; record != nullptr;
         record = record->next) {
        if (std::strcmp(record->registeredTypeName, type_name) == 0 &&
            handlesMatch(record->participantHandle, participant_handle)) {
            return record;
        }
    }
    return nullptr;
}

// Adds a record only if no matching one exists, by the same wildcard rule as the lookup. A type
// the application registered with a nil handle therefore blocks a second record of that name for a
// single participant, and the reverse. A null result means the proxy was not taken over and the
// caller still has to delete it.
DDS_ProxyTypeSupportInfo *DDS_FactoryXmlPlugin_addProxyTypeSupportInfo(DDS_FactoryXmlPlugin *plugin,
                                                                       const DDS_InstanceHandle_t *participant_handle,
                                                                       const char *type_name,
                                                                       DDS_ProxyTypeSupport *proxy)
{
    if (DDS_FactoryXmlPlugin_lookProxyTypeSupportInfo(plugin, participant_handle, type_name) != nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                 "Type registration information already exists for registered type name \"%s\"\n",
                                 type_name);
        return nullptr;
    }
    DDS_ProxyTypeSupportInfo *record =
            DDS_ProxyTypeSupportInfo_newWithParticipantHandle(participant_handle, type_name, proxy);
    if (record == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_CREATION_FAILURE_s, "ProxyTypeSupportInfo");
        return nullptr;
    }
    appendInfo(plugin, record);
    return record;
}

// Wraps the application's register function in a proxy and stores it under a nil handle, so that
// it is found for every participant. The proxy kind is fixed by the hook table in force at this
// moment. Registering the same name twice fails with DDS_RETCODE_ERROR and leaves the first
// registration in place.
DDS_ReturnCode_t DDS_FactoryXmlPlugin_addUserTypeInfo(DDS_FactoryXmlPlugin *plugin,
                                                      DDS_ProxyTypeSupport_UserRegisterFunction register_type_function,
                                                      const char *type_name)
{
    DDS_ProxyTypeSupport *proxy = plugin->factoryPluginSupport.createUserProxyTypeSupport(register_type_function);
    if (proxy == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_CREATION_FAILURE_s, "UserProxyTypeSupport");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_FactoryXmlPlugin_addProxyTypeSupportInfo(plugin, &DDS_HANDLE_NIL, type_name, proxy) == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:!add user type information for registered type name \"%s\"\n", __func__,
                                 type_name);
        // The list refused the proxy, so it is still owned here and has to go.
        DDS_ProxyTypeSupport_delete(proxy);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// ---- Topics --------------------------------------------------------------------------------------------

DDS_Topic *DDS_FactoryXmlPlugin_assertTopic(DDS_FactoryXmlPlugin *plugin, DDS_DomainParticipant *participant,
                                            struct DDS_XMLParticipant *xml_participant, struct DDS_XMLTopic *xml_topic,
                                            const struct DDS_DomainParticipantConfigParams_t *params)
{
    // A topic element without a topic name yields null with no message from here; callers log
    // their own.
    const char *topicName = DDS_XMLTopic_get_topic_name(xml_topic);
    if (topicName == nullptr) {
        return nullptr;
    }
    DDS_TopicDescription *existing = DDS_DomainParticipant_lookup_topicdescription(participant, topicName);
    // Makes the function repeatable: populateParticipant asserts all topics first, and each writer
    // and reader asserts its topic again and gets the existing one back. The QoS and type of an
    // existing topic are not compared with the element.
    if (existing != nullptr) {
        // Filtered topics share the name space of topic descriptions. If the name belongs to
        // something other than a plain topic, the call fails instead of returning an object of the
        // wrong kind.
        if (DDS_TopicDescription_is_topic(existing)) {
            return DDS_Topic_narrow(existing);
        }
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:Topic description \"%s\" is not a Topic\n",
                                 __func__, topicName);
        return nullptr;
    }
    // The type name is settled in two steps. A topic element without a type reference uses its own
    // topic name as the key, and the register_type element found under that key may supply a
    // different registered name. For example, topic "Square" with reference "ShapeRef", whose
    // element registers "ShapeType", ends with "ShapeType".
    const char *typeName = DDS_XMLTopic_get_xml_register_type_name(xml_topic);
    if (typeName == nullptr) {
        typeName = topicName;
    }
    DDS_XMLRegisterType *registerType = DDS_XMLParticipant_get_xml_register_type(xml_participant, typeName);
    if (registerType != nullptr) {
        const char *registered = DDS_XMLRegisterType_get_registered_type_name(registerType);
        typeName = registered != nullptr ? registered : typeName;
    }
    // The type comes before the topic, because DDS creates a topic under the name of a type
    // already registered with the participant.
    if (!assertRegisteredType(__func__, plugin, participant, xml_participant, registerType, typeName)) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Assert registered type");
        return nullptr;
    }
    ScopedTopicQos qos;
    // The QoS source follows a fixed preference: a profile named by the caller, then the QoS
    // inside the XML element, then the participant's default for this topic name. The writer and
    // reader functions repeat the same order.
    if (!DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(params)) {
        if (DDS_DomainParticipantFactory_get_topic_qos_from_profile(
                    DDS_DomainParticipant_get_participant_factoryI(participant), &qos.qos,
                    params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name) != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "TopicQos");
            return nullptr;
        }
    } else if (DDS_XMLTopic_isQosPresent(xml_topic)) {
        if (!DDS_XMLTopic_get_topic_qos(xml_topic, &qos.qos)) {
            DDSLog_exception(MODULE, VOX_LOG_GET_FAILURE_s, "TopicQos");
            return nullptr;
        }
    } else if (DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participant, &qos.qos, topicName) !=
               DDS_RETCODE_OK) {
        DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "default topic QoS");
        return nullptr;
    }
    // Created without a listener and with an empty status mask. The QoS record is local and is
    // finalized on return, so it is needed only for the duration of the call.
    DDS_Topic *topic = plugin->factoryPluginSupport.createTopic(participant, topicName, typeName, &qos.qos, nullptr, 0);
    if (topic == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create Topic \"%s\" described by XML Topic \"%s\"\n",
                                 __func__, topicName, nameOf(&xml_topic->base));
    }
    return topic;
}

// ---- Writers and readers ---------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataWritersWithNamesI(
        DDS_FactoryXmlPlugin *plugin, struct DDS_DataWriterSeq *writers, DDS_Publisher *publisher,
        struct DDS_XMLDataWriter *xml_writer, const struct DDS_DomainParticipantConfigParams_t *params,
        struct DDS_StringSeq *entity_names, const char *role_name)
{
    // The enclosing participant element is needed because topic references are resolved within it
    // and because it carries the sample buffer settings.
    DDS_XMLParticipant *xmlParticipant = DDS_XMLDataWriter_get_parent_xml_participant(xml_writer);
    if (xmlParticipant == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!get \"%s\" XML DataWriter's parent XML Participant\n",
                                 __func__, nameOf(&xml_writer->base));
        return DDS_RETCODE_ERROR;
    }
    const char *topicRef = DDS_XMLDataWriter_get_xml_topic_name(xml_writer);
    DDS_XMLTopic *xmlTopic = topicRef != nullptr ? DDS_XMLParticipant_get_xml_topic(xmlParticipant, topicRef) : nullptr;
    // A missing reference and a reference to an unknown topic are reported alike, with
    // DDS_RETCODE_PRECONDITION_NOT_MET, which sets a faulty document apart from a failed creation.
    if (xmlTopic == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:XML Participant \"%s\" does not contain XML Topic \"%s\" referred by XML DataWriter \"%s\"\n",
                                 __func__, nameOf(&xmlParticipant->base), topicRef != nullptr ? topicRef : "",
                                 nameOf(&xml_writer->base));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Returns the topic if it already exists and creates it otherwise. This lets a single writer
    // element be instantiated in a participant whose topics were not made from the configuration
    // beforehand.
    DDS_Topic *topic = DDS_FactoryXmlPlugin_assertTopic(plugin, DDS_Publisher_get_participant(publisher),
                                                        xmlParticipant, xmlTopic, params);
    if (topic == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!assert topic for XML Topic \"%s\" in XML Participant \"%s\"\n",
                                 __func__, nameOf(&xmlTopic->base), nameOf(&xmlParticipant->base));
        return DDS_RETCODE_ERROR;
    }
    ScopedWriterQos qos;
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (!DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(params)) {
        rc = DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(
                DDS_Entity_get_participant_factoryI(DDS_Publisher_as_entity(publisher)), &qos.qos,
                params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "DataWriterQos");
            return rc;
        }
    } else if (DDS_XMLDataWriter_isQosPresent(xml_writer)) {
        if (!DDS_XMLDataWriter_get_datawriter_qos(xml_writer, &qos.qos)) {
            DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!get \"%s\" XML DataWriter's DataWriterQos\n",
                                     __func__, nameOf(&xml_writer->base));
            return DDS_RETCODE_ERROR;
        }
    } else {
        // The lookup uses the topic's DDS name, not the name of the XML element, as a QoS default
        // can depend on the topic name.
        rc = DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos.qos,
                                                                    DDS_XMLTopic_get_topic_name(xmlTopic));
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "default writer QoS");
            return rc;
        }
    }
    // A role name already present in the QoS wins over the one passed in. It is set once before
    // the loop, so all copies of an element share it while their entity names differ.
    if (qos.qos.publication_name.role_name == nullptr &&
        (rc = DDS_EntityNameHelper_setDataWriterEntityRoleName(&qos.qos, role_name)) != DDS_RETCODE_OK) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity role name");
        return rc;
    }
    rc = applyEndpointSettings(__func__, plugin, xmlParticipant, &qos.qos,
                               "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size");
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The topic has been asserted by this point, so a multiplicity of zero still leaves a topic
    // behind and returns DDS_RETCODE_OK with an empty sequence.
    const DDS_Long n = DDS_XMLDataWriter_get_multiplicity(xml_writer);
    // The caller's sequence gets its full length before the first writer exists. Its contents are
    // meaningful only when the function returns DDS_RETCODE_OK, because a failure in the loop
    // leaves later slots unset by this call.
    if (writers != nullptr && !DDS_DataWriterSeq_ensure_length(writers, n > 0 ? n : 0, n > 0 ? n : 0)) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Ensure output DataWriter sequence length");
        return DDS_RETCODE_ERROR;
    }
    // Decided once, before the loop changes the QoS. Tested inside the loop, the name set for copy
    // 0 would look like a name from the configuration, and all further copies would keep it.
    const bool nameFromCopies = qos.qos.publication_name.name == nullptr;
    for (DDS_Long i = 0; i < n; ++i) {
        // The name sequence may be shorter than the multiplicity. A copy without an entry of its
        // own does not touch the name in the QoS, so whatever stands there is used again.
        const char *name = DDS_StringSeq_get_length(entity_names) > i ? DDS_StringSeq_get(entity_names, i) : nullptr;
        if (nameFromCopies && name != nullptr &&
            (rc = DDS_EntityNameHelper_setDataWriterEntityName(&qos.qos, name)) != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity name");
            return rc;
        }
        // One QoS record serves all copies; only the entity name is rewritten between calls.
        // Writers made before a failure are not deleted here; when a whole participant is being
        // built, DDS_FactoryXmlPlugin_createParticipant removes them.
        DDS_DataWriter *writer = plugin->factoryPluginSupport.createDatawriter(publisher, topic, &qos.qos, nullptr, 0);
        if (writer == nullptr) {
            DDSLog_exception(MODULE, VOX_LOG_CREATION_FAILURE_s, "DataWriter");
            return DDS_RETCODE_ERROR;
        }
        if (writers != nullptr) {
            *DDS_DataWriterSeq_get_reference(writers, i) = writer;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataReadersWithNamesI(
        DDS_FactoryXmlPlugin *plugin, struct DDS_DataReaderSeq *readers, DDS_Subscriber *subscriber,
        struct DDS_XMLDataReader *xml_reader, const struct DDS_DomainParticipantConfigParams_t *params,
        struct DDS_StringSeq *entity_names, const char *role_name)
{
    DDS_XMLParticipant *xmlParticipant = DDS_XMLDataReader_get_parent_xml_participant(xml_reader);
    if (xmlParticipant == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!get \"%s\" XML DataReader's parent XML Participant\n",
                                 __func__, nameOf(&xml_reader->base));
        return DDS_RETCODE_ERROR;
    }
    const char *topicRef = DDS_XMLDataReader_get_xml_topic_name(xml_reader);
    DDS_XMLTopic *xmlTopic = topicRef != nullptr ? DDS_XMLParticipant_get_xml_topic(xmlParticipant, topicRef) : nullptr;
    if (xmlTopic == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:XML Participant \"%s\" does not contain XML Topic \"%s\" referred by XML DataReader\"%s\"\n",
                                 __func__, nameOf(&xmlParticipant->base), topicRef != nullptr ? topicRef : "",
                                 nameOf(&xml_reader->base));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Kept in a variable because it is needed twice: for asserting the topic and for looking up
    // the filtered topics in the loop.
    DDS_DomainParticipant *participant = DDS_Subscriber_get_participant(subscriber);
    DDS_Topic *topic = DDS_FactoryXmlPlugin_assertTopic(plugin, participant, xmlParticipant, xmlTopic, params);
    if (topic == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!assert topic for XML Topic \"%s\"in XML Participant \"%s\"\n",
                                 __func__, nameOf(&xmlTopic->base), nameOf(&xmlParticipant->base));
        return DDS_RETCODE_ERROR;
    }
    ScopedReaderQos qos;
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (!DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(params)) {
        rc = DDS_DomainParticipantFactory_get_datareader_qos_from_profile(
                DDS_Entity_get_participant_factoryI(DDS_Subscriber_as_entity(subscriber)), &qos.qos,
                params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "DataReaderQos");
            return rc;
        }
    } else if (DDS_XMLDataReader_isQosPresent(xml_reader)) {
        if (!DDS_XMLDataReader_get_datareader_qos(xml_reader, &qos.qos)) {
            DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!get \"%s\" XML DataReader's DataReaderQos\n",
                                     __func__, nameOf(&xml_reader->base));
            return DDS_RETCODE_ERROR;
        }
    } else {
        rc = DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos.qos,
                                                                     DDS_XMLTopic_get_topic_name(xmlTopic));
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "default reader QoS");
            return rc;
        }
    }
    // As with writers, a role name from the QoS is kept, and otherwise all copies share the one
    // passed in.
    if (qos.qos.subscription_name.role_name == nullptr &&
        (rc = DDS_EntityNameHelper_setDataReaderEntityRoleName(&qos.qos, role_name)) != DDS_RETCODE_OK) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity role name");
        return rc;
    }
    // Same settings as for writers under the reader's own property name. It has to run before the
    // loop, since every copy is created from this record.
    rc = applyEndpointSettings(__func__, plugin, xmlParticipant, &qos.qos,
                               "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size");
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    const DDS_Long n = DDS_XMLDataReader_get_multiplicity(xml_reader);
    if (readers != nullptr && !DDS_DataReaderSeq_ensure_length(readers, n > 0 ? n : 0, n > 0 ? n : 0)) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Ensure output DataReader sequence length");
        return DDS_RETCODE_ERROR;
    }
    // Taken before the loop for the same reason as on the writer side: the first copy's name would
    // otherwise pass for a configured one.
    const bool nameFromCopies = qos.qos.subscription_name.name == nullptr;
    for (DDS_Long i = 0; i < n; ++i) {
        const char *name = DDS_StringSeq_get_length(entity_names) > i ? DDS_StringSeq_get(entity_names, i) : nullptr;
        if (nameFromCopies && name != nullptr &&
            (rc = DDS_EntityNameHelper_setDataReaderEntityName(&qos.qos, name)) != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity name");
            return rc;
        }
        DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
        // Without a filter all copies read the plain topic. With one, each copy gets a filtered
        // topic numbered like the copy, so the second reader of an element filtered as "Hot" reads
        // from "Hot#1".
        if (DDS_XMLDataReader_has_filter(xml_reader)) {
            description =
                    assertContentFilteredTopic(__func__, plugin, participant, topic, xml_reader, xmlParticipant, i);
            if (description == nullptr) {
                return DDS_RETCODE_ERROR;
            }
        }
        // Takes a topic description, not a topic, so plain and filtered topics go through the same
        // hook.
        DDS_DataReader *reader =
                plugin->factoryPluginSupport.createDatareader(subscriber, description, &qos.qos, nullptr, 0);
        if (reader == nullptr) {
            DDSLog_exception(MODULE, VOX_LOG_CREATION_FAILURE_s, "DataReader");
            return DDS_RETCODE_ERROR;
        }
        if (readers != nullptr) {
            *DDS_DataReaderSeq_get_reference(readers, i) = reader;
        }
    }
    return DDS_RETCODE_OK;
}

// Builds the numbered copy names and hands them on with the element name as the role name. An
// element "W" with multiplicity 2 gives writers named "W" and "W#1", both with role "W", unless
// the QoS already carries names.
DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataWriters(DDS_FactoryXmlPlugin *plugin,
                                                        struct DDS_DataWriterSeq *writers, DDS_Publisher *publisher,
                                                        struct DDS_XMLDataWriter *xml_writer,
                                                        const struct DDS_DomainParticipantConfigParams_t *params)
{
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    DDS_ReturnCode_t rc = makeCopyNames(__func__, &names, &xml_writer->base,
                                        DDS_XMLDataWriter_get_multiplicity(xml_writer), "writer");
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_FactoryXmlPlugin_createDataWritersWithNamesI(plugin, writers, publisher, xml_writer, params, &names,
                                                             nameOf(&xml_writer->base));
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create DataWriters from XML DataWriter \"%s\"\n",
                                     __func__, fullNameOf(&xml_writer->base));
        }
    }
    // Reached on success and on failure alike, as the names are owned here and are not needed once
    // the writers exist.
    DDS_StringSeq_finalize(&names);
    return rc;
}

// Reader counterpart of DDS_FactoryXmlPlugin_createDataWriters, with the same naming and the same
// single exit that releases the names.
DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataReaders(DDS_FactoryXmlPlugin *plugin,
                                                        struct DDS_DataReaderSeq *readers, DDS_Subscriber *subscriber,
                                                        struct DDS_XMLDataReader *xml_reader,
                                                        const struct DDS_DomainParticipantConfigParams_t *params)
{
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    DDS_ReturnCode_t rc = makeCopyNames(__func__, &names, &xml_reader->base,
                                        DDS_XMLDataReader_get_multiplicity(xml_reader), "reader");
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_FactoryXmlPlugin_createDataReadersWithNamesI(plugin, readers, subscriber, xml_reader, params, &names,
                                                             nameOf(&xml_reader->base));
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create DataReaders from XML DataReader \"%s\"\n",
                                     __func__, fullNameOf(&xml_reader->base));
        }
    }
    DDS_StringSeq_finalize(&names);
    return rc;
}

// ---- Publishers and subscribers --------------------------------------------------------------------------

DDS_ReturnCode_t DDS_FactoryXmlPlugin_createPublishers(DDS_FactoryXmlPlugin *plugin,
                                                       struct DDS_PublisherSeq *publishers,
                                                       DDS_DomainParticipant *participant,
                                                       struct DDS_XMLPublisher *xml_publisher,
                                                       const struct DDS_DomainParticipantConfigParams_t *params,
                                                       DDS_Boolean create_writers)
{
    const DDS_Long n = DDS_XMLPublisher_get_multiplicity(xml_publisher);
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    DDS_PublisherSeq own = DDS_SEQUENCE_INITIALIZER;
    // The publishers are needed again below as parents of the writers. When the caller passes no
    // sequence, a local one keeps them, and finalizing it later releases the sequence, not the
    // publishers.
    DDS_PublisherSeq *output = publishers != nullptr ? publishers : &own;
    DDS_ReturnCode_t rc = makeCopyNames(__func__, &names, &xml_publisher->base, n, "publisher");
    if (rc != DDS_RETCODE_OK) {
        DDS_StringSeq_finalize(&names);
        return rc;
    }
    {
        // The inner block ends the life of the QoS record before any writer is created. Inside it
        // errors are carried in rc instead of returned, so that the sequences are released at the
        // single exit below.
        ScopedPublisherQos qos;
        if (!DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(params)) {
            rc = DDS_DomainParticipantFactory_get_publisher_qos_from_profile(
                    DDS_DomainParticipant_get_participant_factoryI(participant), &qos.qos,
                    params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name);
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "PublisherQos");
            }
        } else if (DDS_XMLPublisher_isQosPresent(xml_publisher)) {
            if (!DDS_XMLPublisher_get_publisher_qos(xml_publisher, &qos.qos)) {
                DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!get \"%s\" XML Publisher's PublisherQos\n",
                                         __func__, nameOf(&xml_publisher->base));
                rc = DDS_RETCODE_ERROR;
            }
        } else if ((rc = DDS_DomainParticipant_get_default_publisher_qos(participant, &qos.qos)) != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "default publisher QoS");
        }
        // Each step from here on tests rc first, so after a failed QoS lookup nothing more is
        // written into the record and no publisher is made.
        if (rc == DDS_RETCODE_OK && qos.qos.publisher_name.role_name == nullptr &&
            (rc = DDS_EntityNameHelper_setPublisherEntityRoleName(&qos.qos, nameOf(&xml_publisher->base))) !=
                    DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity role name");
        }
        if (rc == DDS_RETCODE_OK && !DDS_PublisherSeq_ensure_length(output, n > 0 ? n : 0, n > 0 ? n : 0)) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Ensure output Publisher sequence length");
            rc = DDS_RETCODE_ERROR;
        }
        // Fixed before the loop writes names into the record; a name that came with the QoS is
        // kept for all copies.
        const bool nameFromCopies = qos.qos.publisher_name.name == nullptr;
        for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < n; ++i) {
            if (nameFromCopies &&
                (rc = DDS_EntityNameHelper_setPublisherEntityName(&qos.qos, DDS_StringSeq_get(&names, i))) !=
                        DDS_RETCODE_OK) {
                DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity name");
                break;
            }
            // The copies differ only in their entity name; QoS and role name are shared.
            DDS_Publisher *publisher = plugin->factoryPluginSupport.createPublisher(participant, &qos.qos, nullptr, 0);
            if (publisher == nullptr) {
                DDSLog_exception(MODULE, VOX_LOG_CREATION_FAILURE_s, "Publisher");
                rc = DDS_RETCODE_ERROR;
                break;
            }
            *DDS_PublisherSeq_get_reference(output, i) = publisher;
        }
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create Publishers from XML Publisher \"%s\"\n",
                                     __func__, fullNameOf(&xml_publisher->base));
        }
    }
    if (rc == DDS_RETCODE_OK && create_writers) {
        // Each writer element is instantiated once under every publisher copy. With two publisher
        // copies and a writer element of multiplicity 3 this gives six writers, and the names "W",
        // "W#1" and "W#2" occur under both publishers.
        for (DDS_XMLDataWriter *writer = DDS_XMLPublisher_get_first_xml_datawriter(xml_publisher);
             writer != nullptr && rc == DDS_RETCODE_OK;
             writer = DDS_XMLPublisher_get_next_xml_datawriter(xml_publisher, writer)) {
            // Writers are not returned to the caller, hence the null sequence; they can be reached
            // through their publisher.
            for (DDS_Long j = 0; j < n && rc == DDS_RETCODE_OK; ++j) {
                rc = DDS_FactoryXmlPlugin_createDataWriters(plugin, nullptr, DDS_PublisherSeq_get(output, j), writer,
                                                            params);
            }
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create DataWriters from XMLPublisher \"%s\"\n",
                                         __func__, fullNameOf(&xml_publisher->base));
            }
        }
    }
    DDS_StringSeq_finalize(&names);
    DDS_PublisherSeq_finalize(&own);
    return rc;
}

DDS_ReturnCode_t DDS_FactoryXmlPlugin_createSubscribers(DDS_FactoryXmlPlugin *plugin,
                                                        struct DDS_SubscriberSeq *subscribers,
                                                        DDS_DomainParticipant *participant,
                                                        struct DDS_XMLSubscriber *xml_subscriber,
                                                        const struct DDS_DomainParticipantConfigParams_t *params,
                                                        DDS_Boolean create_readers)
{
    const DDS_Long n = DDS_XMLSubscriber_get_multiplicity(xml_subscriber);
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq own = DDS_SEQUENCE_INITIALIZER;
    // Readers need their subscribers as parents, so a local sequence stands in when the caller
    // wants no result.
    DDS_SubscriberSeq *output = subscribers != nullptr ? subscribers : &own;
    DDS_ReturnCode_t rc = makeCopyNames(__func__, &names, &xml_subscriber->base, n, "subscriber");
    if (rc != DDS_RETCODE_OK) {
        DDS_StringSeq_finalize(&names);
        return rc;
    }
    {
        // Scoped to this block so that the QoS is finalized before the readers below are created.
        ScopedSubscriberQos qos;
        if (!DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(params)) {
            rc = DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(
                    DDS_DomainParticipant_get_participant_factoryI(participant), &qos.qos,
                    params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name);
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "SubscriberQos");
            }
        } else if (DDS_XMLSubscriber_isQosPresent(xml_subscriber)) {
            if (!DDS_XMLSubscriber_get_subscriber_qos(xml_subscriber, &qos.qos)) {
                DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                         "%s:!get \"%s\" XML Subscriber's SubscriberQos\n", __func__,
                                         nameOf(&xml_subscriber->base));
                rc = DDS_RETCODE_ERROR;
            }
        } else if ((rc = DDS_DomainParticipant_get_default_subscriber_qos(participant, &qos.qos)) != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "default subscriber QoS");
        }
        if (rc == DDS_RETCODE_OK && qos.qos.subscriber_name.role_name == nullptr &&
            (rc = DDS_EntityNameHelper_setSubscriberEntityRoleName(&qos.qos, nameOf(&xml_subscriber->base))) !=
                    DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity role name");
        }
        // The length is set ahead of the loop because slots are written by reference. On a failure
        // part of the slots may not have been set by this call, so callers should read the
        // sequence only after DDS_RETCODE_OK.
        if (rc == DDS_RETCODE_OK && !DDS_SubscriberSeq_ensure_length(output, n > 0 ? n : 0, n > 0 ? n : 0)) {
            DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Ensure output Subscriber sequence length");
            rc = DDS_RETCODE_ERROR;
        }
        // Must precede the loop, which itself fills the name that is tested here.
        const bool nameFromCopies = qos.qos.subscriber_name.name == nullptr;
        for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < n; ++i) {
            if (nameFromCopies &&
                (rc = DDS_EntityNameHelper_setSubscriberEntityName(&qos.qos, DDS_StringSeq_get(&names, i))) !=
                        DDS_RETCODE_OK) {
                DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity name");
                break;
            }
            DDS_Subscriber *subscriber =
                    plugin->factoryPluginSupport.createSubscriber(participant, &qos.qos, nullptr, 0);
            if (subscriber == nullptr) {
                DDSLog_exception(MODULE, VOX_LOG_CREATION_FAILURE_s, "Subscriber");
                rc = DDS_RETCODE_ERROR;
                break;
            }
            *DDS_SubscriberSeq_get_reference(output, i) = subscriber;
        }
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create Subscribers from XML Subscriber \"%s\"\n",
                                     __func__, fullNameOf(&xml_subscriber->base));
        }
    }
    if (rc == DDS_RETCODE_OK && create_readers) {
        // Readers multiply with the subscriber copies as writers do with publishers. Filtered
        // topics belong to the participant, though, so the copies under the second subscriber
        // reuse those made for the first.
        for (DDS_XMLDataReader *reader = DDS_XMLSubscriber_get_first_xml_datareader(xml_subscriber);
             reader != nullptr && rc == DDS_RETCODE_OK;
             reader = DDS_XMLSubscriber_get_next_xml_datareader(xml_subscriber, reader)) {
            for (DDS_Long j = 0; j < n && rc == DDS_RETCODE_OK; ++j) {
                rc = DDS_FactoryXmlPlugin_createDataReaders(plugin, nullptr, DDS_SubscriberSeq_get(output, j), reader,
                                                            params);
            }
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create DataReaders from XMLSubscriber \"%s\"\n",
                                         __func__, fullNameOf(&xml_subscriber->base));
            }
        }
    }
    DDS_StringSeq_finalize(&names);
    DDS_SubscriberSeq_finalize(&own);
    return rc;
}

// ---- Participants --------------------------------------------------------------------------------------

DDS_DomainParticipant *DDS_FactoryXmlPlugin_createParticipantWithNameI(
        DDS_FactoryXmlPlugin *plugin, struct DDS_XMLParticipant *xml_participant,
        const struct DDS_DomainParticipantConfigParams_t *params, const char *entity_name, const char *role_name)
{
    // Released on every return below, including the early ones, which is why this function has no
    // cleanup code.
    ScopedParticipantQos qos;
    const bool fromConfiguration = qosFromConfiguration(
            __func__, params->participant_qos_library_name, params->participant_qos_profile_name,
            "participant_qos_library_name indicates to use the QoS specified in the configuration file.\nThe "
            "content of participant_qos_profile_name will be ignored",
            "participant_qos_profile_name indicates to use the QoS specified in the configuration file.\nThe "
            "content of participant_qos_library_name will be ignored");
    // The participant's QoS follows the same preference as the other entities: named profile, QoS
    // in the element, factory default. The two profile names used here are the participant's own,
    // not the domain entity names.
    if (!fromConfiguration) {
        if (DDS_DomainParticipantFactory_get_participant_qos_from_profile(plugin->factory, &qos.qos,
                                                                          params->participant_qos_library_name,
                                                                          params->participant_qos_profile_name) !=
            DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "ParticipantQoS");
            return nullptr;
        }
    } else if (DDS_XMLParticipant_isQosPresent(xml_participant)) {
        if (!DDS_XMLParticipant_get_participant_qos(xml_participant, &qos.qos)) {
            DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!get \"%s\" XML Participant's ParticipantQos\n",
                                     __func__, nameOf(&xml_participant->base));
            return nullptr;
        }
    } else if (DDS_DomainParticipantFactory_get_default_participant_qos(plugin->factory, &qos.qos) != DDS_RETCODE_OK) {
        DDSLog_exception(MODULE, DDS_LOG_GET_FAILURE_s, "default participant QoS");
        return nullptr;
    }
    const char *explicitName = params->participant_name;
    // The name's sentinel is treated like a missing name, which leaves the choice to the QoS or to
    // the composed name.
    if (explicitName != nullptr && std::strcmp(explicitName, DDS_ENTITY_NAME_USE_XML_CONFIG) == 0) {
        explicitName = nullptr;
    }
    const char *current = qos.qos.participant_name.name;
    // A name in the parameters comes first. Failing that, a real name in the QoS is kept, and the
    // composed entity_name is used only if the QoS has none or holds
    // DDS_ENTITYNAME_QOS_POLICY_NAME. With "Node" in the QoS and no explicit name, the result is
    // null, which means the QoS stays as it is.
    const char *name = explicitName != nullptr ? explicitName
                       : current == nullptr || std::strcmp(current, DDS_ENTITYNAME_QOS_POLICY_NAME) == 0 ? entity_name
                                                                                                          : nullptr;
    if (name != nullptr && DDS_EntityNameHelper_setParticipantEntityName(&qos.qos, name) != DDS_RETCODE_OK) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity name");
        return nullptr;
    }
    if (qos.qos.participant_name.role_name == nullptr &&
        DDS_EntityNameHelper_setParticipantEntityRoleName(&qos.qos, role_name) != DDS_RETCODE_OK) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Set entity role name");
        return nullptr;
    }
    // The participant element's buffer settings reach the participant as content filter
    // properties, besides the pool property that writers and readers get in applyEndpointSettings.
    if (xml_participant->sample_buffer_min_size != DDS_LENGTH_UNLIMITED) {
        char value[16];
        std::snprintf(value, sizeof(value), "%d", static_cast<int>(xml_participant->sample_buffer_min_size));
        if (DDS_PropertyQosPolicyHelper_assert_property(&qos.qos.property,
                                                        "dds.content_filter.sql.deserialized_sample.min_buffer_size",
                                                        value, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, VOX_LOG_ASSERT_FAILURE_s,
                             "content filter sql deserialized sample min buffer size property");
            return nullptr;
        }
        // Looked at only when a minimum size is set; the trim flag without a size has no effect on
        // the participant's properties.
        if (xml_participant->sample_buffer_trim_to_size &&
            DDS_PropertyQosPolicyHelper_assert_property(&qos.qos.property,
                                                        "dds.content_filter.sql.deserialized_sample.trim_to_size", "1",
                                                        DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            DDSLog_exception(MODULE, VOX_LOG_ASSERT_FAILURE_s,
                             "content filter sql deserialized sample trim-to-size property");
            return nullptr;
        }
    }
    // Applied after the QoS has been filled, so the plug-in's service kind replaces the one from
    // the profile, element or default.
    if (plugin->serviceQos != 0) {
        qos.qos.service.kind = static_cast<DDS_ServiceQosPolicyKind>(plugin->serviceQos);
    }
    // The caller's domain wins unless it is the sentinel. With domain_id 5 the participant joins
    // domain 5 whatever the element says; with DDS_DOMAIN_ID_USE_XML_CONFIG the element's number
    // is used.
    const DDS_Long domainId = params->domain_id == DDS_DOMAIN_ID_USE_XML_CONFIG
                                      ? DDS_XMLParticipant_get_domain_id(xml_participant)
                                      : params->domain_id;
    DDS_DomainParticipant *participant = plugin->factoryPluginSupport.createParticipant(domainId, &qos.qos, nullptr, 0);
    if (participant == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_CREATION_FAILURE_s, "DomainParticipant");
    }
    return participant;
}

}  // extern "C"

namespace {

/* The first name of the element's name, name#1, name#2, ... that no participant of the factory
 * carries; NULL (logged) when it cannot be allocated. */
char *composeParticipantName(DDS_FactoryXmlPlugin *plugin, DDS_XMLParticipant *xmlParticipant)
{
    const char *base = nameOf(&xmlParticipant->base);
    // Sized once for the longest suffix, so every candidate in the loop is written into the same
    // buffer. The caller owns the result and frees it with DDS_String_free.
    char *candidate = DDS_String_alloc(std::strlen(base) + NAME_ROOM);
    if (candidate == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "Allocate space for participant name");
        return nullptr;
    }
    std::strcpy(candidate, base);
    // The plain name is tried first, then the numbered ones. If "Node" and "Node#1" are taken, the
    // loop writes "Node#1", finds it in use, writes "Node#2" and stops there.
    for (DDS_Long n = 1; DDS_DomainParticipantFactory_lookup_participant_by_name(plugin->factory, candidate) != nullptr &&
                         n > 0;
         ++n) {
        // Starts from the base name each time, so suffixes replace one another and do not pile up.
        DDS_FactoryXmlPlugin_composeName(candidate, base, "#", n);
    }
    return candidate;
}

/* The entities of the participant element, in order; false after logging. */
bool populateParticipant(const char *function, DDS_FactoryXmlPlugin *plugin, DDS_DomainParticipant *participant,
                         DDS_XMLParticipant *xmlParticipant, const DDS_DomainParticipantConfigParams_t *params)
{
    const char *fullName = fullNameOf(&xmlParticipant->base);
    // Topics come first and include those no writer or reader refers to. Later steps then find the
    // existing topics through DDS_FactoryXmlPlugin_assertTopic. The first failure ends the whole
    // function, and the caller removes what was made.
    for (DDS_XMLTopic *topic = DDS_XMLParticipant_getFirstXmlTopic(xmlParticipant); topic != nullptr;
         topic = DDS_XMLParticipant_getNextXmlTopic(xmlParticipant, topic)) {
        if (DDS_FactoryXmlPlugin_assertTopic(plugin, participant, xmlParticipant, topic, params) == nullptr) {
            DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                        "%s:!assert topic for XML Topic \"%s\" in XML Participant \"%s\"\n",
                                        "createTopics", nameOf(&topic->base), nameOf(&xmlParticipant->base));
            DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                        "%s:!create Topics from XML Participant \"%s\"\n",
                                        "DDS_FactoryXmlPlugin_createParticipant", fullName);
            return false;
        }
    }
    // Publisher elements are handled before the default publisher QoS is renamed below. Run the
    // other way round, publishers that take the default QoS would pick up the name "implicit".
    for (DDS_XMLPublisher *publisher = DDS_XMLParticipant_get_first_xml_publisher(xmlParticipant); publisher != nullptr;
         publisher = DDS_XMLParticipant_get_next_xml_publisher(xmlParticipant, publisher)) {
        if (DDS_FactoryXmlPlugin_createPublishers(plugin, nullptr, participant, publisher, params, DDS_BOOLEAN_TRUE) !=
            DDS_RETCODE_OK) {
            DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                        "%s:!create Publishers from XML Participant \"%s\"\n",
                                        "DDS_FactoryXmlPlugin_createParticipant", fullName);
            return false;
        }
    }
    // Subscriber elements precede the change of the default subscriber QoS for the same reason.
    for (DDS_XMLSubscriber *subscriber = DDS_XMLParticipant_get_first_xml_subscriber(xmlParticipant);
         subscriber != nullptr; subscriber = DDS_XMLParticipant_get_next_xml_subscriber(xmlParticipant, subscriber)) {
        if (DDS_FactoryXmlPlugin_createSubscribers(plugin, nullptr, participant, subscriber, params,
                                                   DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                        "%s:!create Subscribers from XML Participant \"%s\"\n",
                                        "DDS_FactoryXmlPlugin_createParticipant", fullName);
            return false;
        }
    }
    // Writers placed directly under the participant element go to the implicit publisher. The
    // whole block is skipped when there are none, so such a participant keeps its default
    // publisher QoS untouched and no implicit publisher is requested.
    if (DDS_XMLDataWriter *writer = DDS_XMLParticipant_get_first_xml_datawriter(xmlParticipant); writer != nullptr) {
        ScopedPublisherQos qos;
        if (DDS_DomainParticipant_get_default_publisher_qos(participant, &qos.qos) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_GET_FAILURE_s, "Publisher default QoS");
            return false;
        }
        // The participant's default QoS is read, given the name and role "implicit", and stored
        // back before the implicit publisher is asked for, so that a publisher made from that
        // default carries the name. The changed default stays in the participant afterwards.
        if (DDS_EntityNameHelper_setPublisherEntityName(&qos.qos, "implicit") != DDS_RETCODE_OK ||
            DDS_EntityNameHelper_setPublisherEntityRoleName(&qos.qos, "implicit") != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, "Set implicit publisher name");
            return false;
        }
        if (DDS_DomainParticipant_set_default_publisher_qos(participant, &qos.qos) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, "Set default Publisher QoS");
            return false;
        }
        // Obtained through the table, like every entity made here, so a replaced hook also decides
        // which publisher these writers belong to.
        DDS_Publisher *implicit = plugin->factoryPluginSupport.getImplicitPublisher(participant);
        if (implicit == nullptr) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_GET_FAILURE_s, "Implicit publisher");
            return false;
        }
        for (; writer != nullptr; writer = DDS_XMLParticipant_get_next_xml_datawriter(xmlParticipant, writer)) {
            if (DDS_FactoryXmlPlugin_createDataWriters(plugin, nullptr, implicit, writer, params) != DDS_RETCODE_OK) {
                DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                            "%s:!create DataWriters from XML Participant \"%s\"\n",
                                            "DDS_FactoryXmlPlugin_createParticipant", fullName);
                return false;
            }
        }
    }
    // Readers directly under the participant element are treated the same way, with the implicit
    // subscriber and the default subscriber QoS.
    if (DDS_XMLDataReader *reader = DDS_XMLParticipant_get_first_xml_datareader(xmlParticipant); reader != nullptr) {
        ScopedSubscriberQos qos;
        if (DDS_DomainParticipant_get_default_subscriber_qos(participant, &qos.qos) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_GET_FAILURE_s, "Subscriber default QoS");
            return false;
        }
        if (DDS_EntityNameHelper_setSubscriberEntityName(&qos.qos, "implicit") != DDS_RETCODE_OK ||
            DDS_EntityNameHelper_setSubscriberEntityRoleName(&qos.qos, "implicit") != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, "Set implicit subscriber name");
            return false;
        }
        // Has to happen before the implicit subscriber is requested below; a later change of the
        // default would not name a subscriber that already exists.
        if (DDS_DomainParticipant_set_default_subscriber_qos(participant, &qos.qos) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_ANY_FAILURE_s, "Set default Subscriber QoS");
            return false;
        }
        DDS_Subscriber *implicit = plugin->factoryPluginSupport.getImplicitSubscriber(participant);
        if (implicit == nullptr) {
            DDSLog_exceptionFor(function, MODULE, VOX_LOG_GET_FAILURE_s, "Implicit subscriber");
            return false;
        }
        for (; reader != nullptr; reader = DDS_XMLParticipant_get_next_xml_datareader(xmlParticipant, reader)) {
            if (DDS_FactoryXmlPlugin_createDataReaders(plugin, nullptr, implicit, reader, params) != DDS_RETCODE_OK) {
                DDSLog_exceptionTemplateFor(function, MODULE, VOX_LOG_FAILURE_TEMPLATE,
                                            "%s:!create DataReaders from XML Participant \"%s\"\n",
                                            "DDS_FactoryXmlPlugin_createParticipant", fullName);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" {

// Creates the participant under a name not yet in use in the factory and, if asked, fills it with
// the entities of the element. The outcome is all or nothing: a failure while filling deletes the
// participant and returns null. The composed name belongs to this function and is freed on every
// path after it was allocated.
DDS_DomainParticipant *DDS_FactoryXmlPlugin_createParticipant(DDS_FactoryXmlPlugin *plugin,
                                                              struct DDS_XMLParticipant *xml_participant,
                                                              const struct DDS_DomainParticipantConfigParams_t *params,
                                                              DDS_Boolean create_entities)
{
    char *name = composeParticipantName(plugin, xml_participant);
    if (name == nullptr) {
        DDSLog_exception(MODULE, VOX_LOG_ANY_FAILURE_s, "compose participant name");
        return nullptr;
    }
    // The numbered name serves as the entity name and the plain element name as the role, so
    // several participants of one configuration share a role while their names differ.
    DDS_DomainParticipant *participant = DDS_FactoryXmlPlugin_createParticipantWithNameI(
            plugin, xml_participant, params, name, nameOf(&xml_participant->base));
    if (participant == nullptr) {
        DDSLog_exceptionTemplate(MODULE, VOX_LOG_FAILURE_TEMPLATE, "%s:!create DomainParticipants from XML Participant \"%s\"\n",
                                 __func__, fullNameOf(&xml_participant->base));
        DDS_String_free(name);
        return nullptr;
    }
    if (create_entities && !populateParticipant(__func__, plugin, participant, xml_participant, params)) {
        // Nothing of a configuration that failed half-way stays behind.
        DDS_DomainParticipant_delete_contained_entities(participant);
        // The contained entities are deleted first, because DDS refuses to delete a participant
        // that still has any. The participant itself goes through the table, as it was created by
        // the matching hook there.
        plugin->factoryPluginSupport.deleteParticipant(participant);
        DDS_String_free(name);
        return nullptr;
    }
    DDS_String_free(name);
    return participant;
}

// ---- The factory's entry points ----------------------------------------------------------------------

DDS_FactoryXmlPlugin *DDS_DomainParticipantFactory_get_factory_xml_pluginI(DDS_DomainParticipantFactory *self)
{
    // The plug-in stays owned by the factory; a null factory gives null.
    return self != nullptr ? self->xmlPlugin : nullptr;
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config_w_paramsI(
        DDS_DomainParticipantFactory *self, DDS_QosProvider *provider, const char *configuration_name,
        const struct DDS_DomainParticipantConfigParams_t *params)
{
    // Without a provider the factory's own profiles are loaded and its provider is used. A
    // provider passed in is loaded instead and serves to find the element; profile names in the
    // parameters are still resolved through the factory.
    if (provider == nullptr) {
        if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
            return nullptr;
        }
        provider = self->qosProvider;
    } else if (DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return nullptr;
    }
    // Loading can succeed without any profiles being present, so this is tested separately before
    // the XML tree is searched.
    if (!DDS_QosProvider_are_profiles_loaded(provider)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "XML profiles");
        return nullptr;
    }
    // The provider first picks the root to search for this name, and the same name is then looked
    // up below that root.
    DDS_XMLObject *element = DDS_XMLObject_lookup(DDS_QosProvider_get_xml_root_for_nameI(provider, configuration_name),
                                                   configuration_name);
    if (element == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LIBRARY_NOT_FOUND_s, configuration_name);
        return nullptr;
    }
    // The name can designate any kind of element. The kind is checked here so that the narrowing
    // below is made on a participant element.
    if (!DDS_XMLParticipant_isXmlParticipantObject(element)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s: the element '%s' is not a participant configuration\n", __func__,
                                 configuration_name);
        return nullptr;
    }
    DDS_DomainParticipant *participant = DDS_FactoryXmlPlugin_createParticipant(
            self->xmlPlugin, DDS_XMLParticipant_narrow(element), params, DDS_BOOLEAN_TRUE);
    if (participant == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:!create DomainParticipant from configuration \"%s\"\n", __func__,
                                 configuration_name);
    }
    return participant;
}

// Public entry that checks its arguments, which the internal variant does not do, and passes a
// null provider so that the factory's own profiles are used.
DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config_w_params(
        DDS_DomainParticipantFactory *self, const char *configuration_name,
        const struct DDS_DomainParticipantConfigParams_t *params)
{
    if (self == nullptr || configuration_name == nullptr || params == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : configuration_name == nullptr ? "configuration_name" : "params");
        return nullptr;
    }
    return DDS_DomainParticipantFactory_create_participant_from_config_w_paramsI(self, nullptr, configuration_name,
                                                                                params);
}

// Uses the default parameters. Null arguments need no test here, since the called function rejects
// them and the null result is logged once more.
DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config(DDS_DomainParticipantFactory *self,
                                                                                  const char *configuration_name)
{
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_from_config_w_params(
            self, configuration_name, &DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT);
    if (participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant with default parameters");
    }
    return participant;
}

// Checks the pointers and leaves the validation of the table to the plug-in. A table that the
// plug-in rejects gives DDS_RETCODE_ERROR, while a null argument gives DDS_RETCODE_BAD_PARAMETER.
// The structure may be modified: allowed but missing proxy hooks are filled in.
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(
        DDS_DomainParticipantFactory *self, DDS_FactoryPluginSupport *support, DDS_Boolean allow_noop_user_proxy,
        DDS_Boolean allow_default_dynamic_data_proxy)
{
    if (self == nullptr || support == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "factoryPluginSupport");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_FactoryXmlPlugin_setFactoryPluginSupportI(self->xmlPlugin, support, allow_noop_user_proxy,
                                                       allow_default_dynamic_data_proxy)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "factoryPluginSupport");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The strict form: with both flags false, all twelve hooks have to be supplied.
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_supportI(DDS_DomainParticipantFactory *self,
                                                                         DDS_FactoryPluginSupport *support)
{
    return DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(self, support, DDS_BOOLEAN_FALSE,
                                                                            DDS_BOOLEAN_FALSE);
}

// Needs a valid factory, as self is dereferenced without a test. The kind applies to entities
// created after the call.
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_service_qosI(DDS_DomainParticipantFactory *self,
                                                                             DDS_Long kind)
{
    return DDS_FactoryXmlPlugin_setServiceQos(self->xmlPlugin, kind);
}

}  // extern "C"

// ---- Entities of a configuration in an existing participant, publisher or subscriber -----------------------

namespace {

/* The element a configuration name designates in the factory's loaded profiles, with the factory's
 * plug-in; NULL (logged) when there is none. */
DDS_XMLObject *configurationElement(const char *function, DDS_DomainParticipantFactory *factory,
                                    const char *configurationName, DDS_FactoryXmlPlugin **plugin)
{
    // Profiles are loaded before the lock is taken; the lock then covers only the search and the
    // read of the plug-in pointer.
    if (DDS_DomainParticipantFactory_load_profilesI(factory, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return nullptr;
    }
    FactoryLock lock(factory);
    if (!lock.locked()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return nullptr;
    }
    // A failed search leaves this null and does not return at once, so that the lock is released
    // by the explicit unlock below, whose result is checked.
    DDS_XMLObject *element = nullptr;
    if (!DDS_QosProvider_are_profiles_loaded(factory->qosProvider)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "XML profiles");
    } else if ((element = DDS_XMLObject_lookup(
                        DDS_QosProvider_get_xml_root_for_nameI(factory->qosProvider, configurationName),
                        configurationName)) == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LIBRARY_NOT_FOUND_s, configurationName);
    }
    *plugin = factory->xmlPlugin;
    // Released before the element is used. The creation functions run without this lock, and
    // assertRegisteredType takes the factory lock again for itself.
    if (!lock.unlock()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unblock factory");
        return nullptr;
    }
    return element;
}

/* Runs a plug-in creation with parameters that take every QoS from the configuration. */
template <typename Create>
auto withConfigParams(Create &&create)
{
    // The parameters live only for the duration of the callback, so create must not keep the
    // pointer. The result is taken before they are finalized; its type follows the callback, a
    // topic pointer in one case and a return code in the others.
    DDS_DomainParticipantConfigParams_t params = {};
    DDS_DomainParticipantConfigParams_t_initialize(&params);
    auto result = create(&params);
    DDS_DomainParticipantConfigParams_t_finalize(&params);
    return result;
}

}  // namespace

extern "C" {

// Creates the topic in self, or returns the one already there under the same topic name. The
// participant element that encloses the topic element is used to resolve its type, and self need
// not have been created from that element.
DDS_Topic *DDS_DomainParticipant_create_topic_from_config(DDS_DomainParticipant *self, const char *configuration_name)
{
    if (self == nullptr || configuration_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "configuration_name");
        return nullptr;
    }
    DDS_FactoryXmlPlugin *plugin = nullptr;
    DDS_XMLObject *element = configurationElement(__func__, DDS_DomainParticipant_get_participant_factoryI(self),
                                                  configuration_name, &plugin);
    if (element == nullptr) {
        return nullptr;
    }
    // Types are looked up in the enclosing element, so a topic element whose parent is missing or
    // is not a participant cannot be used.
    DDS_XMLParticipant *xmlParticipant = element->parent != nullptr ? DDS_XMLParticipant_narrow(element->parent)
                                                                    : nullptr;
    DDS_XMLTopic *xmlTopic = DDS_XMLTopic_narrow(element);
    if (xmlParticipant == nullptr || xmlTopic == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "xmlParticipant");
        return nullptr;
    }
    // The callback runs before withConfigParams returns, so capturing the local variables by
    // reference is sound.
    return withConfigParams([&](const DDS_DomainParticipantConfigParams_t *params) {
        return DDS_FactoryXmlPlugin_assertTopic(plugin, self, xmlParticipant, xmlTopic, params);
    });
}

// Creates all copies of one writer element under an existing publisher; writers may be null if the
// caller does not need them. Any failure after the argument check is returned as
// DDS_RETCODE_ERROR, so a reference to an unknown topic is not told apart from other errors by its
// code.
DDS_ReturnCode_t DDS_Publisher_create_datawriters_from_config(DDS_Publisher *self, struct DDS_DataWriterSeq *writers,
                                                              const char *configuration_name)
{
    if (self == nullptr || configuration_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "configuration_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_FactoryXmlPlugin *plugin = nullptr;
    DDS_XMLObject *element = configurationElement(
            __func__, DDS_Entity_get_participant_factoryI(DDS_Publisher_as_entity(self)), configuration_name, &plugin);
    // A null element has already been logged by configurationElement; an element of another kind
    // narrows to null. Both lead to DDS_RETCODE_ERROR below without a creation attempt.
    DDS_XMLDataWriter *xmlWriter = element != nullptr ? DDS_XMLDataWriter_narrow(element) : nullptr;
    const DDS_ReturnCode_t rc =
            xmlWriter == nullptr ? DDS_RETCODE_ERROR
                                 : withConfigParams([&](const DDS_DomainParticipantConfigParams_t *params) {
                                       return DDS_FactoryXmlPlugin_createDataWriters(plugin, writers, self, xmlWriter,
                                                                                     params);
                                   });
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:!create DataWriter from configuration \"%s\"\n", __func__, configuration_name);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Reader counterpart of DDS_Publisher_create_datawriters_from_config, except that it passes the
// inner return code on. A reader element that refers to an unknown topic gives
// DDS_RETCODE_PRECONDITION_NOT_MET here.
DDS_ReturnCode_t DDS_Subscriber_create_datareaders_from_config(DDS_Subscriber *self, struct DDS_DataReaderSeq *readers,
                                                               const char *configuration_name)
{
    if (self == nullptr || configuration_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "configuration_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_FactoryXmlPlugin *plugin = nullptr;
    DDS_XMLObject *element = configurationElement(
            __func__, DDS_Entity_get_participant_factoryI(DDS_Subscriber_as_entity(self)), configuration_name, &plugin);
    DDS_XMLDataReader *xmlReader = element != nullptr ? DDS_XMLDataReader_narrow(element) : nullptr;
    if (xmlReader == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t rc = withConfigParams([&](const DDS_DomainParticipantConfigParams_t *params) {
        return DDS_FactoryXmlPlugin_createDataReaders(plugin, readers, self, xmlReader, params);
    });
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SUBSCRIPTION, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:!create DataReader from configuration \"%s\"\n", __func__, configuration_name);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DomainParticipant_create_publishers_from_config(DDS_DomainParticipant *self,
                                                                     struct DDS_PublisherSeq *publishers,
                                                                     const char *configuration_name)
{
    if (self == nullptr || configuration_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "configuration_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Named and kept in a variable so that the scope lasts until the function returns and covers
    // both the search and the creation.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "Pu");
    DDS_FactoryXmlPlugin *plugin = nullptr;
    DDS_XMLObject *element = configurationElement(__func__, DDS_DomainParticipant_get_participant_factoryI(self),
                                                  configuration_name, &plugin);
    if (element == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // An element of another kind narrows to nothing (the narrowing warns): nothing is created.
    DDS_XMLPublisher *xmlPublisher = DDS_XMLPublisher_narrow(element);
    // Writers nested in the publisher element are always created along with it, as the last
    // argument is true. The inner return code is passed to the caller unchanged.
    const DDS_ReturnCode_t rc =
            xmlPublisher == nullptr ? DDS_RETCODE_ERROR
                                    : withConfigParams([&](const DDS_DomainParticipantConfigParams_t *params) {
                                          return DDS_FactoryXmlPlugin_createPublishers(plugin, publishers, self,
                                                                                       xmlPublisher, params,
                                                                                       DDS_BOOLEAN_TRUE);
                                      });
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:!create Publisher from configuration \"%s\"\n", __func__, configuration_name);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DomainParticipant_create_subscribers_from_config(DDS_DomainParticipant *self,
                                                                      struct DDS_SubscriberSeq *subscribers,
                                                                      const char *configuration_name)
{
    if (self == nullptr || configuration_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "configuration_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Lasts until the function returns, over the lookup as well as the creation of subscribers and
    // readers.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "Su");
    DDS_FactoryXmlPlugin *plugin = nullptr;
    DDS_XMLObject *element = configurationElement(__func__, DDS_DomainParticipant_get_participant_factoryI(self),
                                                  configuration_name, &plugin);
    if (element == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DDS_XMLSubscriber *xmlSubscriber = DDS_XMLSubscriber_narrow(element);
    // Same path as for publishers: the nested readers are created too, and an element that is not
    // a subscriber ends in DDS_RETCODE_ERROR.
    const DDS_ReturnCode_t rc =
            xmlSubscriber == nullptr ? DDS_RETCODE_ERROR
                                     : withConfigParams([&](const DDS_DomainParticipantConfigParams_t *params) {
                                           return DDS_FactoryXmlPlugin_createSubscribers(plugin, subscribers, self,
                                                                                         xmlSubscriber, params,
                                                                                         DDS_BOOLEAN_TRUE);
                                       });
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILURE_TEMPLATE,
                                 "%s:!create Subscriber from configuration \"%s\"\n", __func__, configuration_name);
    }
    return rc;
}

// Only self is checked here; a null configuration name is rejected by the publisher's function,
// after the implicit publisher has been obtained. That publisher comes from the participant
// directly and not through the plug-in's table.
DDS_ReturnCode_t DDS_DomainParticipant_create_datawriters_from_config(DDS_DomainParticipant *self,
                                                                      struct DDS_DataWriterSeq *writers,
                                                                      const char *configuration_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Publisher *implicit = DDS_DomainParticipant_get_implicit_publisher(self);
    if (implicit == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "implicit publisher");
        return DDS_RETCODE_ERROR;
    }
    return DDS_Publisher_create_datawriters_from_config(implicit, writers, configuration_name);
}

// Mirrors the writer variant: the implicit subscriber is obtained first, then the subscriber's
// function checks the configuration name and returns its code unchanged.
DDS_ReturnCode_t DDS_DomainParticipant_create_datareaders_from_config(DDS_DomainParticipant *self,
                                                                      struct DDS_DataReaderSeq *readers,
                                                                      const char *configuration_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Subscriber *implicit = DDS_DomainParticipant_get_implicit_subscriber(self);
    if (implicit == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "implicit subscriber");
        return DDS_RETCODE_ERROR;
    }
    return DDS_Subscriber_create_datareaders_from_config(implicit, readers, configuration_name);
}

}  // extern "C"

// ---- Type supports registered at the factory ---------------------------------------------------------------

extern "C" {

// Gives back the register function an application supplied under this name, or null. Only records
// with a nil handle that hold a user proxy qualify, so types defined in XML and types registered
// through another creator are passed over. It takes no lock itself.
DDS_ProxyTypeSupport_UserRegisterFunction DDS_FactoryXmlPlugin_findUserRegisterFunctionI(DDS_FactoryXmlPlugin *plugin,
                                                                                        const char *type_name)
{
    for (DDS_ProxyTypeSupportInfo *record = plugin->proxyTypeSupportInfoList.first; record != nullptr;
         record = record->next) {
        // Comparing the proxy's registerType with the user variant identifies the kind of proxy.
        // That has to hold before userData is read, since only then is it known to contain a
        // register function.
        if (!record->participantHandle.isValid && std::strcmp(record->registeredTypeName, type_name) == 0 &&
            record->proxyTypeSupport->registerType == DDS_UserProxyTypeSupport_registerType) {
            return reinterpret_cast<DDS_ProxyTypeSupport_UserRegisterFunction>(record->proxyTypeSupport->userData);
        }
    }
    return nullptr;
}

// Removes the application's own type registrations and leaves records bound to a participant or
// made by other proxy kinds. Participants created later no longer find the removed types and need
// a definition in the document instead.
void DDS_FactoryXmlPlugin_removeUserTypeInfosI(DDS_FactoryXmlPlugin *plugin)
{
    auto &list = plugin->proxyTypeSupportInfoList;
    DDS_ProxyTypeSupportInfo *record = list.first;
    while (record != nullptr) {
        // Saved first, since the record may be deleted in this pass.
        DDS_ProxyTypeSupportInfo *next = record->next;
        // Unlinking mends both neighbours, or the list's ends where a neighbour is missing. With a
        // user record, a dynamic one and another user record, the first pass moves first to the
        // dynamic record, the third moves last back to it, and count falls from 3 to 1.
        if (!record->participantHandle.isValid &&
            record->proxyTypeSupport->registerType == DDS_UserProxyTypeSupport_registerType) {
            (record->prev != nullptr ? record->prev->next : list.first) = next;
            (next != nullptr ? next->prev : list.last) = record->prev;
            --list.count;
            // Deleted only after the record is out of the list, so the list never links to freed
            // memory. Register functions found earlier stay usable, as they belong to the
            // application and not to the proxy.
            DDS_ProxyTypeSupport_delete(record->proxyTypeSupport);
            DDS_ProxyTypeSupportInfo_delete(record);
        }
        record = next;
    }
}

}  // extern "C"
