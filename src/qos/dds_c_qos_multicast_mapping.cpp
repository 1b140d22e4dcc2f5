/*
 * Manages the lifetime, comparison, validation, XML output and use of a QoS policy that maps topic
 * names to multicast receive addresses. A policy holds a sequence of entries, each with a topic
 * expression, an address list and an optional function in a shared library. The record functions
 * are handed to the sequence macro, so policy copy and finalize reach the entry strings through
 * the sequence. To resolve a topic, the first matching entry is found, its addresses are counted,
 * an index is chosen by the library function or by a digest of the name, and the address at that
 * index is stored in the caller's settings.
 */
#include "redevadi/qos/dds_c_qos_multicast_mapping.h"

#include <cstring>

#include "cdr/cdr_md5.h"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "netio/transport_address.h"
#include "osapi/osapi_library.h"
#include "redevadi/common/dds_c_string.h"
#include "zizo/zizo_string_match.h"

using namespace redevadi::qos;

namespace {

using MappingFunction = int32_t (*)(const char *topic_name, int32_t number_of_addresses);

DDS_Boolean truth(bool value) { return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

DDS_TransportMulticastMappingSeq emptySequence()
{
    // Wrapping the initializer macro in a function yields a value that can be assigned to an
    // existing member, as the policy initializer does.
    return DDS_TransportMulticastMappingSeq DDS_SEQUENCE_INITIALIZER;
}

// Null is a value of its own here: two nulls are equal, while null and an empty string differ. The
// check also keeps null away from strcmp.
bool stringsEqual(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return std::strcmp(left, right) == 0;
}

// Replaces *target by a copy of source (NULL: frees it). FALSE when the copy fails.
bool replaceString(char **target, const char *source)
{
    if (source == nullptr) {
        DDS_String_free(*target);
        *target = nullptr;
        return true;
    }
    // When both pointers are the same there is nothing to copy, and skipping the replacement keeps
    // a string from being replaced by itself. This makes copying a record onto itself harmless.
    return *target == source || DDS_String_replace(target, source) != nullptr;
}

void freeString(char **target)
{
    // Clearing the pointer after the free leaves the member as the initializers set it, so no
    // dangling address stays behind.
    DDS_String_free(*target);
    *target = nullptr;
}

// Both names are needed. An entry with only one of them counts as having no function: its library
// is not checked for consistency and its address is chosen by digest.
bool hasFunction(const DDS_TransportMulticastMappingFunction_t &function)
{
    return function.dll != nullptr && function.function_name != nullptr;
}

// Lets the const functions below call the sequence accessors. The result is used here only to read
// lengths and elements, and callers must keep it that way because the policy was passed as const.
DDS_TransportMulticastMappingSeq *mutableSeq(const DDS_TransportMulticastMappingSeq *seq)
{
    return const_cast<DDS_TransportMulticastMappingSeq *>(seq);
}


// The index of the digest: the MD5 of the topic name read as four little-endian 32-bit words,
// added up in 64 bits, modulo the number of addresses.
uint32_t digestIndex(const char *topic_name, uint32_t count)
{
    VOXCdrMD5Context context;
    std::memset(&context, 0, sizeof(context));
    VOXCdrMD5_init(&context);
    // Only the characters of the name are hashed, not the terminating zero. Another implementation
    // that has to pick the same address must leave it out too.
    VOXCdrMD5_append(&context, reinterpret_cast<const uint8_t *>(topic_name),
                     static_cast<uint32_t>(std::strlen(topic_name)));
    uint8_t digest[16] = {};
    VOXCdrMD5_finish(&context, digest);
    std::memset(&context, 0, sizeof(context));
    // Four 32-bit words add up to at most 17179869180, which does not fit in 32 bits. A narrower
    // sum would wrap and could select a different address.
    uint64_t sum = 0;
    for (int word = 0; word < 4; ++word) {
        const uint8_t *octets = digest + 4 * word;
        // Building the word by shifts gives the same number on hosts of either byte order. Octets
        // 1, 2, 0, 0 give 1 + 2 * 256 = 513.
        sum += static_cast<uint64_t>(octets[0]) | static_cast<uint64_t>(octets[1]) << 8 |
               static_cast<uint64_t>(octets[2]) << 16 | static_cast<uint64_t>(octets[3]) << 24;
    }
    // Words 1, 2, 3 and 4 sum to 10, so with 4 addresses the index is 2. The remainder is below
    // count, so the narrowing cast loses nothing.
    return static_cast<uint32_t>(sum % count);
}

// The index chosen by the application's mapping function; the library is open only within this
// call.
DDS_ReturnCode_t functionIndex(const DDS_TransportMulticastMappingFunction_t &mapping, const char *topic_name,
                               uint32_t count, uint32_t *index)
{
    // Names the public function that calls this helper, so log messages point to the call the
    // application made.
    constexpr const char *function = "DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings";
    VOXOsapiLibrary *library = VOXOsapiLibrary_open(mapping.dll, VOX_OSAPI_LIBRARY_MODE_NOW);
    if (library == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                            "load plugin shared library library");
        return DDS_RETCODE_ERROR;
    }
    // From here on failures are recorded in result instead of returned at once, so that every path
    // reaches the close below.
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *symbol = VOXOsapiLibrary_getSymbolAddress(library, mapping.function_name);
    if (symbol == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                            "load plugin's create function from library");
        result = DDS_RETCODE_ERROR;
    } else if (count > 2147483647u) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE,
                                    "number of IP addresses (%u) exceeds the maximum number supported by "
                                    "\"DDS_TransportMulticastMappingFunction_t\" (%d).",
                                    count, 2147483647);
        result = DDS_RETCODE_ERROR;
    } else {
        MappingFunction chooser;
        // The symbol arrives as an object pointer. Copying its bytes avoids a direct cast to a
        // function pointer, which C++ supports only conditionally. The signature is not verified,
        // so the exported function must match MappingFunction.
        std::memcpy(&chooser, &symbol, sizeof(chooser));
        const int32_t chosen = chooser(topic_name, static_cast<int32_t>(count));
        // The index is zero-based: with 3 addresses, 0 to 2 are accepted, while -1 and 3 are
        // errors. The sign is tested first because a negative value would turn into a large
        // unsigned one. The caller guarantees count is at least 1, so count - 1 cannot wrap.
        if (chosen < 0 || static_cast<uint32_t>(chosen) > count - 1) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                                "plugin function returned invalid value");
            result = DDS_RETCODE_ERROR;
        } else {
            *index = static_cast<uint32_t>(chosen);
        }
    }
    // Closing comes after the chooser has returned, because its code lives in the library. A
    // failed close turns even a valid choice into an error, and the caller then ignores the index.
    if (VOXOsapiLibrary_close(library) != 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY);
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

extern "C" {

// Overwrites the pointers without freeing them, so it is meant for raw storage. It has to run
// before copy or finalize, which both treat the current pointers as owned strings.
void DDS_TransportMulticastMappingFunction_t_initialize(struct DDS_TransportMulticastMappingFunction_t *self)
{
    self->dll = nullptr;
    self->function_name = nullptr;
}

void DDS_TransportMulticastMappingFunction_t_finalize(struct DDS_TransportMulticastMappingFunction_t *self)
{
    freeString(&self->dll);
    freeString(&self->function_name);
}

// Makes deep copies, so both structs own their strings independently. Self must already be
// initialized. The library name is replaced first; if the function name then fails, null is
// returned while self already holds the new library name.
struct DDS_TransportMulticastMappingFunction_t *DDS_TransportMulticastMappingFunction_t_copy(
        struct DDS_TransportMulticastMappingFunction_t *self, const struct DDS_TransportMulticastMappingFunction_t *from)
{
    if (!replaceString(&self->dll, from->dll) || !replaceString(&self->function_name, from->function_name)) {
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_TransportMulticastMappingFunction_t_is_equal(const struct DDS_TransportMulticastMappingFunction_t *left,
                                                             const struct DDS_TransportMulticastMappingFunction_t *right)
{
    // Identical pointers, including two nulls, are equal without a look inside. Past this point
    // both pointers are dereferenced, so neither may be null.
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    return truth(stringsEqual(left->dll, right->dll) && stringsEqual(left->function_name, right->function_name));
}

// Returns a success value although nothing here can fail; the function is passed to the sequence
// macro as its element initializer.
DDS_Boolean DDS_TransportMulticastMapping_t_initialize(struct DDS_TransportMulticastMapping_t *self)
{
    self->addresses = nullptr;
    self->topic_expression = nullptr;
    DDS_TransportMulticastMappingFunction_t_initialize(&self->mapping_function);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportMulticastMapping_t_finalize(struct DDS_TransportMulticastMapping_t *self)
{
    freeString(&self->addresses);
    freeString(&self->topic_expression);
    DDS_TransportMulticastMappingFunction_t_finalize(&self->mapping_function);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportMulticastMapping_t_copy(struct DDS_TransportMulticastMapping_t *self,
                                                 const struct DDS_TransportMulticastMapping_t *from)
{
    // The members are copied in order and the first failure stops the chain. After a false result,
    // the members before the failing one already have their new values.
    return truth(replaceString(&self->addresses, from->addresses) &&
                 replaceString(&self->topic_expression, from->topic_expression) &&
                 DDS_TransportMulticastMappingFunction_t_copy(&self->mapping_function, &from->mapping_function) !=
                         nullptr);
}

DDS_Boolean DDS_TransportMulticastMapping_t_is_equal(const struct DDS_TransportMulticastMapping_t *left,
                                                     const struct DDS_TransportMulticastMapping_t *right)
{
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Address lists and expressions are compared as text, not by meaning. Two lists naming the
    // same addresses in a different order are unequal, which matters because the order decides
    // which address an index selects.
    return truth(stringsEqual(left->addresses, right->addresses) &&
                 stringsEqual(left->topic_expression, right->topic_expression) &&
                 DDS_TransportMulticastMappingFunction_t_is_equal(&left->mapping_function, &right->mapping_function));
}

}  // extern "C"

// Ties the sequence to the three entry functions above, so its elements are set up, deep-copied
// and released with their strings.
DDS_SEQUENCE_DEFINE_RECORD(DDS_TransportMulticastMappingSeq, DDS_TransportMulticastMapping_t,
                           DDS_TransportMulticastMapping_t_initialize, DDS_TransportMulticastMapping_t_copy,
                           DDS_TransportMulticastMapping_t_finalize)

extern "C" {

// Compares entry by entry in order, so the same entries in another order are unequal. That fits
// the lookup, where the first match wins. The report flag logs a length difference only; a
// differing entry gives a false result without a message.
DDS_Boolean DDS_TransportMulticastMappingSeq_is_equalI(const struct DDS_TransportMulticastMappingSeq *left,
                                                       const struct DDS_TransportMulticastMappingSeq *right,
                                                       DDS_Boolean report, const char *function)
{
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(mutableSeq(left));
    if (length != DDS_TransportMulticastMappingSeq_get_length(mutableSeq(right))) {
        if (report) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s,
                                "sequence length");
        }
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_TransportMulticastMapping_t_is_equal(DDS_TransportMulticastMappingSeq_get_reference(mutableSeq(left), i),
                                                      DDS_TransportMulticastMappingSeq_get_reference(mutableSeq(right), i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportMulticastMappingQosPolicy_initialize(struct DDS_TransportMulticastMappingQosPolicy *self)
{
    // Replaces whatever value was there without releasing it, so a policy that already owns
    // entries has to be finalized first.
    self->value = emptySequence();
}

// The marker is tested before the ownership flag, since the flag means something only in an
// initialized sequence. With no return value, a failed finalize can only be logged.
void DDS_TransportMulticastMappingQosPolicy_finalize(struct DDS_TransportMulticastMappingQosPolicy *self)
{
    // A loaned or never initialized sequence has nothing of ours to free.
    if (self->value._sequence_init == DDS_SEQUENCE_MAGIC_NUMBER && self->value._owned &&
        !DDS_TransportMulticastMappingSeq_finalize(&self->value)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

struct DDS_TransportMulticastMappingQosPolicy *DDS_TransportMulticastMappingQosPolicy_copy(
        struct DDS_TransportMulticastMappingQosPolicy *self, const struct DDS_TransportMulticastMappingQosPolicy *from)
{
    // The sequence copy does the work and its null result is passed on, so callers must check for
    // null before relying on self.
    return DDS_TransportMulticastMappingSeq_copy(&self->value, &from->value) != nullptr ? self : nullptr;
}

DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_equalI(const struct DDS_TransportMulticastMappingQosPolicy *left,
                                                             const struct DDS_TransportMulticastMappingQosPolicy *right,
                                                             DDS_Boolean report)
{
    return DDS_TransportMulticastMappingSeq_is_equalI(&left->value, &right->value, report,
                                                      "DDS_TransportMulticastMappingQosPolicy_is_equalI");
}

// Compares without logging, for callers such as the XML writer for which a difference is a normal
// outcome.
DDS_Boolean DDS_TransportMulticastMappingQosPolicy_equals(const struct DDS_TransportMulticastMappingQosPolicy *left,
                                                          const struct DDS_TransportMulticastMappingQosPolicy *right)
{
    return DDS_TransportMulticastMappingQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

// Stops at the first entry that fails and logs why. An empty sequence is consistent, because the
// loop has nothing to reject.
DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_consistentI(
        const struct DDS_TransportMulticastMappingQosPolicy *self)
{
    const char *const function = __func__;
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(mutableSeq(&self->value));
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportMulticastMapping_t *entry =
                DDS_TransportMulticastMappingSeq_get_reference(mutableSeq(&self->value), i);
        if (entry->topic_expression == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                                "topic_expression cannot be null");
            return DDS_BOOLEAN_FALSE;
        }
        if (entry->addresses == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                                "addresses string cannot be null");
            return DDS_BOOLEAN_FALSE;
        }
        uint32_t count = 0;
        // Only the success of parsing is judged here, where 1 means the list could be read. The
        // count is used later, when a topic is resolved.
        if (KOVA_Transport_get_number_of_addresses_in_string(entry->addresses, &count) != 1) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                                "incorrect addresses string");
            return DDS_BOOLEAN_FALSE;
        }
        // A named mapping function must be loadable: the library is opened, the function looked
        // up and the library closed again, so that a participant is not created with a mapping
        // that would fail every reader's address choice.
        const DDS_TransportMulticastMappingFunction_t &mapping = entry->mapping_function;
        if (hasFunction(mapping)) {
            VOXOsapiLibrary *library = VOXOsapiLibrary_open(mapping.dll, VOX_OSAPI_LIBRARY_MODE_NOW);
            if (library == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                                    "load plugin shared library library");
                return DDS_BOOLEAN_FALSE;
            }
            // The lookup result is kept in a flag so that the library is closed before the
            // function returns false.
            bool found = true;
            if (VOXOsapiLibrary_getSymbolAddress(library, mapping.function_name) == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                                    "load plugin's create function from library");
                found = false;
            }
            if (VOXOsapiLibrary_close(library) != 0) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                                    VOX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY);
                return DDS_BOOLEAN_FALSE;
            }
            if (!found) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportMulticastMappingQosPolicy_save(const struct DDS_TransportMulticastMappingQosPolicy *self,
                                                 const struct DDS_TransportMulticastMappingQosPolicy *base,
                                                 struct VOXXMLSaveContext *context)
{
    // The null test on self must precede the comparison, which reads its members. With a base, an
    // equal policy writes nothing; without one, even an empty policy is written.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_TransportMulticastMappingQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("multicast_mapping", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(mutableSeq(&self->value));
    // A policy that differs from its base is written in full, including entries the two share.
    // Each block opened in the loop is closed in reverse order to keep the elements nested
    // properly.
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportMulticastMapping_t *entry =
                DDS_TransportMulticastMappingSeq_get_reference(mutableSeq(&self->value), i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string("addresses", entry->addresses, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_string("topic_expression", entry->topic_expression, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_tag("mapping_function", DDS_XML_TAG_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string("dll", entry->mapping_function.dll, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_string("function_name", entry->mapping_function.function_name, nullptr,
                                  DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_tag("mapping_function", DDS_XML_TAG_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag("multicast_mapping", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Returns OK only once a new address is stored. Every error return comes before settings is
// modified, so the caller's previous address survives a failure.
DDS_ReturnCode_t DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(
        const struct DDS_TransportMulticastMappingQosPolicy *self, const char *topic_name,
        struct DDS_TransportMulticastSettings_t *settings)
{
    const char *const function = __func__;
    if (self == nullptr || settings == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "settings");
        return DDS_RETCODE_ERROR;
    }
    const DDS_TransportMulticastMapping_t *match = nullptr;
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(mutableSeq(&self->value));
    // A null topic name skips the search and ends up in the no-match branch, so the code after it
    // can rely on a non-null name.
    for (DDS_Long i = 0; i < length && topic_name != nullptr; ++i) {
        const DDS_TransportMulticastMapping_t *entry =
                DDS_TransportMulticastMappingSeq_get_reference(mutableSeq(&self->value), i);
        // The expression is a comma-separated list, and the first entry with a matching element
        // wins. With entries "Square,Circle" and "Circle", topic Circle uses the first one, so
        // specific entries belong before general ones.
        if (ZIZOString_hasMatchingElement(entry->topic_expression, topic_name, ',')) {
            match = entry;
            break;
        }
    }
    if (match == nullptr || match->addresses == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                    ": topic does not match any topic_expression");
        return DDS_RETCODE_ERROR;
    }
    uint32_t count = 0;
    // Rejecting zero protects both ways of choosing an index: the digest would divide by zero, and
    // the range check on the function's result would wrap at count - 1.
    if (KOVA_Transport_get_number_of_addresses_in_string(match->addresses, &count) != 1 || count == 0) {
        return DDS_RETCODE_ERROR;
    }
    uint32_t index = 0;
    if (hasFunction(match->mapping_function)) {
        const DDS_ReturnCode_t chosen = functionIndex(match->mapping_function, topic_name, count, &index);
        if (chosen != DDS_RETCODE_OK) {
            return chosen;
        }
    } else {
        // The result depends only on the name and the count, so processes configured with the same
        // list arrive at the same address for a topic without exchanging anything.
        index = digestIndex(topic_name, count);
    }
    char address[KOVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE] = {};
    if (!KOVA_Transport_get_address(match->addresses, index, address)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                            "invalid final_address");
        return DDS_RETCODE_ERROR;
    }
    // The copy is made before the old address is released, so running out of memory leaves
    // settings as it was. It is needed because the buffer ends with this call.
    char *copy = DDS_String_dup(address);
    if (copy == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "dup final_address");
        return DDS_RETCODE_ERROR;
    }
    // Callers clear the member first; an address left in it is released, not leaked.
    DDS_String_free(settings->receive_address);
    // Ownership of the copy passes to settings, and whoever finalizes the settings must free it as
    // a DDS string.
    settings->receive_address = copy;
    return DDS_RETCODE_OK;
}

}  // extern "C"
