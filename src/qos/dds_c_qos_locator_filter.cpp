/*
 * Manages the memory of locator filter policies and converts them between the DDS structures and
 * the DAVELocatorFilterQosProperty record. The per-filter functions supply the element operations
 * from which the sequence macros build the sequence type. The policy functions combine that
 * sequence with the filter name, and the policy-level conversions delegate to the sequence-level
 * ones. A record is cleared before it is set up or filled again, so it must already be in a valid
 * state when it is passed in. In the other direction a sequence may own its memory or use a
 * lender's buffer, and the two cases store their texts differently.
 */
#include "redevadi/qos/dds_c_qos_locator_filter.h"

#include <cstring>

#include "dave/qos/dave_qos_transport.h"
#include "qos/filter_name.hpp"
#include "qos/locator_filter_record_impl.hpp"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;
using namespace redevadi::locatorfilter;

namespace {

// Bytes kept free for the filter name at the front of the buffer made by the set-up function. The
// elements start right behind them, and because 256 is a multiple of 8 they keep the 8-byte
// alignment requested for the buffer.
constexpr std::size_t kFilterNameArea = 256;

// Wraps the initializer macro in a function so that its result can be assigned to a sequence that
// already exists, which a brace initializer for a declaration may not allow.
DDS_LocatorFilterSeq emptySequence() { return DDS_LocatorFilterSeq DDS_SEQUENCE_INITIALIZER; }


}  // namespace

extern "C" {

// Prepares raw memory for one filter. The null expression matters because copy and finalize both
// hand the old pointer to string functions, which must not see an indeterminate value.
DDS_Boolean DDS_LocatorFilter_t_initialize(struct DDS_LocatorFilter_t *self)
{
    if (!DDS_LocatorSeq_initialize(&self->locators)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->filter_expression = nullptr;
    return DDS_BOOLEAN_TRUE;
}

// Frees what one filter holds. The expression pointer is reset after the free so that finalizing
// the same filter again does not release the string twice.
DDS_Boolean DDS_LocatorFilter_t_finalize(struct DDS_LocatorFilter_t *self)
{
    DDS_LocatorSeq_finalize(&self->locators);
    DDS_String_free(self->filter_expression);
    self->filter_expression = nullptr;
    return DDS_BOOLEAN_TRUE;
}

// Copies into a filter that is already initialized, as the old expression is replaced rather than
// overwritten. The expression goes first, so if copying the locators fails, the target keeps the
// new expression and the result is false.
DDS_Boolean DDS_LocatorFilter_t_copy(struct DDS_LocatorFilter_t *self, const struct DDS_LocatorFilter_t *from)
{
    if (!copyExpression(&self->filter_expression, from->filter_expression)) {
        return DDS_BOOLEAN_FALSE;
    }
    return truth(DDS_LocatorSeq_copy(&self->locators, &from->locators) != nullptr);
}

// Compares the locators first and looks at the expressions only when those match.
DDS_Boolean DDS_LocatorFilter_t_equals(const struct DDS_LocatorFilter_t *left, const struct DDS_LocatorFilter_t *right)
{
    return truth(DDS_LocatorSeq_equals(&left->locators, &right->locators) &&
                 textsEqual(left->filter_expression, right->filter_expression));
}

}  // extern "C"

// Binds the four functions above to the sequence type. Their signatures have to stay in step with
// what the macros call, and a new field in DDS_LocatorFilter_t must be handled in all four of
// them.
DDS_SEQUENCE_DEFINE_RECORD(DDS_LocatorFilterSeq, DDS_LocatorFilter_t, DDS_LocatorFilter_t_initialize,
                           DDS_LocatorFilter_t_copy, DDS_LocatorFilter_t_finalize)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_LocatorFilterSeq, DDS_LocatorFilter_t_equals)

extern "C" {

// Stores the empty state without releasing anything, so calling it on a policy that still holds a
// name or filters would lose that memory.
void DDS_LocatorFilterQosPolicy_get_default(struct DDS_LocatorFilterQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->locator_filters = emptySequence();
    self->filter_name = nullptr;
}

// Ends in the same state as get_default and differs from it only in the warning it logs. It also
// overwrites the old pointers, so a policy in use must be finalized first.
void DDS_LocatorFilterQosPolicy_initialize(struct DDS_LocatorFilterQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    self->locator_filters = emptySequence();
    self->filter_name = nullptr;
}

void DDS_LocatorFilterQosPolicy_finalize(struct DDS_LocatorFilterQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    redevadi::filtername::release(&self->filter_name);
    releaseList<DDS_LocatorFilterSeq_finalize>(self->locator_filters);
}

// Makes self equal to from and returns self, or null on failure. The target must be initialized,
// because its old name and filters are released or reused. Copying a policy with a name onto
// itself leaves the name alone, since the comparison finds equal texts and skips the release.
struct DDS_LocatorFilterQosPolicy *DDS_LocatorFilterQosPolicy_copy(struct DDS_LocatorFilterQosPolicy *self,
                                                                   const struct DDS_LocatorFilterQosPolicy *from)
{
    const char *const function = __func__;
    if (self == nullptr || from == nullptr) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    // The name is duplicated only when the texts differ or one side has none. If from has no name,
    // nothing is stored after the release, so this step relies on release leaving the pointer
    // null.
    if (self->filter_name == nullptr || from->filter_name == nullptr ||
        std::strcmp(self->filter_name, from->filter_name) != 0) {
        redevadi::filtername::release(&self->filter_name);
        if (from->filter_name != nullptr) {
            self->filter_name = DDS_String_dup(from->filter_name);
        }
    }
    // The name has been updated by now, so a failure here returns null with the new name already
    // in place.
    if (DDS_LocatorFilterSeq_copy(&self->locator_filters, &from->locator_filters) == nullptr) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_LocatorFilterQosPolicy_equals(const struct DDS_LocatorFilterQosPolicy *left,
                                              const struct DDS_LocatorFilterQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        // Two null policies count as equal, while a null and a non-null one do not.
        return truth(left == right);
    }
    // Comparing the pointers first saves the strcmp when both policies refer to the same string.
    if (left->filter_name != nullptr && right->filter_name != nullptr && left->filter_name != right->filter_name &&
        std::strcmp(left->filter_name, right->filter_name) != 0) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_LocatorFilterSeq_equals(&left->locator_filters, &right->locator_filters);
}

// Fills dst from the policy's filters. Policy and dst are used unchecked here; the QosPolicy
// wrapper tests both for null. On an error inside the loop dst stays partly filled, and its memory
// is left for a later clearRecord, either through finalize or through the next conversion.
DDS_ReturnCode_t DDS_LocatorFilterSeq_to_presentation_sequence(const struct DDS_LocatorFilterQosPolicy *policy,
                                                               struct DAVELocatorFilterQosProperty *dst)
{
    const char *const function = __func__;
    // The element accessor hands out non-const references, so const is dropped here. The loop only
    // reads through them and writes to dst alone.
    auto *filters = const_cast<DDS_LocatorFilterSeq *>(&policy->locator_filters);
    const DDS_Long length = DDS_LocatorFilterSeq_get_length(filters);
    // Memory a previous conversion or set-up left in the record is released, not dropped.
    clearRecord(dst);
    // An empty sequence is a success that leaves the record cleared. The filter name is passed on
    // only through allocateRecord, so it is not transferred in this case.
    if (length == 0) {
        return DDS_RETCODE_OK;
    }
    // The full capacity is passed along with the length, because the sequence may have room for
    // more filters than it uses.
    if (!allocateRecord(dst, DDS_LocatorFilterSeq_get_maximum(filters), length, policy->filter_name)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(filters, i);
        DAVELocatorFilterProperty &element = dst->elements[i];
        // DAVE_LOCATOR_LIST_MAX is passed as the bound for the fixed locator list inside the
        // element.
        if (DDS_LocatorSeq_to_presentation_qos_policy(&filter->locators, &element.locators, DAVE_LOCATOR_LIST_MAX) !=
            DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "DDS_LocatorSeq_to_presentation_qos_policy failure");
            return DDS_RETCODE_ERROR;
        }
        // Each filter in use needs an expression. One without it stops the conversion with
        // BAD_PARAMETER, which lets callers tell bad input from the plain ERROR of a failed
        // allocation or locator conversion.
        if (filter->filter_expression == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "missing filter_expression");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        setExpression(element, filter->filter_expression);
    }
    return DDS_RETCODE_OK;
}

// Gives dst an empty record with room for max_filters filters whose expressions have up to
// max_expression_length characters. The sequence argument is ignored, so callers may pass null.
// The old content of dst is cleared before the limits are checked, and is therefore gone even when
// the limits are rejected.
DDS_ReturnCode_t DDS_LocatorFilterSeq_setup_presentation_qosI(struct DDS_LocatorFilterSeq * /*unused*/,
                                                              struct DAVELocatorFilterQosProperty *dst,
                                                              DDS_Long max_filters, DDS_Long max_expression_length)
{
    const char *const function = __func__;
    clearRecord(dst);
    // Negative limits must be refused before the casts below, which would turn them into huge
    // unsigned sizes.
    if (max_filters < 0 || max_expression_length < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         max_filters < 0 ? "max_filters" : "max_expression_length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const std::size_t n = static_cast<std::size_t>(max_filters);
    const std::size_t m = static_cast<std::size_t>(max_expression_length);
    // One allocation covers the name area, the element array and one text area of m + 1 characters
    // per filter. With n = 4 and m = 100, that is 256 bytes, then four elements, then 4 * 101 =
    // 404 bytes for the texts.
    const std::size_t size = n * (sizeof(DAVELocatorFilterProperty) + m + 1) + kFilterNameArea;
    // The record stores its sizes as int32_t, so a larger total is refused before allocating. This
    // also covers the element area size, which is never larger than the total.
    if (size > INT32_MAX || !VOXOsapiHeap_allocateBufferAligned(&dst->buffer, size, 8) || dst->buffer == nullptr) {
        dst->buffer = nullptr;
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    auto *bytes = static_cast<char *>(dst->buffer);
    dst->filterName = bytes;
    dst->elements = reinterpret_cast<DAVELocatorFilterProperty *>(bytes + kFilterNameArea);
    char *expressions = bytes + kFilterNameArea + n * sizeof(DAVELocatorFilterProperty);
    dst->bufferSize = static_cast<int32_t>(size);
    // Counts the name area as well as the elements, so it is also the offset at which the text
    // areas begin.
    dst->elementAreaSize = static_cast<int32_t>(n * sizeof(DAVELocatorFilterProperty) + kFilterNameArea);
    dst->maximum = max_filters;
    dst->length = 0;
    // Every slot up to the maximum is prepared, not just those in use, because length is still 0.
    // Each one starts without locators or text but already carries its text limit.
    for (std::size_t i = 0; i < n; ++i) {
        DAVELocatorFilterProperty &element = dst->elements[i];
        element.locators.count = 0;
        element.expression = nullptr;
        element.expressionLength = 0;
        element.expressionMaximum = max_expression_length;
    }
    (void) expressions;  // the core places each expression in its area of m + 1 characters
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_LocatorFilterSeq_finalize_presentation_qosI(struct DAVELocatorFilterQosProperty *dst)
{
    clearRecord(dst);
    return DDS_RETCODE_OK;
}

// Loads a record into a sequence. An owning sequence grows as needed and receives its own copies
// of the texts, while one with lent memory must already be large enough. Errors in the loop return
// at once, leaving earlier filters converted and later ones untouched.
DDS_ReturnCode_t DDS_LocatorFilterSeq_from_presentation_sequence(struct DDS_LocatorFilterSeq *self,
                                                                 const struct DAVELocatorFilterQosProperty *src)
{
    const char *const function = __func__;
    // When the record's elements are the sequence's own buffer, with the same maximum and length,
    // the data is already in place and copying it onto itself is skipped.
    if (src->elements != nullptr &&
        reinterpret_cast<const void *>(src->elements) ==
                reinterpret_cast<const void *>(DDS_LocatorFilterSeq_get_contiguous_bufferI(self)) &&
        src->maximum == DDS_LocatorFilterSeq_get_maximum(self) && src->length == DDS_LocatorFilterSeq_get_length(self)) {
        return DDS_RETCODE_OK;
    }
    // A negative length is treated like zero. It has to be handled before the length is used for
    // sizes and pointer offsets below.
    if (src->length <= 0) {
        if (!DDS_LocatorFilterSeq_set_length(self, 0)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    const bool owned = DDS_LocatorFilterSeq_has_ownership(self);
    if (owned) {
        // Takes the larger of the two so that the capacity is never below the length: maximum 8
        // with length 3 gives 8, and maximum 2 with length 3 gives 3.
        const DDS_Long maximum = src->maximum > src->length ? src->maximum : src->length;
        if (!DDS_LocatorFilterSeq_ensure_length(self, src->length, maximum)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "not enough space to store DDS_LocatorFilterSeq");
            return DDS_RETCODE_ERROR;
        }
    } else {
        // Lent memory cannot be enlarged here, so a capacity below the record's length is an
        // error.
        if (DDS_LocatorFilterSeq_get_maximum(self) < src->length || !DDS_LocatorFilterSeq_set_length(self, src->length)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "not enough space in sequence");
            return DDS_RETCODE_ERROR;
        }
    }
    // A lender's buffer holds the texts directly behind the filters in use.
    char *nextText = owned ? nullptr
                           : reinterpret_cast<char *>(DDS_LocatorFilterSeq_get_contiguous_bufferI(self) + src->length);
    for (DDS_Long i = 0; i < src->length; ++i) {
        DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(self, i);
        const DAVELocatorFilterProperty &element = src->elements[i];
        if (owned) {
            // A missing text is handled separately because DDS_String_replace also returns null
            // for a null source, which the next branch would report as a failure.
            if (element.expression == nullptr) {
                DDS_String_free(filter->filter_expression);
                filter->filter_expression = nullptr;
            } else if (DDS_String_replace(&filter->filter_expression, element.expression) == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                    "not enough space to store filter_expression");
                return DDS_RETCODE_ERROR;
            }
            // A negative count becomes 0, so the sequence is asked for a valid length.
            const DDS_Long count = element.locators.count > 0 ? element.locators.count : 0;
            if (!DDS_LocatorSeq_ensure_length(&filter->locators, count, count)) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                    "not enough space to store DDS_LocatorSeq");
                return DDS_RETCODE_ERROR;
            }
        } else {
            // In lent memory the expression points into the lender's buffer and is not a
            // separately allocated string.
            filter->filter_expression = nextText;
            // Texts are packed back to back: lengths 10 and 5 put the second text at offset 10 and
            // the next at 15. Exactly expressionLength bytes are copied and no terminator is
            // added.
            if (element.expressionLength > 0 && element.expression != nullptr) {
                std::memcpy(nextText, element.expression, static_cast<std::size_t>(element.expressionLength));
                nextText += element.expressionLength;
            }
        }
        if (DDS_LocatorSeq_from_presentation_qos_policy(&filter->locators, &element.locators) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "DDS_LocatorSeq_from_presentation_qos_policy failure");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Checks both pointers, since the sequence-level function dereferences them without a test.
DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_to_presentation_qos_property(const struct DDS_LocatorFilterQosPolicy *self,
                                                                         struct DAVELocatorFilterQosProperty *dst)
{
    if (self == nullptr || dst == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                    self == nullptr ? "self" : "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_LocatorFilterSeq_to_presentation_sequence(self, dst);
}

DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_from_presentation_qos_property(struct DDS_LocatorFilterQosPolicy *self,
                                                                           const struct DAVELocatorFilterQosProperty *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                    self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // As in copy, an unchanged name keeps its string. The name is updated before the filters, so
    // it stays changed even if their conversion fails.
    if (self->filter_name == nullptr || src->filterName == nullptr ||
        std::strcmp(self->filter_name, src->filterName) != 0) {
        redevadi::filtername::release(&self->filter_name);
        self->filter_name = src->filterName != nullptr ? DDS_String_dup(src->filterName) : nullptr;
    }
    return DDS_LocatorFilterSeq_from_presentation_sequence(&self->locator_filters, src);
}

// Ignores the policy and passes null on, as the layout depends on the two limits alone.
DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_setup_presentation_policyI(struct DDS_LocatorFilterQosPolicy * /*unused*/,
                                                                       struct DAVELocatorFilterQosProperty *dst,
                                                                       DDS_Long max_filters,
                                                                       DDS_Long max_expression_length)
{
    return DDS_LocatorFilterSeq_setup_presentation_qosI(nullptr, dst, max_filters, max_expression_length);
}

DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_finalize_presentation_policyI(struct DAVELocatorFilterQosProperty *dst)
{
    return DDS_LocatorFilterSeq_finalize_presentation_qosI(dst);
}

}  // extern "C"
