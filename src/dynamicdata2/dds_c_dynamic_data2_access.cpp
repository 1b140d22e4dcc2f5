/* Typed values: primitives, arrays and sequences of primitives, strings and wide strings,
 * set and read through a name, id or path; the primitive accessors of every kind, loans of text.
 * Every typed get and set goes through the common steps DDS_DynamicData2_getPrimitiveCommon and
 * DDS_DynamicData2_setPrimitiveCommon: locate the member, check its kind, then move the value. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {
namespace {

using Request = DDS_DynamicData2MemberRequest;

// Separates text from scalars in both common steps. They test request.collection first, so this
// decides just for requests on a single value.
bool textKind(DDS_TCKind kind)
{
    return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
}

// Whether the member's kind reads (set: takes) the requested kind; a refusal is logged.
DDS_ReturnCode_t checkKind(const Place &place, const Request &request, DDS_TCKind requested, bool set,
                           const char *function)
{
    // For a collection the element kind matters as well as the member's own, so the whole check,
    // including its refusal, is left to checkCollection.
    if (request.collection) {
        return checkCollection(place.type, requested, request.signed_binding, set, function);
    }
    const DDS_DynamicDataMemberInfo kinds = memberKinds(place.type);
    // The DDS_BOOLEAN_FALSE argument asks about the member itself; checkCollection passes
    // DDS_BOOLEAN_TRUE to ask about its elements.
    const DDS_Boolean accepted =
            set ? DDS_DynamicData2_checkMemberTypeToSet(&kinds, DDS_BOOLEAN_FALSE, requested, request.signed_binding,
                                                        function)
                : DDS_DynamicData2_checkMemberTypeToGet(&kinds, DDS_BOOLEAN_FALSE, requested, request.signed_binding,
                                                        function);
    return accepted ? DDS_RETCODE_OK : refuseMemberType(kinds.member_kind, function);
}

// The member a request names, located (set: made where missing) and of a kind that reads (set:
// takes) the requested kind; a refusal is logged.
DDS_ReturnCode_t locateRequested(Engine &e, const Request &request, DDS_TCKind requested, bool set, Place *place,
                                 const char *function)
{
    // The kind check reads the type that locating puts in the place, so a failed location has to
    // return before it.
    if (DDS_ReturnCode_t rc = locateMember(e, request.member_name, request.member_id, set, place, function);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    return checkKind(*place, request, requested, set, function);
}

// Copies a value whose kind matches and widens one that does not. It relies on checkKind having
// accepted the pair of kinds, and request.value must have room for the requested kind, not just
// for the stored one.
DDS_ReturnCode_t readScalar(const Place &place, char *source, const Request &request, DDS_TCKind requested)
{
    void *out = request.value;
    DDS_TCKind stored = kindOf(place.type);
    // A signed-binding request takes the partner kind's bytes unchanged: a stored unsigned short
    // 65535 read as a short comes out as -1.
    const bool sameBits = request.signed_binding && signedPartner(stored, requested);
    if (stored == requested || sameBits) {
        std::memcpy(out, source, primitiveWidth(stored));
        return DDS_RETCODE_OK;
    }
    // Widening conversions: sign-extend signed sources, zero-extend the others.
    int64_t wide = 0;
    // Kinds not listed here, such as double or the 64-bit integers, can be read only through the
    // exact or partner match above; for them the default case returns an error.
    switch (stored) {
    case DDS_TK_SHORT: { int16_t v; std::memcpy(&v, source, 2); wide = v; break; }
    case DDS_TK_USHORT: case DDS_TK_WCHAR: { uint16_t v; std::memcpy(&v, source, 2); wide = v; break; }
    case DDS_TK_LONG: case DDS_TK_ENUM: { int32_t v; std::memcpy(&v, source, 4); wide = v; break; }
    case DDS_TK_ULONG: { uint32_t v; std::memcpy(&v, source, 4); wide = v; break; }
    // Going through uint8_t keeps a byte such as 0xFF at 255; a plain char may be signed and would
    // give -1.
    case DDS_TK_CHAR: case DDS_TK_OCTET: wide = static_cast<uint8_t>(source[0]); break;
    // A float cannot pass through the integer variable, so it is converted and returned here. The
    // result takes 8 bytes whatever kind was requested.
    case DDS_TK_FLOAT: {
        float f;
        std::memcpy(&f, source, 4);
        double d = f;
        std::memcpy(out, &d, 8);
        return DDS_RETCODE_OK;
    }
    default: return DDS_RETCODE_ERROR;
    }
    // The requested width decides how many bytes are written. A stored unsigned short 40000 read
    // as a long was zero-extended first, so the 4 bytes written still hold 40000.
    switch (primitiveWidth(requested)) {
    case 2: { int16_t v = static_cast<int16_t>(wide); std::memcpy(out, &v, 2); break; }
    case 4: { int32_t v = static_cast<int32_t>(wide); std::memcpy(out, &v, 4); break; }
    default: std::memcpy(out, &wide, 8); break;
    }
    return DDS_RETCODE_OK;
}

// request.size works both ways: it brings in the room in the caller's array, counted in elements,
// and takes back the stored count. Elements are copied as stored, without the widening that
// readScalar does.
DDS_ReturnCode_t readCollection(const DDS_DynamicData2 *self, const Place &place, char *source,
                                const Request &request, const char *function)
{
    DDS_UnsignedLong *length = request.size;
    uint32_t width = primitiveWidth(kindOf(resolve(place.type->_typeCode)));
    uint32_t count = 0;
    // A sequence's slot holds a header with the length, and its elements lie in a buffer found
    // through the memory manager. An array's elements start at the slot itself and their count
    // comes from the type.
    if (kindOf(place.type) == DDS_TK_SEQUENCE) {
        auto *seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(source);
        count = seq->length;
        source = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, self->_memoryManager));
    } else {
        count = DDS_TypeCode_element_count(place.type, nullptr);
    }
    if (request.value == nullptr) {
        // A size query: the element count, whatever length was given, and nothing logged.
        *length = count;
        // A query on a collection that has elements reports DDS_RETCODE_PRECONDITION_NOT_MET
        // although *length is filled in. For 5 elements the caller gets 5 with that code; an empty
        // collection gives 0 and DDS_RETCODE_OK.
        return count == 0 ? DDS_RETCODE_OK : DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Nothing is copied when the room is short; the needed count is handed back instead, so a
    // caller with room for 3 of 5 elements gets 5 and can retry with a larger array.
    if (*length < count) {
        // The signed-binding forms read sequences without a message when the output is short.
        const bool quiet = request.quiet_when_short ||
                           (request.signed_binding && kindOf(place.type) == DDS_TK_SEQUENCE);
        // Being quiet affects the log alone: the return code and the count are the same either
        // way.
        if (!quiet) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_SMALL_OUTPUT_BUFFER_sddd,
                                request.member_name != nullptr ? request.member_name : "NULL",
                                static_cast<int>(request.member_id), static_cast<int>(*length),
                                static_cast<int>(count));
        }
        *length = count;
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The product is taken in 64 bits because count times width can exceed 32 bits.
    if (count > 0 && source != nullptr) {
        std::memcpy(request.value, source, uint64_t {count} * width);
    }
    *length = count;
    return DDS_RETCODE_OK;
}

// Hands text out in one of three ways: a loan of the stored text, a copy in a new allocation when
// *value is null, or a copy in the caller's buffer. Sizes count units including the terminator,
// not bytes.
DDS_ReturnCode_t readText(Engine &e, const Place &place, char *slot, const Request &request, bool wide, bool loan,
                          const char *function)
{
    void **value = static_cast<void **>(request.value);
    DDS_UnsignedLong *size = request.size;
    auto read = wide ? DDS_DynamicData2Interpreter_getWstringValuePointer
                     : DDS_DynamicData2Interpreter_getStringValuePointer;
    VOXXCdrMemberValue mv = read(slot, nullptr, 0, nullptr, place.type, nullptr, VOX_FALSE, e.context());
    // This test has to precede the two below, or an unset optional text would be reported as empty
    // rather than as having no data. *value and *size are left as they were.
    if (mv.nil && place.optional) {
        return DDS_RETCODE_NO_DATA;
    }
    // A loan of an unset text yields size 0, whereas a stored empty text yields 1 for its
    // terminator, so the two can be told apart.
    if (mv.nil && loan) {
        // A required text never set reads as empty, but there is no stored text to lend.
        *value = nullptr;
        if (size != nullptr) {
            *size = 0;
        }
        return DDS_RETCODE_OK;
    }
    // The wide empty text is static so that the pointer stays valid after the choice below. It
    // holds just a terminator, so an unset required text is copied out with size 1.
    static const DDS_Wchar emptyWide = 0;
    const void *text = !mv.nil ? mv.value : wide ? static_cast<const void *>(&emptyWide) : "";
    // One unit is added for the terminator: "abc" needs 4, narrow or wide.
    size_t needed = textUnits(text, wide) + 1;
    if (loan) {
        // The stored text itself, valid until the member changes.
        *value = const_cast<void *>(text);
        if (size != nullptr) {
            *size = static_cast<DDS_UnsignedLong>(needed);
        }
        return DDS_RETCODE_OK;
    }
    // A null *value asks for an allocation, and the new text then belongs to the caller. The
    // allocators take the length without the terminator, hence needed - 1.
    if (*value == nullptr) {
        *value = wide ? static_cast<void *>(DDS_Wstring_alloc(static_cast<DDS_UnsignedLong>(needed - 1)))
                      : static_cast<void *>(DDS_String_alloc(needed - 1));
        if (*value == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "ensure member size");
            return DDS_RETCODE_ERROR;
        }
    } else if (*size < needed) {
        // The caller's buffer is left untouched and the needed size is handed back for a retry.
        // Reading *size relies on getText having refused a buffer without a size; a direct caller
        // of the common step must supply it too.
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_SMALL_OUTPUT_BUFFER_sddd,
                            place.name != nullptr ? place.name : "", static_cast<int>(place.id),
                            static_cast<int>(*size), static_cast<int>(needed));
        *size = static_cast<DDS_UnsignedLong>(needed);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The needed count is in units, so wide text is doubled to get bytes: 4 units are 8 bytes. The
    // terminator is part of the copy.
    std::memcpy(*value, text, needed * (wide ? 2 : 1));
    if (size != nullptr) {
        *size = static_cast<DDS_UnsignedLong>(needed);
    }
    return DDS_RETCODE_OK;
}

// Stores one value without conversion: as many bytes as the stored kind is wide are taken from
// request.value, which must hold at least that many. The widening in readScalar has no counterpart
// on this side.
DDS_ReturnCode_t writeScalar(Engine &e, Place &place, const Request &request, const char *function)
{
    DDS_TCKind stored = kindOf(place.type);
    if (stored == DDS_TK_ENUM) {
        // Only a 32-bit request is read as an enumerator (a narrower one was refused unread).
        DDS_Long v = 0;
        std::memcpy(&v, request.value, 4);
        // The enumerator is checked before writable storage is asked for, so a number that the
        // type does not list never overwrites the stored value.
        if (!isEnumerator(place.type, v)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_ENUM_VALUE_d,
                                static_cast<int>(v));
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    char *target = writableValue(e, place, function);
    if (target == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    std::memcpy(target, request.value, primitiveWidth(stored));
    return DDS_RETCODE_OK;
}

// Replaces the content of an array or a sequence. Both size checks come before writableValue, so a
// length that is refused leaves the elements unwritten.
DDS_ReturnCode_t writeCollection(Engine &e, Place &place, const Request &request, const char *function)
{
    const DDS_UnsignedLong length = request.length;
    bool sequence = kindOf(place.type) == DDS_TK_SEQUENCE;
    if (!DDS_DynamicData2_checkBounds(place.type, length, place.name, place.id, function)) {
        return refuseLength(function);
    }
    uint32_t width = primitiveWidth(kindOf(resolve(place.type->_typeCode)));
    // The byte total is formed in 64 bits, as it could wrap in 32 and slip under the limit. For
    // example, 0x10000000 elements of 8 bytes make 0x80000000, one more than allowed, and are
    // refused.
    if (uint64_t {length} * width > 0x7FFFFFFFu) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    char *target = writableValue(e, place, function);
    if (target == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // For a sequence the target so far is its header, so copying there would overwrite it. For an
    // array the target already points at the elements.
    if (sequence) {
        auto *seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(target);
        if (!e.ensureElements(seq, place.type, length)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot ensure member size");
            return DDS_RETCODE_ERROR;
        }
        // The buffer is fetched after ensureElements, because making room may change where the
        // elements lie.
        target = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, e.self()->_memoryManager));
    }
    // A length of 0 is valid and may come with a null values pointer, so the copy is skipped.
    if (length > 0 && target != nullptr) {
        std::memcpy(target, request.value, uint64_t {length} * width);
    }
    return DDS_RETCODE_OK;
}

// Measures the text, checks its length, has the interpreter make room in the member's slot, then
// copies the text with its terminator. The text must be non-null, which the common step has
// checked, and end in a zero unit.
DDS_ReturnCode_t writeText(Engine &e, Place &place, const Request &request, bool wide, const char *function)
{
    const void *text = request.value;
    size_t length = textUnits(text, wide);
    // This test is made on the full size_t, before the length is cast to 32 bits. Otherwise a
    // length of 0x100000005 would be cut to 5 and could pass the bounds check.
    if (length >= 0x3FFFFFFFu) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_INPUT_VALUE_LENGTH_sddd,
                            place.name != nullptr ? place.name : "", static_cast<int>(place.id),
                            static_cast<int>(length), static_cast<int>(place.type->_length));
        return refuseLength(function);
    }
    if (!DDS_DynamicData2_checkBounds(place.type, static_cast<DDS_UnsignedLong>(length), place.name, place.id,
                                      function)) {
        return refuseLength(function);
    }
    char *slot = writableValue(e, place, function);
    if (slot == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The flag starts as failed, so the call below has to clear it for the write to go on.
    uint8_t failed = 1;
    auto room = wide ? DDS_DynamicData2Interpreter_setWstringLength : DDS_DynamicData2Interpreter_setStringLength;
    // The room requested includes the terminator, so "abc" asks for 4 units, while the bounds
    // check above counted 3.
    VOXXCdrMemberValue mv = room(&failed, slot, static_cast<uint32_t>(length + 1), 0, place.type, nullptr, VOX_TRUE,
                                 VOX_TRUE, VOX_FALSE, e.context());
    if (failed || mv.value == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot ensure member size");
        return DDS_RETCODE_ERROR;
    }
    // The text goes to the address the interpreter returned, not to the slot, and its length is
    // turned from units into bytes.
    std::memcpy(mv.value, text, (length + 1) * (wide ? 2 : 1));
    return DDS_RETCODE_OK;
}

}  // namespace

// Packs a scalar set into a request and passes it to the common step, which does the locating,
// checking and writing. The value pointer need stay valid only for the call, since writeScalar
// copies the bytes.
DDS_ReturnCode_t setPrimitive(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                              DDS_TCKind requested, const void *value, const char *function,
                              bool signedBinding)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, id, function, "memberId"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    // Value-initialising the request clears the fields not set here; the collection flag in
    // particular must be false for the common step to choose the scalar path.
    Request request {};
    request.member_name = name;
    request.member_id = id;
    request.signed_binding = signedBinding ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // The same request type serves reads and writes, so const is cast away here; the write
    // functions only read through this pointer.
    request.value = const_cast<void *>(value);
    request.requested_kind = requested;
    return DDS_DynamicData2_setPrimitiveCommon(nullptr, self, &request, function);
}

// The reading twin of setPrimitive. The requested kind travels as an argument of the common step
// rather than in request.requested_kind, which stays zero here and is not looked at when reading.
DDS_ReturnCode_t getPrimitive(const DDS_DynamicData2 *self, void *out, const char *name, DDS_DynamicDataMemberId id,
                              DDS_TCKind requested, const char *function, bool signedBinding)
{
    if (DDS_ReturnCode_t checked = checkRead(self, id, function, out, "valueOut", "memberId");
        checked != DDS_RETCODE_OK) {
        return checked;
    }
    Request request {};
    request.member_name = name;
    request.member_id = id;
    request.signed_binding = signedBinding ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    request.value = out;
    return DDS_DynamicData2_getPrimitiveCommon(nullptr, self, &request, requested, DDS_BOOLEAN_FALSE, function);
}

// Refuses a member that is no collection of elements the requested kind reads or writes.
DDS_ReturnCode_t checkCollection(const TC *type, DDS_TCKind requested, bool signedBinding, bool set,
                                 const char *function)
{
    const DDS_DynamicDataMemberInfo kinds = memberKinds(type);
    // A member that is neither a sequence nor an array is refused by its own kind, before its
    // elements are considered.
    if (kinds.member_kind != DDS_TK_SEQUENCE && kinds.member_kind != DDS_TK_ARRAY) {
        return refuseMemberType(kinds.member_kind, function);
    }
    const DDS_Boolean accepted =
            set ? DDS_DynamicData2_checkMemberTypeToSet(&kinds, DDS_BOOLEAN_TRUE, requested, signedBinding, function)
                : DDS_DynamicData2_checkMemberTypeToGet(&kinds, DDS_BOOLEAN_TRUE, requested, signedBinding, function);
    // Here the member is known to be a collection, so the refusal names the element kind, which is
    // the one that did not match.
    return accepted ? DDS_RETCODE_OK : refuseMemberType(kinds.element_kind, function);
}

DDS_ReturnCode_t setCollection(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                               DDS_TCKind requested, DDS_UnsignedLong length, const void *values, const char *function,
                               bool signedBinding)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, id, function); checked != DDS_RETCODE_OK) {
        return checked;
    }
    // A null array is accepted with length 0, in line with the common step's own test, and
    // writeCollection then copies nothing. With any other length it is refused before a member is
    // located.
    if (values == nullptr && length > 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "array");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Request request {};
    request.member_name = name;
    request.member_id = id;
    request.collection = DDS_BOOLEAN_TRUE;
    request.signed_binding = signedBinding ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    request.value = const_cast<void *>(values);
    request.length = length;
    request.requested_kind = requested;
    return DDS_DynamicData2_setPrimitiveCommon(nullptr, self, &request, function);
}

// Reads a whole collection. On entry *length is the room in values, in elements; it receives the
// count on success, on a size query and when the room is too small.
DDS_ReturnCode_t getCollection(const DDS_DynamicData2 *self, void *values, DDS_UnsignedLong *length,
                               const char *name, DDS_DynamicDataMemberId id, DDS_TCKind requested,
                               const char *function, bool signedBinding, bool quietWhenShort)
{
    // A NULL array asks for the element count alone (readCollection).
    if (DDS_ReturnCode_t checked = checkRead(self, id, function, length, "length", "memberId");
        checked != DDS_RETCODE_OK) {
        return checked;
    }
    Request request {};
    request.member_name = name;
    request.member_id = id;
    request.collection = DDS_BOOLEAN_TRUE;
    request.signed_binding = signedBinding ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    request.quiet_when_short = quietWhenShort ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    request.value = values;
    request.size = length;
    return DDS_DynamicData2_getPrimitiveCommon(nullptr, self, &request, requested, DDS_BOOLEAN_FALSE, function);
}

// Counts the units before the terminator. Wide text is counted in DDS_Wchar units, so a character
// stored as a surrogate pair counts as two. The text must not be null.
size_t textUnits(const void *text, bool wide)
{
    if (!wide) {
        return std::strlen(static_cast<const char *>(text));
    }
    const auto *units = static_cast<const DDS_Wchar *>(text);
    size_t n = 0;
    while (units[n] != 0) {
        ++n;
    }
    return n;
}

// Sets narrow or wide text. The requested kind set here does double work: the kind check compares
// it with the member, and the common step uses it to choose writeText and the unit width.
DDS_ReturnCode_t setText(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id, const void *text,
                         bool wide, const char *function)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, id, function, "memberId"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Request request {};
    request.member_name = name;
    request.member_id = id;
    request.value = const_cast<void *>(text);
    request.requested_kind = wide ? DDS_TK_WSTRING : DDS_TK_STRING;
    return DDS_DynamicData2_setPrimitiveCommon(nullptr, self, &request, function);
}

// Reads text as a copy or a loan. For a copy the caller must set *value beforehand, to null for an
// allocation or to its own buffer; a loan ignores the old *value and replaces it.
DDS_ReturnCode_t getText(const DDS_DynamicData2 *self, void **value, DDS_UnsignedLong *size, const char *name,
                         DDS_DynamicDataMemberId id, bool wide, const char *function, bool loan)
{
    if (DDS_ReturnCode_t checked = checkRead(self, id, function, value, "value"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    // A caller's buffer without a size leaves no way to tell whether the text fits, so it is
    // refused. With an allocation or a loan the size is optional.
    if (!loan && *value != nullptr && size == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "size");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Request request {};
    request.member_name = name;
    request.member_id = id;
    // The request carries the address of the caller's pointer, not the pointer itself, so that
    // readText can replace it.
    request.value = value;
    request.size = size;
    return DDS_DynamicData2_getPrimitiveCommon(nullptr, self, &request, wide ? DDS_TK_WSTRING : DDS_TK_STRING,
                                              loan ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, function);
}

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {

DDS_ReturnCode_t DDS_DynamicData2_getPrimitiveCommon(const DDS_Long *, const DDS_DynamicData2 *self,
                                                     DDS_DynamicData2MemberRequest *request,
                                                     DDS_TCKind requested_kind, DDS_Boolean loan,
                                                     const char *function_name)
{
    // A collection may be asked for its length alone: no elements.
    if (self == nullptr || request == nullptr || (request->collection && request->size == nullptr) ||
        (request->value == nullptr && !request->collection)) {
        // The message names the first missing piece; a collection read without a length is
        // reported as "request value" too.
        DDSLog_exceptionFor(function_name, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : request == nullptr ? "request" : "request value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Engine e(self);
    Place place;
    // Locating and the kind check come before the tests for a missing value, so a request of the
    // wrong kind is refused as such even when the member holds nothing.
    if (DDS_ReturnCode_t rc = locateRequested(e, *request, requested_kind, false, &place, function_name);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    // A view of a member binding made, not yet written, and a member the sample does not hold
    // have no value.
    if (uncommittedView(self)) {
        return DDS_RETCODE_NO_DATA;
    }
    char *stored = storedValue(e, place);
    if (stored == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    // Collections are taken first because requested_kind then describes the elements rather than
    // the member.
    if (request->collection) {
        return readCollection(self, place, stored, *request, function_name);
    }
    if (textKind(requested_kind)) {
        return readText(e, place, stored, *request, requested_kind == DDS_TK_WSTRING, loan != DDS_BOOLEAN_FALSE,
                        function_name);
    }
    return readScalar(place, stored, *request, requested_kind);
}

DDS_ReturnCode_t DDS_DynamicData2_setPrimitiveCommon(const DDS_Long *, DDS_DynamicData2 *self,
                                                     const DDS_DynamicData2MemberRequest *request,
                                                     const char *function_name)
{
    // A set needs a value, except for a collection of length 0, which has no elements to read.
    if (self == nullptr || request == nullptr ||
        (request->value == nullptr && !(request->collection && request->length == 0))) {
        DDSLog_exceptionFor(function_name, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : request == nullptr ? "request" : "request value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Engine e(self);
    Place place;
    // Passing true lets locating make a missing member, and has the kinds checked for setting
    // rather than getting.
    if (DDS_ReturnCode_t rc = locateRequested(e, *request, request->requested_kind, true, &place, function_name);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_ReturnCode_t rc = request->collection ? writeCollection(e, place, *request, function_name)
                          : textKind(request->requested_kind)
                                  ? writeText(e, place, *request, request->requested_kind == DDS_TK_WSTRING,
                                              function_name)
                                  : writeScalar(e, place, *request, function_name);
    // The path resolution is finished only after a successful write; a failure in locating,
    // checking or writing returns without it.
    if (rc == DDS_RETCODE_OK) {
        DDS_DynamicData2_finishComplexPathResolution(self);
    }
    return rc;
}

// The primitive accessors of each kind: a value and an array of values, set and got. An 8-bit
// integer is stored as an octet (its bytes pass unchanged); in the signed-binding forms (SIGNED,
// the "_java" names) a signed value stands for the unsigned kind of its width, bit for bit.
#define DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(NAME, TYPE, KIND, SIGNED, SUFFIX) \
    DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##SUFFIX(DDS_DynamicData2 *self, const char *member_name, \
                                                         DDS_DynamicDataMemberId member_id, TYPE value) \
    { \
        return setPrimitive(self, member_name, member_id, KIND, &value, __func__, SIGNED); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##SUFFIX(const DDS_DynamicData2 *self, TYPE *value, \
                                                         const char *member_name, DDS_DynamicDataMemberId member_id) \
    { \
        return getPrimitive(self, value, member_name, member_id, KIND, __func__, SIGNED); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_array##SUFFIX(DDS_DynamicData2 *self, const char *member_name, \
                                                                 DDS_DynamicDataMemberId member_id, \
                                                                 DDS_UnsignedLong length, const TYPE *values) \
    { \
        return setCollection(self, member_name, member_id, KIND, length, values, __func__, SIGNED); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_array##SUFFIX(const DDS_DynamicData2 *self, TYPE *values, \
                                                                 DDS_UnsignedLong *length, const char *member_name, \
                                                                 DDS_DynamicDataMemberId member_id) \
    { \
        return getCollection(self, values, length, member_name, member_id, KIND, __func__, SIGNED); \
    }
// Each use defines four functions; this one gives DDS_DynamicData2_set_short, get_short,
// set_short_array and get_short_array. The empty last argument leaves the names without a suffix.
// As __func__ is expanded inside each function, messages carry the accessor's own name.
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(short, DDS_Short, DDS_TK_SHORT, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(long, DDS_Long, DDS_TK_LONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(ushort, DDS_UnsignedShort, DDS_TK_USHORT, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(ulong, DDS_UnsignedLong, DDS_TK_ULONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(float, DDS_Float, DDS_TK_FLOAT, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(double, DDS_Double, DDS_TK_DOUBLE, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(boolean, DDS_Boolean, DDS_TK_BOOLEAN, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(char, DDS_Char, DDS_TK_CHAR, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(octet, DDS_Octet, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(longlong, DDS_LongLong, DDS_TK_LONGLONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(ulonglong, DDS_UnsignedLongLong, DDS_TK_ULONGLONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(wchar, DDS_Wchar, DDS_TK_WCHAR, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(longdouble, DDS_LongDouble, DDS_TK_LONGDOUBLE, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(int8, DDS_Int8, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(uint8, DDS_UInt8, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(long, DDS_Long, DDS_TK_LONG, true, _java)
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(short, DDS_Short, DDS_TK_SHORT, true, _java)
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(longlong, DDS_LongLong, DDS_TK_LONGLONG, true, _java)
#undef DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE

DDS_ReturnCode_t DDS_DynamicData2_set_string(DDS_DynamicData2 *self, const char *member_name,
                                             DDS_DynamicDataMemberId member_id, const char *value)
{
    // A null narrow string is stored as an empty one, unlike in the wide setter below, which
    // refuses null.
    return setText(self, member_name, member_id, value != nullptr ? value : "", false, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_set_wstring(DDS_DynamicData2 *self, const char *member_name,
                                              DDS_DynamicDataMemberId member_id, const DDS_Wchar *value)
{
    if (value == nullptr) {
        // Null is stopped here so that the message names the parameter "value" rather than the
        // common step's "request value".
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setText(self, member_name, member_id, value, true, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_get_string(const DDS_DynamicData2 *self, char **value, DDS_UnsignedLong *size,
                                             const char *member_name, DDS_DynamicDataMemberId member_id)
{
    // The caller must set *value first: null makes getText allocate a string that the caller then
    // owns, anything else is taken as a buffer with room for *size characters, terminator
    // included.
    return getText(self, reinterpret_cast<void **>(value), size, member_name, member_id, false, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_get_wstring(const DDS_DynamicData2 *self, DDS_Wchar **value, DDS_UnsignedLong *size,
                                              const char *member_name, DDS_DynamicDataMemberId member_id)
{
    // Follows the same rules as the narrow getter, with *size counted in wide units: a buffer for
    // "abc" needs a size of 4, which is 8 bytes.
    return getText(self, reinterpret_cast<void **>(value), size, member_name, member_id, true, __func__);
}


DDS_ReturnCode_t DDS_DynamicData2_get_wchar_array_java(const DDS_DynamicData2 *self, DDS_Wchar *values,
                                                       DDS_UnsignedLong *length, const char *member_name,
                                                       DDS_DynamicDataMemberId member_id)
{
    // The final true selects the signed-binding rules, under which a sequence too long for the
    // array is reported by the return code and *length, without a log message.
    return getCollection(self, values, length, member_name, member_id, DDS_TK_WCHAR, __func__, true);
}

DDS_ReturnCode_t DDS_DynamicData2_loan_stringI(const DDS_DynamicData2 *self, const char **value,
                                               DDS_UnsignedLong *size, const char *member_name,
                                               DDS_DynamicDataMemberId member_id)
{
    // The pointer received refers to the stored text, so the caller must neither change nor free
    // it, and must copy it if it is needed after the member changes. The const_cast just fits the
    // shared parameter type.
    return getText(self, reinterpret_cast<void **>(const_cast<char **>(value)), size, member_name, member_id, false,
                   __func__, true);
}

DDS_ReturnCode_t DDS_DynamicData2_loan_wstringI(const DDS_DynamicData2 *self, const DDS_Wchar **value,
                                                DDS_UnsignedLong *size, const char *member_name,
                                                DDS_DynamicDataMemberId member_id)
{
    // Of the two final flags, the first true selects wide text and the last one the loan. The size
    // may be null; when given, it counts wide units with the terminator, or is 0 if a required
    // text was never set.
    return getText(self, reinterpret_cast<void **>(const_cast<DDS_Wchar **>(value)), size, member_name, member_id,
                   true, __func__, true);
}

}  // extern "C"

