/* Optimized copies of TypeCodes: rebuilt through the public queries, aggregated types indexed,
 * recursive types copied once with their back references kept, and at level 2 alias chains
 * flattened and member pointer flags dropped. Also the level dispatch and the create callback of
 * the shared TypeCode list. */
#include "redevadi/common/dds_c_string.h"
#include "typecode/typecode_impl.h"
#include "osapi/osapi_heap.h"

using namespace redevadi::typecode;

namespace {

// Every helper below logs under this one name, so a failure deep in the recursion is reported
// against the entry point that started it.
constexpr const char *kFunction = "DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI";
// Largest number of aliases followed in one chain: 1024 aliases ending in a struct still resolve,
// and a 1025th makes copy() fail with a bad type code.
constexpr int kMaxAliasChain = 1024;

// These are the kinds whose copies are created as indexed records, and also the ones for which
// members() copies a member list.
bool indexedKind(DDS_TCKind kind)
{
    return kindIn(kind, {DDS_TK_STRUCT, DDS_TK_VALUE, DDS_TK_UNION, DDS_TK_ENUM, DDS_TK_SPARSE});
}

// Adds the alias to the indexed kinds. Only these kinds are asked for a name, so copy() leaves the
// name null for a sequence, array or string reached directly.
bool namedKind(DDS_TCKind kind)
{
    return kindIn(kind, {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_ENUM, DDS_TK_ALIAS, DDS_TK_VALUE, DDS_TK_SPARSE});
}

// One optimized copy under construction; every failing step records its code and message.
class Optimizer {
public:
    // Keeps the caller's exception pointer, which has to outlive the object. The recursion state
    // is not held here but in the node chain passed from call to call.
    Optimizer(DDS_TypeCodeFactory *self, bool flatten, DDS_ExceptionCode_t *ex) : self_(self), flatten_(flatten), ex_(ex) {}

    // Returns one of three things: the copy already under construction for a type on the current
    // path, the factory's shared type code for a primitive kind, or a newly built copy. The caller
    // therefore can't assume that the result is a fresh allocation. Null means failure.
    DDS_TypeCode *copy(const DDS_TypeCode *tc, DDS_TypeCodeNode *node)
    {
        DDS_TypeCode *visited = nullptr;
        // The chain holds the types being copied above this call, not those already finished. A
        // type that contains itself thus gets a back reference, while one used by two sibling
        // members is copied once for each.
        if (VOXCdrTypeCode_isResourceVisited(tc, node, &visited)) {
            return visited;
        }
        DDS_TCKind kind = DDS_TypeCode_kind(tc, ex_);
        if (failed()) {
            return nullptr;
        }
        const char *name = nullptr;
        if (namedKind(kind)) {
            // Read before the aliases are stripped, so with flattening an alias A of struct S
            // yields a struct copy named A, and an alias of a sequence yields a sequence copy
            // carrying the alias's name.
            name = DDS_TypeCode_name(tc, ex_);
            if (failed()) {
                return nullptr;
            }
            // Bounded: an alias chain that loops back onto itself describes no type.
            for (int step = 0; flatten_ && kind == DDS_TK_ALIAS; ++step) {
                // From here on tc and kind describe the resolved type, so the node pushed below
                // records that type and not the alias.
                tc = step < kMaxAliasChain ? DDS_TypeCode_content_type(tc, ex_) : nullptr;
                // A null content type without an error, or a chain past the limit, would otherwise
                // leave the loop without any exception code; a failed query has already set its
                // own.
                if (tc == nullptr && !failed()) {
                    return fail(DDS_EXCEPTION_BAD_TYPECODE, VOX_LOG_ANY_FAILURE_s, "resolving alias");
                }
                if (failed() || (kind = DDS_TypeCode_kind(tc, ex_), failed())) {
                    return nullptr;
                }
            }
            // A flattened alias may lead back to a type under copy further up this path.
            if (VOXCdrTypeCode_isResourceVisited(tc, node, &visited)) {
                return visited;
            }
        }
        // Primitive kinds are shared, not copied, so an alias of a primitive loses its name here
        // when flattened.
        DDS_TypeCode *primitive = DDS_TypeCodeFactory_get_primitive_tc(self_, kind);
        if (primitive != nullptr) {
            return primitive;
        }
        DDS_TypeCode *result = DDS_TypeCodeFactory_create_typecodeI(kind, indexedKind(kind));
        if (result == nullptr) {
            return fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
        }
        // The pair of original and copy joins the chain before fill() runs, because the recursion
        // has to find it. For a struct Node holding a sequence of Node, copying the element type
        // finds this entry and points back to result. The node lives on the stack and is valid
        // only during this call.
        DDS_TypeCodeNode here{node, const_cast<DDS_TypeCode *>(tc), result};
        if (!fill(result, tc, kind, name, &here)) {
            // The partial copy may refer back to itself and to the copies under construction
            // further up: none of those is followed, they are released once by their own level.
            withCopiesUnderConstruction(node, [&](DDS_TypeCodeNode *chain) {
                // Null is passed for the exception so that the clean-up can't replace the code
                // recorded by the step that failed.
                DDS_TypeCodeFactory_delete_tc_with_node(self_, result, chain, nullptr);
            });
            return nullptr;
        }
        return result;
    }

private:
    // The type code queries report errors through ex_ and not through their return values, so this
    // must be checked after a query before its result is trusted.
    bool failed() const { return ex_ != nullptr && *ex_ != DDS_EXCEPTION_NONE; }

    // Returns null so that copy() can return the call directly; the helpers that return bool
    // ignore it and return false themselves.
    DDS_TypeCode *fail(DDS_ExceptionCode_t code, const VOXLogMessageTemplate &message, const char *what)
    {
        DDSLog_exceptionFor(kFunction, DDS_SUBMODULE_MASK_TYPECODE, message, what);
        setEx(ex_, code);
        return nullptr;
    }

    // Fills one type reference of a copy. Null and universal references are stored as they are and
    // stay shared with the original; any other type goes through copy(). On failure the slot is
    // left null, since the nested copy has already been released.
    bool referenced(DDS_TypeCode **slot, const DDS_TypeCode *type, DDS_TypeCodeNode *node, const char *what)
    {
        if (type == nullptr || DDS_TypeCodeFactory_isTypeCodeUniversalReference(type)) {
            *slot = const_cast<DDS_TypeCode *>(type);
            return true;
        }
        *slot = copy(type, node);
        if (*slot == nullptr) {
            DDSLog_exceptionFor(kFunction, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, what);
            return false;
        }
        return true;
    }

    // Fills the blank record in a fixed order: name, flags, referenced type, lengths, members,
    // then annotations and index. The first failing step stops the rest and copy() discards the
    // partial record.
    bool fill(DDS_TypeCode *result, const DDS_TypeCode *tc, DDS_TCKind kind, const char *name, DDS_TypeCodeNode *here)
    {
        if (name != nullptr && (result->_name = DDS_String_dup(name)) == nullptr) {
            fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating name");
            return false;
        }
        if (const DDS_ExceptionCode_t copied = DDS_TypeCode_copyAnnotationFlags(result, tc);
            copied != DDS_EXCEPTION_NONE) {
            setEx(ex_, copied);
            DDSLog_exceptionFor(kFunction, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_COPY_FAILURE_s,
                                "type code annotation flags");
            return false;
        }
        const DDS_TypeCode *target = nullptr;
        switch (kind) {
        // Reached only without flattening, since copy() otherwise strips aliases first. The
        // annotations are copied here, which is why finish() leaves aliases out.
        case DDS_TK_ALIAS: {
            result->_isPointer = DDS_TypeCode_is_alias_pointer(tc, ex_);
            const DDS_TypeCodeAnnotations *annotations = VOXCdrTypeCode_get_annotations(tc);
            if (failed() || (annotations != nullptr && !VOXXCdrTypeCodeAnnotations_copy(&result->_annotations, annotations))) {
                fail(DDS_EXCEPTION_BAD_TYPECODE, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
                return false;
            }
            target = DDS_TypeCode_content_type(tc, ex_);
            break;
        }
        case DDS_TK_UNION:
            result->_defaultIndex = DDS_TypeCode_default_index(tc, ex_);
            // The second query is skipped after a failure so that the first error code survives.
            target = failed() ? nullptr : DDS_TypeCode_discriminator_type(tc, ex_);
            break;
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY:
            target = DDS_TypeCode_content_type(tc, ex_);
            break;
        case DDS_TK_VALUE:
        case DDS_TK_SPARSE:
            target = DDS_TypeCode_concrete_base_type(tc, ex_);
            // A type without a base refers to the null type code instead of holding a null
            // pointer.
            if (target == nullptr && !failed()) {
                target = &DDS_g_tc_null;
            }
            break;
        default:
            break;
        }
        if (failed()) {
            return false;
        }
        // Kinds without a single referenced type, such as structs, enums and strings, leave target
        // null and skip this.
        if (target != nullptr && !referenced(&result->_typeCode, target, here, "cloning type code")) {
            return false;
        }
        // Needs the original discriminator in target: the copied one has already lost its alias,
        // and with it the alias's annotations.
        if (kind == DDS_TK_UNION && flatten_ && !discriminatorAnnotations(result, target)) {
            return false;
        }
        return lengths(result, tc, kind) && members(result, tc, kind, here) && finish(result, tc, kind);
    }

    // A flattened alias discriminator keeps the alias's annotations on a record of its own.
    bool discriminatorAnnotations(DDS_TypeCode *result, const DDS_TypeCode *discriminator)
    {
        DDS_TCKind kind = DDS_TypeCode_kind(discriminator, ex_);
        if (failed() || kind != DDS_TK_ALIAS) {
            return !failed();
        }
        // Writing annotations into a shared type code would change it for all its users. For an
        // alias of a long, the union first gets its own record of kind long.
        if (DDS_TypeCodeFactory_isTypeCodeUniversalReference(result->_typeCode)) {
            DDS_TypeCode *own = DDS_TypeCodeFactory_create_typecodeI(result->_typeCode->_kind, DDS_BOOLEAN_FALSE);
            if (own == nullptr) {
                fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
                return false;
            }
            // The replaced pointer is not deleted because it refers to a shared type code.
            result->_typeCode = own;
        }
        if (!VOXCdrTypeCode_copyAnnotations(result->_typeCode, discriminator)) {
            fail(DDS_EXCEPTION_BAD_TYPECODE, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
            return false;
        }
        return true;
    }

    // Copies the bound of strings, sequences and raw kinds, or the dimensions of an array; other
    // kinds have nothing to copy and succeed at once.
    bool lengths(DDS_TypeCode *result, const DDS_TypeCode *tc, DDS_TCKind kind)
    {
        if (kindIn(kind, {DDS_TK_STRING, DDS_TK_WSTRING, DDS_TK_SEQUENCE, DDS_TK_RAW, DDS_TK_RAW_KEYED})) {
            result->_length = DDS_TypeCode_length(tc, ex_);
            return !failed();
        }
        if (kind != DDS_TK_ARRAY) {
            return true;
        }
        DDS_UnsignedLong n = DDS_TypeCode_array_dimension_count(tc, ex_);
        if (failed()) {
            return false;
        }
        // A single dimension is kept inline in _length and needs no array: [5] gives _length 5 and
        // _dimensionCount 1. For [3][4] the code below stores {3, 4} in _dimensions with a count
        // of 2.
        if (n < 2) {
            result->_length = DDS_TypeCode_array_dimension(tc, 0, ex_);
            result->_dimensionCount = 1;
            return !failed();
        }
        if (!VOXOsapiHeap_allocateArray(&result->_dimensions, n, DDS_UnsignedLong)) {
            fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating dimensions array");
            return false;
        }
        // Set only after the allocation succeeded, so the count never describes an array that
        // isn't there.
        result->_dimensionCount = n;
        for (DDS_UnsignedLong i = 0; i < n; ++i) {
            result->_dimensions[i] = DDS_TypeCode_array_dimension(tc, i, ex_);
            if (failed()) {
                return false;
            }
        }
        return true;
    }

    // Allocates and fills the member array. An aggregated type with no members succeeds without an
    // allocation.
    bool members(DDS_TypeCode *result, const DDS_TypeCode *tc, DDS_TCKind kind, DDS_TypeCodeNode *here)
    {
        if (!indexedKind(kind)) {
            return true;
        }
        DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, ex_);
        if (failed() || count == 0) {
            return !failed();
        }
        if (!VOXOsapiHeap_allocateArray(&result->_members, count, DDS_TypeCodeMember)) {
            fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating members");
            return false;
        }
        // All entries are initialized before the first is filled, because a failure at member i
        // hands the whole array, including the untouched entries, to the deletion in copy().
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_TypeCodeFactory_initialize_memberI(&result->_members[i]);
        }
        result->_memberCount = count;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            if (!member(result, &result->_members[i], tc, kind, i, here)) {
                return false;
            }
        }
        return true;
    }

    // Copies one member into its initialized slot: name first, then either the ordinal of an
    // enumerator or flags, labels or visibility, representations and annotations.
    bool member(DDS_TypeCode *result, DDS_TypeCodeMember *m, const DDS_TypeCode *tc, DDS_TCKind kind,
                DDS_UnsignedLong i, DDS_TypeCodeNode *here)
    {
        const char *name = DDS_TypeCode_member_name(tc, i, ex_);
        if (name == nullptr) {
            fail(DDS_EXCEPTION_BAD_PARAMETER, DDS_LOG_BAD_PARAMETER_s, "members");
            return false;
        }
        if ((m->_name = DDS_String_dup(name)) == nullptr) {
            fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
            return false;
        }
        // Enumerators finish here with a name and an ordinal; they have no member type, so their
        // representation count is 0.
        if (kind == DDS_TK_ENUM) {
            m->_ordinal = DDS_TypeCode_member_ordinal(tc, i, ex_);
            m->_representationCount = 0;
            return !failed();
        }
        // Member flags are copied for union members too, so that the copy answers
        // DDS_TypeCode_get_member_flags as the original does.
        m->_memberFlags = DDS_TypeCode_get_member_flags(tc, i, ex_);
        if (failed()) return false;
        if (kind == DDS_TK_UNION) {
            DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(tc, i, ex_);
            if (failed()) return false;
            m->_labelCount = labels;
            // Zero or one label is stored inline in _label, with 0 when there is none. Two or more
            // go to an array: a member selected by labels 1 and 2 gets _labelCount 2 and _labels
            // {1, 2}.
            if (labels < 2) {
                m->_label = labels == 0 ? 0 : DDS_TypeCode_member_label(tc, i, 0, ex_);
            } else if (!VOXOsapiHeap_allocateArray(&m->_labels, labels, DDS_Long)) {
                fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member labels");
                return false;
            } else {
                for (DDS_UnsignedLong k = 0; k < labels && !failed(); ++k) {
                    m->_labels[k] = DDS_TypeCode_member_label(tc, i, k, ex_);
                }
            }
        } else if (kind != DDS_TK_STRUCT) {
            m->_visibility = DDS_TypeCode_member_visibility(tc, i, ex_);
        }
        if (failed()) {
            return false;
        }
        DDS_UnsignedShort reps = DDS_TypeCode_member_representation_count(tc, i, ex_);
        if (failed()) return false;
        // A reported count of zero is handled as one representation, so the loop below still runs
        // once and fills the inline fields.
        if (reps == 0) reps = 1;
        m->_representationCount = reps;
        if (reps >= 2 && !VOXOsapiHeap_allocateArray(&m->_representations, reps, DDS_TypeCodeRepresentation)) {
            fail(DDS_EXCEPTION_NO_MEMORY, DDS_LOG_OUT_OF_RESOURCES_s, "allocating representations");
            return false;
        }
        for (DDS_UnsignedShort j = 0; j < reps; ++j) {
            DDS_Long id = DDS_TypeCode_member_representation_id(tc, i, j, ex_);
            // Flattening drops the pointer flag. The test of failed() comes first so that no query
            // runs after an error.
            DDS_Boolean pointer = failed() || flatten_ ? DDS_BOOLEAN_FALSE
                                                       : DDS_TypeCode_is_member_representation_pointer(tc, i, j, ex_);
            // -1 marks a member that is not a bitfield. Union members keep it, as they are never
            // asked for bits.
            DDS_Short bits = -1;
            if (!failed() && kind != DDS_TK_UNION && DDS_TypeCode_is_member_representation_bitfield(tc, i, j, ex_)) {
                bits = DDS_TypeCode_member_representation_bitfield_bits(tc, i, j, ex_);
            }
            const DDS_TypeCode *type = failed() ? nullptr : DDS_TypeCode_member_representation_type(tc, i, j, ex_);
            if (failed()) return false;
            // One representation lives in the member itself, several in the _representations
            // array; the writes after the type copy follow the same split.
            DDS_TypeCode **slot = reps < 2 ? &m->_typeCode : &m->_representations[j]._typeCode;
            // Passing here, and not the parent's node, lets a member type that leads back to the
            // enclosing type resolve to the copy being filled.
            if (!referenced(slot, type, here, "cloning member type code")) {
                return false;
            }
            if (reps < 2) {
                m->_id = id;
                m->_isPointer = pointer;
                m->_bits = bits;
            } else {
                m->_representations[j]._id = id;
                m->_representations[j]._isPointer = pointer;
                m->_representations[j]._bits = bits;
            }
        }
        if (!VOXCdrTypeCode_copyMemberAnnotations(result, tc, static_cast<uint32_t>(i))) {
            fail(DDS_EXCEPTION_BAD_TYPECODE, DDS_LOG_COPY_FAILURE_s, "memberAnnotations");
            return false;
        }
        return true;
    }

    // Runs last because the index is built from result, whose members must already be in place.
    bool finish(DDS_TypeCode *result, const DDS_TypeCode *tc, DDS_TCKind kind)
    {
        if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
            result->_typeModifier = DDS_TypeCode_type_modifier(tc, ex_);
            if (failed()) return false;
        }
        if (kind != DDS_TK_ALIAS && !VOXCdrTypeCode_copyAnnotations(result, tc)) {
            fail(DDS_EXCEPTION_BAD_TYPECODE, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
            return false;
        }
        if (DDS_IndexedTypeCode *indexed = indexedOf(result)) {
            indexed->_index = DDS_TypeCodeIndex_new(result);
            // A missing index is logged but does not fail the copy: no exception code is set and
            // the type code is returned with a null _index.
            if (indexed->_index == nullptr) {
                DDSLog_exceptionFor(kFunction, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s,
                                    "typecode index");
            }
        }
        return true;
    }

    DDS_TypeCodeFactory *self_;
    // When set, aliases are resolved away, member pointer flags are cleared and alias
    // discriminators have their annotations carried over.
    bool flatten_;
    DDS_ExceptionCode_t *ex_;
};

}  // namespace

extern "C" {

// The node argument lets a caller that is itself in the middle of a copy pass its chain, so that
// references to its types resolve to its copies; null starts a fresh one.
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn,
                                                               DDS_Boolean flatten, DDS_TypeCodeNode *node,
                                                               DDS_ExceptionCode_t *ex)
{
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    // The optimizer detects failures by reading the code through this pointer, so a caller that
    // passes null still needs a real variable behind it.
    if (ex == nullptr) {
        ex = &local;
    }
    *ex = DDS_EXCEPTION_NONE;
    if (self == nullptr || tcIn == nullptr) {
        DDSLog_exceptionFor(kFunction, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "tc_in");
        *ex = DDS_EXCEPTION_BAD_PARAMETER;
        return nullptr;
    }
    Optimizer optimizer(self, flatten != 0, ex);
    return optimizer.copy(tcIn, node);
}

// Copies a type on its own, with no enclosing types under construction.
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimizedI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn,
                                                     DDS_Boolean flatten, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(self, tcIn, flatten, nullptr, ex);
}

// Unlike the functions above, this one insists on an exception pointer and returns null without
// one. An unknown level sets a bad parameter code and leaves copy null, so it ends in the common
// failure branch.
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_w_optimization_level(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                               DDS_Long level, DDS_ExceptionCode_t *ex)
{
    if (ex == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "ex");
        return nullptr;
    }
    DDS_TypeCode *copy = nullptr;
    *ex = DDS_EXCEPTION_NONE;
    switch (level) {
    case 0: copy = DDS_TypeCodeFactory_clone_tc(self, tc, ex); break;
    case 1: copy = DDS_TypeCodeFactory_clone_tc_optimizedI(self, tc, DDS_BOOLEAN_FALSE, ex); break;
    case 2: copy = DDS_TypeCodeFactory_clone_tc_optimizedI(self, tc, DDS_BOOLEAN_TRUE, ex); break;
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "invalid optimization level");
        *ex = DDS_EXCEPTION_BAD_PARAMETER;
        break;
    }
    if (*ex != DDS_EXCEPTION_NONE || copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "clone typecode");
        if (copy != nullptr) {
            // A copy returned together with an error is released here. The separate variable keeps
            // the deletion from overwriting the original code in *ex.
            DDS_ExceptionCode_t ignored = DDS_EXCEPTION_NONE;
            DDS_TypeCodeFactory_delete_tc(self, copy, &ignored);
        }
        return nullptr;
    }
    return copy;
}

// Works on the factory singleton and drops the exception code, so a null result is the only sign
// of failure the caller gets.
DDS_TypeCode *DDS_TypeCodeFactory_create_tc(const DDS_TypeCode *tc, DDS_Long level)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    return DDS_TypeCodeFactory_clone_tc_w_optimization_level(DDS_TypeCodeFactory_get_instance(), tc, level, &ex);
}

}  // extern "C"
