/* Compression settings of an endpoint: the algorithms a reader accepts or the one a writer uses,
 * and the level and size threshold a writer hands to the core with its samples. Embedded in the
 * data-representation policy (dds_c_qos_representation.h), which initializes them. Conventions of
 * the policy family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_compression_h
#define redevadi_dds_c_qos_compression_h

#include "redevadi/qos/dds_c_qos_policy.h"

struct DAVECompressionSettings;

/* Bit mask of compression algorithms. */
typedef DDS_UnsignedLong DDS_CompressionIdMask;

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const DDS_CompressionIdMask DDS_COMPRESSION_ID_ZLIB;      /* 1 */
extern DDSCDllVariable const DDS_CompressionIdMask DDS_COMPRESSION_ID_BZIP2;     /* 2 */
extern DDSCDllVariable const DDS_CompressionIdMask DDS_COMPRESSION_ID_LZ4;       /* 4 */
extern DDSCDllVariable const DDS_CompressionIdMask DDS_COMPRESSION_ID_MASK_ALL;  /* 7 */
extern DDSCDllVariable const DDS_CompressionIdMask DDS_COMPRESSION_ID_MASK_NONE; /* 0 */

DDS_EXTERN_C_END

struct DDS_CompressionSettings_t {
    DDS_CompressionIdMask compression_ids;       /* 0 */
    DDS_UnsignedLong writer_compression_level;   /* 0 to 10; 10 */
    DDS_Long writer_compression_threshold;       /* bytes, or DDS_LENGTH_UNLIMITED; 8192 */
};
typedef struct DDS_CompressionSettings_t DDS_CompressionSettings_t;
typedef struct DDS_CompressionSettings_t DDS_CompressionSettings;

DDS_EXTERN_C_BEGIN

/* Each sets compression_ids only (reader: all three algorithms; writer and topic: none) and
 * returns TRUE. */
DDSCDllExport DDS_Boolean DDS_CompressionSettings_set_reader_default(struct DDS_CompressionSettings_t *self);
DDSCDllExport DDS_Boolean DDS_CompressionSettings_set_writer_default(struct DDS_CompressionSettings_t *self);
DDSCDllExport DDS_Boolean DDS_CompressionSettings_set_topic_default(struct DDS_CompressionSettings_t *self);

DDSCDllExport DDS_Boolean DDS_CompressionSettings_equals(const struct DDS_CompressionSettings_t *left,
                                                         const struct DDS_CompressionSettings_t *right);
/* Copies the three members. With for_writer_from_topic, a mask of several algorithms is narrowed
 * to its lowest bit (ZLIB before BZIP2 before LZ4), reported by a status message. */
DDSCDllExport struct DDS_CompressionSettings_t *DDS_CompressionSettings_copyI(
        struct DDS_CompressionSettings_t *self, const struct DDS_CompressionSettings_t *from,
        DDS_Boolean for_writer_from_topic);
DDSCDllExport struct DDS_CompressionSettings_t *DDS_CompressionSettings_copy(
        struct DDS_CompressionSettings_t *self, const struct DDS_CompressionSettings_t *from);
DDSCDllExport struct DDS_CompressionSettings_t *DDS_CompressionSettings_copy_from_topic_qos(
        struct DDS_CompressionSettings_t *self, const struct DDS_CompressionSettings_t *from,
        DDS_Boolean for_writer);
/* Known algorithms only, level 0 to 10, threshold -1 or more; a writer uses one algorithm, and
 * only ZLIB when it batches. */
DDSCDllExport DDS_Boolean DDS_CompressionSettings_is_consistentI(const struct DDS_CompressionSettings_t *self,
                                                                 DDS_Boolean is_writer,
                                                                 DDS_Boolean batching_enabled);
/* Element "compression_settings"; the ids as names joined by " | " (MASK_NONE for none). */
DDSCDllExport void DDS_CompressionSettings_save(const struct DDS_CompressionSettings_t *self,
                                                const struct DDS_CompressionSettings_t *base,
                                                struct VOXXMLSaveContext *context);
DDSCDllExport DDS_ReturnCode_t DDS_CompressionSettings_to_presentation_qos(
        const struct DDS_CompressionSettings_t *self, struct DAVECompressionSettings *core);
DDSCDllExport DDS_ReturnCode_t DDS_CompressionSettings_from_presentation_qos(
        struct DDS_CompressionSettings_t *self, const struct DAVECompressionSettings *core);

DDS_EXTERN_C_END

#endif
