// One implementation of the name-value lists (properties, tags): lookup, add, assert, remove,
// element copy and finalize, conversion to and from the core's property sequence, and saving.
//
// A list is described by a traits struct:
//   using Seq = DDS_PropertySeq; using Element = DDS_Property_t;
//   static constexpr bool kPropagate = true;  // the element carries a propagate flag
//   REDEVADI_NAME_VALUE_LIST_FUNCTIONS(DDS_PropertySeq)
// The callers pass their own function names, which the log lines carry.
#ifndef redevadi_infrastructure_name_value_list_impl_hpp
#define redevadi_infrastructure_name_value_list_impl_hpp

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dave/qos/dave_qos.h"
#include "common/dds_log.h"
#include "qos/property_secret.hpp"
#include "qos/qos_policy_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

// The sequence functions a name-value list uses, as members of its traits struct.
#define REDEVADI_NAME_VALUE_LIST_FUNCTIONS(SEQ) \
    static constexpr auto getLength = &SEQ##_get_length; \
    static constexpr auto getMaximum = &SEQ##_get_maximum; \
    static constexpr auto setLength = &SEQ##_set_length; \
    static constexpr auto ensureLength = &SEQ##_ensure_length; \
    static constexpr auto hasOwnership = &SEQ##_has_ownership; \
    static constexpr auto getReference = &SEQ##_get_reference; \
    [[maybe_unused]] static constexpr auto getContiguousBuffer = &SEQ##_get_contiguous_bufferI; \
    static constexpr auto equals = &SEQ##_equals;

namespace redevadi::namevalue {

// Holds no state: static functions work on the caller's list, reached through the functions in
// Traits. Lookup by name carries addOrAssert, which updates the match or appends a slot, and
// finalizeElement is the common cleanup for removal and for half-made elements. List elements own
// their name and value strings, while the array made by toCore only borrows them.
template <typename Traits>
struct NameValueList {
    using Seq = typename Traits::Seq;
    using T = typename Traits::Element;

    // Frees both strings and leaves the pointers NULL, so the element can be finalized again or
    // filled anew by DDS_String_replace. The propagate flag, where there is one, keeps its value.
    static void finalizeElement(T *self)
    {
        DDS_String_free(self->name);
        self->name = nullptr;
        DDS_String_free(self->value);
        self->value = nullptr;
    }

    // Deep copy of one element. Any failure finalizes self, so the caller finds either a full copy
    // or an element with both strings NULL, never a new name beside an old value.
    static DDS_Boolean copyElement(T *self, const T *from, const char *function)
    {
        // The member pointers let one loop treat name and value alike; names must stay in the same
        // order, since the log picks its text by the same index.
        char *T::*const strings[] = {&T::name, &T::value};
        const char *const names[] = {"from->name", "from->value"};
        for (int i = 0; i < 2; ++i) {
            const char *source = from->*strings[i];
            if (source == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s, names[i]);
                finalizeElement(self);
                return DDS_BOOLEAN_FALSE;
            }
            if (DDS_String_replace(&(self->*strings[i]), source) == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                                    (int) std::strlen(source));
                finalizeElement(self);
                return DDS_BOOLEAN_FALSE;
            }
        }
        // Copied last, so a failed string copy leaves the flag of self as it was.
        if constexpr (Traits::kPropagate) {
            self->propagate = from->propagate;
        }
        return DDS_BOOLEAN_TRUE;
    }

    // Linear search that returns the index of the first match, or -1. A NULL name also gives -1,
    // but is logged and returns before *element is cleared, so *element then keeps its old
    // content.
    static DDS_Long lookupIndex(Seq *self, const char *name, T **element, const char *function)
    {
        if (name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s, "name");
            return -1;
        }
        if (element != nullptr) {
            *element = nullptr;
        }
        const DDS_Long length = Traits::getLength(self);
        for (DDS_Long i = 0; i < length; ++i) {
            T *candidate = Traits::getReference(self, i);
            // An entry without a name ends the search, so entries behind it are not found here;
            // remove passes over such entries instead.
            if (candidate->name == nullptr) {
                return -1;
            }
            if (std::strcmp(candidate->name, name) == 0) {
                if (element != nullptr) {
                    *element = candidate;
                }
                return i;
            }
        }
        return -1;
    }

    // The result points into the list's own storage, not at a copy: growing the list may move it,
    // and remove shifts later elements into earlier slots. Do not keep it across such calls.
    static T *lookup(Seq *self, const char *name, const char *function)
    {
        if (name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s, "name");
            return nullptr;
        }
        T *element = nullptr;
        (void) lookupIndex(self, name, &element, function);
        return element;
    }

    // Adds name=value (add: failing when the name is there) or sets the value of the name already
    // there (assert), growing the list by ten slots at a time.
    static DDS_ReturnCode_t addOrAssert(Seq *self, T **element, const char *name, const char *value, bool add,
                                        const char *function)
    {
        // Cleared before any check, so every failure return leaves the caller with NULL, including
        // an add that meets an existing name.
        if (element != nullptr) {
            *element = nullptr;
        }
        if (name == nullptr || value == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s,
                                name == nullptr ? "name" : "value");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        T *found = lookup(self, name, function);
        if (found != nullptr) {
            if (add) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_SEQUENCE_ELEMENT_ALREADY_EXISTS_s,
                                    name);
                return DDS_RETCODE_PRECONDITION_NOT_MET;
            }
            // Only the value changes here; the name, the position in the list and any propagate
            // flag stay as they are.
            if (DDS_String_replace(&found->value, value) == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_OUT_OF_RESOURCES_s, "value");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            if (element != nullptr) {
                *element = found;
            }
            return DDS_RETCODE_OK;
        }
        const DDS_Long n = Traits::getLength(self);
        // Sets the length as well as the room: with n = 10 it asks for length 11 and a maximum of
        // 20. The new slot therefore already counts as an element, and each failure below must set
        // the length back to n.
        if (!Traits::ensureLength(self, n + 1, n + 10)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        T *slot = Traits::getReference(self, n);
        if (slot == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_GET_FAILURE_s, "reference");
            (void) Traits::setLength(self, n);
            return DDS_RETCODE_ERROR;
        }
        // The value is tried only after the name was copied, and failed holds the text for the
        // log, or NULL when both copies succeeded.
        const char *failed = DDS_String_replace(&slot->name, name) == nullptr    ? "name"
                             : DDS_String_replace(&slot->value, value) == nullptr ? "value"
                                                                                   : nullptr;
        if (failed != nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_OUT_OF_RESOURCES_s, failed);
            // A name may already have been copied when the value fails. Finalizing first frees it
            // while the slot is still within the length, then the slot is given up.
            finalizeElement(slot);
            (void) Traits::setLength(self, n);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // The propagate flag of a new slot is not set here; a caller that needs a certain value
        // can set it through this pointer.
        if (element != nullptr) {
            *element = slot;
        }
        return DDS_RETCODE_OK;
    }

    // Removes the first element with this name and keeps the order of the rest. A missing name
    // gives PRECONDITION_NOT_MET without a log line.
    static DDS_ReturnCode_t remove(Seq *self, const char *name, const char *function)
    {
        if (name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s, "name");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        const DDS_Long length = Traits::getLength(self);
        DDS_Long index = -1;
        // The index < 0 condition stops the loop at the first match, so later elements of the same
        // name stay in the list.
        for (DDS_Long i = 0; i < length && index < 0; ++i) {
            const T *candidate = Traits::getReference(self, i);
            if (candidate->name != nullptr && std::strcmp(candidate->name, name) == 0) {
                index = i;
            }
        }
        if (index < 0) {
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        // The elements are shifted through a plain pointer from the first one, so the list has to
        // be stored in one contiguous block.
        T *elements = Traits::getReference(self, 0);
        finalizeElement(&elements[index]);
        // Moves the string pointers down without copying the strings. With length 4 and index 1,
        // elements 2 and 3 move to 1 and 2, and slot 3 still holds the pointers that slot 2 now
        // owns.
        for (DDS_Long i = index; i + 1 < length; ++i) {
            elements[i] = elements[i + 1];
        }
        // Clears that leftover slot before the length shrinks; otherwise two slots would own the
        // same strings and a later reuse of the last one would free them under its neighbour.
        elements[length - 1] = T {};
        if (!Traits::setLength(self, length - 1)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }

    // Fills core with an array of the list's maximum that points at the list's strings.
    static DDS_ReturnCode_t toCore(Seq *self, DAVESequenceProperty *core, const char *function)
    {
        const DDS_Long length = Traits::getLength(self);
        const DDS_Long maximum = Traits::getMaximum(self);
        *core = DAVESequenceProperty {};
        // An empty list needs no array: core stays all zero, with elements NULL.
        if (length == 0) {
            return DDS_RETCODE_OK;
        }
        // On success the array passes to core and is not freed here. Whoever releases it must
        // leave the strings alone, and the list must keep them unchanged as long as core is in
        // use.
        DAVEProperty *elements = nullptr;
        if (!VOXOsapiHeap_allocateArray(&elements, maximum, struct DAVEProperty) || elements == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd, (int) maximum,
                                (int) sizeof(DAVEProperty));
            return DDS_RETCODE_ERROR;
        }
        // Filled in only after the allocation succeeded, so a failure leaves core cleared. Of the
        // maximum slots, just the first length ones are written below.
        core->maximum = static_cast<uint32_t>(maximum);
        core->length = static_cast<uint32_t>(length);
        core->elements = elements;
        for (DDS_Long i = 0; i < length; ++i) {
            const T *source = Traits::getReference(self, i);
            elements[i] = {source->name, source->value, 0};
            if constexpr (Traits::kPropagate) {
                elements[i].propagate = source->propagate;
            }
        }
        return DDS_RETCODE_OK;
    }

    // Copies the core's elements into the list.
    static DDS_ReturnCode_t fromCore(Seq *self, const DAVESequenceProperty *core, const char *function)
    {
        // The core counts in unsigned 32-bit numbers. A count above 2147483647 turns negative here
        // and is turned down by the length < 0 check below.
        const auto length = static_cast<DDS_Long>(core->length);
        if constexpr (Traits::kPropagate) {
            // An element with a propagate flag has the core element's layout, so core may be a
            // view of this very list.
            if (core->elements != nullptr &&
                core->elements == reinterpret_cast<DAVEProperty *>(Traits::getContiguousBuffer(self))) {
                // Source and destination strings are the same here, so there is nothing to copy;
                // the list keeps its length too.
                return DDS_RETCODE_OK;
            }
        }
        if (length == 0) {
            if (!Traits::setLength(self, 0)) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_SET_FAILURE_s, "length to 0");
                return DDS_RETCODE_ERROR;
            }
            return DDS_RETCODE_OK;
        }
        if (length < 0 || core->elements == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s, "src");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        // A list that owns its buffer may grow, up to the core's maximum. A loaned buffer cannot
        // be reallocated, so the elements must fit the room it has, and only its length is set.
        if (Traits::hasOwnership(self)) {
            // The larger of the two is requested, so the maximum never falls below the length even
            // if the core record states a smaller one.
            if (!Traits::ensureLength(self, length, std::max(length, static_cast<DDS_Long>(core->maximum)))) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, VOX_LOG_ANY_FAILURE_s,
                                    "not enough space to store sequence");
                return DDS_RETCODE_ERROR;
            }
        } else if (Traits::getMaximum(self) < length) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, VOX_LOG_ANY_FAILURE_s,
                                "not enough space in sequence");
            return DDS_RETCODE_ERROR;
        } else if (!Traits::setLength(self, length)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_SET_FAILURE_s, "length of destination");
            return DDS_RETCODE_ERROR;
        }
        for (DDS_Long i = 0; i < length; ++i) {
            T *destination = Traits::getReference(self, i);
            const DAVEProperty &source = core->elements[i];
            // The list already has its new length at this point. A failure in this loop leaves
            // earlier elements overwritten and later ones with their previous content, so after an
            // error the list is not the old one.
            if (source.name == nullptr || source.value == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s,
                                    source.name == nullptr ? "from->name" : "from->value");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            if (DDS_String_replace(&destination->name, source.name) == nullptr ||
                DDS_String_replace(&destination->value, source.value) == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SEQUENCE, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                                    (int) std::strlen(source.value));
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            if constexpr (Traits::kPropagate) {
                // Narrows the core's flag to its low byte: 1 stays 1, while 256 would become 0.
                destination->propagate = static_cast<DDS_Boolean>(source.propagate & 0xFF);
            }
        }
        return DDS_RETCODE_OK;
    }

    // Writes the complete elements as <inner><element><name/><value/>[<propagate/>]</element>...
    // </inner>, the values of secret names redacted.
    static void saveElements(Seq *list, DDS_Long length, const char *inner, VOXXMLSaveContext *context)
    {
        DDS_XMLHelper_save_tag(inner, DDS_XML_TAG_OPEN_BLOCK, context);
        for (DDS_Long i = 0; i < length; ++i) {
            const T *element = Traits::getReference(list, i);
            if (element->name == nullptr || element->value == nullptr) {
                continue;
            }
            DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
            // No base value is passed for the name or value, so each element is written whole; the
            // comparison with the base is made once for the entire list, in save.
            DDS_XMLHelper_save_string("name", element->name, nullptr, DDS_BOOLEAN_FALSE, context);
            // The choice depends on the name alone. The placeholder is written as an ordinary
            // value, so loading the saved XML does not bring the secret back.
            DDS_XMLHelper_save_string("value",
                                      redevadi::qos::isSecretPropertyName(element->name) ? "[redacted]"
                                                                                         : element->value,
                                      nullptr, DDS_BOOLEAN_FALSE, context);
            if constexpr (Traits::kPropagate) {
                // Only a propagated property says so: reading an element without it gives false.
                if (element->propagate) {
                    DDS_XMLHelper_save_bool("propagate", DDS_BOOLEAN_TRUE, nullptr, DDS_BOOLEAN_FALSE, context);
                }
            }
            DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
        }
        DDS_XMLHelper_save_tag(inner, DDS_XML_TAG_CLOSE_BLOCK, context);
    }

    // Writes <outer> with the elements inside when there are any and they differ from base.
    static void save(const Seq *self, const Seq *base, VOXXMLSaveContext *context, const char *outer,
                     const char *inner)
    {
        if (redevadi::qos::saveFailed(context) || self == nullptr) {
            return;
        }
        // The cast serves the accessors and saveElements, which takes a non-const list; nothing on
        // the save path changes the list.
        auto *list = const_cast<Seq *>(self);
        const DDS_Long length = Traits::getLength(list);
        DDS_XMLHelper_save_tag(outer, DDS_XML_TAG_OPEN_BLOCK, context);
        // Only the inner block depends on this test. An empty list, or one equal to its base,
        // still produces the outer tags with nothing between them. When one element differs, all
        // complete elements are written, not just that one.
        if (length > 0 && (base == nullptr || !Traits::equals(self, base))) {
            saveElements(list, length, inner, context);
        }
        DDS_XMLHelper_save_tag(outer, DDS_XML_TAG_CLOSE_BLOCK, context);
    }
};

#undef REDEVADI_NAME_VALUE_LOG

}  // namespace redevadi::namevalue

#endif
