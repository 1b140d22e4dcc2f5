/* Sequence members: their length, and the accessors that read and write a member as a
 * sequence of primitives (including the 8-bit and signed-binding forms). */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"


using namespace dds_dynamic_data2;

extern "C" {
// Sets how many elements a sequence holds, and moves whole sequences of primitives between a
// dynamic data object and typed DDS sequences. The length setter finds the sequence record, tests
// the new length against the type's bound, then shortens or extends it. The typed accessors come
// from one macro and hand the sequence type's own functions to two templates, which leave the
// member access to getCollection and setCollection. A typed read may need two passes, the first of
// which only learns the element count.
DDS_ReturnCode_t DDS_DynamicData2_set_sequence_length(DDS_DynamicData2 *self, const char *member_name,
                                                      DDS_DynamicDataMemberId member_id, DDS_UnsignedLong length)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    DDS_DynamicData2SequenceMember *seq = nullptr;
    // All these conditions are needed to take _value itself as the record: a name or a nonzero id
    // asks for a member, and an object with a parent goes through locateMember.
    if ((member_name == nullptr || member_name[0] == '\0') && member_id == 0 && self->_parent == nullptr &&
        kindOf(self->_type) == DDS_TK_SEQUENCE) {
        // The object is a top-level sequence: its own length.
        place.type = self->_type;
        seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(self->_value);
    } else {
        if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, true, &place, __func__);
            rc != DDS_RETCODE_OK) {
            return rc;
        }
        if (kindOf(place.type) != DDS_TK_SEQUENCE) {
            return refuseMemberType(kindOf(place.type), __func__);
        }
    }
    // The bound is tested before select and valueOf are called, so a length that is refused never
    // reaches them. With a bound of 10, a length of 10 passes and 11 is refused.
    uint32_t bound = place.type->_length;
    if (!isUnbounded(bound) && length > bound) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_INPUT_VALUE_LENGTH_sddd,
                         place.name != nullptr ? place.name : "", static_cast<int>(place.id), static_cast<int>(length),
                         static_cast<int>(bound));
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (seq == nullptr) {
        if (e.select(place) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
        seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(e.valueOf(place, true));
    }
    if (seq == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Going from 5 to 3 elements has to pass through shorten, because lowering the count alone
    // would leave the last two holding their resources. An equal length takes the other branch,
    // through ensureElements.
    if (length < seq->length) {
        e.shorten(seq, place.type, length);  // dropped elements give back what they hold
    } else if (!e.ensureElements(seq, place.type, length)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_DynamicData2_finishComplexPathResolution(self);
    return DDS_RETCODE_OK;
}

}  // extern "C"

namespace dds_dynamic_data2 {

/* Value access beyond the native kinds: 8-bit integers (stored as octets), the signed-binding
 * forms, sequences of primitives, the collection size, the discriminator's member, the sample
 * summary and the engine's settings. */

template <typename Seq, typename T>
DDS_ReturnCode_t getIntoSeq(const DDS_DynamicData2 *self, Seq *seq, const char *name, DDS_DynamicDataMemberId id,
                            DDS_TCKind kind, bool signedBinding, const char *function,
                            T *(*buffer)(Seq *), DDS_Long (*length)(Seq *),
                            DDS_Boolean (*ensure)(Seq *, DDS_Long, DDS_Long), DDS_Boolean (*setLength)(Seq *, DDS_Long))
{
    // Tested first because the accessors called below are given this pointer.
    if (seq == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "seq");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The signed-binding long form names a negative id by its own argument's name.
    if (signedBinding && kind == DDS_TK_LONG && id < 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // count goes in as the room on offer and comes back as the member's element count. The room is
    // the current length, not the maximum, so an empty sequence with reserved space still needs
    // the second pass when the member has elements.
    DDS_UnsignedLong count = static_cast<DDS_UnsignedLong>(length(seq));
    DDS_ReturnCode_t rc = getCollection(self, buffer(seq), &count, name, id, kind, function, signedBinding, true);
    // Both tests matter: the same code without a larger count is a different failure and goes back
    // to the caller unchanged. With length 2 and a member of 5 elements, the first read reports 5,
    // the sequence grows to 5 and the second read fills it. A count above 0x7FFFFFFF is refused
    // because the sequence functions take a signed DDS_Long.
    if (rc == DDS_RETCODE_PRECONDITION_NOT_MET && count > static_cast<DDS_UnsignedLong>(length(seq))) {
        // Too short: grow the sequence to the member's element count and read again.
        if (count > 0x7FFFFFFFu || !ensure(seq, static_cast<DDS_Long>(count), static_cast<DDS_Long>(count))) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "sequence");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // The buffer is asked for again, since growing the sequence can replace the one used in
        // the first read.
        rc = getCollection(self, buffer(seq), &count, name, id, kind, function, signedBinding, true);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // Needed when the sequence was longer than the member: if it had 5 elements and 3 were read,
    // its length becomes 3 and the stale tail no longer counts.
    if (!setLength(seq, static_cast<DDS_Long>(count))) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_SET_FAILURE_s, "sequence length");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The writing counterpart of getIntoSeq. It needs no second pass, because the source sequence
// already states its own length, and the result of setCollection is returned as it is.
template <typename Seq, typename T>
DDS_ReturnCode_t setFromSeq(DDS_DynamicData2 *self, const Seq *seq, const char *name, DDS_DynamicDataMemberId id,
                            DDS_TCKind kind, bool signedBinding, const char *function, T *(*buffer)(Seq *),
                            DDS_Long (*length)(Seq *))
{
    if (seq == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The const is dropped only because the accessors take a non-const sequence; nothing is
    // written through the pointer here.
    Seq *values = const_cast<Seq *>(seq);
    return setCollection(self, name, id, kind, static_cast<DDS_UnsignedLong>(length(values)), buffer(values), function,
                         signedBinding);
}

}  // namespace dds_dynamic_data2

extern "C" {

// Makes a getter and a setter per use. NAME and SUFFIX form the function name, so long with an
// empty suffix gives DDS_DynamicData2_get_long_seq, and with _java gives
// DDS_DynamicData2_get_long_seq_java. __func__ expands inside the generated function, so errors
// are logged under the public name. The getter takes the sequence before the member, the setter
// after it.
#define DDS_DYNAMIC_DATA2_SEQ_DEFINE(NAME, SEQ, KIND, SIGNED, SUFFIX) \
    DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_seq##SUFFIX(const DDS_DynamicData2 *self, struct SEQ *seq, \
                                                               const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id) \
    { \
        return getIntoSeq(self, seq, member_name, member_id, KIND, SIGNED, __func__, &SEQ##_get_contiguous_buffer, \
                          &SEQ##_get_length, &SEQ##_ensure_length, &SEQ##_set_length); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_seq##SUFFIX(DDS_DynamicData2 *self, const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id, \
                                                               const struct SEQ *value) \
    { \
        return setFromSeq(self, value, member_name, member_id, KIND, SIGNED, __func__, &SEQ##_get_contiguous_buffer, \
                          &SEQ##_get_length); \
    }
// KIND must describe the elements that SEQ holds, as the macro does not check the pair. int8 and
// uint8 both pass the octet kind and differ only in the sequence type. The _java rows repeat three
// kinds with the signed-binding flag set, and the empty last argument in the other rows is the
// empty suffix.
DDS_DYNAMIC_DATA2_SEQ_DEFINE(long, DDS_LongSeq, DDS_TK_LONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(short, DDS_ShortSeq, DDS_TK_SHORT, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(ulong, DDS_UnsignedLongSeq, DDS_TK_ULONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(ushort, DDS_UnsignedShortSeq, DDS_TK_USHORT, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(float, DDS_FloatSeq, DDS_TK_FLOAT, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(double, DDS_DoubleSeq, DDS_TK_DOUBLE, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(boolean, DDS_BooleanSeq, DDS_TK_BOOLEAN, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(char, DDS_CharSeq, DDS_TK_CHAR, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(octet, DDS_OctetSeq, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(longlong, DDS_LongLongSeq, DDS_TK_LONGLONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(ulonglong, DDS_UnsignedLongLongSeq, DDS_TK_ULONGLONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(longdouble, DDS_LongDoubleSeq, DDS_TK_LONGDOUBLE, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(wchar, DDS_WcharSeq, DDS_TK_WCHAR, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(int8, DDS_Int8Seq, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(uint8, DDS_UInt8Seq, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(long, DDS_LongSeq, DDS_TK_LONG, true, _java)
DDS_DYNAMIC_DATA2_SEQ_DEFINE(short, DDS_ShortSeq, DDS_TK_SHORT, true, _java)
DDS_DYNAMIC_DATA2_SEQ_DEFINE(longlong, DDS_LongLongSeq, DDS_TK_LONGLONG, true, _java)
#undef DDS_DYNAMIC_DATA2_SEQ_DEFINE

}  // extern "C"

