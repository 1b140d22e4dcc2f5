/* Private parts of the type system: the member index record and shared helpers. */
#ifndef redevadi_typecode_typecode_impl_h
#define redevadi_typecode_typecode_impl_h

#include <initializer_list>

#include "cdr/cdr_typecode.h"
#include "infrastructure/dds_log.h"
#include "typecode/dds_c_typecode_factory.h"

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

#define DDS_TYPECODE_LOG(FUNCTION, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, FUNCTION, TEMPLATE, ##__VA_ARGS__)
#define DDS_TYPECODE_LOG_WARN(FUNCTION, TEMPLATE, ...) \
    DDSLog_warn(DDS_SUBMODULE_MASK_TYPECODE, FUNCTION, TEMPLATE, ##__VA_ARGS__)
#define DDS_TYPECODE_LOG_TEMPLATE(FUNCTION, TEMPLATE, FORMAT, ...) \
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, FUNCTION, TEMPLATE, FORMAT, ##__VA_ARGS__)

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

// Deletes and rebuilds the member index of an indexed TypeCode after a change of its members.
void refreshIndex(DDS_TypeCode *tc, const char *function);

}  // namespace redevadi::typecode

#endif
