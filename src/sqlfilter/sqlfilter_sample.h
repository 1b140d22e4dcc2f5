/* The SQL filter's own image of a sample (private): a copy of the user type code whose structs,
 * unions and sequences carry sample access information laid out exactly as the compiler lays out
 * the generated record, the core interpreter's programs over that copy, and one sample record the
 * interpreter deserializes serialized samples into. */
#ifndef redevadi_sqlfilter_sample_h
#define redevadi_sqlfilter_sample_h

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "redevadi/typecode/dds_c_typecode.h"

namespace redevadi::sqlfilter {

class Compiler;

class SampleImage {
public:
    /* The image of `type` with the compiler's layout rules, or NULL (logged) when the type holds
     * something the image cannot describe (a sparse type, a pointer alias) or memory runs out.
     * `unionMode` is the unknown-union-discriminator acceptance handed to the interpreter. */
    static std::unique_ptr<SampleImage> create(const Compiler &layout, const DDS_TypeCode *type, uint8_t unionMode);
    /* The same, with the size of the first block of memory the per-kind reader takes for strings,
     * sequences and referenced values (DDS_LENGTH_UNLIMITED or below 1: the default), and whether
     * the memory grown past that block is given back after every sample. */
    static std::unique_ptr<SampleImage> create(const Compiler &layout, const DDS_TypeCode *type, uint8_t unionMode,
                                               int32_t minBufferSize, bool trimToSize);

    ~SampleImage();
    SampleImage(const SampleImage &) = delete;
    SampleImage &operator=(const SampleImage &) = delete;

    /* Reads one sample from the stream's position into the image (the stream's encapsulation must
     * be set). The stream is left as it was given, whatever the outcome. FALSE for malformed or
     * truncated data; the image then stays consistent and is replaced by the next read. */
    bool deserialize(struct VOXCdrStream *stream);

    /* The sample record: valid until the next deserialize. */
    const void *sample() const { return active_; }
    uint32_t sampleSize() const { return size_; }

    /* How a type is read by the per-kind reader: the layout facts of the image the compiler fixed,
     * gathered once so that reading needs no compiler. */
    struct MemberPlan {
        const DDS_TypeCode *type = nullptr;
        uint32_t offset = 0;         /* slot offset in the owner's block */
        uint32_t blockSize = 0;      /* reference slots: size of the referenced block */
        int32_t id = 0;
        bool reference = false;
        bool optional = false;
        std::vector<int32_t> labels; /* union branches */
    };
    struct TypePlan {
        uint32_t kind = 0;
        uint32_t size = 0;                  /* the value's size in the image */
        uint32_t extensibility = 0;
        const DDS_TypeCode *content = nullptr; /* element, aliased type or discriminator */
        uint32_t contentSize = 0;
        uint32_t count = 0;                 /* array elements; sequence bound (0: none) */
        const DDS_TypeCode *base = nullptr;
        uint32_t baseSize = 0;
        int32_t defaultIndex = -1;
        std::vector<MemberPlan> members;
    };

private:
    SampleImage() = default;
    bool plan(const Compiler &layout, const DDS_TypeCode *tc, int depth);
    bool deserializeLegacy(struct VOXCdrStream *stream);
    bool describe(const Compiler &layout, DDS_TypeCode *tc, int depth);
    VOXXCdrSampleAccessInfo *newAccessInfo(uint32_t entries);

    DDS_TypeCode *copy_ = nullptr;
    /* Access records owned by the image, each with its member entries. */
    struct Record {
        VOXXCdrSampleAccessInfo info{};
        std::vector<VOXXCdrMemberAccessInfo> entries;
    };
    std::vector<std::unique_ptr<Record>> records_;
    std::vector<DDS_TypeCode *> described_;   /* nodes walked (a type met again is done) */
    std::vector<DDS_TypeCode *> attached_;    /* nodes given access information */
    VOXXCdrInterpreterPrograms programs_{};
    bool programsReady_ = false;
    VOXXCdrProgramContext context_{};
    std::vector<uint64_t> storage_;
    uint32_t size_ = 0;
    const void *active_ = nullptr;

    /* The per-kind reader's own state: its record (pointers in it are to `arena_` blocks, never
     * to the interpreter's memory) and the plans of the types it reads. */
    friend class LegacyReader;
    std::unordered_map<const DDS_TypeCode *, TypePlan> plans_;
    std::vector<uint64_t> legacyStorage_;
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t size = 0;
    };
    std::vector<Block> arena_;
    uint32_t firstBlockSize_ = 32768;
    bool trimToSize_ = false;
};

}  // namespace redevadi::sqlfilter

#endif
