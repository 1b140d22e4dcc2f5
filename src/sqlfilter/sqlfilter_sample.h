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
#include "redevadi/sqlfilter/dds_c_sqlfilter_typesupport.h"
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
     * sequences and referenced values (DDS_LENGTH_UNLIMITED: the most one sample may need; below the
     * record's size: the record's size, with a message), and whether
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
    /* The filter-sample type support: its plug-in tree (member skip flags) and its type code, whose
     * "__data" member carries the interpreter access information. */
    const DDS_SqlTypePlugin &typeSupport() const { return support_; }

private:
    SampleImage() = default;
    bool prepareHandlers(const Compiler &layout, const DDS_TypeCode *type, int32_t minBufferSize, bool trimToSize);
    bool deserializeLegacy(struct VOXCdrStream *stream);

    DDS_TypeCode *copy_ = nullptr;  /* the filter-sample type's "__data" type code */
    VOXXCdrInterpreterPrograms programs_{};
    bool programsReady_ = false;
    VOXXCdrProgramContext context_{};
    std::vector<uint64_t> storage_;
    uint32_t size_ = 0;
    const void *active_ = nullptr;

    /* The per-kind handlers' side: the type support over the filter-sample type (its plug-in tree,
     * arena and record) and the label maps it keeps. */
    DDS_SqlTypePlugin support_{};
    DDS_SqlTypeSupportGlobalUnionMap *unionMap_ = nullptr;
    bool supportReady_ = false;
    /* The interpreter's image starts from the type's default values (else from zeros). */
    bool defaultsReady_ = false;
};

}  // namespace redevadi::sqlfilter

#endif
