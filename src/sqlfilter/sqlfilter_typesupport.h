/* Private side of the SQL filter's sample type: the arena the image's out-of-line values are carved
 * from, and what the type-tree builder and the per-kind handlers share. */
#ifndef redevadi_sqlfilter_typesupport_h
#define redevadi_sqlfilter_typesupport_h

#include <cstdint>
#include <memory>
#include <vector>

#include "redevadi/sqlfilter/dds_c_sqlfilter_typesupport.h"

/* A resettable arena: blocks of growing size, zeroed memory handed out aligned; reset gives every
 * block back at once (trim keeps only the first). Taking stops at `limit` octets per sample and
 * counts the refusal in `errors`. */
struct DDS_SqlTypeSupportBufferManager {
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t size = 0;
    };
    std::vector<Block> blocks;
    std::size_t block = 0;
    uint32_t used = 0;
    uint64_t taken = 0;
    uint32_t firstBlockSize = 32768;
    uint64_t limit = 64u * 1024u * 1024u;
    bool trim = false;
    uint32_t errors = 0;

    /* size octets (at least 1), zeroed, aligned to `alignment` (1, 2, 4 or 8); NULL when refused. */
    void *take(uint64_t size, uint32_t alignment);
    void reset();
};

namespace redevadi::sqlfilter {

/* The handler template of a kind (an enum uses Long, a value type Struct); NULL for kinds without
 * handlers (sparse, or unknown). */
const DDS_SqlTypeSupportDynamicTypePlugin *handlerTemplate(DDS_TCKind kind);

/* The most one sample's image may take besides its record. */
constexpr uint64_t kMaxSampleMemory = 64u * 1024u * 1024u;
constexpr uint32_t kMaxTotalSize = 0x7ffffbffu;

/* The kind of a type code; DDS_TK_NULL for NULL or a failed query. */
inline DDS_TCKind typeKind(const DDS_TypeCode *tc)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = tc != nullptr ? DDS_TypeCode_kind(tc, &ex) : DDS_TK_NULL;
    return ex == DDS_EXCEPTION_NONE ? kind : DDS_TK_NULL;
}

inline uint64_t alignUp64(uint64_t value, uint32_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

/* The public operation the builders' log lines name: the outermost one running on this thread
 * (the type support and the interpreter builders recurse and are reached from several
 * operations). */
inline thread_local const char *tBuilderOperation = nullptr;

class BuilderOperationScope {
public:
    explicit BuilderOperationScope(const char *name) : outer_(tBuilderOperation == nullptr)
    {
        if (outer_) tBuilderOperation = name;
    }
    ~BuilderOperationScope()
    {
        if (outer_) tBuilderOperation = nullptr;
    }
    BuilderOperationScope(const BuilderOperationScope &) = delete;
    BuilderOperationScope &operator=(const BuilderOperationScope &) = delete;

private:
    bool outer_;
};

inline const char *operation(const char *fallback)
{
    return tBuilderOperation != nullptr ? tBuilderOperation : fallback;
}

}  // namespace redevadi::sqlfilter

#endif
