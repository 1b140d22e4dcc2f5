/* Transport plug-in support: installing plug-ins in a participant's transport configurator, their
 * routes, lookups, the UDP statistics and test hooks. */
#include "redevadi/plugins/kova_transport_support.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/dds_log.h"
#include "dave/transport/dave_netio_configurator.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "netio/netio_plugin_transport.h"
#include "netio/netio_udp.h"
#include "netio/netio_udp_wan.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/qos/dds_c_qos_transport.h"

namespace {

// Every exception logged in this file carries this submodule mask, including those written through
// DDSLog_exceptionTemplate.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_KOVA_TRANSPORT;

// A handle is one participant pointer plus the three fields of the plug-in reference, so the two
// sizes may differ by exactly one pointer. The check covers size only; refOf and setRef copy field
// by field and don't rely on the two layouts matching.
static_assert(sizeof(VOXNetioTransportPluginRef) == sizeof(KOVA_Transport_Handle_t) - sizeof(void *),
              "the handle holds the participant and a plug-in reference");
// Only message_size_max is compared, as a sample of the shared leading part. A field inserted
// ahead of it in one record but not the other stops the build here, instead of letting code that
// treats one record as the other read shifted values.
static_assert(offsetof(KOVA_Transport_Property_t, message_size_max) ==
                      offsetof(VOXNetioPluginProperty, message_size_max),
              "a transport property record begins with the plug-in property");

// Drops the participant and keeps the part of the handle that the configurator understands. The
// braces initialise by position, so the order plugin, epoch, reserved has to match the declaration
// of VOXNetioTransportPluginRef.
VOXNetioTransportPluginRef refOf(const KOVA_Transport_Handle_t &handle)
{
    return VOXNetioTransportPluginRef{handle.plugin, handle.epoch, handle.reserved};
}

// The reverse of refOf. It leaves handle->participant alone; registration and lookup set that
// field themselves as their last step, once nothing else can fail.
void setRef(KOVA_Transport_Handle_t *handle, const VOXNetioTransportPluginRef &ref)
{
    handle->plugin = ref.plugin;
    handle->epoch = ref.epoch;
    handle->reserved = ref.reserved;
}

// Registration, route changes and changes to builtin properties use this as their gate, because
// they are accepted only before the participant is enabled. The cast treats the participant as its
// entity base, and a null participant has to be screened out before the call.
bool enabled(DDS_DomainParticipant *participant)
{
    return DDS_Entity_is_enabled(reinterpret_cast<DDS_Entity *>(participant)) != DDS_BOOLEAN_FALSE;
}

/* The plug-in of a class id in the participant's configurator (installed or builtin), or NULL. */
VOXNetioPlugin *pluginOfClass(DDS_DomainParticipant *participant, DDS_Long classId)
{
    // Both the configurator and the worker are fetched and checked before the lookup, so callers
    // get one null result for three cases: no configurator, no worker, or no plug-in of that
    // class. A caller that needs to tell them apart has to test the first two itself, as the
    // liveliness statistics function does.
    VOXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(participant);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (configurator == nullptr || worker == nullptr) {
        return nullptr;
    }
    return VOXNetioConfigurator_getPluginByClass(configurator, classId, worker);
}

// The widest of the class checks in this file, used by the liveliness statistics. The fake-address
// and interface-status functions list their own smaller sets, so adding a class here doesn't open
// those functions to it.
bool isUdpClass(DDS_Long classId)
{
    return classId == KOVA_TRANSPORT_CLASSID_UDPv4 || classId == KOVA_TRANSPORT_CLASSID_UDPv6 ||
           classId == KOVA_TRANSPORT_CLASSID_UDPv6_510 || classId == KOVA_TRANSPORT_CLASSID_UDPv4_WAN;
}

// Common body of the send and receive route functions. bits is the length of the address prefix,
// from 0 to 128, and send picks which kind of route is added. The checks run in the order handle,
// enabled state, range, bit count, and that order decides which return code a caller sees when
// several arguments are bad.
DDS_ReturnCode_t addRoute(const KOVA_Transport_Handle_t &handle, const KOVA_Transport_Address_t *range,
                          DDS_UnsignedLong bits, bool send)
{
    // A handle returned by a failed registration is KOVA_TRANSPORT_HANDLE_NIL, with a null
    // participant, a null plug-in and epoch -1, so it is caught here. The test must come before
    // the enabled check, which uses the participant.
    if (handle.participant == nullptr || handle.plugin == nullptr || handle.epoch == -1) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "transport_handle_in must be valid");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Routes can be added only while the participant is still disabled. This is reported as an
    // unmet precondition rather than a bad parameter, so a caller can tell wrong timing from wrong
    // arguments.
    if (enabled(handle.participant)) {
        DDSLog_exception(kSubmodule, DDS_LOG_PARTICIPANT_ENABLED_ERROR);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (range == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "address_range_in must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // bits is unsigned, so only the upper limit needs a test. It also keeps the subtraction below
    // within 0 to 128 and makes the cast to int32_t lossless.
    if (bits > 128) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "0 <= address_range_bit_count_in <= 128");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(handle.participant);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(handle.participant);
    VOXNetioAddressFilter filter;
    std::memset(&filter, 0, sizeof(filter));
    // The filter takes the number of bits left over after the prefix, not the prefix length. A
    // prefix of 120 bits is passed as 8, a prefix of 128 as 0, and a prefix of 0 as 128.
    VOXNetioAddressFilter_from(&filter, range->network_ordered_value, 128 - static_cast<int32_t>(bits), 0);
    const VOXNetioTransportPluginRef ref = refOf(handle);
    // Sending maps to a destination route and receiving to an entryport route. Both configurator
    // calls report success as nonzero, which is turned into one bool so that the failure path
    // below can be shared.
    const bool ok = send ? VOXNetioConfigurator_addDestinationRoute(configurator, 0, &filter, &ref, 0, worker) != 0
                         : VOXNetioConfigurator_addEntryportRoute(configurator, &filter, &ref, worker) != 0;
    if (!ok) {
        DDSLog_exception(kSubmodule, send ? DDS_LOG_TRANSPORT_SEND_ROUTE : DDS_LOG_TRANSPORT_RECEIVE_ROUTE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Accepts a null plug-in and passes the null on. The statistics function tests the result itself,
// while the fake-address, interface-status and binding-ping functions hand it straight to the
// netio call.
vox::netio::Transport *udpTransportOf(KOVA_Transport_Plugin *plugin)
{
    return plugin != nullptr ? vox::netio::transportOfPlugin(plugin) : nullptr;
}

// Copies as many bytes as the netio address type holds, keeping them in network order. The pointer
// isn't checked, so the caller must rule out null first.
vox::netio::Address addressOf(const KOVA_Transport_Address_t *address)
{
    vox::netio::Address a{};
    std::memcpy(a.data(), address->network_ordered_value, a.size());
    return a;
}

}  // namespace

extern "C" {

// The failure value of registration and the starting value of lookup. Its null participant, null
// plug-in and epoch of -1 are each enough on their own for the route functions to refuse it.
const KOVA_Transport_Handle_t KOVA_TRANSPORT_HANDLE_NIL = {nullptr, nullptr, -1, 0};

// Installs a caller-supplied plug-in and returns the handle needed for adding routes. There is no
// return code: each failure is logged and gives back KOVA_TRANSPORT_HANDLE_NIL, so callers have to
// inspect the handle. All checks and the alias conversion come before the install call, so a
// rejected request never reaches the installer.
KOVA_Transport_Handle_t KOVA_Transport_Support_register_transport(DDS_DomainParticipant *participant_in,
                                                                  KOVA_Transport_Plugin *transport_in,
                                                                  const DDS_StringSeq *aliases_in,
                                                                  const KOVA_Transport_Address_t *network_address_in)
{
    KOVA_Transport_Handle_t handle = KOVA_TRANSPORT_HANDLE_NIL;
    char aliasList[VOX_NETIO_ALIAS_LIST_SIZE];
    // Clearing the buffer makes it an empty, terminated string before the alias conversion writes
    // to it.
    std::memset(aliasList, 0, sizeof(aliasList));
    if (participant_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant_in must be  non-NULL");
        return handle;
    }
    // A transport can be added only before the participant is enabled. The check follows the null
    // test because it needs a participant to ask.
    if (enabled(participant_in)) {
        DDSLog_exception(kSubmodule, DDS_LOG_PARTICIPANT_ENABLED_ERROR);
        return handle;
    }
    // One test covers three pointers, and the message names the first that is null in the order
    // transport, aliases, address. If both the aliases and the address are null, only the aliases
    // are reported.
    if (transport_in == nullptr || aliases_in == nullptr || network_address_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         transport_in == nullptr  ? "transport_in must be non-NULL"
                         : aliases_in == nullptr ? "aliases_in must be non-NULL"
                                                 : "network_address_in must be non-NULL");
        return handle;
    }
    // The installer takes the aliases as one text list in a fixed buffer of
    // VOX_NETIO_ALIAS_LIST_SIZE, not as a string sequence. A conversion failure ends the call
    // before anything is installed.
    if (DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliasList, aliases_in) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "aliases_in could not be converted to internal format");
        return handle;
    }
    VOXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(participant_in);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_in);
    // A second shared memory transport is refused. Both conditions have to hold: the new plug-in
    // has the shared memory class id, and the configurator already finds a plug-in of that class.
    // The first such transport therefore passes, and a plug-in without a property record skips the
    // test because it has no class id to compare.
    if (transport_in->property != nullptr &&
        transport_in->property->classid == VOXNetioConfigurator_getShmemTransportClassId(configurator, worker) &&
        VOXNetioConfigurator_getPluginByClass(configurator, transport_in->property->classid, worker) != nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "Only one shared memory transport is accepted");
        return handle;
    }
    // The reference starts with the same null and -1 values as the nil handle and is filled in by
    // the installer.
    VOXNetioTransportPluginRef ref{nullptr, -1, 0};
    if (!VOXNetioConfigurator_installTransportPlugin(configurator, &ref, transport_in, aliasList,
                                                     network_address_in->network_ordered_value, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, aliasList);
        return handle;
    }
    // The handle is filled only after the install has succeeded. A returned handle whose
    // participant is set therefore stands for an installed plug-in.
    setRef(&handle, ref);
    handle.participant = participant_in;
    return handle;
}

// Finds the handle of a plug-in from its pointer, and optionally its aliases and network address.
// Either output may be null when the caller doesn't want it. There is no enabled check, so lookup
// also works after the participant has been enabled, unlike registration.
KOVA_Transport_Handle_t KOVA_Transport_Support_lookup_transport(DDS_DomainParticipant *participant_in,
                                                                DDS_StringSeq *aliases_out,
                                                                KOVA_Transport_Address_t *network_address_out,
                                                                KOVA_Transport_Plugin *transport_in)
{
    KOVA_Transport_Handle_t handle = KOVA_TRANSPORT_HANDLE_NIL;
    char aliasList[VOX_NETIO_ALIAS_LIST_SIZE];
    std::memset(aliasList, 0, sizeof(aliasList));
    if (participant_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant_in must be  non-NULL");
        return handle;
    }
    if (transport_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "transport_in must be non-NULL");
        return handle;
    }
    VOXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(participant_in);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_in);
    VOXNetioTransportPluginRef ref{nullptr, -1, 0};
    // The query fills aliasList and ref, and writes the address directly into the caller's
    // structure. When no address is wanted a null pointer is passed in its place, so
    // network_address_out is never dereferenced while null.
    if (!VOXNetioConfigurator_queryTransportPlugin(configurator, aliasList,
                                                   network_address_out != nullptr
                                                           ? network_address_out->network_ordered_value
                                                           : nullptr,
                                                   &ref, transport_in, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, aliasList);
        return handle;
    }
    // The reference is stored before the aliases are converted and the participant after. If the
    // conversion fails, the returned handle has a plug-in but a null participant, and addRoute
    // rejects it. Callers should judge success by the participant field, not by the plug-in alone.
    setRef(&handle, ref);
    if (aliases_out != nullptr &&
        DDS_TransportSelectionQosPolicy_StringSeq_from_AliasList(aliases_out, aliasList) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "aliases_in could not be converted from internal format");
        return handle;
    }
    handle.participant = participant_in;
    return handle;
}

// The true flag selects a destination route in addRoute, along with the send-route message on
// failure. The handle is passed by value, so the caller's copy isn't changed.
DDS_ReturnCode_t KOVA_Transport_Support_add_send_route(const KOVA_Transport_Handle_t transport_handle_in,
                                                       const KOVA_Transport_Address_t *address_range_in,
                                                       DDS_UnsignedLong address_range_bit_count_in)
{
    return addRoute(transport_handle_in, address_range_in, address_range_bit_count_in, true);
}

// Same checks and bit-count rules as the send route; the false flag selects an entryport route and
// the receive-route message.
DDS_ReturnCode_t KOVA_Transport_Support_add_receive_route(const KOVA_Transport_Handle_t transport_handle_in,
                                                          const KOVA_Transport_Address_t *address_range_in,
                                                          DDS_UnsignedLong address_range_bit_count_in)
{
    return addRoute(transport_handle_in, address_range_in, address_range_bit_count_in, false);
}

// Reading is allowed whether or not the participant is enabled. The property arrives as a void
// pointer, so nothing here can check its type: the caller must pass the structure that belongs to
// the given kind.
DDS_ReturnCode_t KOVA_Transport_Support_get_builtin_transport_property(DDS_DomainParticipant *participant_in,
                                                                       DDS_TransportBuiltinKindMask kind,
                                                                       void *builtin_transport_property_inout)
{
    if (participant_in == nullptr || builtin_transport_property_inout == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         participant_in == nullptr ? "participant_in must be  non-NULL"
                                                   : "builtin_transport_property_inout must be  non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipant_get_builtin_transport_property(participant_in, kind,
                                                                builtin_transport_property_inout);
}

// Same pairing rule as the getter: the structure behind the void pointer must be the one for kind.
DDS_ReturnCode_t KOVA_Transport_Support_set_builtin_transport_property(DDS_DomainParticipant *participant_in,
                                                                       DDS_TransportBuiltinKindMask kind,
                                                                       const void *builtin_transport_property_in)
{
    if (participant_in == nullptr || builtin_transport_property_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         participant_in == nullptr ? "participant_in must be  non-NULL"
                                                   : "builtin_transport_property_in must be  non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Builtin transport properties can change only until the participant is enabled. The getter
    // has no such limit.
    if (enabled(participant_in)) {
        DDSLog_exception(kSubmodule, DDS_LOG_PARTICIPANT_ENABLED_ERROR);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_DomainParticipant_set_builtin_transport_property(participant_in, kind, builtin_transport_property_in);
}

// Finds a plug-in by alias instead of by pointer or class id, and returns the plug-in itself
// rather than a handle. Each failure detected here is logged and gives null.
KOVA_Transport_Plugin *KOVA_Transport_Support_get_transport_plugin(DDS_DomainParticipant *participant_in,
                                                                   const char *alias_in)
{
    if (participant_in == nullptr || alias_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         participant_in == nullptr ? "participant_in must be  non-NULL" : "alias_in must be  non-NULL");
        return nullptr;
    }
    VOXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(participant_in);
    if (configurator == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "netio configurator not valid");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_in);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker not valid");
        return nullptr;
    }
    char aliasList[VOX_NETIO_ALIAS_LIST_SIZE];
    std::memset(aliasList, 0, sizeof(aliasList));
    // The configurator searches with an alias list, so the single string is first turned into a
    // list. The append works on existing content, which is why the buffer has to be cleared
    // beforehand.
    if (!VOXNetioAliasList_appendFromString(aliasList, alias_in)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "pluginAliasIn");
        return nullptr;
    }
    return VOXNetioConfigurator_getPluginFromAlias(configurator, 0, aliasList, worker);
}

// Reads a comma-separated property into an array of trimmed strings. A missing property is not an
// error: the call returns true and leaves all outputs as they were, so callers can set defaults
// first. On failure the outputs go through the finalizer, so list_out and length_out must already
// hold a matching list and length, or null and 0, on entry. A list returned with success belongs
// to the caller, who releases it with KOVA_Transport_Property_finalize_interface_list.
DDS_Boolean KOVA_Transport_Support_parse_interface_list(DDS_Long *length_out, char ***list_out, DDS_Long *key_counter,
                                                        DDS_Long *allocated_out, const DDS_PropertyQosPolicy *properties,
                                                        const char *prefix, const char *key, const char *fallback_key)
{
    if (length_out == nullptr || list_out == nullptr || key == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "interface list");
        return DDS_BOOLEAN_FALSE;
    }
    // The lookup helper takes a non-const policy. The cast only satisfies that signature; this
    // function doesn't write through the pointer.
    auto *policy = const_cast<DDS_PropertyQosPolicy *>(properties);
    const DDS_Property_t *found =
            policy != nullptr ? DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(policy, prefix, key) : nullptr;
    // The fallback key is tried only when the main key is absent. A main key that is present wins
    // even if its value is null, because the test looks at the property and not at its value.
    if (found == nullptr && fallback_key != nullptr && policy != nullptr) {
        found = DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(policy, prefix, fallback_key);
    }
    if (found == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const char *value = found->value != nullptr ? found->value : "";
    DDS_StringSeq items = DDS_SEQUENCE_INITIALIZER;
    bool ok = true;
    if (DDS_StringSeq_from_delimited_string(&items, value, ',') != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_ss, fallback_key != nullptr ? fallback_key : key, value);
        ok = false;
    }
    // A failed parse counts as zero items, so the allocation below is skipped and control goes
    // straight to the shared cleanup.
    const DDS_Long count = ok ? DDS_StringSeq_get_length(&items) : 0;
    if (ok) {
        *length_out = 0;
        *list_out = nullptr;
    }
    // A property that yields no items is still a success: the list stays null, the length stays 0,
    // and the key is counted below. allocated_out isn't set in that case, since there is no array
    // to release.
    if (ok && count >= 1) {
        // calloc leaves each slot null until its string has been duplicated. The array must later
        // be released with std::free, which the finalizer does.
        auto **array = static_cast<char **>(std::calloc(static_cast<std::size_t>(count), sizeof(char *)));
        if (array == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "interfaces list");
            ok = false;
        } else {
            // Tells the caller that the list is heap memory it now owns. It is set before the
            // strings are filled in and goes back to 0 if a later step fails.
            if (allocated_out != nullptr) {
                *allocated_out = 1;
            }
            *list_out = array;
            // length_out grows with each slot visited instead of being set once at the end, so if
            // a duplication fails halfway the finalizer walks just the slots handled so far. The
            // loop condition includes ok and therefore stops after the failing slot.
            for (DDS_Long i = 0; ok && i < count; ++i) {
                const char *item = DDS_StringSeq_get(&items, i);
                std::string trimmed = item != nullptr ? item : "";
                // Trims spaces and tabs around each item. For the value "eth0, lo" the second item
                // is " lo", where b is 1 and e is 2, so substr(1, 2) gives "lo". An item made up
                // only of blanks has no first character to find and becomes an empty string; it
                // keeps its place in the list and isn't dropped.
                const auto b = trimmed.find_first_not_of(" \t");
                const auto e = trimmed.find_last_not_of(" \t");
                trimmed = b == std::string::npos ? std::string() : trimmed.substr(b, e - b + 1);
                array[i] = DDS_String_dup(trimmed.c_str());
                if (array[i] == nullptr) {
                    DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "interfaces_list element");
                    ok = false;
                }
                *length_out = i + 1;
            }
        }
    }
    // Counts properties that were recognised and parsed, not interfaces. A list of three names
    // adds 1, and an absent property adds nothing because the function has already returned.
    if (ok && key_counter != nullptr) {
        ++*key_counter;
    }
    // The temporary sequence is released on both the success and the failure path. If that fails,
    // the whole call fails and the list built above is given up too.
    if (!DDS_StringSeq_finalize(&items)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SEQUENCE_NOT_OWNER);
        ok = false;
    }
    if (!ok) {
        // The single failure exit. It frees the array with the strings stored so far, resets the
        // list to null and the length to 0, and then clears the allocated flag, so the caller has
        // nothing left to release.
        KOVA_Transport_Property_finalize_interface_list(list_out, length_out);
        if (allocated_out != nullptr) {
            *allocated_out = 0;
        }
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Releases a list made by the parser: each string with DDS_String_free, to match DDS_String_dup,
// and the array with std::free, to match calloc. The list and length are reset afterwards, so a
// second call with the same variables finds nothing to free. If either pointer is null nothing
// happens at all.
void KOVA_Transport_Property_finalize_interface_list(char ***list, DDS_Long *length)
{
    if (list == nullptr || length == nullptr) {
        return;
    }
    if (*list != nullptr) {
        for (DDS_Long i = 0; i < *length; ++i) {
            DDS_String_free((*list)[i]);
        }
        std::free(*list);
    }
    *list = nullptr;
    *length = 0;
}

// Copies the transport's counters into the public structure. There is no status to return: a null
// plug-in, or one without a transport, gives all zeros, which looks the same as a transport that
// has carried no traffic.
void KOVA_Transport_UDP_get_statistics(KOVA_Transport_Plugin *plugin, KOVA_Transport_UDP_Statistics_t *statistics)
{
    vox::netio::Transport *transport = udpTransportOf(plugin);
    if (statistics == nullptr) {
        return;
    }
    // Clearing comes before the transport check so that the early return below still leaves
    // defined values in the output.
    std::memset(statistics, 0, sizeof(*statistics));
    if (transport == nullptr) {
        return;
    }
    // The counters are copied once into a local, so all the fields below are filled from the
    // result of a single statistics call.
    const vox::netio::TransportStatistics s = transport->statistics();
    statistics->datagrams_sent = s.datagramsSent;
    statistics->bytes_sent = s.bytesSent;
    statistics->datagrams_received = s.datagramsReceived;
    statistics->bytes_received = s.bytesReceived;
    statistics->send_failures = s.sendFailures;
    statistics->datagrams_dropped = s.datagramsDropped;
    statistics->datagrams_truncated = s.datagramsTruncated;
}

// Sets the fake address on the plug-in's transport. A null address is refused here because the
// same netio function is called with null to remove the address; without the check, a null passed
// by mistake would act as a removal.
DDS_Boolean KOVA_Transport_UDP_assert_fake_ip_address(KOVA_Transport_Plugin *plugin,
                                                      const KOVA_Transport_Address_t *address)
{
    if (address == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const vox::netio::Address a = addressOf(address);
    return vox::netio::setUdpFakeAddress(udpTransportOf(plugin), &a) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The counterpart of the assert function: it makes the same netio call with a null address.
DDS_Boolean KOVA_Transport_UDP_remove_fake_ip_address(KOVA_Transport_Plugin *plugin)
{
    return vox::netio::setUdpFakeAddress(udpTransportOf(plugin), nullptr) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The name is tested first, so a null name returns false without touching the transport. Any
// nonzero value of up counts as up.
DDS_Boolean KOVA_Transport_UDP_change_interface_status(KOVA_Transport_Plugin *plugin, const char *interface_name,
                                                       DDS_Long up)
{
    return interface_name != nullptr &&
                           vox::netio::setUdpInterfaceStatus(udpTransportOf(plugin), interface_name, up != 0)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Returns 1 or 0 as a number instead of a DDS_Boolean, and the participant-level function compares
// it with 0. Inside this function the parameter hides the file's enabled() helper.
DDS_Long KOVA_Transport_UDP_change_binding_ping_generation(KOVA_Transport_Plugin *plugin, DDS_Octet enabled)
{
    /* Binding pings belong to the WAN transport: a UDPv4 or UDPv6 plug-in refuses. */
    return vox::netio::setWanBindingPingGeneration(udpTransportOf(plugin), (enabled & 0xFF) != 0) ? 1 : 0;
}

// Participant-level access to the UDPv4 counters. Having no matching plug-in is reported as
// DDS_RETCODE_NO_DATA and isn't logged, and statistics_out is left unwritten in that case.
DDS_ReturnCode_t KOVA_Transport_Support_get_udpv4_statistics(DDS_DomainParticipant *participant_in,
                                                             KOVA_Transport_UDP_Statistics_t *statistics_out)
{
    if (participant_in == nullptr || statistics_out == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioPlugin *plugin = pluginOfClass(participant_in, KOVA_TRANSPORT_CLASSID_UDPv4);
    // The WAN plug-in is only a substitute for a missing plain UDPv4 one. If both are installed,
    // the plain plug-in's counters are returned and the WAN counters are not added to them.
    if (plugin == nullptr) {
        plugin = pluginOfClass(participant_in, KOVA_TRANSPORT_CLASSID_UDPv4_WAN);
    }
    if (plugin == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    KOVA_Transport_UDP_get_statistics(plugin, statistics_out);
    return DDS_RETCODE_OK;
}

// Looks up KOVA_TRANSPORT_CLASSID_UDPv6 alone. There is no second class to fall back on, so a
// plug-in installed as KOVA_TRANSPORT_CLASSID_UDPv6_510 gives DDS_RETCODE_NO_DATA here.
DDS_ReturnCode_t KOVA_Transport_Support_get_udpv6_statistics(DDS_DomainParticipant *participant_in,
                                                             KOVA_Transport_UDP_Statistics_t *statistics_out)
{
    if (participant_in == nullptr || statistics_out == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioPlugin *plugin = pluginOfClass(participant_in, KOVA_TRANSPORT_CLASSID_UDPv6);
    if (plugin == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    KOVA_Transport_UDP_get_statistics(plugin, statistics_out);
    return DDS_RETCODE_OK;
}

// Returns four counters from one of two groups. Setting either selector, or both, chooses the
// group that starts at send_failures; with both clear it starts at datagrams_sent. Any of the four
// outputs may be null and is then skipped.
DDS_ReturnCode_t KOVA_Transport_Support_get_udp_liveliness_statistics(DDS_DomainParticipant *participant_in,
                                                                      DDS_UnsignedLongLong *out0,
                                                                      DDS_UnsignedLongLong *out1,
                                                                      DDS_UnsignedLongLong *out2,
                                                                      DDS_UnsignedLongLong *out3, DDS_Long class_id,
                                                                      DDS_Boolean selector1, DDS_Boolean selector2)
{
    if (participant_in == nullptr || !isUdpClass(class_id)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // pluginOfClass makes these two checks as well, but it returns null for each of them. Testing
    // here first lets the log say whether the configurator, the worker or the plug-in was missing.
    if (DDS_DomainParticipant_get_netio_configuratorI(participant_in) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "configurator");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DomainParticipant_get_workerI(participant_in) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioPlugin *plugin = pluginOfClass(participant_in, class_id);
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "transportPlugin");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    KOVA_Transport_UDP_Statistics_t s;
    KOVA_Transport_UDP_get_statistics(plugin, &s);
    const DDS_UnsignedLongLong *group = (selector1 || selector2) ? &s.send_failures : &s.datagrams_sent;
    DDS_UnsignedLongLong *outs[4] = {out0, out1, out2, out3};
    // Maps outputs to positions in the chosen group: out0 takes position 2, out1 position 0, out2
    // position 3 and out3 position 1. Positions count from the group's first member, so the field
    // order of KOVA_Transport_UDP_Statistics_t matters to this function and reordering that
    // structure would change what callers receive.
    const int order[4] = {2, 0, 3, 1};
    for (int i = 0; i < 4; ++i) {
        if (outs[i] != nullptr) {
            *outs[i] = group[order[i]];
        }
    }
    return DDS_RETCODE_OK;
}

// Accepts only the plain UDPv4 and the WAN class. The plug-in's own answer is discarded, so
// DDS_RETCODE_OK means that a plug-in of the class was found, not that it took the address.
DDS_ReturnCode_t KOVA_Transport_Support_assert_fake_address(DDS_DomainParticipant *participant_in,
                                                            const KOVA_Transport_Address_t *address, DDS_Long class_id)
{
    if (participant_in == nullptr || address == nullptr ||
        (class_id != KOVA_TRANSPORT_CLASSID_UDPv4 && class_id != KOVA_TRANSPORT_CLASSID_UDPv4_WAN)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioPlugin *plugin = pluginOfClass(participant_in, class_id);
    if (plugin == nullptr) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    (void) KOVA_Transport_UDP_assert_fake_ip_address(plugin, address);
    return DDS_RETCODE_OK;
}

// Fixes the class to plain UDPv4. A participant that has only the WAN plug-in gets
// DDS_RETCODE_PRECONDITION_NOT_MET, because there is no fallback as in the UDPv4 statistics.
DDS_ReturnCode_t KOVA_Transport_Support_assert_fake_ipv4_address(DDS_DomainParticipant *participant_in,
                                                                 const KOVA_Transport_Address_t *address)
{
    return KOVA_Transport_Support_assert_fake_address(participant_in, address, KOVA_TRANSPORT_CLASSID_UDPv4);
}

// Having no plug-in counts as success here, unlike in the assert function, since there is then no
// address to remove. Only the plain UDPv4 plug-in is looked up; an address asserted on the WAN
// plug-in stays in place.
DDS_ReturnCode_t KOVA_Transport_Support_remove_fake_ipv4_address(DDS_DomainParticipant *participant_in)
{
    if (participant_in == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (VOXNetioPlugin *plugin = pluginOfClass(participant_in, KOVA_TRANSPORT_CLASSID_UDPv4)) {
        (void) KOVA_Transport_UDP_remove_fake_ip_address(plugin);
    }
    return DDS_RETCODE_OK;
}

// Accepts the UDPv4, UDPv6 and WAN classes, but not KOVA_TRANSPORT_CLASSID_UDPv6_510. One log line
// names the first bad argument in the order participant, interface name, class.
DDS_ReturnCode_t KOVA_Transport_Support_change_interface_status(DDS_DomainParticipant *participant_in,
                                                                DDS_Long class_id, const char *interface_name,
                                                                DDS_Boolean up)
{
    if (participant_in == nullptr || interface_name == nullptr ||
        (class_id != KOVA_TRANSPORT_CLASSID_UDPv4 && class_id != KOVA_TRANSPORT_CLASSID_UDPv6 &&
         class_id != KOVA_TRANSPORT_CLASSID_UDPv4_WAN)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 participant_in == nullptr   ? "participant"
                                 : interface_name == nullptr ? "interface_name"
                                                             : "transport_class_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioPlugin *plugin = pluginOfClass(participant_in, class_id);
    if (plugin == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_FIND_TEMPLATE, "transport plugin for class %d\n",
                                 static_cast<int>(class_id));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Unlike the fake-address functions, this one passes the plug-in's refusal on to the caller as
    // DDS_RETCODE_ERROR.
    if (!KOVA_Transport_UDP_change_interface_status(plugin, interface_name, up ? 1 : 0)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_MODIFY_TEMPLATE, "status of interface %s to %s\n",
                                 interface_name, up ? "UP" : "DOWN");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// There is no class argument because the setting is looked up on the WAN class alone. A missing
// WAN plug-in gives DDS_RETCODE_PRECONDITION_NOT_MET, while a plug-in that refuses the change
// gives DDS_RETCODE_ERROR.
DDS_ReturnCode_t KOVA_Transport_Support_change_binding_ping_generation(DDS_DomainParticipant *participant_in,
                                                                       DDS_Boolean enabled_in)
{
    if (participant_in == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioPlugin *plugin = pluginOfClass(participant_in, KOVA_TRANSPORT_CLASSID_UDPv4_WAN);
    if (plugin == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_FIND_TEMPLATE, "transport plugin for class %d\n",
                                 static_cast<int>(KOVA_TRANSPORT_CLASSID_UDPv4_WAN));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (KOVA_Transport_UDP_change_binding_ping_generation(plugin, enabled_in ? 1 : 0) == 0) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_MODIFY_TEMPLATE, "binding ping generation status to %s\n",
                                 enabled_in ? "ENABLED" : "DISABLED");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
