/* Member index of an indexed TypeCode: sorted names, ids or labels, and mutable member ids. */
#include <cstdlib>
#include <cstring>

#include "osapi/osapi_heap.h"
#include "typecode/typecode_impl.h"

using namespace redevadi::typecode;

namespace {

// Sort orders of the three entry tables (qsort comparators).
int DDS_TypeIndexNameEntry_compare(const void *a, const void *b)
{
    // Must stay the same order as the strcmp lookup in DDS_TypeCodeIndex_find_by_name, or the
    // binary search would miss names that are present.
    return std::strcmp(static_cast<const DDS_TypeIndexNameEntry *>(a)->name,
                       static_cast<const DDS_TypeIndexNameEntry *>(b)->name);
}

int DDS_TypeIndexIdEntry_compare(const void *a, const void *b)
{
    // Equal ids give 0, and qsort leaves the order of such entries open, so nothing may depend on
    // which comes first.
    DDS_Long x = static_cast<const DDS_TypeIndexIdEntry *>(a)->id;
    DDS_Long y = static_cast<const DDS_TypeIndexIdEntry *>(b)->id;
    return x > y ? 1 : (x < y ? -1 : 0);
}

// The sign of the difference of the ids, computed without overflow so that ids far apart (one of
// them negative) still sort in numeric order.
int DDS_TypeIndexMutableIdEntry_compare(const void *a, const void *b)
{
    DDS_Long x = static_cast<const DDS_TypeIndexMutableIdEntry *>(a)->id;
    DDS_Long y = static_cast<const DDS_TypeIndexMutableIdEntry *>(b)->id;
    return x > y ? 1 : (x < y ? -1 : 0);
}

// Binary search; the table must already be sorted in the order that compare uses. The result is
// the member index stored in the entry, not its place in the sorted table, and -1 means no match.
template <typename Entry, typename Key, typename Compare>
DDS_Long search(const Entry *entries, DDS_UnsignedLong count, const Key &key, Compare compare)
{
    if (entries == nullptr || count == 0) {
        return -1;
    }
    DDS_Long lo = 0;
    DDS_Long hi = static_cast<DDS_Long>(count) - 1;
    while (lo <= hi) {
        // With 5 entries the first probe is 0 + (4 >> 1) = 2; if that entry is too small, lo
        // becomes 3 and the next probe is 3 + (1 >> 1) = 3.
        DDS_Long mid = lo + ((hi - lo) >> 1);
        int c = compare(entries[mid], key);
        if (c < 0) {
            lo = mid + 1;
        } else if (c > 0) {
            hi = mid - 1;
        } else {
            return entries[mid].index;
        }
    }
    return -1;
}

}  // namespace

extern "C" {

// Also the clean-up path of DDS_TypeCodeIndex_new, which may pass an index with some tables still
// null. The name strings are not freed, as the entries merely hold the pointers that
// DDS_TypeCode_member_name returned.
void DDS_TypeCodeIndex_delete(DDS_TypeCodeIndex *self)
{
    if (self == nullptr) {
        return;
    }
    VOXOsapiHeap_freeArray(self->nameEntries);
    VOXOsapiHeap_freeArray(self->idEntries);
    VOXOsapiHeap_freeArray(self->mutableIdEntries);
    VOXOsapiHeap_freeStructure(self);
}

// Counts the ids first so that each table is allocated once at its final size, then fills the
// tables in member order and sorts them last. A failure on the way yields null. Names are kept as
// pointers, so they must stay valid while the index is in use.
DDS_TypeCodeIndex *DDS_TypeCodeIndex_new(const DDS_TypeCode *tc)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
    DDS_UnsignedLong n = ex == DDS_EXCEPTION_NONE ? DDS_TypeCode_member_count(tc, &ex) : 0;
    if (ex != DDS_EXCEPTION_NONE) {
        return nullptr;
    }
    DDS_TypeCodeIndex *index = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&index, struct DDS_TypeCodeIndex)) {
        return nullptr;
    }
    // A table that is not built stays null with count 0, which search takes as nothing to find.
    std::memset(index, 0, sizeof *index);
    index->nameEntryCount = n;
    DDS_Long defaultIndex = -1;
    DDS_UnsignedLong idCount = 0;
    // Structs and enums get one id per member, unions one per label with the default member left
    // out. A union whose members have 2 labels, 1 label and the default gives idCount 3. Other
    // kinds keep 0 and get no id table.
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_ENUM) {
        idCount = n;
    } else if (kind == DDS_TK_UNION) {
        defaultIndex = DDS_TypeCode_default_index(tc, &ex);
        for (DDS_UnsignedLong i = 0; ex == DDS_EXCEPTION_NONE && i < n; ++i) {
            if (static_cast<DDS_Long>(i) != defaultIndex) {
                idCount += DDS_TypeCode_member_label_count(tc, i, &ex);
            }
        }
    }
    bool ok = ex == DDS_EXCEPTION_NONE &&
              VOXOsapiHeap_allocateArray(&index->nameEntries, n, struct DDS_TypeIndexNameEntry) &&
              (idCount == 0 || VOXOsapiHeap_allocateArray(&index->idEntries, idCount, struct DDS_TypeIndexIdEntry));
    index->idEntryCount = idCount;
    if (ok && (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE) &&
        DDS_TypeCode_extensibility_kind(tc, &ex) == DDS_MUTABLE_EXTENSIBILITY) {
        ok = VOXOsapiHeap_allocateArray(&index->mutableIdEntries, n, struct DDS_TypeIndexMutableIdEntry);
        index->mutableIdEntryCount = ok ? n : 0;
    }
    // Next free slot for union labels, where a member can fill several slots or none, so i cannot
    // serve as the position.
    DDS_UnsignedLong next = 0;
    for (DDS_UnsignedLong i = 0; ok && i < n; ++i) {
        DDS_Long position = static_cast<DDS_Long>(i);
        index->nameEntries[i].name = DDS_TypeCode_member_name(tc, i, &ex);
        index->nameEntries[i].index = position;
        if (index->idEntries != nullptr) {
            if (kind == DDS_TK_STRUCT) {
                index->idEntries[i] = {DDS_TypeCode_member_representation_id(tc, i, 0, &ex), position};
            } else if (kind == DDS_TK_ENUM) {
                index->idEntries[i] = {DDS_TypeCode_member_ordinal(tc, i, &ex), position};
            } else if (kind == DDS_TK_UNION && position != defaultIndex) {
                DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(tc, i, &ex);
                // The bound on next keeps the writes inside the table sized by the earlier count.
                // Labels 1 and 2 on member 0 and label 7 on member 1 give {1, 0}, {2, 0}, {7, 1}.
                for (DDS_UnsignedLong l = 0; ex == DDS_EXCEPTION_NONE && l < labels && next < idCount; ++l) {
                    index->idEntries[next++] = {DDS_TypeCode_member_label(tc, i, l, &ex), position};
                }
            }
        }
        if (index->mutableIdEntries != nullptr) {
            index->mutableIdEntries[i] = {DDS_TypeCode_member_id(tc, i, &ex), position};
        }
        // A null name fails the build, because the sort passes the names to strcmp.
        ok = ex == DDS_EXCEPTION_NONE && index->nameEntries[i].name != nullptr;
    }
    if (!ok) {
        DDS_TypeCodeIndex_delete(index);
        return nullptr;
    }
    if (n > 0) {
        std::qsort(index->nameEntries, n, sizeof *index->nameEntries, DDS_TypeIndexNameEntry_compare);
    }
    if (idCount > 0) {
        std::qsort(index->idEntries, idCount, sizeof *index->idEntries, DDS_TypeIndexIdEntry_compare);
    }
    if (index->mutableIdEntryCount > 0) {
        std::qsort(index->mutableIdEntries, n, sizeof *index->mutableIdEntries, DDS_TypeIndexMutableIdEntry_compare);
    }
    return index;
}

DDS_Long DDS_TypeCodeIndex_find_by_name(const DDS_TypeCodeIndex *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        return -1;
    }
    return search(self->nameEntries, self->nameEntryCount, name,
                  [](const DDS_TypeIndexNameEntry &e, const char *key) { return std::strcmp(e.name, key); });
}

// The id is a representation id for a struct, an ordinal for an enum and a label for a union. A
// label that no member lists gives -1 even if the union has a default member.
DDS_Long DDS_TypeCodeIndex_find_by_id(const DDS_TypeCodeIndex *self, DDS_Long id)
{
    if (self == nullptr) {
        return -1;
    }
    return search(self->idEntries, self->idEntryCount, id,
                  [](const DDS_TypeIndexIdEntry &e, DDS_Long key) { return e.id > key ? 1 : (e.id < key ? -1 : 0); });
}

// Finds a member only if the type was a struct, union or value type of mutable extensibility;
// otherwise the table is null and the answer is -1.
DDS_Long DDS_TypeCodeIndex_find_by_mutable_id(const DDS_TypeCodeIndex *self, DDS_Long id)
{
    if (self == nullptr) {
        return -1;
    }
    return search(self->mutableIdEntries, self->mutableIdEntryCount, id,
                  [](const DDS_TypeIndexMutableIdEntry &e, DDS_Long key) {
                      return e.id > key ? 1 : (e.id < key ? -1 : 0);
                  });
}

}  // extern "C"
