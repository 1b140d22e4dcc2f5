/* The SQL filter's own image of a sample (private): a copy of the user type code whose structs,
 * unions and sequences carry sample access information laid out exactly as the compiler lays out
 * the generated record, the core interpreter's programs over that copy, and one sample record the
 * interpreter deserializes serialized samples into. */
#ifndef redevadi_sqlfilter_sample_h
#define redevadi_sqlfilter_sample_h

#include <cstdint>
#include <memory>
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

    ~SampleImage();
    SampleImage(const SampleImage &) = delete;
    SampleImage &operator=(const SampleImage &) = delete;

    /* Reads one sample from the stream's position into the image (the stream's encapsulation must
     * be set). The stream is left as it was given, whatever the outcome. FALSE for malformed or
     * truncated data; the image then stays consistent and is replaced by the next read. */
    bool deserialize(struct VOXCdrStream *stream);

    /* The sample record: valid until the next deserialize. */
    const void *sample() const { return storage_.data(); }
    uint32_t sampleSize() const { return size_; }

private:
    SampleImage() = default;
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
};

}  // namespace redevadi::sqlfilter

#endif
