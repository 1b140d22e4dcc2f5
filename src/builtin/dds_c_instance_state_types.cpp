/* The instance-state channel types: request data, instance updates and responses, their
 * TypeCodes, sequences and member-wise lifecycles; the plug-in families, encoded forms and the
 * response's type plug-in are stamped from the generated-type template. The wire forms follow from
 * the TypeCodes: the request a final-layout XCDR body of 40 octets, the response an appendable
 * structure with optional lists. */
#include "redevadi/builtin/dds_c_instance_state.h"

#include <cstddef>
#include <cstring>

#include "builtin/dds_c_generated_type.hpp"
#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/request/dave_instance_state.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/builtin/dds_c_service_request.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

using namespace redevadi::builtin::generated;

namespace {

// Describes, creates, copies, prints and converts the messages that ask for and report instance
// states. The static records here hold the TypeCodes, which the get_typecode functions fill
// through lambdas and the stamped plug-in code encodes by. Key hashes and lists are optional heap
// members owned by their sample, with null meaning absent, and the lifecycle functions go through
// the same few allocate and free helpers. A request is first created with a body of the right
// size, then filled from the core's record, and on the other side decoded back into such a record.
TypeRecords<5> g_request;
// The template argument is the member count and must match the initMember calls and the offsets
// listed for the type: five for the request, three for the update, and seven for the response
// (three lists and four plain members).
TypeRecords<3> g_update;
TypeRecords<7> g_response;
/* The sequence TypeCodes of the response's three lists. */
DDS_TypeCode g_listTypeCodes[DAVE_INSTANCE_STATE_LIST_COUNT];

/* ---- Optional members --------------------------------------------------------------------------- */

/* Optional members are allocated as the interpreter allocates them when it reads a sample (an
 * unaligned buffer for the key hash, a structure for a list), so that either side may free them. */
DDS_KeyHashValue *newKeyHash()
{
    char *block = nullptr;
    // This block must be released with the matching not-aligned free, as freeKeyHash does.
    if (!VOXOsapiHeap_allocateBufferNotAligned(&block, sizeof(DDS_KeyHashValue))) {
        return nullptr;
    }
    // A new hash starts as 16 zero octets, which DDS_InstanceUpdateData_initialize_w_params hands
    // out as the initial value without writing to it again.
    std::memset(block, 0, sizeof(DDS_KeyHashValue));
    return reinterpret_cast<DDS_KeyHashValue *>(block);
}

// Takes the pointer by reference and clears it, so the member reads as absent afterwards and a
// second call does nothing.
void freeKeyHash(DDS_KeyHashValue *&hash)
{
    if (hash != nullptr) {
        VOXOsapiHeap_freeBufferNotAligned(reinterpret_cast<char *>(hash));
        hash = nullptr;
    }
}

// Creates an empty list whose elements will be built with the given allocation parameters. The
// caller owns the result and releases it with freeList; null means that some step failed and
// nothing is left allocated.
DDS_InstanceUpdateDataSeq *newList(const DDS_TypeAllocationParams_t &params)
{
    auto *list = static_cast<DDS_InstanceUpdateDataSeq *>(
            allocateRecord(sizeof(DDS_InstanceUpdateDataSeq), "struct DDS_InstanceUpdateDataSeq"));
    if (list == nullptr) {
        return nullptr;
    }
    // The element parameters are set while the list has no elements, so that they apply to those
    // created when it grows. The absolute maximum 0x7fffffff is the largest DDS_Long, which leaves
    // the length type as the only bound, and the initial maximum of 0 reserves no elements yet.
    if (!DDS_InstanceUpdateDataSeq_initialize(list) ||
        !DDS_InstanceUpdateDataSeq_set_element_allocation_params(list, &params) ||
        !DDS_InstanceUpdateDataSeq_set_absolute_maximum(list, 0x7fffffff) ||
        !DDS_InstanceUpdateDataSeq_set_maximum(list, 0)) {
        // The sequence is finalized before its record is freed, because the record holds what
        // finalize needs to find its storage.
        DDS_InstanceUpdateDataSeq_finalize(list);
        freeRecord(list);
        return nullptr;
    }
    return list;
}

void freeList(DDS_InstanceUpdateDataSeq *&list, const DDS_TypeDeallocationParams_t &params)
{
    if (list != nullptr) {
        // The deallocation parameters must be in place before finalize, which is the step that
        // destroys the elements. They decide whether optional members of the elements, such as
        // their key hashes, are released with them.
        DDS_InstanceUpdateDataSeq_set_element_deallocation_params(list, &params);
        DDS_InstanceUpdateDataSeq_finalize(list);
        freeRecord(list);
        list = nullptr;
    }
}

// Maps an index to a list member, so that loops can treat the three alike. The order 0 alive, 1
// disposed, 2 unregistered must agree with the member IDs in the TypeCode and with the name
// tables. There is no range check: an index other than 0 or 1 gives the unregistered list.
DDS_InstanceUpdateDataSeq **listsOf(DDS_InstanceStateDataResponse *self, int i)
{
    return i == 0 ? &self->alive_instances : i == 1 ? &self->disposed_instances : &self->unregistered_instances;
}

// The const form protects the pointer in the sample but not the list behind it, so copying and
// printing can pass the list to the non-const sequence accessors without a cast.
DDS_InstanceUpdateDataSeq *const *listsOf(const DDS_InstanceStateDataResponse *self, int i)
{
    return i == 0 ? &self->alive_instances : i == 1 ? &self->disposed_instances : &self->unregistered_instances;
}

}  // namespace

/* ---- Sequences ---------------------------------------------------------------------------------- */

DDS_SEQUENCE_DEFINE_GENERATED(DDS_InstanceStateRequestDataSeq, DDS_InstanceStateRequestData)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_InstanceUpdateDataSeq, DDS_InstanceUpdateData)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_InstanceStateDataResponseSeq, DDS_InstanceStateDataResponse)

extern "C" {

const char *DDS_InstanceStateRequestDataTYPENAME = "DDS::InstanceStateRequestData";
// The name in the TypeCode differs from the C identifier: it says InstanceTransitionData, while
// the functions and the plug-in family say InstanceUpdateData. A search for one will not find the
// other.
const char *DDS_InstanceUpdateDataTYPENAME = "DDS::InstanceTransitionData";
const char *DDS_InstanceStateDataResponseTYPENAME = "DDS::InstanceStateDataResponse";

DDS_TypeCode *DDS_InstanceStateRequestData_get_typecode(void)
{
    // The lambda captures nothing and writes straight into the static g_request, whose address is
    // what other TypeCodes and the plug-in code refer to.
    return completeStructTypeCode(g_request, DDS_InstanceStateRequestData_get_sample_access_info,
                                  DDS_InstanceStateRequestData_get_type_plugin_info, [] {
        initTypeCode(g_request.tc, DDS_TK_STRUCT | kExtensible, DDS_InstanceStateRequestDataTYPENAME);
        // Array index and member ID run in step from 0, and the offsets listed below for the
        // sample access info follow the same order. Inserting or moving a member means changing
        // both lists together.
        initMember(g_request.members[0], "last_physical_sn", 0, DDS_SequenceNumber_t_get_typecode());
        initMember(g_request.members[1], "writer_guid", 1, DDS_GUID_t_get_typecode());
        initMember(g_request.members[2], "writer_group_oid", 2, &DDS_g_tc_ulong);
        initMember(g_request.members[3], "reader_group_oid", 3, &DDS_g_tc_ulong);
        initMember(g_request.members[4], "writer_session_id", 4, &DDS_g_tc_ulong);
        // Indexes 2 to 4 are the three unsigned long members, which need a value range. Members 0
        // and 1 are structures with TypeCodes of their own.
        for (int i = 2; i < 5; ++i) {
            ulongRange(g_request.members[i]);
        }
    });
}
// Lists where each member sits in the C structure, in TypeCode order. A swapped pair would still
// compile, but members would be read from the wrong place.
DDS_GENERATED_TYPE_SAI(DDS_InstanceStateRequestData, g_request, sizeof(DDS_InstanceStateRequestData),
                       offsetof(DDS_InstanceStateRequestData, last_physical_sn),
                       offsetof(DDS_InstanceStateRequestData, writer_guid),
                       offsetof(DDS_InstanceStateRequestData, writer_group_oid),
                       offsetof(DDS_InstanceStateRequestData, reader_group_oid),
                       offsetof(DDS_InstanceStateRequestData, writer_session_id))

DDS_TypeCode *DDS_InstanceUpdateData_get_typecode(void)
{
    return completeStructTypeCode(g_update, DDS_InstanceUpdateData_get_sample_access_info,
                                  DDS_InstanceUpdateData_get_type_plugin_info, [] {
        initTypeCode(g_update.tc, DDS_TK_STRUCT | kExtensible, DDS_InstanceUpdateDataTYPENAME);
        initMember(g_update.members[0], "key_hash", 0, DDS_KeyHashValue_get_typecode());
        // Matches the structure, where key_hash is a pointer that is null when the hash is absent.
        // The other two members are held by value and are present in every sample.
        optionalMember(g_update.members[0]);
        initMember(g_update.members[1], "last_update_timestamp", 1, DDS_RTPSTime_t_get_typecode());
        initMember(g_update.members[2], "update_sequence_number", 2, DDS_SequenceNumber_t_get_typecode());
    });
}
// For key_hash this is the offset of the pointer in the structure, not of the 16 octets it points
// to.
DDS_GENERATED_TYPE_SAI(DDS_InstanceUpdateData, g_update, sizeof(DDS_InstanceUpdateData),
                       offsetof(DDS_InstanceUpdateData, key_hash),
                       offsetof(DDS_InstanceUpdateData, last_update_timestamp),
                       offsetof(DDS_InstanceUpdateData, update_sequence_number))

DDS_TypeCode *DDS_InstanceStateDataResponse_get_typecode(void)
{
    return completeStructTypeCode(g_response, DDS_InstanceStateDataResponse_get_sample_access_info,
                                  DDS_InstanceStateDataResponse_get_type_plugin_info, [] {
        static const char *const kLists[DAVE_INSTANCE_STATE_LIST_COUNT] = {"alive_instances", "disposed_instances",
                                                                           "unregistered_instances"};
        initTypeCode(g_response.tc, DDS_TK_STRUCT | kExtensible, DDS_InstanceStateDataResponseTYPENAME);
        for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
            // Asking for the element TypeCode here completes the update type before the list type
            // refers to it. The list TypeCodes are static because the member records below keep
            // being used after the lambda returns.
            sequenceTypeCode(g_listTypeCodes[i], DDS_InstanceUpdateData_get_typecode());
            initMember(g_response.members[i], kLists[i], i, &g_listTypeCodes[i]);
            optionalMember(g_response.members[i]);
        }
        // The fixed indexes 3 to 6 follow directly after the lists, so they rely on
        // DAVE_INSTANCE_STATE_LIST_COUNT being 3.
        initMember(g_response.members[3], "writer_guid", 3, DDS_GUID_t_get_typecode());
        initMember(g_response.members[4], "reader_guid", 4, DDS_GUID_t_get_typecode());
        initMember(g_response.members[5], "reader_group_oid", 5, &DDS_g_tc_ulong);
        ulongRange(g_response.members[5]);
        initMember(g_response.members[6], "complete_snapshot", 6, &DDS_g_tc_boolean);
        // The default is written by hand as a boolean false, the same value that
        // DDS_InstanceStateDataResponse_initialize_w_params gives the member.
        g_response.members[6]._annotations.defaultValue.kind = DDS_TK_BOOLEAN;
        g_response.members[6]._annotations.defaultValue.value.booleanValue = 0;
    });
}
// The first three offsets locate list pointers, the rest locate values inside the structure. The
// order is that of the member IDs 0 to 6.
DDS_GENERATED_TYPE_SAI(DDS_InstanceStateDataResponse, g_response, sizeof(DDS_InstanceStateDataResponse),
                       offsetof(DDS_InstanceStateDataResponse, alive_instances),
                       offsetof(DDS_InstanceStateDataResponse, disposed_instances),
                       offsetof(DDS_InstanceStateDataResponse, unregistered_instances),
                       offsetof(DDS_InstanceStateDataResponse, writer_guid),
                       offsetof(DDS_InstanceStateDataResponse, reader_guid),
                       offsetof(DDS_InstanceStateDataResponse, reader_group_oid),
                       offsetof(DDS_InstanceStateDataResponse, complete_snapshot))

DDS_GENERATED_TYPE_LIFECYCLE(DDS_InstanceStateRequestData, DDS_InstanceStateRequestData)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_InstanceUpdateData, DDS_InstanceUpdateData)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_InstanceStateDataResponse, DDS_InstanceStateDataResponse)

/* ---- Request data ------------------------------------------------------------------------------- */

DDS_GENERATED_TYPE_PLAIN(DDS_InstanceStateRequestData, DDS_InstanceStateRequestData)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_InstanceStateRequestData, DDS_InstanceStateRequestData)

void DDS_InstanceStateRequestDataPluginSupport_print_data(const DDS_InstanceStateRequestData *sample,
                                                          const char *desc, DDS_UnsignedLong indent)
{
    if (!printHeader(sample, desc, indent)) {
        return;
    }
    // The sequence number and the GUID are structures and print their own header at indent + 1,
    // with their fields one step deeper. The three IDs are printed as plain numbers.
    DDS_SequenceNumber_tPluginSupport_print_data(&sample->last_physical_sn, "last_physical_sn", indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->writer_guid, "writer_guid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->writer_group_oid, "writer_group_oid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->reader_group_oid, "reader_group_oid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->writer_session_id, "writer_session_id", indent + 1);
}

/* ---- Instance updates --------------------------------------------------------------------------- */

DDS_Boolean DDS_InstanceUpdateData_initialize_w_params(DDS_InstanceUpdateData *self,
                                                       const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // There are three cases. Without optional members the pointer is set to null, and with
    // allocate_memory it is replaced by a new hash; neither looks at the old pointer, so the
    // structure may be raw memory but must not still own a hash. Otherwise the structure is being
    // reused and the existing hash is kept.
    if (!params->allocate_optional_members) {
        self->key_hash = nullptr;
    } else if (params->allocate_memory) {
        if ((self->key_hash = newKeyHash()) == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
    } else if (self->key_hash != nullptr) {
        // Reuse clears the octets in place. A null pointer stays null, so an absent hash is not
        // created in this case.
        std::memset(*self->key_hash, 0, sizeof(DDS_KeyHashValue));
    }
    std::memset(&self->last_update_timestamp, 0, sizeof(self->last_update_timestamp));
    std::memset(&self->update_sequence_number, 0, sizeof(self->update_sequence_number));
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceUpdateData_finalize_w_params(DDS_InstanceUpdateData *self,
                                              const DDS_TypeDeallocationParams_t *params)
{
    // The key hash is the only memory an update owns. If delete_optional_members is off it stays
    // attached and still has to be released later; the structure itself is not freed here.
    if (self != nullptr && params != nullptr && params->delete_optional_members) {
        freeKeyHash(self->key_hash);
    }
}

// The flag is left unnamed because the hash contains no further pointers, so there is nothing for
// it to decide. The response version does pass its flag on to the list elements.
void DDS_InstanceUpdateData_finalize_optional_members(DDS_InstanceUpdateData *self, DDS_Boolean)
{
    if (self != nullptr) {
        freeKeyHash(self->key_hash);
    }
}

DDS_Boolean DDS_InstanceUpdateData_copy(DDS_InstanceUpdateData *dst, const DDS_InstanceUpdateData *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Copying onto itself has to stop here, since memcpy must not be given overlapping ranges.
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    if (src->key_hash != nullptr) {
        // An existing buffer is reused, and a new one is allocated only when the destination has
        // none. If that fails, the destination is still unchanged, because the hash is handled
        // before the other members.
        if (dst->key_hash == nullptr && (dst->key_hash = newKeyHash()) == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        std::memcpy(*dst->key_hash, *src->key_hash, sizeof(DDS_KeyHashValue));
    } else {
        // An absent hash is copied as absent. Leaving the old one in place would pair the new
        // timestamp with another instance's hash.
        freeKeyHash(dst->key_hash);
    }
    dst->last_update_timestamp = src->last_update_timestamp;
    dst->update_sequence_number = src->update_sequence_number;
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceUpdateDataPluginSupport_print_data(const DDS_InstanceUpdateData *sample, const char *desc,
                                                    DDS_UnsignedLong indent)
{
    if (!printHeader(sample, desc, indent)) {
        return;
    }
    // An absent key hash prints its name and "NULL".
    DDS_KeyHashValuePluginSupport_print_data(sample->key_hash, "key_hash", indent + 1);
    DDS_RTPSTime_tPluginSupport_print_data(&sample->last_update_timestamp, "last_update_timestamp", indent + 1);
    DDS_SequenceNumber_tPluginSupport_print_data(&sample->update_sequence_number, "update_sequence_number",
                                                 indent + 1);
}

/* ---- Responses ---------------------------------------------------------------------------------- */

DDS_Boolean DDS_InstanceStateDataResponse_initialize_w_params(DDS_InstanceStateDataResponse *self,
                                                              const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        // A reference to the member pointer, so that the assignments below change the structure
        // and not a local copy.
        DDS_InstanceUpdateDataSeq *&list = *listsOf(self, i);
        // The same three cases as for the key hash of an update: drop the pointer, allocate a new
        // list, or reuse the one that is there. The first two overwrite the pointer without
        // freeing, so a list still owned must be released beforehand.
        if (!params->allocate_optional_members) {
            list = nullptr;
        } else if (params->allocate_memory) {
            // The caller's parameters are handed to the list too, so its elements are later
            // created under the same allocation choices as this structure.
            if ((list = newList(*params)) == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
        } else if (list != nullptr && !DDS_InstanceUpdateDataSeq_set_length(list, 0)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    // The remaining members are held by value and are reset in all three cases.
    std::memset(&self->writer_guid, 0, sizeof(self->writer_guid));
    std::memset(&self->reader_guid, 0, sizeof(self->reader_guid));
    self->reader_group_oid = 0;
    self->complete_snapshot = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceStateDataResponse_finalize_w_params(DDS_InstanceStateDataResponse *self,
                                                     const DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr || !params->delete_optional_members) {
        return;
    }
    // The caller's parameters reach the elements through freeList, which also sets each pointer to
    // null, so finalizing twice is harmless.
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        freeList(*listsOf(self, i), *params);
    }
}

void DDS_InstanceStateDataResponse_finalize_optional_members(DDS_InstanceStateDataResponse *self,
                                                             DDS_Boolean delete_pointers)
{
    if (self == nullptr) {
        return;
    }
    // The fields are filled by position: delete_pointers comes from the caller, and
    // delete_optional_members is fixed to true, so the key hashes inside the elements go with
    // their lists whatever the caller passes.
    DDS_TypeDeallocationParams_t params = {delete_pointers, DDS_BOOLEAN_TRUE};
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        freeList(*listsOf(self, i), params);
    }
}

DDS_Boolean DDS_InstanceStateDataResponse_copy(DDS_InstanceStateDataResponse *dst,
                                               const DDS_InstanceStateDataResponse *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // Lists dropped from the destination during the copy are released with the default parameters.
    const DDS_TypeDeallocationParams_t release = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        DDS_InstanceUpdateDataSeq *from = *listsOf(src, i);
        DDS_InstanceUpdateDataSeq *&to = *listsOf(dst, i);
        // Absent and empty are different states. A null source list removes the destination's
        // list, while a list of length 0 is copied as a present, empty one.
        if (from == nullptr) {
            freeList(to, release);
            continue;
        }
        if (to == nullptr) {
            // A list is created only where the destination has none; otherwise the existing one
            // receives the elements.
            DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
            if ((to = newList(params)) == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        // The lists are copied one after another, before the plain members. After a failure at the
        // second list, for example, the destination has the new alive_instances but still its old
        // GUIDs and flag.
        if (!DDS_InstanceUpdateDataSeq_copy(to, from)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    dst->writer_guid = src->writer_guid;
    dst->reader_guid = src->reader_guid;
    dst->reader_group_oid = src->reader_group_oid;
    dst->complete_snapshot = src->complete_snapshot;
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceStateDataResponsePluginSupport_print_data(const DDS_InstanceStateDataResponse *sample,
                                                           const char *desc, DDS_UnsignedLong indent)
{
    // The names are picked by the same index as listsOf, so the two orders must stay equal.
    static const char *const kNames[DAVE_INSTANCE_STATE_LIST_COUNT] = {"alive_instances", "disposed_instances",
                                                                       "unregistered_instances"};
    if (!printHeader(sample, desc, indent)) {
        return;
    }
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        DDS_InstanceUpdateDataSeq *list = *listsOf(sample, i);
        if (list == nullptr) {
            // Through the same printer as the indent, so that the line stays whole wherever it goes.
            VOXCdrType_printIndent(indent + 1);
            VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, "%s: NULL\n", kNames[i]);
            continue;
        }
        // The result can be ignored, as the null case was handled above. An empty list prints this
        // header and nothing below it.
        printHeader(list, kNames[i], indent + 1);
        const DDS_Long n = DDS_InstanceUpdateDataSeq_get_length(list);
        for (DDS_Long k = 0; k < n; ++k) {
            // The elements are passed without a name. With indent 0 for the response, a list
            // header is at 1, its elements at 2, and their fields at 3.
            DDS_InstanceUpdateDataPluginSupport_print_data(DDS_InstanceUpdateDataSeq_get_reference(list, k), nullptr,
                                                           indent + 2);
        }
    }
    DDS_GUID_tPluginSupport_print_data(&sample->writer_guid, "writer_guid", indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->reader_guid, "reader_guid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->reader_group_oid, "reader_group_oid", indent + 1);
    VOXCdrType_printBoolean(&sample->complete_snapshot, "complete_snapshot", indent + 1);
}

/* ---- Plug-in families -------------------------------------------------------------------------- */

DDS_GENERATED_PLUGIN_SUPPORT(DDS_InstanceStateRequestData, DDS_InstanceStateRequestData, "DDS_InstanceStateRequestData")
DDS_GENERATED_PLUGIN_SIZES(DDS_InstanceStateRequestData, DDS_InstanceStateRequestData, DAVE_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_InstanceStateRequestData, DDS_InstanceStateRequestData)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_InstanceUpdateData, DDS_InstanceUpdateData, "DDS_InstanceUpdateData")
DDS_GENERATED_PLUGIN_SIZES(DDS_InstanceUpdateData, DDS_InstanceUpdateData, DAVE_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_InstanceUpdateData, DDS_InstanceUpdateData)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_InstanceStateDataResponse, DDS_InstanceStateDataResponse,
                             "DDS_InstanceStateDataResponse")
DDS_GENERATED_PLUGIN_SIZES(DDS_InstanceStateDataResponse, DDS_InstanceStateDataResponse, DAVE_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_InstanceStateDataResponse, DDS_InstanceStateDataResponse)
DDS_GENERATED_PLUGIN_TABLE(DDS_InstanceStateDataResponse, DDS_InstanceStateDataResponse,
                           DDS_InstanceStateDataResponseTYPENAME, 0)

void DDS_InstanceStateDataResponsePlugin_finalize_optional_members(struct DAVETypePluginDefaultEndpointData *,
                                                                   DDS_InstanceStateDataResponse *sample,
                                                                   DDS_Boolean delete_pointers)
{
    // The endpoint data is not needed, because the sample alone holds what has to be released.
    DDS_InstanceStateDataResponse_finalize_optional_members(sample, delete_pointers);
}

// Only the optional members are released: the sample itself is not freed, and its GUIDs, group ID
// and flag keep their last values. The endpoint data and the handle are not used.
void DDS_InstanceStateDataResponsePlugin_return_sample(struct DAVETypePluginDefaultEndpointData *,
                                                       DDS_InstanceStateDataResponse *sample, void *)
{
    // A returned sample keeps no lists: the next use starts with every list absent.
    DDS_InstanceStateDataResponse_finalize_optional_members(sample, DDS_BOOLEAN_TRUE);
}

}  // extern "C"

/* ---- The request sample of the service-request channel --------------------------------------- */

extern "C" DDS_ServiceRequest *DDS_InstanceStateRequest_create_sample(struct ZIZOWorker *)
{
    constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
    DDS_ServiceRequest *request = DDS_ServiceRequestPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
    if (request == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "Service Request (%lu bytes).",
                                 static_cast<unsigned long>(sizeof(DDS_ServiceRequest)));
        return nullptr;
    }
    // Marks the generic service request as one for instance states. The instance ID is left for
    // DDS_InstanceStateRequest_transform_sample_from_pres to set.
    request->service_id = DDS_INSTANCE_STATE_SERVICE_REQUEST_ID;
    /* The body is sized once for the encoded request data (every member has a fixed size) and
     * filled when the request is sent. */
    DDS_InstanceStateRequestData scratch;
    // With a null buffer the serialize call writes no data and only stores the needed size here.
    // The members take 8 + 16 + 3 * 4 = 36 octets, and the 4-octet encapsulation header makes it
    // 40.
    DDS_UnsignedLong length = 0;
    // The three steps form one chain, where each runs only if the previous one succeeded and logs
    // its own failure. The flag ok then tells the common exit below whether to keep the request.
    bool ok = DDS_InstanceStateRequestData_initialize(&scratch) != DDS_BOOLEAN_FALSE;
    if (!ok) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s",
                                 "Instance state request data");
    } else if (!(ok = DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &scratch) !=
                      DDS_BOOLEAN_FALSE)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_SERIALIZE_TEMPLATE, "%s",
                                 "Get serialized length of the Instance State Request Data.");
    } else if (!(ok = DDS_OctetSeq_ensure_length(&request->request_body, static_cast<DDS_Long>(length),
                                                 static_cast<DDS_Long>(length)) != DDS_BOOLEAN_FALSE)) {
        // The size was passed both as length and as maximum, so the body has exactly the encoded
        // length. That length is later read back as the capacity when the request is filled.
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "Instance state request request_body (%u bytes)", static_cast<unsigned>(length));
    }
    // One exit serves the three failures. The request is destroyed here because the caller gets
    // only null and could not release it.
    if (!ok) {
        DDS_ServiceRequestPluginSupport_destroy_data(request);
        return nullptr;
    }
    // From here on the caller owns the request. Its body has its full length, but no encoded data
    // yet.
    return request;
}

/* ---- The request sample and the core's request record ---------------------------------------- */

extern "C" DDS_Boolean DDS_InstanceStateRequest_transform_sample_from_pres(DDS_ServiceRequest *sample,
                                                                           const struct DAVEGuid *instance_id,
                                                                           const struct DAVEInstanceStateRequest *pres)
{
    constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
    // The request data owns no heap memory, so it can be dropped on any return path without being
    // finalized.
    DDS_InstanceStateRequestData data;
    // The pointers are tested before the structure is initialized, and a null argument is reported
    // with the same message as a failed initialization.
    if (sample == nullptr || pres == nullptr || DDS_InstanceStateRequestData_initialize(&data) == DDS_BOOLEAN_FALSE) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s", "Instance State Request Data.");
        return DDS_BOOLEAN_FALSE;
    }
    // The instance ID is optional. When it is null, the sample keeps the ID it already has and the
    // rest of the request is still filled.
    if (instance_id != nullptr) {
        DDS_GUID_copy_from_pres_guid(&sample->instance_id, instance_id);
    }
    // The body was sized at creation; the encoding goes into it and its length stays.
    DDS_UnsignedLong capacity = static_cast<DDS_UnsignedLong>(DDS_OctetSeq_get_length(&sample->request_body));
    // The core keeps the two halves of the sequence number as separate fields, so they are copied
    // one by one without any 64-bit arithmetic.
    data.last_physical_sn.high = pres->lastPhysicalSnHigh;
    data.last_physical_sn.low = pres->lastPhysicalSnLow;
    DDS_GUID_copy_from_pres_guid(&data.writer_guid, &pres->writerGuid);
    data.writer_group_oid = pres->writerGroupOid;
    data.reader_group_oid = pres->readerGroupOid;
    data.writer_session_id = pres->writerSessionId;
    char *body = reinterpret_cast<char *>(DDS_OctetSeq_get_contiguous_buffer(&sample->request_body));
    // The null test must come first. With a null buffer the serialize call only reports a size, as
    // in DDS_InstanceStateRequest_create_sample, and would return success although nothing was
    // written to the sample.
    if (body == nullptr ||
        DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(body, &capacity, &data) == DDS_BOOLEAN_FALSE) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_SERIALIZE_TEMPLATE, "%s", "Instance State Request Data.");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_Boolean DDS_InstanceStateRequest_transform_sample_to_pres(const DDS_ServiceRequest *sample,
                                                                         struct DAVEInstanceStateRequest *pres)
{
    constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
    DDS_InstanceStateRequestData data;
    // A null sample is carried through as a null body, null bytes and length 0, so that the single
    // test below covers it. The cast is needed because the accessors take a non-const sequence.
    auto *body = sample != nullptr ? const_cast<DDS_OctetSeq *>(&sample->request_body) : nullptr;
    const char *bytes = body != nullptr ? reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_buffer(body))
                                        : nullptr;
    const DDS_Long length = body != nullptr ? DDS_OctetSeq_get_length(body) : 0;
    // The order matters: decoding runs only with usable bytes and initialized data. The signed
    // length is checked before its cast, since a length of -1 would otherwise turn into
    // 4294967295.
    if (pres == nullptr || bytes == nullptr || length <= 0 ||
        DDS_InstanceStateRequestData_initialize(&data) == DDS_BOOLEAN_FALSE ||
        DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(&data, bytes,
                                                                       static_cast<DDS_UnsignedLong>(length)) ==
                DDS_BOOLEAN_FALSE) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_DESERIALIZE_TEMPLATE, "%s",
                                 "Instance State Request Data.");
        return DDS_BOOLEAN_FALSE;
    }
    // The instance ID comes from the service request itself, while the remaining fields come from
    // the decoded body. The sample is known to be non-null here, as bytes was. The record is
    // written only after decoding succeeded, so a failed call leaves it untouched.
    DDS_GUID_copy_to_pres_guid(&sample->instance_id, &pres->instanceId);
    DDS_GUID_copy_to_pres_guid(&data.writer_guid, &pres->writerGuid);
    // Mirrors the assignments in DDS_InstanceStateRequest_transform_sample_from_pres. A new field
    // needs both directions, and also a member and an offset in the TypeCode of the request.
    pres->writerGroupOid = data.writer_group_oid;
    pres->readerGroupOid = data.reader_group_oid;
    pres->writerSessionId = data.writer_session_id;
    pres->lastPhysicalSnHigh = data.last_physical_sn.high;
    pres->lastPhysicalSnLow = data.last_physical_sn.low;
    return DDS_BOOLEAN_TRUE;
}
