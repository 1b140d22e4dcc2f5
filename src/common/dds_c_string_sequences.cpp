// DDS_StringSeq and DDS_WstringSeq, and the DDS_StringSeq utilities that turn a sequence into one
// delimited text and back and fill it from arrays, environment variables or files.
#include "redevadi/common/dds_c_string_sequences.h"

#include <cstring>

#include "common/sequence_impl.hpp"
#include "osapi/osapi_utility.h"
#include "zizo/zizo_string.h"

// Both sequence types come from the same macros, with the element type supplying what is
// particular to narrow or wide texts. Only the narrow sequence is given an equality definition
// here.
DDS_SEQUENCE_DEFINE(DDS_StringSeq, DDS_String, ::redevadi::seq::StringElement)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_StringSeq, ::redevadi::seq::StringElement::equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_StringSeq, DDS_String)

DDS_SEQUENCE_DEFINE(DDS_WstringSeq, DDS_Wstring, ::redevadi::seq::WstringElement)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_WstringSeq, DDS_Wstring)

namespace {

// Size of the environment-or-file value block.
constexpr size_t kEnvironmentValueSize = 4096;

// Without the magic number the sequence was never initialized and its length field means nothing,
// so it is read as empty.
DDS_UnsignedLong storedLength(const DDS_StringSeq *self)
{
    return self->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER ? self->_length : 0;
}

// Reads whichever buffer is in use, the contiguous one first. The index is not checked and must be
// below storedLength. Null stands both for a missing slot and for a slot that holds a null text.
const char *elementAt(const DDS_StringSeq *self, DDS_UnsignedLong i)
{
    if (self->_contiguous_buffer != nullptr) {
        return self->_contiguous_buffer[i];
    }
    const DDS_String *element = self->_discontiguous_buffer != nullptr ? self->_discontiguous_buffer[i] : nullptr;
    return element != nullptr ? *element : nullptr;
}

// Stores a new text in a slot. An owned sequence owns the slot's previous text and frees it; a
// loaned one leaves it to the lender.
void storeText(DDS_StringSeq *self, char **slot, char *text)
{
    // The old text is released before the slot is overwritten, so the new one must be a block of
    // its own and not part of the old.
    if (self->_owned) {
        DDS_String_free(*slot);
    }
    *slot = text;
}

}  // namespace

extern "C" {

// Appends a copy of the text. The sequence grows before the text is looked at, so a null text or a
// failed duplication returns false and still leaves one more element, holding null.
DDS_Boolean DDS_StringSeq_addElement(struct DDS_StringSeq *self, const char *text)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_StringSeq_get_length(self);
    // 0x7fffffff is the largest signed 32-bit value, and length + 1 below would overflow.
    if (length >= 0x7fffffff) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                 "string sequence length: already at maximum capacity");
        return DDS_BOOLEAN_FALSE;
    }
    // With the length raised by one, the old length becomes the index of the new last slot.
    if (!DDS_StringSeq_ensure_length(self, length + 1, length + 1)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE,
                                 "ensure string sequence length");
        return DDS_BOOLEAN_FALSE;
    }
    char **slot = DDS_StringSeq_get_reference(self, length);
    if (slot == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "reference to string from sequence");
        return DDS_BOOLEAN_FALSE;
    }
    if (text == nullptr) {
        storeText(self, slot, nullptr);
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "text");
        return DDS_BOOLEAN_FALSE;
    }
    // The duplicate is made while the arguments are evaluated, before storeText frees what the
    // slot held.
    storeText(self, slot, DDS_String_dup(text));
    if (*slot == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE,
                                 "duplicating string of length %d", (int) std::strlen(text));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Joins the elements into the caller's buffer. A null element or too little space empties the
// buffer rather than leaving half a list. Delimiters inside an element are not escaped, so such an
// element would come apart when the text is split again.
DDS_ReturnCode_t DDS_StringSeq_to_delimited_string(const struct DDS_StringSeq *self, char *buffer, size_t size,
                                                   char delimiter)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Even an empty sequence needs one byte for the terminator.
    if (size == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, 0, 1);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Each element is written followed by the delimiter; the last delimiter becomes the terminator.
    size_t position = 0;
    const DDS_UnsignedLong length = storedLength(self);
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        const char *element = elementAt(self, i);
        if (element == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "NULL string");
            buffer[0] = '\0';
            return DDS_RETCODE_BAD_PARAMETER;
        }
        const size_t elementLength = std::strlen(element);
        // Asks for room for the element, its delimiter and a terminator, although the last
        // delimiter is overwritten later. For "ab" and "c" the second element starts at 3 and
        // needs 3 + 1 + 2 = 6 bytes, one more than "ab,c" finally occupies.
        if (position + elementLength + 2 > size) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, (int) size,
                             (int) (position + elementLength + 1));
            buffer[0] = '\0';
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        std::memcpy(buffer + position, element, elementLength);
        buffer[position + elementLength] = delimiter;
        position += elementLength + 1;
    }
    // After "ab" and "c" the position is 5: a zero goes to index 5, then another to index 4 over
    // the trailing delimiter. For an empty sequence both writes land on index 0.
    buffer[position] = '\0';
    buffer[position > 0 ? position - 1 : 0] = '\0';
    return DDS_RETCODE_OK;
}

// On success the caller owns the block, which comes from the array heap calls and not the string
// ones. The size reported is that of the block, not the text length. If allocation or joining
// fails, the result is null and the size is left untouched.
DDS_ReturnCode_t DDS_StringSeq_to_delimited_string_w_alloc(const struct DDS_StringSeq *self, char **result,
                                                           size_t *size, char delimiter)
{
    if (self == nullptr || result == nullptr || size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : result == nullptr ? "result" : "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The two spare bytes satisfy the space test of the joining call and give an empty sequence a
    // real block. "ab" and "c" make 2 + 3 + 2 = 7, where 6 are required.
    size_t needed = 2;
    const DDS_UnsignedLong length = storedLength(self);
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        const char *element = elementAt(self, i);
        // A null element adds nothing to the size; the joining call then rejects it, and its
        // return code is passed on.
        if (element != nullptr) {
            needed += std::strlen(element) + 1;
        }
    }
    char *buffer = nullptr;
    if (VOXOsapiHeap_allocateArray(&buffer, needed, char) == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd, (int) needed, 1);
        *result = nullptr;
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_ReturnCode_t retcode = DDS_StringSeq_to_delimited_string(self, buffer, needed, delimiter);
    if (retcode != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "string value");
        VOXOsapiHeap_freeArray(buffer);
        *result = nullptr;
        return retcode;
    }
    *result = buffer;
    *size = needed;
    return DDS_RETCODE_OK;
}

// Splits the text into the sequence, replacing its contents. A null or empty text sets the length
// to 0 and counts as success. After a failure part way, the new length and the elements already
// stored remain.
DDS_ReturnCode_t DDS_StringSeq_from_delimited_string(struct DDS_StringSeq *self, const char *text, char delimiter)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const int tokens = (text == nullptr || text[0] == '\0') ? 0 : ZIZOString_getTokenCount(text, delimiter);
    if (tokens <= 0) {
        DDS_StringSeq_set_length(self, 0);
        return DDS_RETCODE_OK;
    }
    // A trailing delimiter yields a final empty element.
    const DDS_Long count = tokens + (text[std::strlen(text) - 1] == delimiter ? 1 : 0);
    // When "a,b," is counted as two tokens, the sequence gets three elements: "a", "b" and an
    // empty one.
    if (!DDS_StringSeq_ensure_length(self, count, count)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s sequence length to %d", text,
                                 (int) count);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The tokens are stored by the tokenizing step, whose name its failure lines carry.
    constexpr const char *kTokenizeStep = "DDS_StringSeq_tokenize_source_string";
    const char *cursor = text;
    for (DDS_Long i = 0; i < count; ++i) {
        // Past the tokenizer's last token (the element after a trailing delimiter) the token is empty.
        const char *token = "";
        int tokenLength = 0;
        if (cursor != nullptr) {
            token = cursor;
            // The token's start is saved before the cursor moves on. The token is not terminated
            // inside the text, so the copies below rely on its length.
            cursor = ZIZOString_getToken(&tokenLength, cursor, delimiter);
        }
        char **slot = DDS_StringSeq_get_reference(self, i);
        if (self->_owned) {
            // An owned slot is resized to fit its token. The token is never null, so a null result
            // here can only mean that the heap failed.
            if (slot == nullptr || DDS_String_replaceI(slot, token, (size_t) tokenLength) == nullptr) {
                DDSLog_exceptionTemplateFor(kTokenizeStep, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                                            VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "string sequence element");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
        } else {
            // The lender's texts receive the token in place and must be large enough.
            if (slot == nullptr || *slot == nullptr) {
                DDSLog_exceptionTemplateFor(kTokenizeStep, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                                            VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "string sequence element");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            std::memcpy(*slot, token, (size_t) tokenLength);
            (*slot)[tokenLength] = '\0';
        }
    }
    return DDS_RETCODE_OK;
}

// A count of 0 succeeds before the pointers are checked and leaves the sequence as it was; it does
// not empty it.
DDS_Boolean DDS_StringSeq_from_string_array(struct DDS_StringSeq *self, const char *const *array, DDS_Long count)
{
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self == nullptr || array == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "array");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_StringSeq_ensure_length(self, count, count)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "resize string sequence");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        char **slot = DDS_StringSeq_get_reference(self, i);
        if (slot == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        // A null entry is kept as a null element and is no error here, unlike in
        // DDS_StringSeq_addElement.
        if (array[i] == nullptr) {
            storeText(self, slot, nullptr);
            continue;
        }
        storeText(self, slot, DDS_String_dup(array[i]));
        if (*slot == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "copy string");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// A null sequence is logged and answered with false, the same answer as for one without null
// elements.
DDS_Boolean DDS_StringSeq_contains_null_strings(const struct DDS_StringSeq *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_UnsignedLong length = storedLength(self);
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        if (elementAt(self, i) == nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Only texts of length zero count; null elements are passed over and are found by
// DDS_StringSeq_contains_null_strings.
DDS_Boolean DDS_StringSeq_contains_empty_strings(const struct DDS_StringSeq *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_UnsignedLong length = storedLength(self);
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        const char *element = elementAt(self, i);
        if (element != nullptr && element[0] == '\0') {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Fetches the value into a temporary block and splits it there. The second separator matters only
// to the fetch; the splitting uses the delimiter alone. NO_DATA covers both a value that could not
// be fetched and one that could not be stored in the sequence.
DDS_ReturnCode_t DDS_StringSeq_from_environment_variable_or_file(struct DDS_StringSeq *self, const char *name,
                                                                 const char *file_name, char delimiter,
                                                                 char second_separator)
{
    if (self == nullptr || name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    char *value = nullptr;
    // The string allocation counts characters without the terminator, so 4095 gives a block of
    // 4096 bytes, the size that the fetch is told.
    if (VOXOsapiHeap_allocateString(&value, kEnvironmentValueSize - 1) == 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "stringSeqString");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_ReturnCode_t retcode = DDS_RETCODE_OK;
    if (VOXOsapi_envVarOrFileGet(value, kEnvironmentValueSize, name, file_name, delimiter, second_separator) ==
        nullptr) {
        retcode = DDS_RETCODE_NO_DATA;
    } else if (DDS_StringSeq_from_delimited_string(self, value, delimiter) != DDS_RETCODE_OK) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, name);
        retcode = DDS_RETCODE_NO_DATA;
    }
    // Both outcomes meet here, so the temporary block is released on success and on NO_DATA; the
    // sequence holds its own copies or the lender's texts.
    VOXOsapiHeap_freeString(value);
    return retcode;
}

}  // extern "C"
