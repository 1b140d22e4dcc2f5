// What the locator-filter and multi-channel policies share: the filter expression of an element,
// the core's locator-filter record they both convert to, and releasing their element lists.
#ifndef redevadi_infrastructure_locator_filter_record_impl_hpp
#define redevadi_infrastructure_locator_filter_record_impl_hpp

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dave/qos/dave_qos_transport.h"
#include "redevadi/common/dds_c_sequence.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

namespace redevadi::locatorfilter {

inline DDS_Boolean truth(bool value) { return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// Two NULL texts are equal, a NULL text differs from any text.
inline bool textsEqual(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return std::strcmp(left, right) == 0;
}

// Sets *target to a copy of source (NULL frees it), writing over the text already there when it
// is long enough. FALSE when out of memory, *target then unchanged.
inline bool copyExpression(char **target, const char *source)
{
    if (source == nullptr) {
        DDS_String_free(*target);
        *target = nullptr;
        return true;
    }
    if (*target == source) {
        return true;
    }
    const std::size_t length = std::strlen(source);
    if (*target != nullptr && std::strlen(*target) >= length) {
        std::memcpy(*target, source, length + 1);
        return true;
    }
    char *copy = DDS_String_dup(source);
    if (copy == nullptr) {
        return false;
    }
    DDS_String_free(*target);
    *target = copy;
    return true;
}

// Releases the memory a core record owns and clears it.
inline void clearRecord(DAVELocatorFilterQosProperty *record)
{
    if (record->buffer != nullptr) {
        VOXOsapiHeap_freeBufferAligned(record->buffer);
    }
    record->buffer = nullptr;
    record->filterName = nullptr;
    record->elements = nullptr;
    record->maximum = 0;
    record->length = 0;
    record->bufferSize = 0;
    record->elementAreaSize = 0;
}

// Gives a cleared record room for maximum elements, length of them in use, naming filterName
// (borrowed). FALSE when out of memory, the record then still clear.
inline bool allocateRecord(DAVELocatorFilterQosProperty *record, DDS_Long maximum, DDS_Long length,
                           char *filterName)
{
    const std::size_t size = static_cast<std::size_t>(maximum) * sizeof(DAVELocatorFilterProperty);
    if (!VOXOsapiHeap_allocateBufferAligned(&record->buffer, size, 8) || record->buffer == nullptr) {
        record->buffer = nullptr;
        return false;
    }
    record->maximum = maximum;
    record->length = length;
    record->elements = static_cast<DAVELocatorFilterProperty *>(record->buffer);
    record->bufferSize = static_cast<int32_t>(size);
    record->elementAreaSize = static_cast<int32_t>(size);
    record->filterName = filterName;
    return true;
}

// Points a core element at expression (borrowed, not NULL).
inline void setExpression(DAVELocatorFilterProperty &element, char *expression)
{
    element.expression = expression;
    element.expressionLength = static_cast<int32_t>(std::strlen(expression) + 1);
    element.expressionMaximum = element.expressionLength;
}

// Finalizes a policy's element list when it is initialized and owns its buffer; otherwise resets
// it, so a loaned buffer is dropped, not freed.
template <auto Finalize, typename Seq>
void releaseList(Seq &list)
{
    if (list._sequence_init == DDS_SEQUENCE_MAGIC_NUMBER && list._owned) {
        Finalize(&list);
    } else {
        list = Seq DDS_SEQUENCE_INITIALIZER;
    }
}

}  // namespace redevadi::locatorfilter

#endif
