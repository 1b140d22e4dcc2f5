// The builtin transport settings of a participant QoS element (transport_builtin and its udpv4,
// udpv4_wan, udpv6 and shmem children): checked and kept as the transports' properties.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/dds_log.h"
#include "dave/qos/dave_property_names_list.h"
#include "redevadi/common/dds_c_string.h"
#include "xml/dds_c_xml_qos_fields.hpp"
#include "zizo/zizo_string.h"

namespace ddsxml::qos {

// Only the mask is read through the field table. The settings nested in the transport elements
// become properties in DDS_XMLQos_onEndTransportBuiltinElement.
const Field TRANSPORT_BUILTIN_FIELDS[] = {
        maskField("mask", AT(DDS_TransportBuiltinQosPolicy, mask), BUILTIN_TRANSPORT_BITS)};
const std::size_t TRANSPORT_BUILTIN_FIELDS_COUNT = sizeof(TRANSPORT_BUILTIN_FIELDS) / sizeof(TRANSPORT_BUILTIN_FIELDS[0]);

namespace {

// Bits that connect settings to transports. Each setting carries one bit and each transport
// several, and a setting is accepted inside a transport element when the two share a bit.
enum TransportGroup : unsigned {
    COMMON = 0x1,
    UDP = 0x2,
    SHMEM_ONLY = 0x4,
    UDPV4_ONLY = 0x8,   // udpv4 and udpv4_wan
    UDPV6_ONLY = 0x10,
    WAN_ONLY = 0x20,
    ANY_UDP = 0x40,     // udpv4, udpv4_wan and udpv6
};

// What checkSetting demands of a setting's text. None takes any text, ZeroCopy is a boolean stored
// inverted, and Unsupported marks a tag that is recognised but dropped with a warning.
enum class Check { None, Unsigned, Signed, Boolean, Words, MaxEight, MinusOneToOne, ZeroOrOne, NotNegative, Port,
                   ZeroCopy, Unsupported };

struct TransportSetting {
    const char *tag;
    unsigned group;
    Check check;
    // Ends with NULL, and is set only for Check::Words, which walks it without a count.
    const char *const *words;
};

// Spellings accepted for the bitmap, compared without regard to case. The document's own spelling
// is what gets stored; it is not translated to a number or to one common word.
constexpr const char *BITMAP_WORDS[] = {"TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED",
                                        "TRANSPORT_PROPERTY_BITMAP_DEFAULT",
                                        "KOVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED",
                                        "KOVA_TRANSPORT_PROPERTIES_BITMAP_DEFAULT", nullptr};
constexpr const char *BLOCKING_WORDS[] = {"TRANSPORT_BLOCKING_ALWAYS",         "KOVA_TRANSPORT_UDPV4_BLOCKING_ALWAYS",
                                          "KOVA_TRANSPORT_UDPV6_BLOCKING_ALWAYS", "KOVA_TRANSPORT_UDP_BLOCKING_ALWAYS",
                                          "TRANSPORT_BLOCKING_NEVER",          "KOVA_TRANSPORT_UDPV4_BLOCKING_NEVER",
                                          "KOVA_TRANSPORT_UDPV6_BLOCKING_NEVER", "KOVA_TRANSPORT_UDP_BLOCKING_NEVER",
                                          nullptr};

// One row per setting, named by its tag. A new row also needs its property name in the list
// checked by everyKeyIsKnown, unless it is Unsupported, or the build stops. COMMON rows are stored
// under "parent." by keyOf.
constexpr TransportSetting TRANSPORT_SETTINGS[] = {
        {"properties_bitmap", COMMON, Check::Words, BITMAP_WORDS},
        {"thread_name_prefix", COMMON, Check::MaxEight, nullptr},
        {"gather_send_buffer_count_max", COMMON, Check::Unsigned, nullptr},
        {"message_size_max", COMMON, Check::Unsigned, nullptr},
        {"address_bit_count", COMMON, Check::Unsigned, nullptr},
        {"max_interface_count", COMMON, Check::Signed, nullptr},
        {"send_socket_buffer_size", UDP, Check::Unsigned, nullptr},
        {"recv_socket_buffer_size", UDP, Check::Unsigned, nullptr},
        {"multicast_ttl", UDP, Check::Unsigned, nullptr},
        {"interface_poll_period", UDP, Check::Unsigned, nullptr},
        {"protocol_overhead_max", UDP, Check::Unsigned, nullptr},
        {"unicast_enabled", UDP, Check::Boolean, nullptr},
        {"multicast_enabled", UDP, Check::Boolean, nullptr},
        {"multicast_loopback_disabled", UDP, Check::Boolean, nullptr},
        {"reuse_multicast_receive_resource", UDP, Check::Boolean, nullptr},
        {"disable_interface_tracking", UDP, Check::Boolean, nullptr},
        {"send_ping", UDP, Check::Boolean, nullptr},
        {"force_interface_poll_detection", UDP, Check::Boolean, nullptr},
        {"ignore_loopback_interface", UDP, Check::MinusOneToOne, nullptr},
        {"use_zero_copy", UDP, Check::ZeroCopy, nullptr},
        {"send_blocking", UDP, Check::Words, BLOCKING_WORDS},
        {"transport_priority_mask", UDP, Check::Signed, nullptr},
        {"transport_priority_mapping_low", UDP, Check::Signed, nullptr},
        {"transport_priority_mapping_high", UDP, Check::Signed, nullptr},
        {"public_address", UDP, Check::None, nullptr},
        {"ignore_nonrunning_interfaces", UDP, Check::ZeroOrOne, nullptr},
        {"join_multicast_group_timeout", UDP, Check::NotNegative, nullptr},
        {"multicast_interface", UDP, Check::Unsupported, nullptr},
        {"disable_auto_interface_config", UDP, Check::Unsupported, nullptr},
        {"received_message_count_max", SHMEM_ONLY, Check::Unsigned, nullptr},
        {"receive_buffer_size", SHMEM_ONLY, Check::Unsigned, nullptr},
        {"host_id", SHMEM_ONLY, Check::Unsigned, nullptr},
        {"use_530_from_uuid_locator", SHMEM_ONLY, Check::Boolean, nullptr},
        {"enable_udp_debugging", SHMEM_ONLY, Check::Boolean, nullptr},
        {"udp_debugging_address", SHMEM_ONLY, Check::None, nullptr},
        {"udp_debugging_port", SHMEM_ONLY, Check::None, nullptr},
        {"use_checksum", UDPV4_ONLY, Check::Boolean, nullptr},
        {"enable_v4mapped", UDPV6_ONLY, Check::Boolean, nullptr},
        {"port_offset", ANY_UDP, Check::Port, nullptr},
        {"binding_ping_period", WAN_ONLY, Check::Unsigned, nullptr},
};

// These four have no row in TRANSPORT_SETTINGS because their value is put together from several
// "element" children. They are stored under "parent." for each of the transports.
constexpr const char *INTERFACE_LISTS[] = {"allow_interfaces_list", "deny_interfaces_list",
                                           "allow_multicast_interfaces_list", "deny_multicast_interfaces_list"};

struct BuiltinTransport {
    const char *tag;
    const char *prefix;
    unsigned groups;
    int validated_as;  // the transport of the property names' table (DAVE_PROPERTY_*)
};
// The WAN transport has all the bits of udpv4 plus WAN_ONLY, 0x6B against 0x4B. So
// binding_ping_period (0x20) is accepted for udpv4_wan and for no other, while use_checksum (0x08)
// is accepted for both.
constexpr BuiltinTransport BUILTIN_TRANSPORTS[] = {
        {"shmem", "dds.transport.shmem.builtin.", COMMON | SHMEM_ONLY, DAVE_PROPERTY_SHMEM},
        {"udpv4", "dds.transport.UDPv4.builtin.", COMMON | UDP | UDPV4_ONLY | ANY_UDP, DAVE_PROPERTY_UDPV4},
        {"udpv4_wan", "dds.transport.UDPv4_WAN.builtin.", COMMON | UDP | UDPV4_ONLY | WAN_ONLY | ANY_UDP,
         DAVE_PROPERTY_UDPV4_WAN},
        {"udpv6", "dds.transport.UDPv6.builtin.", COMMON | UDP | UDPV6_ONLY | ANY_UDP, DAVE_PROPERTY_UDPV6}};

// The key after the transport's prefix that a setting is stored under: head, then tail.
struct SettingKey {
    const char *head;
    const char *tail;
};
constexpr SettingKey keyOf(const TransportSetting &setting)
{
    // message_size_max of shmem becomes "dds.transport.shmem.builtin.parent.message_size_max",
    // while settings of the other groups follow the prefix directly. The result is two pointers
    // and no joined string, so that everyKeyIsKnown can use it at compile time.
    if (setting.group == COMMON) {
        return {"parent.", setting.tag};
    }
    // The stored property has the opposite sense of the tag, so this name and the inverted value
    // from checkSetting belong together and must be changed together.
    return {"", setting.check == Check::ZeroCopy ? "no_zero_copy" : setting.tag};
}

// Every property these elements write is a name the property validation of its transport knows,
// or a participant made from the profile would be refused for it.
constexpr bool everyKeyIsKnown()
{
    for (const BuiltinTransport &transport : BUILTIN_TRANSPORTS) {
        for (const TransportSetting &setting : TRANSPORT_SETTINGS) {
            const SettingKey key = keyOf(setting);
            // Only pairs that can really be stored are tested: settings whose group the transport
            // has, without the Unsupported ones, for which no property is written.
            if ((setting.group & transport.groups) != 0 && setting.check != Check::Unsupported &&
                !vox::dave::property::isSettingOfEach(key.head, key.tail, transport.validated_as)) {
                return false;
            }
        }
        for (const char *list : INTERFACE_LISTS) {
            if (!vox::dave::property::isSettingOfEach("parent.", list, transport.validated_as)) {
                return false;
            }
        }
        // comm_ports has no row in the table either, and only the WAN transport stores it, so it
        // is tested separately.
        if ((transport.groups & WAN_ONLY) != 0 &&
            !vox::dave::property::isSettingOfEach("", "comm_ports", transport.validated_as)) {
            return false;
        }
    }
    return true;
}
static_assert(everyKeyIsKnown(), "a builtin transport setting is missing from DAVE_PROPERTY_TRANSPORT_SUFFIX_LIST");

constexpr std::size_t TRANSPORT_TEXT_MAX = 32767;  // an interface list or the comm_ports text
constexpr std::size_t TRANSPORT_VALUE_MAX = 2047;  // any other setting's text

// Adds text to the value being collected in self->nv_value across several start and end tags; NULL
// counts as empty. On failure the old value stays in place, still owned by self.
bool appendValue(DDS_XMLQos *self, const char *text, DDS_XMLContext *context)
{
    const std::size_t have = self->nv_value != nullptr ? std::strlen(self->nv_value) : 0;
    const std::size_t add = std::strlen(text);
    // The limit applies to the whole collected value: with 32760 characters present, 7 more fit
    // and 8 are refused.
    if (have + add > TRANSPORT_TEXT_MAX) {
        parseFailureAt(context, "value too long");
        return false;
    }
    char *grown = DDS_String_alloc(have + add);
    if (grown == nullptr) {
        internalFailure(context, "allocating string");
        return false;
    }
    if (have > 0) {
        std::memcpy(grown, self->nv_value, have);
    }
    // Copies the terminator of text along with it. The old string is freed only after this,
    // because the first copy reads from it.
    std::memcpy(grown + have, text, add + 1);
    DDS_String_free(self->nv_value);
    self->nv_value = grown;
    return true;
}

// Clearing the pointer makes the next appendValue start from an empty value and keeps the freed
// string from being used or freed again.
void resetValue(DDS_XMLQos *self)
{
    DDS_String_free(self->nv_value);
    self->nv_value = nullptr;
}

// Stores one property in the element's property policy. Asserting replaces the value of an
// existing property with the same name, so a setting given twice keeps its last value. The limit
// for the value comes from the caller.
bool assertTransportProperty(DDS_XMLQos *self, const std::string &key, const char *value, DDS_XMLContext *context,
                             std::size_t valueMax = TRANSPORT_TEXT_MAX)
{
    if (key.size() > 2047 || std::strlen(value) > valueMax) {
        parseFailureAt(context, "value too long");
        return false;
    }
    // The last argument keeps the property local: it is not propagated to other participants in
    // discovery.
    if (DDS_PropertyQosPolicyHelper_assert_property(&self->typed_properties, key.c_str(), value, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_ASSERT_PROPERTY_FAILURE_s, key.c_str());
        context->error = 1;
        return false;
    }
    return true;
}

// Checks a setting's text; false after a failure, reported for the element handler `function`.
// *value receives what is stored.
bool checkSetting(const char *function, DDS_XMLQos *self, const TransportSetting &setting, const char *text,
                  std::string *value, DDS_XMLContext *context)
{
    *value = text;
    const int line = DDS_XMLContext_get_current_line_number(context);
    // Logs under the name of the calling element handler and returns false, so that a check can
    // report and leave in one statement.
    const auto illegal = [&](const char *name) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds, line, name);
        context->error = 1;
        return false;
    };
    switch (setting.check) {
    case Check::None:
    case Check::Unsupported:
        return true;
    // The number is converted only to see whether it can be; what is stored is the text as the
    // document has it.
    case Check::Unsigned: {
        DDS_UnsignedLong number = 0;
        return converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&number, text, context); });
    }
    case Check::Signed:
    case Check::MinusOneToOne:
    case Check::ZeroOrOne:
    case Check::NotNegative: {
        DDS_Long number = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&number, text, context); })) {
            return false;
        }
        // The conversion comes first, so the ranges are tested on a real number. For
        // ignore_loopback_interface "-1" passes and "2" is refused; for
        // ignore_nonrunning_interfaces "-1" is refused too.
        if ((setting.check == Check::MinusOneToOne && (number < -1 || number > 1)) ||
            (setting.check == Check::ZeroOrOne && (number < 0 || number > 1)) ||
            (setting.check == Check::NotNegative && number < 0)) {
            return illegal(setting.tag);
        }
        return true;
    }
    case Check::Boolean:
    case Check::ZeroCopy: {
        DDS_Boolean flag = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_boolean(&flag, text, context); })) {
            return false;
        }
        // use_zero_copy "true" is stored as no_zero_copy "false". The inverted text is always one
        // of these two words, however the boolean was written.
        if (setting.check == Check::ZeroCopy) {
            *value = flag ? "false" : "true";
        }
        return true;
    }
    case Check::Words:
        for (const char *const *word = setting.words; *word != nullptr; ++word) {
            // The comparison ignores case, but the value keeps the case used in the document.
            if (ZIZOString_iCompare(text, *word) == 0) {
                return true;
            }
        }
        return illegal(setting.tag);
    case Check::MaxEight:
        // Eight characters pass and nine are refused; the terminator is not counted.
        if (std::strlen(text) > 8) {
            parseFailureAt(context, "thread_name_prefix too long");
            return false;
        }
        return true;
    case Check::Port: {
        DDS_Long number = -1;
        if (ZIZOString_iCompare(text, "DDS_LENGTH_UNLIMITED") != 0 && ZIZOString_iCompare(text, "LENGTH_UNLIMITED") != 0 &&
            !converts(context, [&] { DDS_XMLHelper_str_to_int(&number, text, context); })) {
            return false;
        }
        // The cast lets one comparison cover both ends of the range: -1 becomes 4294967295 and is
        // refused, as is 65536, while 0 and 65535 pass.
        if (static_cast<DDS_UnsignedLong>(number) > 65535u) {
            parseFailureAt(context, "integer in the interval [0,65535] expected");
            return false;
        }
        return true;
    }
    }
    (void)self;
    return true;
}

// NULL for a tag that names no builtin transport, which the end-tag handler reports as an unknown
// field.
const BuiltinTransport *transportOf(const char *tag)
{
    for (const BuiltinTransport &transport : BUILTIN_TRANSPORTS) {
        if (ZIZOString_iCompare(tag, transport.tag) == 0) {
            return &transport;
        }
    }
    return nullptr;
}

bool isInterfaceList(const char *tag)
{
    for (const char *list : INTERFACE_LISTS) {
        if (ZIZOString_iCompare(tag, list) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

}  // namespace ddsxml::qos

using namespace ddsxml::qos;

extern "C" {

// Prepares self->nv_value for elements whose value spans several tags; the end-tag handler
// completes and stores it. For comm_ports the two build one JSON text, for example
// {"default":{"host":8000},"mappings":[{"rtps":1,"host":2}]}. An opening bracket must be written
// here, since the end tag comes only after the content.
void DDS_XMLQos_onStartTransportBuiltinChild(struct DDS_XMLQos *self, const char *tag, DDS_XMLContext *context)
{
    // The number of elements open around this tag, without the tag itself: 3 directly inside a
    // transport element, 4 inside comm_ports and 5 inside mappings.
    const DDS_UnsignedLong depth = self->depth;
    const char *parent = self->parse->open_tags[depth - 1];
    if (depth == 3 && isInterfaceList(tag)) {
        // Drops whatever an earlier element left behind, so that its text can't run into this
        // list.
        resetValue(self);
        // Set means that the next item or member is the first of its group and takes no comma
        // before it.
        self->item_pending = 1;
        return;
    }
    // comm_ports of udpv4_wan: its text is assembled from here and from the end tags.
    if (depth == 3 && isTag(tag, "comm_ports")) {
        resetValue(self);
        appendValue(self, "{", context);
        return;
    }
    if (depth == 4 && isTag(parent, "comm_ports") && isTag(tag, "default")) {
        // The two parts may come in either order. Finding the name of the other one in the text so
        // far shows that this is the second part and needs a comma.
        const bool comma = self->nv_value != nullptr && std::strstr(self->nv_value, "mappings") != nullptr;
        appendValue(self, comma ? ",\"default\":{" : "\"default\":{", context);
        self->item_pending = 1;
    } else if (depth == 4 && isTag(parent, "comm_ports") && isTag(tag, "mappings")) {
        const bool comma = self->nv_value != nullptr && std::strstr(self->nv_value, "default") != nullptr;
        appendValue(self, comma ? ",\"mappings\":[" : "\"mappings\":[", context);
        self->item_pending = 1;
    } else if (depth == 5 && isTag(tag, "element") && isTag(self->parse->open_tags[3], "comm_ports")) {
        // The flag is still set from the opening of mappings for the first entry. Writing a member
        // clears it, so an entry after that starts with a comma. It is then set again for the
        // first member of the new entry.
        appendValue(self, self->item_pending ? "{" : ",{", context);
        self->item_pending = 1;
    }
}

// Works from the path of the closed element. "udpv4/allow_interfaces_list/element" splits into the
// transport "udpv4", the head "allow_interfaces_list" and the remainder "element". Inner elements
// close before outer ones, so a list or comm_ports is complete when its own end tag arrives.
void DDS_XMLQos_onEndTransportBuiltinElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                             DDS_XMLContext *context)
{
    const char *path = self->parse->closed_path;
    // The mask is the one value here that belongs to no transport, so it has to be handled before
    // the path is searched for a transport name.
    if (isTag(tag, "mask")) {
        onEndField(self, TRANSPORT_BUILTIN_FIELDS, tag, text, context);
        return;
    }
    const char *slash = std::strchr(path, '/');
    const std::string first = slash != nullptr ? std::string(path, static_cast<std::size_t>(slash - path)) : path;
    const BuiltinTransport *transport = transportOf(first.c_str());
    if (transport == nullptr) {
        parseFailureAt(context, "field does not exist in qos policy");
        return;
    }
    if (slash == nullptr) {
        return;  // the transport element itself
    }
    const std::string rest = slash + 1;
    const char *content = orEmpty(text);

    // Interface lists: the items joined by commas.
    const std::size_t listEnd = rest.find('/');
    // Without a further slash listEnd is npos, and substr then returns the whole rest. That same
    // npos tells a setting's own end tag from that of something nested in it.
    const std::string head = rest.substr(0, listEnd);
    if (isInterfaceList(head.c_str())) {
        if (listEnd == std::string::npos) {
            const std::string key = std::string(transport->prefix) + "parent." + head;
            // Copied before resetValue frees the string it comes from. A list closed without items
            // is stored as an empty value.
            const std::string value = self->nv_value != nullptr ? self->nv_value : "";
            resetValue(self);
            assertTransportProperty(self, key, value.c_str(), context);
        } else if (ZIZOString_iCompare(rest.c_str() + listEnd + 1, "element") == 0) {
            // Items "eth0" and "lo" become "eth0,lo": the first finds the flag set and clears it,
            // the second finds it clear and puts a comma in front.
            if (!self->item_pending) {
                appendValue(self, ",", context);
            }
            self->item_pending = 0;
            appendValue(self, content, context);
        }
        return;
    }

    // comm_ports of udpv4_wan: a JSON object of the default ports and the mappings.
    if (ZIZOString_iCompare(head.c_str(), "comm_ports") == 0 && (transport->groups & WAN_ONLY) != 0) {
        if (listEnd == std::string::npos) {
            // Closes the brace opened at the start tag. This must come before the copy below, or
            // the stored text would lack its end.
            appendValue(self, "}", context);
            const std::string value = self->nv_value != nullptr ? self->nv_value : "";
            resetValue(self);
            assertTransportProperty(self, std::string(transport->prefix) + "comm_ports", value.c_str(), context);
            return;
        }
        const std::string inner = rest.substr(listEnd + 1);
        // The default ports and each mapping are JSON objects, while mappings as a whole is an
        // array, hence the different brackets.
        if (inner == "default" || inner == "mappings/element") {
            appendValue(self, "}", context);
        } else if (inner == "mappings") {
            appendValue(self, "]", context);
        } else if (isTag(tag, "rtps") || isTag(tag, "host") || isTag(tag, "public")) {
            // Writes one member such as "host":8000, with a comma in front unless it is the first
            // of its object. The content goes in without quotes, as a JSON number.
            std::string member = self->item_pending ? "\"" : ",\"";
            self->item_pending = 0;
            member += tag;
            member += "\":";
            member += content;
            appendValue(self, member.c_str(), context);
        }
        return;
    }
    // What remains are the plain settings, which stand directly inside the transport element;
    // deeper elements are not settings.
    if (listEnd != std::string::npos) {
        return;
    }
    for (const TransportSetting &setting : TRANSPORT_SETTINGS) {
        // A tag counts only if the setting applies to this transport: multicast_ttl is found
        // inside udpv6 but not inside shmem.
        if ((setting.group & transport->groups) == 0 || !isTag(head.c_str(), setting.tag)) {
            continue;
        }
        // Only a warning: context->error stays as it is, no property is written and the document
        // goes on being read.
        if (setting.check == Check::Unsupported) {
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                        DDS_XMLContext_get_current_line_number(context), tag);
            return;
        }
        std::string value;
        if (!checkSetting(__func__, self, setting, content, &value, context)) {
            return;
        }
        // The full name is the transport's prefix, the head and the tail, for example
        // "dds.transport.UDPv4.builtin.multicast_ttl" with an empty head.
        const SettingKey suffix = keyOf(setting);
        std::string key = transport->prefix;
        key += suffix.head;
        key += suffix.tail;
        // Single settings get the shorter limit of 2047 characters, while the collected lists and
        // comm_ports above use the longer default.
        assertTransportProperty(self, key, value.c_str(), context, TRANSPORT_VALUE_MAX);
        return;
    }
}

}  // extern "C"

