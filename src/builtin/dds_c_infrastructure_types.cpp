/* Type support of the eleven infrastructure data types.
 *
 * Each type has static TypeCode records (its own, its members', and anonymous string, sequence and
 * array TypeCodes), a sample access information record with one member entry per member, and
 * type-plugin information. The TypeCode and the sample access information are completed by the
 * first get call. Completion runs exactly once per record under a once flag (std::call_once), so a
 * thread that gets the record sees it complete and no two threads ever write it at the same time. */
#include "redevadi/builtin/dds_c_infrastructure_types.h"

#include "builtin/dds_c_generated_type.hpp"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_type.h"
#include "cdr/cdr_typecode.h"
#include "common/sequence_impl.hpp"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

/* The data-representation ids. */

extern "C" {

// In C++ a const object at namespace scope has internal linkage unless an earlier declaration
// makes it extern, and the braces of extern "C" do not change that. Other translation units can
// therefore link to these four ids only while a header included above declares them extern.
const DDS_DataRepresentationId_t DDS_AUTO_DATA_REPRESENTATION = -1;
const DDS_DataRepresentationId_t DDS_XCDR_DATA_REPRESENTATION = 0;
const DDS_DataRepresentationId_t DDS_XML_DATA_REPRESENTATION = 1;
const DDS_DataRepresentationId_t DDS_XCDR2_DATA_REPRESENTATION = 2;

}  // extern "C"

using namespace redevadi::builtin::generated;

namespace {

// A sequence of generated elements: owned, element parameters as given, empty.
template <typename Seq, DDS_Boolean (*Initialize)(Seq *), DDS_Boolean (*SetParams)(Seq *, const DDS_TypeAllocationParams_t *),
          DDS_Boolean (*SetAbsolute)(Seq *, DDS_UnsignedLong), DDS_Boolean (*SetMaximum)(Seq *, DDS_Long),
          DDS_Boolean (*SetLength)(Seq *, DDS_Long)>
bool initSequence(Seq *seq, const DDS_TypeAllocationParams_t *params, bool elementParams)
{
    // With allocate_memory set, the sequence is built from nothing, so its previous contents do
    // not matter. Without it, the sequence must already be initialized, since only its length is
    // set to 0. The && chain stops at the first step that fails and the result is then false.
    // Initialize has to come first because the later calls work on the sequence it sets up, and
    // the element parameters go in before any maximum is set.
    if (params->allocate_memory) {
        return Initialize(seq) && (!elementParams || SetParams(seq, params)) && SetAbsolute(seq, kUnbounded) &&
               SetMaximum(seq, 0);
    }
    return SetLength(seq, 0) != 0;
}

// The ## operator builds the function names from SEQ, so SEQ must be the literal sequence type
// name and the five functions with that prefix must exist. They are passed as template arguments,
// which makes a missing or differently typed function a compile-time error.
#define INIT_SEQUENCE(SEQ, seq, params, elementParams) \
    initSequence<SEQ, SEQ##_initialize, SEQ##_set_element_allocation_params, SEQ##_set_absolute_maximum, \
                 SEQ##_set_maximum, SEQ##_set_length>((seq), (params), (elementParams))

// The template argument has to match the number of entries the type uses: the initMember indexes
// run from 0 to one less than it. For example, g_locator has 3 and fills members 0, 1 and 2.
// Adding a member to a struct means raising this number, adding an initMember call and adding an
// offset to the type's DDS_GENERATED_TYPE_SAI line.
TypeRecords<1> g_guid;
TypeRecords<2> g_sequenceNumber;
TypeRecords<3> g_locator;
TypeRecords<2> g_property;
TypeRecords<2> g_binaryProperty;
TypeRecords<3> g_dataHolder;
TypeRecords<1> g_dataHolderSeqHelper;
TypeRecords<1> g_builtinTopicKey;
TypeRecords<2> g_messageIdentity;
TypeRecords<1> g_keyHashValue;
TypeRecords<2> g_rtpsTime;

// The anonymous TypeCodes of string, sequence and array members.
DDS_TypeCode DDS_GUID_t_g_tc_value_array;
// Member records are given the addresses of these objects, so they live at namespace scope and not
// inside the completing lambdas, where they would be gone after the first get call.
DDS_TypeCode DDS_LocatorReachabilityLocator_t_g_tc_address_array;
DDS_TypeCode DDS_Property_t_g_tc_name_string;
DDS_TypeCode DDS_Property_t_g_tc_value_string;
DDS_TypeCode DDS_BinaryProperty_t_g_tc_name_string;
DDS_TypeCode DDS_BinaryProperty_t_g_tc_value_sequence;
DDS_TypeCode DDS_DataHolder_g_tc_class_id_string;
DDS_TypeCode DDS_DataHolder_g_tc_properties_sequence;
DDS_TypeCode DDS_DataHolder_g_tc_binary_properties_sequence;
DDS_TypeCode DDS_DataHolderSeqHelper_g_tc_DataHolderSequence_sequence;
DDS_TypeCode DDS_BuiltinTopicKey_t_g_tc_value_array;
DDS_TypeCode DDS_KeyHashValue_g_tc_array;

}  // namespace

DDS_SEQUENCE_DEFINE_GENERATED(DDS_BinaryPropertySeq, DDS_BinaryProperty_t)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_LocatorReachabilityLocator_tSeq, DDS_LocatorReachabilityLocator_t)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_DataHolderSeq, DDS_DataHolder)

extern "C" {

// Each name is spelled a second time in the matching initTypeCode call below, so the two must be
// changed together.
const char *DDS_GUID_tTYPENAME = "DDS::GUID_t";
const char *DDS_SequenceNumber_tTYPENAME = "DDS::SequenceNumber_t";
const char *DDS_LocatorReachabilityLocator_tTYPENAME = "DDS::LocatorReachabilityLocator_t";
const char *DDS_Property_tTYPENAME = "DDS::Property_t";
const char *DDS_BinaryProperty_tTYPENAME = "DDS::BinaryProperty_t";
const char *DDS_DataHolderTYPENAME = "DDS::DataHolder";
const char *DDS_DataHolderSeqHelperTYPENAME = "DDS::DataHolderSeqHelper";
const char *DDS_BuiltinTopicKey_tTYPENAME = "DDS::BuiltinTopicKey_t";
const char *DDS_MessageIdentityTYPENAME = "DDS::MessageIdentity";
const char *DDS_RTPSTime_tTYPENAME = "DDS::RTPSTime_t";

/* DDS_GUID_t */

DDS_TypeCode *DDS_GUID_t_get_typecode(void)
{
    // The two getters are passed as functions and not called here. The lambda needs no captures
    // because the records it fills are at namespace scope.
    return completeStructTypeCode(g_guid, DDS_GUID_t_get_sample_access_info, DDS_GUID_t_get_type_plugin_info, [] {
        arrayTypeCode(DDS_GUID_t_g_tc_value_array, &DDS_g_tc_octet, 16);
        initTypeCode(g_guid.tc, DDS_TK_STRUCT | kExtensible, "DDS::GUID_t");
        initMember(g_guid.members[0], "value", 0, &DDS_GUID_t_g_tc_value_array);
    });
}
// The offsets follow the same order as the initMember indexes, and offsetof accounts for padding
// between members. The PLAIN line is used for types whose members own no memory; types with
// strings or sequences spell out initialize, finalize and copy by hand instead.
DDS_GENERATED_TYPE_SAI(DDS_GUID_t, g_guid, sizeof(DDS_GUID_t), offsetof(DDS_GUID_t, value))
DDS_GENERATED_TYPE_PLAIN(DDS_GUID_t, struct DDS_GUID_t)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_GUID_t, struct DDS_GUID_t)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_GUID_t, struct DDS_GUID_t)

/* DDS_SequenceNumber_t */

DDS_TypeCode *DDS_SequenceNumber_t_get_typecode(void)
{
    return completeStructTypeCode(g_sequenceNumber, DDS_SequenceNumber_t_get_sample_access_info,
                                  DDS_SequenceNumber_t_get_type_plugin_info, [] {
        // In the RTPS protocol the two halves form one 64-bit number, high * 2^32 + low, so high 1
        // and low 5 stand for 4294967301. That is why only high is signed, and why each half gets
        // the range helper that matches its own type.
        initTypeCode(g_sequenceNumber.tc, DDS_TK_STRUCT | kExtensible, "DDS::SequenceNumber_t");
        initMember(g_sequenceNumber.members[0], "high", 0, &DDS_g_tc_long);
        initMember(g_sequenceNumber.members[1], "low", 1, &DDS_g_tc_ulong);
        longRange(g_sequenceNumber.members[0]);
        ulongRange(g_sequenceNumber.members[1]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_SequenceNumber_t, g_sequenceNumber, sizeof(DDS_SequenceNumber_t),
                       offsetof(DDS_SequenceNumber_t, high), offsetof(DDS_SequenceNumber_t, low))
DDS_GENERATED_TYPE_PLAIN(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)

/* DDS_LocatorReachabilityLocator_t */

DDS_TypeCode *DDS_LocatorReachabilityLocator_t_get_typecode(void)
{
    return completeStructTypeCode(g_locator, DDS_LocatorReachabilityLocator_t_get_sample_access_info,
                                  DDS_LocatorReachabilityLocator_t_get_type_plugin_info, [] {
        // The address is always 16 octets, whatever the kind. As an array member it gets no range
        // below, unlike the two integers.
        arrayTypeCode(DDS_LocatorReachabilityLocator_t_g_tc_address_array, &DDS_g_tc_octet, 16);
        initTypeCode(g_locator.tc, DDS_TK_STRUCT | kExtensible, "DDS::LocatorReachabilityLocator_t");
        initMember(g_locator.members[0], "kind", 0, &DDS_g_tc_long);
        initMember(g_locator.members[1], "port", 1, &DDS_g_tc_ulong);
        initMember(g_locator.members[2], "address", 2, &DDS_LocatorReachabilityLocator_t_g_tc_address_array);
        longRange(g_locator.members[0]);
        ulongRange(g_locator.members[1]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_LocatorReachabilityLocator_t, g_locator, sizeof(DDS_LocatorReachabilityLocator_t),
                       offsetof(DDS_LocatorReachabilityLocator_t, kind), offsetof(DDS_LocatorReachabilityLocator_t, port),
                       offsetof(DDS_LocatorReachabilityLocator_t, address))
DDS_GENERATED_TYPE_PLAIN(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)

/* DDS_Property_t */

DDS_TypeCode *DDS_Property_t_get_typecode(void)
{
    return completeStructTypeCode(g_property, DDS_Property_t_get_sample_access_info,
                                  DDS_Property_t_get_type_plugin_info, [] {
        // Each string member has a TypeCode of its own, even though the two are set up alike. The
        // empty-string defaults are applied last, to member records that initMember has already
        // filled.
        stringTypeCode(DDS_Property_t_g_tc_name_string);
        stringTypeCode(DDS_Property_t_g_tc_value_string);
        initTypeCode(g_property.tc, DDS_TK_STRUCT | kExtensible, "DDS::Property_t");
        initMember(g_property.members[0], "name", 0, &DDS_Property_t_g_tc_name_string);
        initMember(g_property.members[1], "value", 1, &DDS_Property_t_g_tc_value_string);
        emptyStringDefault(g_property.members[0]);
        emptyStringDefault(g_property.members[1]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_Property_t, g_property, sizeof(DDS_Property_t), offsetof(DDS_Property_t, name),
                       offsetof(DDS_Property_t, value))

DDS_Boolean DDS_Property_t_initialize_w_params(struct DDS_Property_t *self, const struct DDS_TypeAllocationParams_t *params)
{
    // Both pointers are tested before any member is touched. Name is set up before value, and if
    // name fails the && leaves value as it was.
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return initString(&self->name, params) && initString(&self->value, params) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_Property_t_finalize_w_params(struct DDS_Property_t *self, const struct DDS_TypeDeallocationParams_t *params)
{
    // The parameters are only tested for null here; none of their fields affects how the two
    // strings are released.
    if (self == nullptr || params == nullptr) {
        return;
    }
    finalizeString(&self->name);
    finalizeString(&self->value);
}

DDS_Boolean DDS_Property_t_copy(struct DDS_Property_t *dst, const struct DDS_Property_t *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The destination is passed by address and the source by value, so a copy can change the
    // destination's pointer but not the source's. If copying value fails, name has already been
    // copied, so after a false result dst may hold a mix of new and old members.
    return copyString(&dst->name, src->name) && copyString(&dst->value, src->value) ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}
DDS_GENERATED_TYPE_LIFECYCLE(DDS_Property_t, struct DDS_Property_t)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_Property_t, struct DDS_Property_t)

/* DDS_BinaryProperty_t */

DDS_TypeCode *DDS_BinaryProperty_t_get_typecode(void)
{
    return completeStructTypeCode(g_binaryProperty, DDS_BinaryProperty_t_get_sample_access_info,
                                  DDS_BinaryProperty_t_get_type_plugin_info, [] {
        stringTypeCode(DDS_BinaryProperty_t_g_tc_name_string);
        sequenceTypeCode(DDS_BinaryProperty_t_g_tc_value_sequence, &DDS_g_tc_octet);
        initTypeCode(g_binaryProperty.tc, DDS_TK_STRUCT | kExtensible, "DDS::BinaryProperty_t");
        initMember(g_binaryProperty.members[0], "name", 0, &DDS_BinaryProperty_t_g_tc_name_string);
        initMember(g_binaryProperty.members[1], "value", 1, &DDS_BinaryProperty_t_g_tc_value_sequence);
        // Only name gets the empty-string default, because value is a sequence of octets and not a
        // string.
        emptyStringDefault(g_binaryProperty.members[0]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_BinaryProperty_t, g_binaryProperty, sizeof(DDS_BinaryProperty_t),
                       offsetof(DDS_BinaryProperty_t, name), offsetof(DDS_BinaryProperty_t, value))

DDS_Boolean DDS_BinaryProperty_t_initialize_w_params(struct DDS_BinaryProperty_t *self,
                                                     const struct DDS_TypeAllocationParams_t *params)
{
    // The null tests must stay to the left of initString, which is given an address inside self;
    // || evaluates from left to right and stops at the first true operand.
    if (self == nullptr || params == nullptr || !initString(&self->name, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The last argument is false because octets have no strings, pointers or nested sequences that
    // element allocation parameters could control. DDS_DataHolder passes true, since its elements
    // own memory.
    return INIT_SEQUENCE(DDS_OctetSeq, &self->value, params, false) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_BinaryProperty_t_finalize_w_params(struct DDS_BinaryProperty_t *self,
                                            const struct DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    finalizeString(&self->name);
    // No element deallocation parameters are set first, for the same reason that none are set for
    // allocation: an octet has nothing of its own to release.
    DDS_OctetSeq_finalize(&self->value);
}

DDS_Boolean DDS_BinaryProperty_t_copy(struct DDS_BinaryProperty_t *dst, const struct DDS_BinaryProperty_t *src)
{
    if (dst == nullptr || src == nullptr || !copyString(&dst->name, src->name)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The sequence copy reports failure with a null pointer, which is turned into a DDS_Boolean
    // here.
    return DDS_OctetSeq_copy(&dst->value, &src->value) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
DDS_GENERATED_TYPE_LIFECYCLE(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t)

/* DDS_DataHolder */

DDS_TypeCode *DDS_DataHolder_get_typecode(void)
{
    return completeStructTypeCode(g_dataHolder, DDS_DataHolder_get_sample_access_info,
                                  DDS_DataHolder_get_type_plugin_info, [] {
        stringTypeCode(DDS_DataHolder_g_tc_class_id_string);
        // These getters run inside the completion of g_dataHolder and may complete the property
        // records first. This works because each record has its own once flag, and it requires
        // that the types never refer to each other in a circle: a getter that came back to a
        // record still being completed would wait on itself.
        sequenceTypeCode(DDS_DataHolder_g_tc_properties_sequence, DDS_Property_t_get_typecode());
        sequenceTypeCode(DDS_DataHolder_g_tc_binary_properties_sequence, DDS_BinaryProperty_t_get_typecode());
        initTypeCode(g_dataHolder.tc, DDS_TK_STRUCT | kExtensible, "DDS::DataHolder");
        initMember(g_dataHolder.members[0], "class_id", 0, &DDS_DataHolder_g_tc_class_id_string);
        initMember(g_dataHolder.members[1], "properties", 1, &DDS_DataHolder_g_tc_properties_sequence);
        initMember(g_dataHolder.members[2], "binary_properties", 2, &DDS_DataHolder_g_tc_binary_properties_sequence);
        emptyStringDefault(g_dataHolder.members[0]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_DataHolder, g_dataHolder, sizeof(DDS_DataHolder), offsetof(DDS_DataHolder, class_id),
                       offsetof(DDS_DataHolder, properties), offsetof(DDS_DataHolder, binary_properties))

DDS_Boolean DDS_DataHolder_initialize_w_params(struct DDS_DataHolder *self, const struct DDS_TypeAllocationParams_t *params)
{
    // The members are set up in declaration order, and the first failure ends the function with
    // the later members untouched.
    if (self == nullptr || params == nullptr || !initString(&self->class_id, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The last argument is true because each property holds strings, so elements created later
    // need to know the allocation parameters chosen for this holder.
    if (!INIT_SEQUENCE(DDS_PropertySeq, &self->properties, params, true)) {
        return DDS_BOOLEAN_FALSE;
    }
    return INIT_SEQUENCE(DDS_BinaryPropertySeq, &self->binary_properties, params, true) ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
}

void DDS_DataHolder_finalize_w_params(struct DDS_DataHolder *self, const struct DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    finalizeString(&self->class_id);
    // The deallocation parameters must be set before the sequence is finalized, since finalizing
    // is what releases the elements. In the other order they would come too late to have an
    // effect. The same holds for the binary properties below.
    DDS_PropertySeq_set_element_deallocation_params(&self->properties, params);
    DDS_PropertySeq_finalize(&self->properties);
    DDS_BinaryPropertySeq_set_element_deallocation_params(&self->binary_properties, params);
    DDS_BinaryPropertySeq_finalize(&self->binary_properties);
}

DDS_Boolean DDS_DataHolder_copy(struct DDS_DataHolder *dst, const struct DDS_DataHolder *src)
{
    // The copy runs class_id, properties, binary_properties and stops at the first failure.
    // Members copied before that point keep their new contents, so a false result does not mean
    // that dst is unchanged.
    if (dst == nullptr || src == nullptr || !copyString(&dst->class_id, src->class_id) ||
        DDS_PropertySeq_copy(&dst->properties, &src->properties) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BinaryPropertySeq_copy(&dst->binary_properties, &src->binary_properties) != nullptr ? DDS_BOOLEAN_TRUE
                                                                                                  : DDS_BOOLEAN_FALSE;
}
DDS_GENERATED_TYPE_LIFECYCLE(DDS_DataHolder, struct DDS_DataHolder)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_DataHolder, struct DDS_DataHolder)

/* DDS_DataHolderSeqHelper */

DDS_TypeCode *DDS_DataHolderSeqHelper_get_typecode(void)
{
    return completeStructTypeCode(g_dataHolderSeqHelper, DDS_DataHolderSeqHelper_get_sample_access_info,
                                  DDS_DataHolderSeqHelper_get_type_plugin_info, [] {
        // This starts the longest completion chain: the helper needs DDS_DataHolder, which in turn
        // needs DDS_Property_t and DDS_BinaryProperty_t.
        sequenceTypeCode(DDS_DataHolderSeqHelper_g_tc_DataHolderSequence_sequence, DDS_DataHolder_get_typecode());
        initTypeCode(g_dataHolderSeqHelper.tc, DDS_TK_STRUCT | kExtensible, "DDS::DataHolderSeqHelper");
        // Unlike the other initMember calls, this one passes true as a last argument. The struct
        // holds this member as a pointer to a separately allocated sequence and not inline, so the
        // offset given below is that of the pointer.
        initMember(g_dataHolderSeqHelper.members[0], "DataHolderSequence", 0,
                   &DDS_DataHolderSeqHelper_g_tc_DataHolderSequence_sequence, true);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_DataHolderSeqHelper, g_dataHolderSeqHelper, sizeof(DDS_DataHolderSeqHelper),
                       offsetof(DDS_DataHolderSeqHelper, DataHolderSequence))

DDS_Boolean DDS_DataHolderSeqHelper_initialize_w_params(struct DDS_DataHolderSeqHelper *self,
                                                        const struct DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // There are three cases. With allocate_memory but not allocate_pointers, the pointer becomes
    // null and the call succeeds. With both, a new sequence is allocated and initialized. With
    // neither memory nor a new start wanted, an existing sequence is kept and emptied. The first
    // two overwrite the pointer without reading it, while the third reads it, so there it must be
    // null or point to an initialized sequence.
    if (params->allocate_memory) {
        if (!params->allocate_pointers) {
            self->DataHolderSequence = nullptr;
            return DDS_BOOLEAN_TRUE;
        }
        self->DataHolderSequence = nullptr;
        if (!VOXOsapiHeap_allocateStructure(&self->DataHolderSequence, struct DDS_DataHolderSeq)) {
            // A null pointer makes a later finalize return early instead of working on a sequence
            // that was never obtained.
            self->DataHolderSequence = nullptr;
            return DDS_BOOLEAN_FALSE;
        }
        return INIT_SEQUENCE(DDS_DataHolderSeq, self->DataHolderSequence, params, true) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
    }
    // Without permission to allocate, an absent sequence stays absent, and that counts as success.
    if (self->DataHolderSequence == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_DataHolderSeq_set_length(self->DataHolderSequence, 0);
}

void DDS_DataHolderSeqHelper_finalize_w_params(struct DDS_DataHolderSeqHelper *self,
                                               const struct DDS_TypeDeallocationParams_t *params)
{
    // When delete_pointers is false the sequence and the pointer to it are left as they are, so
    // whoever holds the sequence remains responsible for it.
    if (self == nullptr || params == nullptr || !params->delete_pointers || self->DataHolderSequence == nullptr) {
        return;
    }
    // The order matters: parameters first, then the elements, then the structure that holds them.
    // Clearing the pointer at the end makes a second finalize do nothing.
    DDS_DataHolderSeq_set_element_deallocation_params(self->DataHolderSequence, params);
    DDS_DataHolderSeq_finalize(self->DataHolderSequence);
    VOXOsapiHeap_freeStructure(self->DataHolderSequence);
    self->DataHolderSequence = nullptr;
}

DDS_Boolean DDS_DataHolderSeqHelper_copy(struct DDS_DataHolderSeqHelper *dst, const struct DDS_DataHolderSeqHelper *src)
{
    // Copying never allocates the destination sequence, and a missing source sequence is a failure
    // and not an empty value. A helper initialized with allocate_pointers off therefore cannot be
    // a copy target until it is given a sequence.
    if (dst == nullptr || src == nullptr || dst->DataHolderSequence == nullptr || src->DataHolderSequence == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DataHolderSeq_copy(dst->DataHolderSequence, src->DataHolderSequence) != nullptr ? DDS_BOOLEAN_TRUE
                                                                                              : DDS_BOOLEAN_FALSE;
}
DDS_GENERATED_TYPE_LIFECYCLE(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper)

/* DDS_BuiltinTopicKey_t */

DDS_TypeCode *DDS_BuiltinTopicKey_t_get_typecode(void)
{
    return completeStructTypeCode(g_builtinTopicKey, DDS_BuiltinTopicKey_t_get_sample_access_info,
                                  DDS_BuiltinTopicKey_t_get_type_plugin_info, [] {
        // Four 32-bit numbers take 16 bytes, as many as the value of DDS_GUID_t, but the two are
        // not interchangeable on the wire: CDR applies byte order to each number, whereas octets
        // are sent as they are.
        arrayTypeCode(DDS_BuiltinTopicKey_t_g_tc_value_array, &DDS_g_tc_ulong, 4);
        initTypeCode(g_builtinTopicKey.tc, DDS_TK_STRUCT | kExtensible, "DDS::BuiltinTopicKey_t");
        initMember(g_builtinTopicKey.members[0], "value", 0, &DDS_BuiltinTopicKey_t_g_tc_value_array);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_BuiltinTopicKey_t, g_builtinTopicKey, sizeof(DDS_BuiltinTopicKey_t),
                       offsetof(DDS_BuiltinTopicKey_t, value))
DDS_GENERATED_TYPE_PLAIN(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)

/* DDS_MessageIdentity */

DDS_TypeCode *DDS_MessageIdentity_get_typecode(void)
{
    return completeStructTypeCode(g_messageIdentity, DDS_MessageIdentity_get_sample_access_info,
                                  DDS_MessageIdentity_get_type_plugin_info, [] {
        initTypeCode(g_messageIdentity.tc, DDS_TK_STRUCT | kExtensible, "DDS::MessageIdentity");
        initMember(g_messageIdentity.members[0], "source_guid", 0, DDS_GUID_t_get_typecode());
        // The sequence number here is one 64-bit integer and not a DDS_SequenceNumber_t with two
        // halves, hence the long long TypeCode and range.
        initMember(g_messageIdentity.members[1], "sequence_number", 1, &DDS_g_tc_longlong);
        longLongRange(g_messageIdentity.members[1]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_MessageIdentity, g_messageIdentity, sizeof(DDS_MessageIdentity),
                       offsetof(DDS_MessageIdentity, source_guid), offsetof(DDS_MessageIdentity, sequence_number))

DDS_Boolean DDS_MessageIdentity_initialize_w_params(struct DDS_MessageIdentity *self,
                                                    const struct DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr || !DDS_GUID_t_initialize_w_params(&self->source_guid, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The number is reset whatever the parameters say; they only reach the GUID.
    self->sequence_number = 0;
    return DDS_BOOLEAN_TRUE;
}

void DDS_MessageIdentity_finalize_w_params(struct DDS_MessageIdentity *self,
                                           const struct DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    // The sequence number is a plain integer and has nothing to release.
    DDS_GUID_t_finalize_w_params(&self->source_guid, params);
}

DDS_Boolean DDS_MessageIdentity_copy(struct DDS_MessageIdentity *dst, const struct DDS_MessageIdentity *src)
{
    // The GUID is copied first, so if that fails the sequence number in dst keeps its old value.
    if (dst == nullptr || src == nullptr || !DDS_GUID_t_copy(&dst->source_guid, &src->source_guid)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->sequence_number = src->sequence_number;
    return DDS_BOOLEAN_TRUE;
}
DDS_GENERATED_TYPE_LIFECYCLE(DDS_MessageIdentity, struct DDS_MessageIdentity)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_MessageIdentity, struct DDS_MessageIdentity)

/* DDS_KeyHashValue: an alias of an array of 16 octets. */

DDS_TypeCode *DDS_KeyHashValue_get_typecode(void)
{
    // An alias has no members, so it does not go through completeStructTypeCode and fills in its
    // links itself. All of this happens under the once flag, so the getters called in the lambda
    // must not come back to this function, or the thread would wait on itself.
    std::call_once(g_keyHashValue.tcOnce, [] {
        arrayTypeCode(DDS_KeyHashValue_g_tc_array, &DDS_g_tc_octet, 16);
        initTypeCode(g_keyHashValue.tc, DDS_TK_ALIAS, "DDS::KeyHashValue");
        // This link to the array TypeCode is what gives the alias its content type.
        g_keyHashValue.tc._typeCode = &DDS_KeyHashValue_g_tc_array;
        g_keyHashValue.tc._sampleAccessInfo = DDS_KeyHashValue_get_sample_access_info();
        g_keyHashValue.tc._typePlugin = DDS_KeyHashValue_get_type_plugin_info();
    });
    return &g_keyHashValue.tc;
}
// There is no struct around the array, so the single entry starts at offset 0. For the same reason
// the lines below pass the bare type name without the struct keyword.
DDS_GENERATED_TYPE_SAI(DDS_KeyHashValue, g_keyHashValue, sizeof(DDS_KeyHashValue), 0)
DDS_GENERATED_TYPE_PLAIN(DDS_KeyHashValue, DDS_KeyHashValue)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_KeyHashValue, DDS_KeyHashValue)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_KeyHashValue, DDS_KeyHashValue)

/* DDS_RTPSTime_t */

DDS_TypeCode *DDS_RTPSTime_t_get_typecode(void)
{
    return completeStructTypeCode(g_rtpsTime, DDS_RTPSTime_t_get_sample_access_info,
                                  DDS_RTPSTime_t_get_type_plugin_info, [] {
        // This is the one struct here marked final and not extensible. Under the DDS type system a
        // final type cannot gain members and remain compatible, so its two members should be
        // treated as fixed.
        initTypeCode(g_rtpsTime.tc, DDS_TK_STRUCT | kFinal, "DDS::RTPSTime_t");
        initMember(g_rtpsTime.members[0], "sec", 0, &DDS_g_tc_ulong);
        // In the RTPS time format frac counts units of 1/2^32 second, so sec 10 with frac
        // 2147483648 is 10.5 seconds. It uses the whole unsigned range, which is why it must not
        // be described as a signed long.
        initMember(g_rtpsTime.members[1], "frac", 1, &DDS_g_tc_ulong);
        ulongRange(g_rtpsTime.members[0]);
        ulongRange(g_rtpsTime.members[1]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_RTPSTime_t, g_rtpsTime, sizeof(DDS_RTPSTime_t), offsetof(DDS_RTPSTime_t, sec),
                       offsetof(DDS_RTPSTime_t, frac))
DDS_GENERATED_TYPE_PLAIN(DDS_RTPSTime_t, struct DDS_RTPSTime_t)
DDS_GENERATED_TYPE_LIFECYCLE(DDS_RTPSTime_t, struct DDS_RTPSTime_t)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_RTPSTime_t, struct DDS_RTPSTime_t)

}  // extern "C"
