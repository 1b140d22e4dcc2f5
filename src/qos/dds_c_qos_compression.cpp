/*
 * Holds the operations on the compression settings of a QoS: defaults, comparison, copying,
 * validation, XML output and exchange with the core's own structure. An algorithm set is a bit
 * mask, and a small table ties a bit to its XML name and its constant name, so the XML output and
 * the log text draw on the same rows. The copy functions end in one routine, which can also reduce
 * a topic's set to the single algorithm that a writer may use. Validation is a separate step:
 * neither the defaults, the copies nor the core conversions check ranges.
 */
#include "redevadi/qos/dds_c_qos_compression.h"

#include <bit>

#include "dave/qos/dave_qos.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

// A plain formatted message at LEVEL, printed only when the level and the infrastructure
// submodule are enabled.
#define COMPRESSION_PRINT(LEVEL, FUNCTION, FORMAT, ...) \
    do { \
        if (DDSLog_enabled((LEVEL), DDS_SUBMODULE_MASK_INFRASTRUCTURE)) { \
            VOXLogParamString_printWithParams(-1, (LEVEL), VOX_LOG_MODULE_DDS, __FILE__, __LINE__, (FUNCTION), \
                                              (FORMAT), ##__VA_ARGS__); \
        } \
    } while (0)

namespace {

// An algorithm has a bit of its own, so a set is an OR of them: ZLIB with LZ4 is 1 | 4 = 5. The
// numeric order matters too, because the copy for a writer keeps the lowest set bit, which makes a
// smaller value the preferred algorithm.
constexpr DDS_CompressionIdMask kZlib = 1;
constexpr DDS_CompressionIdMask kBzip2 = 2;
constexpr DDS_CompressionIdMask kLz4 = 4;
constexpr DDS_CompressionIdMask kAll = kZlib | kBzip2 | kLz4;
constexpr DDS_UnsignedLong kLevelMax = 10;

// The XML names of the algorithms, in the order they are written.
constexpr struct {
    // The bit is matched against the mask, the xml text goes into saved profiles, and the constant
    // text is used in log messages.
    DDS_CompressionIdMask bit;
    const char *xml;
    const char *constant;
} kAlgorithms[] = {
    {kZlib, "ZLIB", "DDS_COMPRESSION_ID_ZLIB"},
    {kBzip2, "BZIP2", "DDS_COMPRESSION_ID_BZIP2"},
    {kLz4, "LZ4", "DDS_COMPRESSION_ID_LZ4"},
};

// Matches by equality, not by testing bits, so the argument must be exactly one known bit. A
// combined mask such as 3, an empty mask or an unknown bit finds no row, is logged and gives
// nullptr.
const char *constantName(DDS_CompressionIdMask id)
{
    for (const auto &algorithm : kAlgorithms) {
        if (algorithm.bit == id) {
            return algorithm.constant;
        }
    }
    DDSLog_exceptionFor("DDS_CompressionSettings_get_compression_id_name", DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                        DDS_LOG_BAD_PARAMETER_s, "ids");
    return nullptr;
}

// Comparison walks this table, and the save uses it to decide whether anything differs from the
// base. A field missing here would be ignored by both. The save writes its fields by hand, so a
// new field has to be added there as well.
const Member kMembers[] = {
    unsignedMember("compression_ids", &DDS_CompressionSettings_t::compression_ids),
    unsignedMember("writer_compression_level", &DDS_CompressionSettings_t::writer_compression_level),
    longMember("writer_compression_threshold", &DDS_CompressionSettings_t::writer_compression_threshold),
};

// Touches the id mask only; the level and the threshold keep the values they had before the call.
DDS_Boolean setIds(DDS_CompressionSettings_t *self, DDS_CompressionIdMask ids)
{
    self->compression_ids = ids;
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

extern "C" {

const DDS_CompressionIdMask DDS_COMPRESSION_ID_ZLIB = kZlib;
const DDS_CompressionIdMask DDS_COMPRESSION_ID_BZIP2 = kBzip2;
const DDS_CompressionIdMask DDS_COMPRESSION_ID_LZ4 = kLz4;
const DDS_CompressionIdMask DDS_COMPRESSION_ID_MASK_ALL = kAll;
const DDS_CompressionIdMask DDS_COMPRESSION_ID_MASK_NONE = 0;

DDS_Boolean DDS_CompressionSettings_set_reader_default(struct DDS_CompressionSettings_t *self)
{
    // A reader starts with the full set because it may receive from writers using different
    // algorithms, while the writer and topic defaults start with an empty mask.
    return setIds(self, kAll);
}

DDS_Boolean DDS_CompressionSettings_set_writer_default(struct DDS_CompressionSettings_t *self)
{
    return setIds(self, 0);
}

DDS_Boolean DDS_CompressionSettings_set_topic_default(struct DDS_CompressionSettings_t *self)
{
    return setIds(self, 0);
}

DDS_Boolean DDS_CompressionSettings_equals(const struct DDS_CompressionSettings_t *left,
                                           const struct DDS_CompressionSettings_t *right)
{
    return recordEquals(kMembers, left, right);
}

// Copies the whole structure first and then, if asked, narrows the mask in the destination, so the
// source is never changed. Returns self on success and nullptr on a null argument or when the
// chosen bit has no name.
struct DDS_CompressionSettings_t *DDS_CompressionSettings_copyI(struct DDS_CompressionSettings_t *self,
                                                                const struct DDS_CompressionSettings_t *from,
                                                                DDS_Boolean for_writer_from_topic)
{
    const char *const function = __func__;
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "from");
        return nullptr;
    }
    *self = *from;
    // A mask with no bit or one bit already suits a writer and is kept. Otherwise ANDing the mask
    // with its two's complement negation isolates the lowest set bit: 6 (BZIP2 and LZ4) becomes 2,
    // and 7 becomes 1, which is ZLIB.
    if (!for_writer_from_topic || std::popcount(self->compression_ids) <= 1) {
        return self;
    }
    // A writer compresses with one algorithm: the topic's first by preference.
    self->compression_ids = self->compression_ids & (~self->compression_ids + 1u);
    // The name is needed for the message below, but the lookup also rejects a lowest bit that
    // belongs to no known algorithm.
    const char *name = constantName(self->compression_ids);
    if (name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "get_compression_id_name");
        return nullptr;
    }
    COMPRESSION_PRINT(VOX_LOG_BIT_LOCAL, function,
                      "The inherited compression_ids from the TopicQoS contain more than one id but DataWriters only "
                      "support one compression id, \"%s\" will be used\n.",
                      name);
    return self;
}

struct DDS_CompressionSettings_t *DDS_CompressionSettings_copy(struct DDS_CompressionSettings_t *self,
                                                               const struct DDS_CompressionSettings_t *from)
{
    return DDS_CompressionSettings_copyI(self, from, DDS_BOOLEAN_FALSE);
}

struct DDS_CompressionSettings_t *DDS_CompressionSettings_copy_from_topic_qos(
        struct DDS_CompressionSettings_t *self, const struct DDS_CompressionSettings_t *from, DDS_Boolean for_writer)
{
    return DDS_CompressionSettings_copyI(self, from, for_writer);
}

// Applies the checks in order and stops at the first one that fails, so one call reports one
// problem. self is read without a null check and must be valid.
DDS_Boolean DDS_CompressionSettings_is_consistentI(const struct DDS_CompressionSettings_t *self,
                                                   DDS_Boolean is_writer, DDS_Boolean batching_enabled)
{
    const char *const function = __func__;
    // The known bits fill the range 0 to 7 without gaps, so a single comparison finds any unknown
    // bit: 8 or 9 fails, 5 passes.
    if (self->compression_ids > kAll) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s,
                         "The compression settings does not match zlib, bzip2 or lz4.");
        return DDS_BOOLEAN_FALSE;
    }
    // The level is unsigned, so only the upper bound needs a test; 10 itself is accepted.
    if (self->writer_compression_level > kLevelMax) {
        COMPRESSION_PRINT(VOX_LOG_BIT_EXCEPTION, function,
                          "The writer compression level (%d) is out of bounds. Min: 0 - Max: 10\n",
                          static_cast<int>(self->writer_compression_level));
        return DDS_BOOLEAN_FALSE;
    }
    if (self->writer_compression_threshold < DDS_LENGTH_UNLIMITED) {
        COMPRESSION_PRINT(VOX_LOG_BIT_EXCEPTION, function,
                          "The provided writer compression threshold (%d) is not within bounds [%d, %d].\n",
                          self->writer_compression_threshold, DDS_LENGTH_UNLIMITED, 2147483647);
        return DDS_BOOLEAN_FALSE;
    }
    // Several algorithms are fine for a topic or a reader. A writer must have at most one, which
    // the copy from a topic QoS arranges.
    if (is_writer && std::popcount(self->compression_ids) > 1) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s,
                         "DataWriters only support one compression method.");
        return DDS_BOOLEAN_FALSE;
    }
    // An empty mask passes, since nothing is compressed. With batching on, the mask must include
    // ZLIB: 4 fails and 5 passes, although 5 has already been refused above for a writer.
    if (self->compression_ids != 0 && batching_enabled && (self->compression_ids & kZlib) == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s,
                         "DataWriters only support compression using the ZLIB compression algorithm when combined with "
                         "batching.");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// With a base, only differences are meant to be written, and equal settings leave no element at
// all. Without a base the settings are written in full.
void DDS_CompressionSettings_save(const struct DDS_CompressionSettings_t *self,
                                  const struct DDS_CompressionSettings_t *base, struct VOXXMLSaveContext *context)
{
    constexpr const char *element = "compression_settings";
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && membersEqual(kMembers, self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    if (base == nullptr || base->compression_ids != self->compression_ids) {
        VOXXMLSaveContext_indent(context);
        VOXXMLSaveContext_freeform(context, "<compression_ids>");
        // Empty before the first name and " | " afterwards, so mask 5 is written as "ZLIB | LZ4"
        // with no stray separator.
        const char *separator = "";
        for (const auto &algorithm : kAlgorithms) {
            if ((self->compression_ids & algorithm.bit) != 0) {
                VOXXMLSaveContext_freeform(context, "%s%s", separator, algorithm.xml);
                separator = " | ";
            }
        }
        if ((self->compression_ids & kAll) == 0) {
            VOXXMLSaveContext_freeform(context, "MASK_NONE");
        }
        VOXXMLSaveContext_freeform(context, "</compression_ids>\n");
    }
    DDS_XMLHelper_save_unsigned_long("writer_compression_level", self->writer_compression_level,
                                     base != nullptr ? &base->writer_compression_level : nullptr, context);
    DDS_XMLHelper_save_long("writer_compression_threshold", self->writer_compression_threshold,
                            base != nullptr ? &base->writer_compression_threshold : nullptr, DDS_BOOLEAN_FALSE,
                            context);
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

DDS_ReturnCode_t DDS_CompressionSettings_to_presentation_qos(const struct DDS_CompressionSettings_t *self,
                                                             struct DAVECompressionSettings *core)
{
    // Plain field copies with no validation, so a bad value passes through unchanged and OK is
    // returned regardless.
    core->compressionIds = self->compression_ids;
    core->writerCompressionLevel = self->writer_compression_level;
    core->writerCompressionThreshold = self->writer_compression_threshold;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_CompressionSettings_from_presentation_qos(struct DDS_CompressionSettings_t *self,
                                                               const struct DAVECompressionSettings *core)
{
    self->compression_ids = core->compressionIds;
    self->writer_compression_level = core->writerCompressionLevel;
    self->writer_compression_threshold = core->writerCompressionThreshold;
    return DDS_RETCODE_OK;
}

}  // extern "C"
