/* Whole-type analysis of TypeCodes (keys, unboundedness, alias resolution, subsets, extensibility
 * consistency, optional members), the values of their annotations and the internal setters the
 * constructors, copies and interpreter support use. */
#include <cstdio>

#include "cdr/cdr_interpreter.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "typecode/typecode_impl.h"

using namespace redevadi::typecode;

namespace {

// Bound of an alias chain: a longer one can only come from a malformed (cyclic) TypeCode.
constexpr int kMaxAliasDepth = 4096;

bool failed(DDS_ExceptionCode_t code)
{
    return code != DDS_EXCEPTION_NONE;
}

bool isStringKind(DDS_TCKind kind)
{
    return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
}

// Kinds that can have a minimum and maximum: numbers, characters and octets. Boolean, enum and
// strings are left out, which is why DDS_TypeCode_isDefaultAnnotationSupported adds them itself.
bool isRangeKind(DDS_TCKind kind)
{
    return kindIn(kind, {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_FLOAT, DDS_TK_DOUBLE,
                         DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_WCHAR});
}

void typecodeError(DDS_ExceptionCode_t code, const char *query, const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds,
                        static_cast<int>(code), query);
}

// Makes one link of the path from the starting type down to the current one. The recursive walks
// keep their nodes on the stack, so a link is valid only while its caller is still running. The
// casts only satisfy the node's non-const fields.
DDS_TypeCodeNode pushNode(const DDS_TypeCodeNode *parent, const DDS_TypeCode *tc)
{
    return DDS_TypeCodeNode{const_cast<DDS_TypeCodeNode *>(parent), const_cast<DDS_TypeCode *>(tc), nullptr};
}

// Tells whether a type already lies on the current path, which is how the walks stop on recursive
// types. An empty path, given as null, contains nothing.
bool visited(const DDS_TypeCode *tc, const DDS_TypeCodeNode *chain)
{
    return chain != nullptr && VOXCdrTypeCode_isResourceVisited(tc, chain, nullptr);
}

// The concrete base of a value or sparse type, NULL when it has none (or a null-kind base).
bool concreteBase(const DDS_TypeCode *tc, const DDS_TypeCode **base, DDS_ExceptionCode_t &ex)
{
    *base = DDS_TypeCode_concrete_base_type(tc, &ex);
    if (failed(ex)) {
        return false;
    }
    if (*base != nullptr) {
        DDS_TCKind kind = DDS_TypeCode_kind(*base, &ex);
        if (failed(ex)) {
            return false;
        }
        if (kind == DDS_TK_NULL) {
            *base = nullptr;
        }
    }
    return true;
}

// Declared ahead because isUnbounded and membersUnbounded call each other, once per nesting level.
bool isUnbounded(const DDS_TypeCode *tc, bool keyOnly, const DDS_TypeCodeNode *parent, DDS_ExceptionCode_t &ex);

// Members of tc, all of them or only its key members, examined for unboundedness.
bool membersUnbounded(const DDS_TypeCode *tc, bool keyOnly, bool keysOnly, const DDS_TypeCodeNode *node,
                      DDS_ExceptionCode_t &ex)
{
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (failed(ex)) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *type = DDS_TypeCode_member_type(tc, i, &ex);
        if (failed(ex)) {
            return false;
        }
        // keysOnly filters the members at this level, while keyOnly is the caller's question and
        // goes down unchanged. They differ when a keyless type is examined for its key: keysOnly
        // is then false and all its members count.
        if (keysOnly) {
            DDS_Boolean key = DDS_TypeCode_is_member_key(tc, i, &ex);
            if (failed(ex)) {
                return false;
            }
            if (!key) {
                continue;
            }
        }
        // One unbounded member settles the answer. A false result can also mean failure, so ex has
        // to be looked at before going on to the next member.
        if (isUnbounded(type, keyOnly, node, ex)) {
            return true;
        }
        if (failed(ex)) {
            return false;
        }
    }
    return false;
}

// Tells whether a type, or only its key with keyOnly, can grow without limit. The answer and the
// error travel separately: false is a real answer only when ex is NONE.
bool isUnbounded(const DDS_TypeCode *tc, bool keyOnly, const DDS_TypeCodeNode *parent, DDS_ExceptionCode_t &ex)
{
    // Cleared on entry, so a code left over from earlier work cannot be mistaken for a failure of
    // this call.
    ex = DDS_EXCEPTION_NONE;
    if (tc == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "self");
        ex = DDS_EXCEPTION_BAD_PARAMETER;
        return false;
    }
    DDS_TCKind kind = DDS_TK_NULL;
    if (!readKind(tc, &kind)) {
        ex = DDS_EXCEPTION_BAD_TYPECODE;
        return false;
    }
    // A type met again on the current path is recursive, hence unbounded.
    if (visited(tc, parent)) {
        return true;
    }
    // The node for this type is linked only after the visited test; otherwise each type would find
    // itself on the path.
    const DDS_TypeCodeNode node = pushNode(parent, tc);
    const DDS_UnsignedLong unbounded = VOXXCdrInterpreter_getUnboundedSize();
    switch (kind) {
    case DDS_TK_ALIAS:
    case DDS_TK_ARRAY: {
        // An array has fixed dimensions, so like an alias it is as unbounded as its content.
        const DDS_TypeCode *content = DDS_TypeCode_content_type(tc, &ex);
        return !failed(ex) && isUnbounded(content, keyOnly, &node, ex);
    }
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: {
        DDS_UnsignedLong bound = DDS_TypeCode_length(tc, &ex);
        // A bound at or above the interpreter's unbounded size counts as no bound at all.
        return !failed(ex) && bound >= unbounded;
    }
    case DDS_TK_SEQUENCE: {
        DDS_UnsignedLong bound = DDS_TypeCode_length(tc, &ex);
        if (failed(ex)) {
            return false;
        }
        // The sequence's own bound is tested first. A sequence of at most 10 strings passes this
        // test, yet is still unbounded if its strings are.
        if (bound >= unbounded) {
            return true;
        }
        const DDS_TypeCode *content = DDS_TypeCode_content_type(tc, &ex);
        return !failed(ex) && isUnbounded(content, keyOnly, &node, ex);
    }
    case DDS_TK_UNION:
        // The key filter is off for a union, so all its members are examined.
        // DDS_TypeCode_is_keyed also answers BAD_KIND for unions, so it must not be called here.
        return membersUnbounded(tc, keyOnly, false, &node, ex);
    case DDS_TK_STRUCT: {
        DDS_Boolean keyed = DDS_TypeCode_is_keyed(tc, &ex);
        // With keyOnly, a struct that has keys is judged by them alone, and one without keys by
        // all of its members.
        return !failed(ex) && membersUnbounded(tc, keyOnly, keyOnly && keyed, &node, ex);
    }
    case DDS_TK_VALUE: {
        bool keyed = DDS_TypeCode_is_keyed(tc, &ex) != DDS_BOOLEAN_FALSE;
        const DDS_TypeCode *base = nullptr;
        if (failed(ex) || !concreteBase(tc, &base, ex)) {
            return false;
        }
        if (base != nullptr) {
            bool baseKeyed = DDS_TypeCode_is_keyed(base, &ex) != DDS_BOOLEAN_FALSE;
            if (failed(ex)) {
                return false;
            }
            // The base is skipped in one case only: the key is asked for, this type has keys and
            // the base has none. The base then adds nothing to the key.
            if (!(keyOnly && !baseKeyed && keyed)) {
                if (isUnbounded(base, keyOnly, &node, ex)) {
                    return true;
                }
                if (failed(ex)) {
                    return false;
                }
            }
            // When the base supplies the key, the members declared here must be filtered too.
            // Without this, a derived type with no key of its own would have all its members
            // counted as key.
            if (keyOnly && baseKeyed) {
                keyed = true;
            }
        }
        return membersUnbounded(tc, keyOnly, keyOnly && keyed, &node, ex);
    }
    default:
        return false;
    }
}

// Alias chain followed to its first non-alias type; the codes of the queries are passed on.
const DDS_TypeCode *skipAliases(const DDS_TypeCode *tc, DDS_TCKind kind, DDS_ExceptionCode_t &ex)
{
    // The kind passed in must be that of tc. For an alias to an alias to a struct the loop runs
    // twice and returns the struct; for a type that is no alias it does not run, and tc itself
    // comes back.
    for (int depth = 0; kind == DDS_TK_ALIAS; ++depth) {
        // Without this limit an alias chain that leads back to itself would loop forever.
        if (depth == kMaxAliasDepth) {
            ex = DDS_EXCEPTION_BAD_TYPECODE;
            return nullptr;
        }
        tc = DDS_TypeCode_content_type(tc, &ex);
        if (failed(ex)) {
            return nullptr;
        }
        kind = DDS_TypeCode_kind(tc, &ex);
        if (failed(ex)) {
            return nullptr;
        }
    }
    return tc;
}

// Kind with aliases resolved and a struct counted as a value type.
bool normalizedKind(const DDS_TypeCode **tc, DDS_TCKind *kind, DDS_ExceptionCode_t &ex)
{
    *kind = DDS_TypeCode_kind(*tc, &ex);
    if (failed(ex)) {
        return false;
    }
    // resolve_alias answers BAD_KIND for anything but an alias, so it is called for aliases only.
    // It moves the caller's pointer as well, so later queries work on the resolved type.
    if (*kind == DDS_TK_ALIAS) {
        *tc = DDS_TypeCode_resolve_alias(*tc, &ex);
        if (failed(ex)) {
            return false;
        }
        *kind = DDS_TypeCode_kind(*tc, &ex);
        if (failed(ex)) {
            return false;
        }
    }
    // Lets a struct be compared with a value type; the kinds would otherwise differ and end the
    // comparison.
    if (*kind == DDS_TK_STRUCT) {
        *kind = DDS_TK_VALUE;
    }
    return true;
}

// Recursive types end the walk at their first aggregate (members are compared by id only); the
// depth bound stops a base or element chain that loops back onto itself.
bool isSubset(const DDS_TypeCode *tc, const DDS_TypeCode *other, DDS_ExceptionCode_t &ex, int depth = 0)
{
    ex = DDS_EXCEPTION_NONE;
    if (tc == nullptr || other == nullptr) {
        ex = DDS_EXCEPTION_BAD_PARAMETER;
        return false;
    }
    if (depth > kMaxAliasDepth) {
        ex = DDS_EXCEPTION_BAD_TYPECODE;
        return false;
    }
    DDS_TCKind kind = DDS_TK_NULL;
    DDS_TCKind otherKind = DDS_TK_NULL;
    if (!normalizedKind(&tc, &kind, ex) || !normalizedKind(&other, &otherKind, ex)) {
        return false;
    }
    // Different kinds are a plain "no" and not an error: ex stays NONE.
    if (kind != otherKind) {
        return false;
    }
    switch (kind) {
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: {
        const DDS_TypeCode *content = DDS_TypeCode_content_type(tc, &ex);
        if (failed(ex)) {
            return false;
        }
        const DDS_TypeCode *otherContent = DDS_TypeCode_content_type(other, &ex);
        // Only the element types are compared. Sequence bounds and array dimensions play no part
        // in the result.
        return !failed(ex) && isSubset(content, otherContent, ex, depth + 1);
    }
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
    case DDS_TK_UNION: {
        // Unions have no base. For the others the members that other inherits must be found in tc
        // too, so tc is first compared with that base.
        if (kind != DDS_TK_UNION) {
            const DDS_TypeCode *base = nullptr;
            if (!concreteBase(other, &base, ex)) {
                return false;
            }
            if (base != nullptr && !isSubset(tc, base, ex, depth + 1)) {
                return false;
            }
        }
        DDS_UnsignedLong count = DDS_TypeCode_member_count(other, &ex);
        if (failed(ex)) {
            return false;
        }
        // tc must have an id for each member of other. With ids 1, 2, 3 in tc and 1, 3 in other
        // the result is true; with the two swapped it is false, at id 2.
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_Long id = DDS_TypeCode_member_id(other, i, &ex);
            if (failed(ex)) {
                return false;
            }
            // An invalid id cannot be looked up in a meaningful way, so the TypeCode itself is
            // reported as bad.
            if (id == DDS_TYPECODE_MEMBER_ID_INVALID) {
                ex = DDS_EXCEPTION_BAD_TYPECODE;
                return false;
            }
            if (!DDS_TypeCode_exist_member_id(tc, id, &ex) || failed(ex)) {
                return false;
            }
        }
        return true;
    }
    // For the remaining kinds, such as primitives, strings and enums, an equal kind is enough;
    // string bounds and enumerators are not looked at.
    default:
        return true;
    }
}

// Used both as the reporting function and inside the message text, since the helpers log under the
// name of the public function.
constexpr const char *kConsistentFunction = "DDS_TypeCode_is_member_extensibility_consistent";

// Logs a failed query and returns false. The public function has no exception parameter, so its
// caller sees the same false as for a real inconsistency; only the log tells them apart.
bool consistencyFailure(DDS_ExceptionCode_t ex)
{
    typecodeError(ex, kConsistentFunction, kConsistentFunction);
    return false;
}

// Checks the members of a type against its own extensibility and then does the same inside each
// member's type. Aliases, sequences and arrays around a member are removed first, because it is
// the element type that gets compared.
bool isConsistent(const DDS_TypeCode *tc, const DDS_TypeCodeNode *parent)
{
    const DDS_TypeCode *t = DDS_TypeCode_get_content_no_alias(tc);
    if (t == nullptr) {
        return false;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(t, &ex);
    if (failed(ex)) {
        return consistencyFailure(ex);
    }
    if (DDS_TCKind_is_primitive(kind) || isStringKind(kind)) {
        return true;
    }
    // A type already being checked further up (it contains itself) adds nothing new.
    if (visited(t, parent)) {
        return true;
    }
    const DDS_TypeCodeNode node = pushNode(parent, t);
    DDS_UnsignedLong count = DDS_TypeCode_member_count(t, &ex);
    // Each query runs only if the one before succeeded. The queries reset the code when they
    // start, so an unconditional call would wipe out an earlier error.
    const char *name = failed(ex) ? nullptr : DDS_TypeCode_name(t, &ex);
    DDS_ExtensibilityKind extensibility =
            failed(ex) ? DDS_EXTENSIBLE_EXTENSIBILITY : DDS_TypeCode_extensibility_kind(t, &ex);
    if (failed(ex)) {
        return consistencyFailure(ex);
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(t, i, &ex);
        const char *memberName = failed(ex) ? nullptr : DDS_TypeCode_member_name(t, i, &ex);
        if (failed(ex)) {
            return consistencyFailure(ex);
        }
        const DDS_TypeCode *element = DDS_TypeCode_get_content_no_alias(memberType);
        if (element == nullptr) {
            return false;
        }
        DDS_TCKind elementKind = DDS_TypeCode_kind(element, &ex);
        // Peels off nested containers: for a sequence of arrays of a struct, the struct is what
        // gets checked. Aliases are removed again at each level, and the depth limit is there for
        // a content chain that loops back onto itself.
        for (int depth = 0; !failed(ex) && (elementKind == DDS_TK_SEQUENCE || elementKind == DDS_TK_ARRAY);
             ++depth) {
            const DDS_TypeCode *content = depth < kMaxAliasDepth ? DDS_TypeCode_content_type(element, &ex) : nullptr;
            if (failed(ex)) {
                break;
            }
            element = DDS_TypeCode_get_content_no_alias(content);
            if (element == nullptr) {
                return false;
            }
            elementKind = DDS_TypeCode_kind(element, &ex);
        }
        if (failed(ex)) {
            return consistencyFailure(ex);
        }
        // A mutable type accepts members of any extensibility, and enums and strings are not
        // compared at all, so the query is made for the other combinations only.
        if (elementKind != DDS_TK_ENUM && !isStringKind(elementKind) && extensibility != DDS_MUTABLE_EXTENSIBILITY) {
            DDS_ExtensibilityKind memberExtensibility = DDS_TypeCode_extensibility_kind(element, &ex);
            if (failed(ex)) {
                return consistencyFailure(ex);
            }
            // Relies on the numeric order of the extensibility kinds, final before extensible
            // before mutable. A mutable member in an extensible type is thus inconsistent, while a
            // final member in it is accepted.
            if (memberExtensibility > extensibility) {
                char text[512];
                // Very long member or type names are cut off at the buffer size; snprintf still
                // terminates the text.
                std::snprintf(text, sizeof text, "%s: Inconsistent extensibility of member '%s' in type '%s'",
                              kConsistentFunction, memberName != nullptr ? memberName : "",
                              name != nullptr ? name : "");
                DDSLog_exceptionFor(kConsistentFunction, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_s, text);
                return false;
            }
        }
        // The path is passed on, so a type that contains itself is checked once and not endlessly.
        if (!isConsistent(element, &node)) {
            return false;
        }
    }
    return true;
}

constexpr const char *kOptionalFunction = "DDS_TypeCode_has_optional_members";

// With checks (ex given) a failing query ends the walk with a message; without, it goes on.
struct OptionalWalk {
    // True when the caller of the public function supplied an exception pointer. It decides in
    // fails() whether a failed query ends the walk.
    bool checked;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;

    // Called right after each query. In checked mode a failure is logged, its code is kept in ex
    // for the public function, and true tells the caller to stop. In all other cases the code is
    // cleared, so that it cannot be taken for a failure of the next query.
    bool fails(const char *query)
    {
        if (!checked || !failed(ex)) {
            ex = DDS_EXCEPTION_NONE;
            return false;
        }
        typecodeError(ex, query, kOptionalFunction);
        return true;
    }

    // Looks for an optional member in tc and in the types it is built from. The return value is
    // meaningful only while error is false; error is set by a failing query in checked mode and
    // then travels up through each level.
    bool has(const DDS_TypeCode *tc, const DDS_TypeCodeNode *parent, bool &error)
    {
        if (tc == nullptr) {
            ex = DDS_EXCEPTION_BAD_PARAMETER;
            // Without checks a null type simply has no optional members.
            error = checked;
            return false;
        }
        DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
        if (fails("DDS_TypeCode_kind")) {
            error = true;
            return false;
        }
        // A type that contains itself was (or is being) looked at further up.
        if (visited(tc, parent)) {
            return false;
        }
        const DDS_TypeCodeNode node = pushNode(parent, tc);
        switch (kind) {
        case DDS_TK_ALIAS:
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY: {
            const DDS_TypeCode *content = DDS_TypeCode_content_type(tc, &ex);
            if (fails("DDS_TypeCode_content_type")) {
                error = true;
                return false;
            }
            // Elements of a primitive kind cannot contain members, so the walk ends early. For an
            // alias the content is always followed.
            if (kind != DDS_TK_ALIAS) {
                DDS_TCKind contentKind = DDS_TypeCode_kind(content, &ex);
                if (fails("DDS_TypeCode_kind")) {
                    error = true;
                    return false;
                }
                if (DDS_TCKind_is_primitive(contentKind)) {
                    return false;
                }
            }
            return nested(content, &node, error);
        }
        case DDS_TK_VALUE:
        case DDS_TK_SPARSE: {
            const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &ex);
            if (fails("DDS_TypeCode_concrete_base_type")) {
                error = true;
                return false;
            }
            // Inherited members count as well, so the base is searched before the type's own
            // members. A base of null kind ends in the default case and finds nothing.
            if (base != nullptr && nested(base, &node, error)) {
                return true;
            }
            // A false from nested() may stand for an error, so it is checked before the members
            // are searched.
            if (error) {
                return false;
            }
            return members(tc, kind, &node, error);
        }
        case DDS_TK_STRUCT:
        case DDS_TK_UNION:
            return members(tc, kind, &node, error);
        default:
            return false;
        }
    }

    // Goes one level down and reports an error on the way back, so a failure deep inside a type
    // leaves one message per level in the log. Unlike has(), it takes a null type as "nothing
    // found" and not as a bad parameter.
    bool nested(const DDS_TypeCode *tc, const DDS_TypeCodeNode *node, bool &error)
    {
        if (tc == nullptr) {
            return false;
        }
        bool found = has(tc, node, error);
        if (error) {
            // Makes sure that an error never reaches the public function with the code NONE.
            ex = failed(ex) ? ex : DDS_EXCEPTION_BAD_TYPECODE;
            typecodeError(ex, kOptionalFunction, kOptionalFunction);
            return false;
        }
        return found;
    }

    bool members(const DDS_TypeCode *tc, DDS_TCKind kind, const DDS_TypeCodeNode *node, bool &error)
    {
        DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
        if (fails("DDS_TypeCode_member_count")) {
            error = true;
            return false;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            const DDS_TypeCode *type = DDS_TypeCode_member_type(tc, i, &ex);
            if (fails("DDS_TypeCode_member_type")) {
                error = true;
                return false;
            }
            if (type == nullptr) {
                continue;
            }
            DDS_TCKind memberKind = DDS_TypeCode_kind(type, &ex);
            if (fails("DDS_TypeCode_kind")) {
                error = true;
                return false;
            }
            // Only struct and value members are asked whether they are required. Members of unions
            // and sparse types never count as optional themselves, but their types are still
            // searched below.
            if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
                // A member whose flags cannot be read counts as required.
                bool required = DDS_TypeCode_is_member_required(tc, i, &ex) != DDS_BOOLEAN_FALSE;
                if (!failed(ex) && !required) {
                    return true;
                }
                // Clears the code of a failed flag query, which would otherwise look like a
                // failure of the nested search that follows.
                ex = DDS_EXCEPTION_NONE;
            }
            // Primitive members are skipped because nothing can be nested in them. The first
            // optional member found ends the whole walk.
            if (!DDS_TCKind_is_primitive(memberKind) && nested(type, node, error)) {
                return true;
            }
            if (error) {
                return false;
            }
        }
        return false;
    }
};

// Annotation values of the type: NULL unless the kind, through aliases, takes values.
const DDS_AnnotationParameterValue *typeValue(const DDS_TypeCode *tc, bool range, DDS_ExceptionCode_t *ex,
                                              const DDS_AnnotationParameterValue *(*field)(DDS_TypeCodeAnnotations *))
{
    if (tc == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return nullptr;
    }
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    // The kind test looks through aliases, so an alias of a long is accepted, while the
    // annotations below are requested for tc itself and not for the alias target.
    DDS_TCKind kind = DDS_TypeCode_resolve_alias_kind(tc, &code);
    if (failed(code)) {
        setEx(ex, code);
        return nullptr;
    }
    if (!DDS_TCKind_is_primitive(kind) && !isStringKind(kind)) {
        setEx(ex, DDS_EXCEPTION_BAD_KIND);
        return nullptr;
    }
    // Minimum and maximum need a further test, since some kinds that accept a default, strings for
    // one, have no range.
    if (range) {
        DDS_TypeCode_check_min_max_annotation_kind(kind, &code);
        if (failed(code)) {
            setEx(ex, DDS_EXCEPTION_BAD_KIND);
            return nullptr;
        }
    } else {
        setEx(ex, DDS_EXCEPTION_NONE);
    }
    DDS_TypeCodeAnnotations *annotations = VOXCdrTypeCode_get_annotations(tc);
    // The field function picks the default, minimum or maximum, so one routine serves all three
    // queries. The result points into the TypeCode's annotations: it is not the caller's to free
    // and is valid only as long as they are.
    return annotations != nullptr ? field(annotations) : nullptr;
}

// Counterpart of typeValue for one member. member_kind checks the container's kind and the index
// and resolves the member's alias; for a default value, which has no range test, the call serves
// as that check only.
const DDS_AnnotationParameterValue *memberValue(const DDS_TypeCode *tc, DDS_UnsignedLong index, bool range,
                                                DDS_ExceptionCode_t *ex,
                                                const DDS_AnnotationParameterValue *(*field)(DDS_TypeCodeAnnotations *))
{
    if (tc == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return nullptr;
    }
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_member_kind(tc, index, DDS_BOOLEAN_TRUE, &code);
    if (failed(code)) {
        setEx(ex, code);
        return nullptr;
    }
    if (range) {
        DDS_TypeCode_check_min_max_annotation_kind(kind, &code);
        if (failed(code)) {
            setEx(ex, DDS_EXCEPTION_BAD_KIND);
            return nullptr;
        }
    }
    DDS_TypeCodeAnnotations *annotations = VOXCdrTypeCode_get_memberAnnotations(tc, index);
    return annotations != nullptr ? field(annotations) : nullptr;
}

// This and the two functions below are the selectors passed as the field argument; they must
// return addresses inside the annotations and not of a copy.
const DDS_AnnotationParameterValue *defaultField(DDS_TypeCodeAnnotations *a)
{
    return &a->defaultValue;
}
const DDS_AnnotationParameterValue *minField(DDS_TypeCodeAnnotations *a)
{
    return &a->minValue;
}
const DDS_AnnotationParameterValue *maxField(DDS_TypeCodeAnnotations *a)
{
    return &a->maxValue;
}

// Resource annotations: set only on resource types.
const DDS_TypeCodeAnnotations *resourceAnnotations(const DDS_TypeCode *tc, DDS_ExceptionCode_t *ex)
{
    const DDS_TypeCodeAnnotations *a = DDS_TypeCode_getStructAnnotations(tc, ex);
    // Annotations exist on types that are not resources too, so the flag decides. Asking such a
    // type for resource details is reported as BAD_PARAMETER.
    if (a != nullptr && !a->resource) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return nullptr;
    }
    return a;
}

// The observability distribution kind when the observable flag is set, else 2.
DDS_Long distributionKind(const DDS_TypeCodeAnnotations *a, DDS_ExceptionCode_t *ex)
{
    // No annotations means that the lookup has failed, so ex is left as the lookup set it.
    if (a == nullptr) {
        return 2;
    }
    if (!a->observable) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return 2;
    }
    return a->distributionKind;
}

}  // namespace

extern "C" {

// Tells whether a type has key members. Only struct, alias, value and sparse types can be asked;
// others, unions included, get BAD_KIND. A null TypeCode is reported as BAD_TYPECODE and not as a
// bad parameter.
DDS_Boolean DDS_TypeCode_is_keyed(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    DDS_TCKind kind = DDS_TK_NULL;
    if (self == nullptr || !readKind(self, &kind)) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    if (!kindIn(kind, {DDS_TK_STRUCT, DDS_TK_ALIAS, DDS_TK_VALUE, DDS_TK_SPARSE})) {
        setEx(ex, DDS_EXCEPTION_BAD_KIND);
        return DDS_BOOLEAN_FALSE;
    }
    VOXBoolean keyed = VOX_FALSE;
    // The return value tells whether the question could be answered; the answer itself comes back
    // in keyed.
    if (!VOXCdrTypeCode_is_keyed(self, &keyed)) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return keyed ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Entry point for callers already inside a walk: parent is their path, so recursion that began
// further up is still noticed. A failure yields false together with its code.
DDS_Boolean DDS_TypeCode_is_unbounded_w_node(const DDS_TypeCode *self, DDS_Boolean key_only,
                                             const DDS_TypeCodeNode *parent, DDS_ExceptionCode_t *ex)
{
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    bool unbounded = isUnbounded(self, key_only != DDS_BOOLEAN_FALSE, parent, code);
    setEx(ex, code);
    return unbounded && !failed(code) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_unbounded(const DDS_TypeCode *self, DDS_Boolean key_only, DDS_ExceptionCode_t *ex)
{
    // A path whose only link holds no type; it stands for the start of a walk.
    const DDS_TypeCodeNode root{nullptr, nullptr, nullptr};
    return DDS_TypeCode_is_unbounded_w_node(self, key_only, &root, ex);
}

// Strict variant: it accepts aliases only and answers BAD_KIND for any other type and for null.
// Use get_content_no_alias when the type may or may not be an alias. The result is the target
// itself and not a copy, so it must not be deleted by the caller.
DDS_TypeCode *DDS_TypeCode_resolve_alias(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_KIND);
        return nullptr;
    }
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self, &code);
    if (!failed(code) && kind != DDS_TK_ALIAS) {
        code = DDS_EXCEPTION_BAD_KIND;
    }
    const DDS_TypeCode *result = failed(code) ? nullptr : skipAliases(self, kind, code);
    setEx(ex, code);
    return failed(code) ? nullptr : const_cast<DDS_TypeCode *>(result);
}

// Tolerant variant: a type that is not an alias comes back unchanged. There is no exception
// parameter, so a failure is logged and returned as null, which the callers have to check.
DDS_TypeCode *DDS_TypeCode_get_content_no_alias(const DDS_TypeCode *self)
{
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self, &code);
    const DDS_TypeCode *result = failed(code) ? nullptr : skipAliases(self, kind, code);
    if (failed(code)) {
        typecodeError(code, "DDS_TypeCode_get_content_no_alias", "DDS_TypeCode_get_content_no_alias");
        return nullptr;
    }
    return const_cast<DDS_TypeCode *>(result);
}

DDS_TCKind DDS_TypeCode_resolve_alias_kind(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    if (self == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return DDS_TK_NULL;
    }
    setEx(ex, DDS_EXCEPTION_NONE);
    DDS_TCKind kind = DDS_TK_NULL;
    if (!readKind(self, &kind)) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        return DDS_TK_NULL;
    }
    // Types that are not aliases are answered from their own kind, without walking a chain.
    if (kind != DDS_TK_ALIAS) {
        return kind;
    }
    const DDS_TypeCode *target = DDS_TypeCode_get_content_no_alias(self);
    // Whatever went wrong along the chain, the caller gets BAD_TYPECODE; the original code appears
    // only in the log.
    if (target == nullptr || !readKind(target, &kind)) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        return DDS_TK_NULL;
    }
    return kind;
}

// Returns the kind of a member's type. For a member declared through an alias of a long,
// resolve_alias selects between the kind long and the kind alias.
DDS_TCKind DDS_TypeCode_member_kind(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_Boolean resolve_alias,
                                    DDS_ExceptionCode_t *ex)
{
    if (self == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return DDS_TK_NULL;
    }
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self, &code);
    if (!failed(code) && !kindIn(kind, {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_VALUE, DDS_TK_SPARSE})) {
        code = DDS_EXCEPTION_BAD_KIND;
    }
    Query q{self, &code, "DDS_TypeCode_member_kind", kind};
    if (!failed(code) && q.member(index)) {
        const DDS_TypeCode *type = DDS_TypeCode_member_type(self, index, &code);
        if (!failed(code)) {
            // From here kind holds the member's kind; until now it was that of the containing
            // type.
            kind = resolve_alias ? DDS_TypeCode_resolve_alias_kind(type, &code) : DDS_TypeCode_kind(type, &code);
        }
    }
    setEx(ex, code);
    return failed(code) ? DDS_TK_NULL : kind;
}

// The result is true when self has a member id for each member of other, as isSubset tests it.
// Names and member types are not compared. A failed query gives false with its code in ex.
DDS_Boolean DDS_TypeCode_is_subset_of(const DDS_TypeCode *self, const DDS_TypeCode *other, DDS_ExceptionCode_t *ex)
{
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    bool subset = isSubset(self, other, code);
    setEx(ex, code);
    return subset && !failed(code) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_member_extensibility_consistent(const DDS_TypeCode *self)
{
    return isConsistent(self, nullptr) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_has_optional_members(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    // Whether ex was passed changes the behaviour and not only the reporting: with it the walk
    // stops at the first failing query, without it the walk carries on past failures.
    OptionalWalk walk{ex != nullptr};
    bool error = false;
    bool found = walk.has(self, nullptr, error);
    if (ex != nullptr) {
        *ex = error ? walk.ex : DDS_EXCEPTION_NONE;
    }
    return found && !error ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* ---- Annotation values ----------------------------------------------------------------------- */

const DDS_AnnotationParameterValue *DDS_TypeCode_default_value(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    return typeValue(self, false, ex, defaultField);
}

const DDS_AnnotationParameterValue *DDS_TypeCode_min_value(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    return typeValue(self, true, ex, minField);
}

const DDS_AnnotationParameterValue *DDS_TypeCode_max_value(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    return typeValue(self, true, ex, maxField);
}

const DDS_AnnotationParameterValue *DDS_TypeCode_member_default_value(const DDS_TypeCode *self,
                                                                      DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    // memberValue writes ex only when it fails, so success is recorded beforehand.
    setEx(ex, DDS_EXCEPTION_NONE);
    return memberValue(self, index, false, ex, defaultField);
}

const DDS_AnnotationParameterValue *DDS_TypeCode_member_min_value(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                  DDS_ExceptionCode_t *ex)
{
    return memberValue(self, index, true, ex, minField);
}

const DDS_AnnotationParameterValue *DDS_TypeCode_member_max_value(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                  DDS_ExceptionCode_t *ex)
{
    return memberValue(self, index, true, ex, maxField);
}

// Looks at the type's own kind and does not follow aliases, so an alias of a long gives false. A
// failed kind query gives false as well.
DDS_Boolean DDS_TypeCode_isRangeAnnotationSupported(const DDS_TypeCode *self)
{
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self, &code);
    return !failed(code) && isRangeKind(kind) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Accepts the range kinds plus boolean, enum and both string kinds. Aliases are not followed here
// either.
DDS_Boolean DDS_TypeCode_isDefaultAnnotationSupported(const DDS_TypeCode *self)
{
    DDS_ExceptionCode_t code = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self, &code);
    if (failed(code)) {
        return DDS_BOOLEAN_FALSE;
    }
    return isRangeKind(kind) || kindIn(kind, {DDS_TK_BOOLEAN, DDS_TK_ENUM, DDS_TK_STRING, DDS_TK_WSTRING})
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

/* ---- Resource and observability annotations ------------------------------------------------- */

DDS_Boolean DDS_TypeCode_is_resource(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    // A type that is not a resource is a valid question here and gives false, whereas the three
    // queries below report it as BAD_PARAMETER.
    const DDS_TypeCodeAnnotations *a = DDS_TypeCode_getStructAnnotations(self, ex);
    return a != nullptr && a->resource ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_root_resource(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    const DDS_TypeCodeAnnotations *a = resourceAnnotations(self, ex);
    return a != nullptr && a->rootResource ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

const char *DDS_TypeCode_resource_class(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    const DDS_TypeCodeAnnotations *a = resourceAnnotations(self, ex);
    // The string belongs to the TypeCode's annotations and must not be freed by the caller.
    return a != nullptr ? a->resourceClass : nullptr;
}

const char *DDS_TypeCode_resource_owner(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    const DDS_TypeCodeAnnotations *a = resourceAnnotations(self, ex);
    return a != nullptr ? a->resourceOwner : nullptr;
}

DDS_Boolean DDS_TypeCode_is_observable_group(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    const DDS_TypeCodeAnnotations *a = DDS_TypeCode_getAggregationAnnotations(self, ex);
    return a != nullptr && a->observable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Returns 2 when the type is not observable or the lookup failed. Since 2 alone does not show
// that, callers should look at ex as well.
DDS_Long DDS_TypeCode_observable_group_distribution_kind(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    return distributionKind(DDS_TypeCode_getAggregationAnnotations(self, ex), ex);
}

DDS_Boolean DDS_TypeCode_is_member_observable(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                              DDS_ExceptionCode_t *ex)
{
    const DDS_TypeCodeAnnotations *a = DDS_TypeCode_getAggregationMemberAnnotations(self, index, ex);
    return a != nullptr && a->observable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_TypeCode_member_observable_distribution_kind(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                          DDS_ExceptionCode_t *ex)
{
    return distributionKind(DDS_TypeCode_getAggregationMemberAnnotations(self, index, ex), ex);
}

DDS_Boolean DDS_TypeCode_is_member_non_serialized(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                  DDS_ExceptionCode_t *ex)
{
    const DDS_TypeCodeAnnotations *a = DDS_TypeCode_getAggregationMemberAnnotations(self, index, ex);
    // Without annotations the answer is false, so such a member counts as serialized.
    return a != nullptr && a->serialize == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* ---- Internal setters (no checks) ------------------------------------------------------------ */

void DDS_TypeCode_set_sample_access_infoI(DDS_TypeCode *self, struct VOXXCdrSampleAccessInfo *info)
{
    // Only the pointer is stored. Whatever was set before is neither released nor returned, so its
    // owner has to keep track of it.
    self->_sampleAccessInfo = info;
}

void DDS_TypeCode_set_type_pluginI(DDS_TypeCode *self, struct VOXXCdrTypePlugin *plugin)
{
    self->_typePlugin = plugin;
}

void DDS_TypeCode_set_sequence_saiI(DDS_TypeCode *self)
{
    // All sequence TypeCodes set up this way share one global access info, so it must not be
    // modified or freed on behalf of a single type.
    self->_sampleAccessInfo = &DDS_g_sai_seq;
}

void DDS_TypeCode_set_external_array_saiI(DDS_TypeCode *self, struct VOXXCdrSampleAccessInfo *info)
{
    // This changes the caller's info object itself, so it must be writable and must not be shared
    // with a type that needs a different accessor.
    info->getMemberValuePointer = DDS_InterpreterSupport_get_external_array_value_pointer;
    self->_sampleAccessInfo = info;
}

}  // extern "C"
