/* IDL text of TypeCodes: into a caller's buffer (with a size query) or to the log output. The text of
 * one type comes from the core's printer; complete mode adds, before the type, every named type it
 * depends on, each once. */
#include "redevadi/typecode/dds_c_typecode.h"

#include <cstddef>

#include "cdr/cdr_typecode_print.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "typecode/typecode_impl.h"
#include "zizo/zizo_inline_list.h"

using namespace redevadi::typecode;

namespace {

// Largest value of a signed 32-bit integer, so the only indents outside the permitted range are
// negative ones. It appears in the error text as the limit.
constexpr DDS_Long kMaxIndent = 2147483647;
// Nested sequences and arrays followed down to their element type.
constexpr int kMaxNesting = 1024;

// Kinds that get a definition of their own in the output. Everything else, such as a primitive or
// a string, is passed over without error, because candidate() returns true for it.
bool isRenderedKind(DDS_TCKind kind)
{
    return kindIn(kind, {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_ENUM, DDS_TK_ALIAS, DDS_TK_VALUE});
}

// Carries the shared output state through the depth-first walk. Each recursive call of
// DDS_TypeCode_to_string_w_format_complete builds a new Walk around the same list, cursor and
// counter, so text written deep in the recursion moves the position for the outer levels too.
// Nothing here is owned; DDS_TypeCode_to_string_w_format creates the list and frees it.
struct Walk {
    ZIZOInlineList *seen;
    // Points at the caller's write position. When the position itself is null, the walk is a size
    // query and nothing is written.
    char **cursor;
    // Has two meanings: the free bytes left while writing, and the running total of bytes needed
    // during a size query.
    DDS_UnsignedLong *remaining;
    const DDS_TypeCodePrintFormat *format;
    // Reason for the latest false result; callers read it only after dependency() or candidate()
    // has returned false.
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;

    // Renders d (and what it needs) unless it was seen; false when the walk must stop.
    bool dependency(const DDS_TypeCode *d)
    {
        // The very record counts as seen without comparing: a type that refers to itself cannot be
        // compared structurally, and would otherwise be walked again and again.
        for (auto *node = ZIZOInlineList_getFirst(seen); node != nullptr; node = node->next) {
            // This is also what ends recursion for a type reached again through its own members:
            // its record was put in the list before its members were walked.
            if (node->userData == d) {
                return true;
            }
        }
        // Must start as NONE, because DDS_TypeCode_assert_tc_in_list writes it only on failure.
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // This call both looks up and inserts: when d is new it is added to the list before the
        // recursive rendering below, so deeper levels already find it there.
        int already = DDS_TypeCode_assert_tc_in_list(d, seen, &ex);
        // Tested before the result, since a failed insertion also returns 0 and would otherwise
        // look like a newly added type.
        if (ex != DDS_EXCEPTION_NONE) {
            code = ex;
            return false;
        }
        if (already) {
            return true;
        }
        // The recursion emits the types d depends on first and d after them, so each definition
        // follows the ones it uses.
        DDS_TypeCode_to_string_w_format_complete(d, seen, cursor, remaining, format, &ex);
        code = ex;
        return ex == DDS_EXCEPTION_NONE;
    }

    /* A member, base or alias target of kind `kind`: rendered when named, or through nested
     * sequences and arrays when their innermost element type is. */
    bool candidate(const DDS_TypeCode *t, DDS_TCKind kind)
    {
        int nesting = 0;
        // Peels off one container per round. For a sequence of arrays of struct Foo, two rounds
        // leave t at Foo with the kind STRUCT, and Foo is rendered; for a sequence of longs, one
        // round leaves a primitive and nothing is rendered.
        while (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
            DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
            t = DDS_TypeCode_content_type(t, &ex);
            if (ex == DDS_EXCEPTION_NONE) {
                kind = DDS_TypeCode_kind(t, &ex);
            }
            // Exactly 1024 levels are accepted and the next one gives BAD_TYPECODE. The bound
            // makes the loop end even if a container leads back to itself.
            if (ex != DDS_EXCEPTION_NONE || ++nesting > kMaxNesting) {
                code = ex != DDS_EXCEPTION_NONE ? ex : DDS_EXCEPTION_BAD_TYPECODE;
                return false;
            }
        }
        return !isRenderedKind(kind) || dependency(t);
    }
};

}  // namespace

extern "C" {

// One recursive step of complete mode: dependencies first, then self. The caller must already have
// put self in the seen list, as both callers here do, or a type that refers to itself would be
// rendered once more. On failure, text already written for earlier dependencies stays in the
// buffer.
void DDS_TypeCode_to_string_w_format_complete(const DDS_TypeCode *self, ZIZOInlineList *seen, char **cursor,
                                              DDS_UnsignedLong *remaining, const DDS_TypeCodePrintFormat *format,
                                              DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr || seen == nullptr || cursor == nullptr || remaining == nullptr || format == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "argument");
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return;
    }
    Walk walk{seen, cursor, remaining, format};
    auto fail = [&](DDS_ExceptionCode_t code) { setEx(ex, code); };

    DDS_ExceptionCode_t qex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self, &qex);
    if (qex != DDS_EXCEPTION_NONE) {
        return fail(qex);
    }
    // Members' types first, in member order. A serialized TypeCode is walked through the queries.
    if (kind != DDS_TK_ENUM && kindIn(kind, {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_VALUE, DDS_TK_SPARSE})) {
        // An unserialized TypeCode has its count in the field and needs no query; for a serialized
        // one the count must be asked for and can fail.
        DDS_UnsignedLong count = isSerialized(self) ? DDS_TypeCode_member_count(self, &qex) : self->_memberCount;
        if (qex != DDS_EXCEPTION_NONE) {
            return fail(qex);
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_TypeCode *memberType = DDS_TypeCode_member_type(self, i, &qex);
            // The kind is queried only if the member type was obtained; otherwise qex keeps the
            // first error and the placeholder kind is never used.
            DDS_TCKind memberKind = qex == DDS_EXCEPTION_NONE ? DDS_TypeCode_kind(memberType, &qex) : DDS_TK_NULL;
            if (qex != DDS_EXCEPTION_NONE) {
                return fail(qex);
            }
            if (!walk.candidate(memberType, memberKind)) {
                return fail(walk.code);
            }
        }
    }
    // Then the base, discriminator or alias target.
    const DDS_TypeCode *other = nullptr;
    // At most one further type is looked up, depending on the kind. An enum has neither members to
    // walk nor such a type, so it goes straight to its own text.
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
        other = DDS_TypeCode_concrete_base_type(self, &qex);
    } else if (kind == DDS_TK_UNION) {
        other = DDS_TypeCode_discriminator_type(self, &qex);
    } else if (kind == DDS_TK_ALIAS) {
        other = DDS_TypeCode_content_type(self, &qex);
    }
    if (qex != DDS_EXCEPTION_NONE) {
        return fail(qex);
    }
    if (other != nullptr) {
        DDS_TCKind otherKind = DDS_TypeCode_kind(other, &qex);
        if (qex != DDS_EXCEPTION_NONE) {
            return fail(qex);
        }
        // An alias target is always handed on, and candidate() drops it if it has no definition. A
        // discriminator matters only as an enum or alias, so a union switched on a long adds
        // nothing. A base of kind NULL counts as no base.
        bool wanted = kind == DDS_TK_ALIAS ? true
                      : kind == DDS_TK_UNION ? (otherKind == DDS_TK_ENUM || otherKind == DDS_TK_ALIAS)
                                             : otherKind != DDS_TK_NULL;
        if (wanted && !walk.candidate(other, otherKind)) {
            return fail(walk.code);
        }
    }
    // The type itself.
    uint32_t size = 0;
    // With a null buffer the printer only reports the size. That size includes the terminating
    // NUL, which is why the separator further down goes to size - 1.
    if (!VOXCdrTypeCodePrint_to_string_w_format(self, nullptr, &size, format)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE,
                                 "TypeCode to string\n");
        return fail(DDS_EXCEPTION_SYSTEM);
    }
    // In a size query the cursor stays null and only the total grows. The query and the writing
    // pass take the same walk, so the sum matches what is written later: dependencies of 40 and 25
    // bytes and a main type of 60 add 125.
    if (*cursor == nullptr) {
        *remaining += size;
        return;
    }
    // Checked before printing, so this type is written whole or not at all. With 100 bytes at the
    // start and a 40-byte dependency, 60 remain, and a main type needing 61 fails with
    // BAD_PARAMETER.
    if (*remaining < size) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "str_size is not large enough\n");
        return fail(DDS_EXCEPTION_BAD_PARAMETER);
    }
    // A copy is passed because the printer takes the size by address; the shared counter is then
    // reduced by exactly the queried size.
    uint32_t room = *remaining;
    if (!VOXCdrTypeCodePrint_to_string_w_format(self, *cursor, &room, format)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE,
                                 "TypeCode to string\n");
        return fail(DDS_EXCEPTION_SYSTEM);
    }
    // A dependency's NUL becomes the separating newline once something follows it; the main type,
    // written last, keeps its NUL.
    (*cursor)[size - 1] = '\n';
    *cursor += size;
    *remaining -= size;
}

// Public entry for both modes. A null str asks for the size in *str_size; otherwise *str_size
// gives the capacity on entry. Only complete_type equal to 1 selects the walk over dependencies;
// with other values self alone is printed.
void DDS_TypeCode_to_string_w_format(const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size,
                                     const DDS_TypeCodePrintFormat *format, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    const char *missing = self == nullptr ? "self" : str_size == nullptr ? "str_size" : format == nullptr ? "format" : nullptr;
    if (missing != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, missing);
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return;
    }
    // Kept because *str_size is overwritten by the printer or counted down by the walk; the
    // original capacity is needed to classify a failure and to work out the length written.
    const DDS_UnsignedLong sizeIn = *str_size;
    if (format->complete_type != 1) {
        if (VOXCdrTypeCodePrint_to_string_w_format(self, str, str_size, format)) {
            return;
        }
        // The printer returns only success or failure, so the cause is inferred: if a buffer was
        // given and the size was changed, it was too small and the caller gets BAD_PARAMETER. An
        // unchanged size, or a failed size query, counts as a SYSTEM error.
        if (str != nullptr && *str_size != sizeIn) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "str_size is not large enough\n");
            setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        } else {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE,
                                     "TypeCode to string\n");
            setEx(ex, DDS_EXCEPTION_SYSTEM);
        }
        return;
    }

    ZIZOInlineList *seen = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&seen, ZIZOInlineList)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "seenTypes (require %zu bytes)\n",
                                 sizeof(ZIZOInlineList));
        setEx(ex, DDS_EXCEPTION_NO_MEMORY);
        return;
    }
    ZIZOInlineList_init(seen);
    ZIZOInlineListUserDataNode *mainNode = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&mainNode, ZIZOInlineListUserDataNode)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "mainType (require %zu bytes)\n",
                                 sizeof(ZIZOInlineListUserDataNode));
        // No node has been added yet, so freeing the list structure alone is enough.
        VOXOsapiHeap_freeStructure(seen);
        setEx(ex, DDS_EXCEPTION_NO_MEMORY);
        return;
    }
    // Seeds the list with the main type, so a member that refers back to it is recognised by
    // address and the type is not printed as its own dependency. The list stores only the pointer;
    // the cast does not lead to a change of self.
    mainNode->userData = const_cast<DDS_TypeCode *>(self);
    ZIZOInlineList_addNodeToFront(seen, mainNode);

    char *cursor = str;
    // A local code is used because ex may be null and the outcome has to be read afterwards.
    DDS_ExceptionCode_t walkEx = DDS_EXCEPTION_NONE;
    DDS_TypeCode_to_string_w_format_complete(self, seen, &cursor, str_size, format, &walkEx);
    // On success *str_size still holds the unused room, so subtracting it gives the length
    // including the NUL. With a capacity of 200 and 75 left, 125 is stored and index 124 receives
    // the NUL.
    if (walkEx != DDS_EXCEPTION_NONE) {
        setEx(ex, walkEx);
    } else if (str != nullptr) {
        *str_size = sizeIn - *str_size;
        // The main type came last: its NUL, replaced like the others, ends the whole text again.
        str[*str_size - 1] = '\0';
    }
    // Runs after success and failure alike. The successor is read before the node is freed, and
    // only nodes are released, not the TypeCodes they point to.
    for (auto *node = ZIZOInlineList_getFirst(seen); node != nullptr;) {
        auto *next = node->next;
        ZIZOInlineList_removeNode(seen, node);
        VOXOsapiHeap_freeStructure(node);
        node = next;
    }
    VOXOsapiHeap_freeStructure(seen);
}

void DDS_TypeCode_to_string(const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr || str_size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "str_size");
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return;
    }
    // All fields are zero, so complete_type is not 1 and the types self depends on are not
    // included.
    const DDS_TypeCodePrintFormat format{0, 0, 0, 0};
    DDS_TypeCode_to_string_w_format(self, str, str_size, &format, ex);
}

}  // extern "C"

namespace {

// Renders self with `format` into a string of the queried size and prints it to the log output.
void printToLog(const DDS_TypeCode *self, const DDS_TypeCodePrintFormat *format, const char *function,
                bool printIdl, DDS_ExceptionCode_t *ex)
{
    // Has to start at zero, since the complete mode adds to the value it finds.
    DDS_UnsignedLong size = 0;
    DDS_TypeCode_to_string_w_format(self, nullptr, &size, format, ex);
    if (ex != nullptr && *ex != DDS_EXCEPTION_NONE) {
        return;
    }
    // A reported size of zero takes the same path as a failed allocation and ends in NO_MEMORY.
    char *text = size > 0 ? DDS_String_alloc(size) : nullptr;
    if (text == nullptr) {
        // printIdl selects only the wording of the log message; the error code is the same for
        // both public callers.
        if (printIdl) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                        "string for TypeCode (require %u bytes)\n", size);
        } else {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INSUFFICIENT_SPACE_FAILURE_uu, size, 0u);
        }
        setEx(ex, DDS_EXCEPTION_NO_MEMORY);
        return;
    }
    DDS_ExceptionCode_t renderEx = DDS_EXCEPTION_NONE;
    DDS_TypeCode_to_string_w_format(self, text, &size, format, &renderEx);
    // Errors from rendering or printing are recorded without returning, so the text is freed at
    // the end in each case.
    if (renderEx != DDS_EXCEPTION_NONE) {
        setEx(ex, renderEx);
    } else if (!VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, function, text, size)) {
        if (printIdl) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                        "VOXLogString_printPlain\n");
        } else {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "print string");
        }
        setEx(ex, DDS_EXCEPTION_SYSTEM);
    }
    DDS_String_free(text);
}

}  // namespace

extern "C" {

void DDS_TypeCode_print_IDL(const DDS_TypeCode *self, DDS_Long indent, DDS_ExceptionCode_t *ex)
{
    // Taken here because inside printToLog __func__ would name the helper; log entries are to
    // carry the name of the public function.
    const char *const kFunction = __func__;
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    // Guarantees a place for the error code when the caller passes null; printToLog relies on it
    // to notice a failed size query.
    DDS_ExceptionCode_t *code = ex != nullptr ? ex : &local;
    *code = DDS_EXCEPTION_NONE;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "self");
        *code = DDS_EXCEPTION_BAD_PARAMETER;
        return;
    }
    // The value is shown as unsigned so that the message holds true: an indent of -1 appears as
    // 4294967295, which does exceed 2147483647.
    if (indent < 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "indent (%u) exceeds %d.\n",
                                 static_cast<unsigned>(indent), kMaxIndent);
        *code = DDS_EXCEPTION_BAD_PARAMETER;
        return;
    }
    const DDS_TypeCodePrintFormat format{indent, 0, 0, 0};
    printToLog(self, &format, kFunction, true, code);
}

void DDS_TypeCode_print(const DDS_TypeCode *self, const DDS_TypeCodePrintFormat *format, DDS_ExceptionCode_t *ex)
{
    const char *const kFunction = __func__;
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    DDS_ExceptionCode_t *code = ex != nullptr ? ex : &local;
    *code = DDS_EXCEPTION_NONE;
    if (self == nullptr || format == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "self" : "format");
        *code = DDS_EXCEPTION_BAD_PARAMETER;
        return;
    }
    // The caller's format is used unchanged, so a complete_type of 1 also logs the types self
    // depends on.
    printToLog(self, format, kFunction, false, code);
}

}  // extern "C"
