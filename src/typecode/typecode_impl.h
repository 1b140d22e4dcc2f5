/* Private parts of the type system: the member index record and shared helpers. */
#ifndef redevadi_typecode_typecode_impl_h
#define redevadi_typecode_typecode_impl_h

#include <cstring>
#include <initializer_list>

#include "cdr/cdr_typecode.h"
#include "common/dds_log.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "zizo/zizo_inline_list.h"

/* The factory's shared lists (TypeCodeFactory_lists.cpp): made with the singleton. */
extern "C" void *DDS_TypeCodeFactory_create_global_listsI(void);

/* Seen-types list of the IDL printer: 1 when the list holds a TypeCode equal to tc with the same
 * name; otherwise tc is added in front (not copied) and the result is 0. */
extern "C" DDSCDllExport int DDS_TypeCode_assert_tc_in_list(
        const DDS_TypeCode *tc, struct ZIZOInlineList *list, DDS_ExceptionCode_t *ex);

struct DDS_TypeIndexNameEntry {
    const char *name;
    DDS_Long index;
};

struct DDS_TypeIndexIdEntry {
    DDS_Long id;
    DDS_Long index;
};

struct DDS_TypeIndexMutableIdEntry {
    DDS_Long id;
    DDS_Long index;
};

struct DDS_TypeCodeIndex {
    DDS_UnsignedLong nameEntryCount;
    struct DDS_TypeIndexNameEntry *nameEntries;
    DDS_UnsignedLong idEntryCount;
    struct DDS_TypeIndexIdEntry *idEntries;
    DDS_UnsignedLong mutableIdEntryCount;
    struct DDS_TypeIndexMutableIdEntry *mutableIdEntries;
};

namespace redevadi::typecode {

inline void setEx(DDS_ExceptionCode_t *ex, DDS_ExceptionCode_t code)
{
    if (ex != nullptr) {
        *ex = code;
    }
}

inline bool isSerialized(const DDS_TypeCode *tc)
{
    return VOXCdrTypeCode_hasCdrRepresentation(tc) != 0;
}

// The kind of tc (flag bits removed) from the record or, for the serialized form, from the core.
inline bool readKind(const DDS_TypeCode *tc, DDS_TCKind *kind)
{
    uint32_t k = 0;
    if (isSerialized(tc)) {
        if (!VOXCdrTypeCode_get_kindFunc(tc, &k)) {
            return false;
        }
    } else {
        k = tc->_kind & DDS_TYPECODE_KIND_MASK;
    }
    *kind = static_cast<DDS_TCKind>(k);
    return true;
}

inline bool kindIn(DDS_TCKind kind, std::initializer_list<int> kinds)
{
    for (int k : kinds) {
        if (static_cast<int>(kind) == k) {
            return true;
        }
    }
    return false;
}

inline DDS_IndexedTypeCode *indexedOf(const DDS_TypeCode *tc)
{
    VOXBoolean indexed = VOX_FALSE;
    if (tc == nullptr || !VOXCdrTypeCode_is_indexed(tc, &indexed) || !indexed) {
        return nullptr;
    }
    return reinterpret_cast<DDS_IndexedTypeCode *>(const_cast<DDS_TypeCode *>(tc));
}

// The common start of every query: clear the exception, refuse NULL, read the kind.
struct Query {
    const DDS_TypeCode *tc;
    DDS_ExceptionCode_t *ex;
    const char *function;
    DDS_TCKind kind = DDS_TK_NULL;

    bool fail(DDS_ExceptionCode_t code)
    {
        setEx(ex, code);
        return false;
    }
    bool start(bool quiet = false)
    {
        setEx(ex, DDS_EXCEPTION_NONE);
        if (tc == nullptr) {
            if (!quiet) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "self");
            }
            return fail(DDS_EXCEPTION_BAD_PARAMETER);
        }
        if (!readKind(tc, &kind)) {
            return fail(DDS_EXCEPTION_BAD_TYPECODE);
        }
        return true;
    }
    bool start(std::initializer_list<int> kinds, bool quiet = false)
    {
        if (!start(quiet)) {
            return false;
        }
        return kindIn(kind, kinds) || fail(DDS_EXCEPTION_BAD_KIND);
    }
    bool memberCount(DDS_UnsignedLong *count)
    {
        if (!isSerialized(tc)) {
            *count = tc->_memberCount;
            return true;
        }
        uint32_t n = 0;
        if (!VOXCdrTypeCode_get_member_countFunc(tc, &n)) {
            return fail(DDS_EXCEPTION_BAD_TYPECODE);
        }
        *count = n;
        return true;
    }
    bool member(DDS_UnsignedLong index)
    {
        DDS_UnsignedLong count = 0;
        if (!memberCount(&count)) {
            return false;
        }
        return index < count || fail(DDS_EXCEPTION_BOUNDS);
    }
    // A second index: the representation of a member (only sparse members have more than one).
    bool representation(DDS_UnsignedLong index, DDS_UnsignedLong rep)
    {
        if (kind != DDS_TK_SPARSE) {
            return rep < 1 || fail(DDS_EXCEPTION_BOUNDS);
        }
        uint16_t count = 0;
        if (!VOXCdrTypeCode_get_representation_count(tc, index, &count)) {
            return fail(DDS_EXCEPTION_BAD_TYPECODE);
        }
        return rep < count || fail(DDS_EXCEPTION_BOUNDS);
    }
    template <typename T>
    bool got(VOXBoolean ok, T)
    {
        return ok || fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
};

// Deletes and rebuilds the member index of an indexed TypeCode after a change of its members.
void refreshIndex(DDS_TypeCode *tc, const char *function);

/* DDS_TypeCode_add_member_exI and DDS_TypeCode_add_member_to_enum, where a caller that keeps its
 * own index of the names and ids in use may pass checkUnique false: the new member's name (and, for
 * a struct or valuetype, its id) are then not searched for among the members and the base's,
 * which makes adding n members O(n) instead of O(n^2). Other kinds always search. */
DDS_Long addMember(DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type, DDS_Octet memberFlags,
                   DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits, DDS_Boolean copy, bool checkUnique,
                   DDS_ExceptionCode_t *ex);
DDS_Long addEnumerator(DDS_TypeCode *self, const char *name, DDS_Long ordinal, bool checkUnique,
                       DDS_ExceptionCode_t *ex);
/* DDS_TypeCode_add_member_to_union_exI, where checkUnique false leaves the search for the name,
 * the id and the labels among the members to the caller. */
DDS_Long addUnionMember(DDS_TypeCode *self, const char *name, DDS_Long id, const struct DDS_LongSeq *labels,
                        const DDS_TypeCode *type, DDS_Boolean isPointer, DDS_Boolean copy, bool checkUnique,
                        DDS_ExceptionCode_t *ex);

// A copy that fails part-way may already refer back to the copies under construction further up
// its walk (a recursive type). Releasing it must not follow those references: this builds, on the
// stack, a chain whose nodes hold those copies as their source TypeCodes and hands it to release,
// which passes it to the factory's release with nodes. copyChain is the copy walk's chain above
// the failing copy (nodes: source original, result copy).
template <typename Release>
void withCopiesUnderConstruction(const DDS_TypeCodeNode *copyChain, Release &&release,
                                 DDS_TypeCodeNode *releaseChain = nullptr)
{
    if (copyChain == nullptr) {
        release(releaseChain);
        return;
    }
    if (copyChain->result == nullptr) {
        withCopiesUnderConstruction(copyChain->previous, release, releaseChain);
        return;
    }
    DDS_TypeCodeNode node{releaseChain, copyChain->result, nullptr};
    withCopiesUnderConstruction(copyChain->previous, release, &node);
}

}  // namespace redevadi::typecode

#endif
