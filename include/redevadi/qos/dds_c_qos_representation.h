/* The DATA_REPRESENTATION policy (the encodings an endpoint offers or accepts, in order of
 * preference, with its compression settings), the TYPE_CONSISTENCY_ENFORCEMENT policy (how
 * strictly a writer's type must agree with a reader's) and the representation operations: resolving
 * AUTO against the representations a type allows, and the native encapsulation of a
 * representation. Conventions of the policy family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_representation_h
#define redevadi_dds_c_qos_representation_h

#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/qos/dds_c_qos_compression.h"
#include "redevadi/qos/dds_c_qos_policy.h"

struct DAVEDataRepresentationQosPolicy;
struct DAVETypeConsistencyEnforcementQosPolicy;
struct DDS_TopicDescriptionImpl;
struct VOXCdrTypeObject;

/* Representations a type allows: 0x1 XCDR, 0x2 XML, 0x4 XCDR2 (5 for a type without
 * annotations). */
typedef DDS_UnsignedLong DDS_DataRepresentationMask;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t)
DDS_SEQUENCE_EQUALS(DDS_DataRepresentationIdSeq)
DDS_EXTERN_C_END

struct DDS_DataRepresentationQosPolicy {
    struct DDS_DataRepresentationIdSeq value;               /* in order of preference; may hold AUTO */
    struct DDS_CompressionSettings_t compression_settings;  /* {0, 10, 8192} */
};
typedef struct DDS_DataRepresentationQosPolicy DDS_DataRepresentationQosPolicy;

typedef DDS_QOS_ENUM(DDS_TypeConsistencyKind) {
    DDS_DISALLOW_TYPE_COERCION = 0,
    DDS_ALLOW_TYPE_COERCION = 1,
    DDS_AUTO_TYPE_COERCION = 2
} DDS_TypeConsistencyKind;

struct DDS_TypeConsistencyEnforcementQosPolicy {
    DDS_TypeConsistencyKind kind;         /* AUTO_TYPE_COERCION */
    DDS_Boolean ignore_sequence_bounds;   /* TRUE */
    DDS_Boolean ignore_string_bounds;     /* TRUE */
    DDS_Boolean ignore_member_names;      /* FALSE */
    DDS_Boolean prevent_type_widening;    /* FALSE */
    DDS_Boolean force_type_validation;    /* FALSE */
    DDS_Boolean ignore_enum_literal_names; /* FALSE */
};
typedef struct DDS_TypeConsistencyEnforcementQosPolicy DDS_TypeConsistencyEnforcementQosPolicy;

DDS_EXTERN_C_BEGIN

/* Two NULLs are equal, one NULL is not, otherwise the values. */
DDSCDllExport DDS_Boolean DDS_DataRepresentationId_t_equals(const DDS_DataRepresentationId_t *left,
                                                            const DDS_DataRepresentationId_t *right);
/* Each id as "%d:", then a line break. */
DDSCDllExport void DDS_DataRepresentationIdSeq_print(const struct DDS_DataRepresentationIdSeq *self);

/* ---- Data representation ---------------------------------------------------------------------- */

/* An empty owning list and compression settings {0, 10, 8192}. */
DDSCDllExport void DDS_DataRepresentationQosPolicy_initialize(struct DDS_DataRepresentationQosPolicy *self);
/* Frees an owned list; a loaned (or never initialized) list is only dropped. */
DDSCDllExport void DDS_DataRepresentationQosPolicy_finalize(struct DDS_DataRepresentationQosPolicy *self);
DDSCDllExport struct DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copy(
        struct DDS_DataRepresentationQosPolicy *self, const struct DDS_DataRepresentationQosPolicy *from);
/* As copy; with is_writer the compression ids are narrowed to one algorithm. */
DDSCDllExport struct DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copy_from_topic_qos(
        struct DDS_DataRepresentationQosPolicy *self, const struct DDS_DataRepresentationQosPolicy *from,
        DDS_Boolean is_writer);
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_equals(const struct DDS_DataRepresentationQosPolicy *left,
                                                                 const struct DDS_DataRepresentationQosPolicy *right);
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_contains(const struct DDS_DataRepresentationQosPolicy *self,
                                                                   DDS_DataRepresentationId_t id);
/* Makes the list exactly {id}. */
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_setOneElement(struct DDS_DataRepresentationQosPolicy *self,
                                                                        DDS_DataRepresentationId_t id);
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_setXcdr(struct DDS_DataRepresentationQosPolicy *self);
/* {AUTO} with the entity's compression ids (reader: all; writer and topic: none), on an
 * initialized record. */
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_get_reader_default(
        struct DDS_DataRepresentationQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_get_writer_default(
        struct DDS_DataRepresentationQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_get_topic_default(
        struct DDS_DataRepresentationQosPolicy *self);
/* Every id (an empty list counts as {XCDR}) must be supported: XML never is; an id the type does
 * not allow is accepted with a warning unless the type is a flat-data type. Then the compression
 * settings. topic may be NULL. */
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_is_consistentI(
        const struct DDS_DataRepresentationQosPolicy *self, const struct DDS_TopicDescriptionImpl *topic,
        DDS_DataRepresentationMask type_mask, DDS_Boolean is_writer, DDS_Boolean batching_enabled,
        DDS_Boolean is_flat_data);
/* Element "representation": "value" and the compression settings. */
DDSCDllExport void DDS_DataRepresentationQosPolicy_save(const struct DDS_DataRepresentationQosPolicy *self,
                                                        const struct DDS_DataRepresentationQosPolicy *base,
                                                        struct VOXXMLSaveContext *context);
/* At most 4 ids, each resolved against type_mask (the core never receives AUTO or an id the type
 * does not allow). DDS_RETCODE_ERROR for more than 4. */
DDSCDllExport DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_to_presentation_qos(
        const struct DDS_DataRepresentationQosPolicy *self, struct DAVEDataRepresentationQosPolicy *core,
        DDS_DataRepresentationMask type_mask);
/* The first max_count ids of the core (a warning when there are more). */
DDSCDllExport DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(
        struct DDS_DataRepresentationQosPolicy *self, const struct DAVEDataRepresentationQosPolicy *core,
        DDS_UnsignedLong max_count);
DDSCDllExport DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos(
        struct DDS_DataRepresentationQosPolicy *self, const struct DAVEDataRepresentationQosPolicy *core);

/* XCDR2 when the mask is exactly 0x4, otherwise XCDR. */
DDSCDllExport DDS_DataRepresentationId_t DDS_DataRepresentationQosPolicy_resolve_auto(
        DDS_DataRepresentationMask type_mask);
/* Whether a type with type_mask allows id (AUTO always). With a non-zero log_level a refusal is
 * printed at that level. topic may be NULL; this operation does not read it (the writer and reader
 * checks, which know their topic, print its name and its type's name with the refusal). */
DDSCDllExport DDS_Boolean DDS_DataRepresentationQosPolicy_is_representation_allowed(
        DDS_DataRepresentationId_t id, DDS_DataRepresentationMask type_mask,
        const struct DDS_TopicDescriptionImpl *topic, DDS_Long log_level);
/* id when it is allowed and not AUTO, otherwise the AUTO choice of the mask. */
DDSCDllExport DDS_DataRepresentationId_t DDS_DataRepresentationQosPolicy_resolve_data_representation_id(
        DDS_DataRepresentationId_t id, DDS_DataRepresentationMask type_mask);
/* DDS_ENCAPSULATION_ID_CDR_NATIVE or DDS_ENCAPSULATION_ID_CDR2_NATIVE; 0xFFFF for an id the mask
 * does not allow or that has no CDR encapsulation. */
DDSCDllExport DDS_EncapsulationId_t DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(
        DDS_DataRepresentationId_t id, DDS_DataRepresentationMask type_mask);
/* The same with the mask 5. */
DDSCDllExport DDS_EncapsulationId_t DDS_DataRepresentationQosPolicy_getNativeEncapsulation(
        DDS_DataRepresentationId_t id);

/* ---- Type consistency enforcement ------------------------------------------------------------- */

DDSCDllExport void DDS_TypeConsistencyEnforcementQosPolicy_get_default(
        struct DDS_TypeConsistencyEnforcementQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_equals(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *left,
        const struct DDS_TypeConsistencyEnforcementQosPolicy *right);
/* Element "type_consistency". */
DDSCDllExport void DDS_TypeConsistencyEnforcementQosPolicy_save(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self,
        const struct DDS_TypeConsistencyEnforcementQosPolicy *base, struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_TypeConsistencyEnforcementQosPolicy_print(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self, const char *description, DDS_UnsignedLong indent);
/* Without both type objects the names must be equal; otherwise DISALLOW_TYPE_COERCION asks for
 * equal types and the other kinds for assignable ones. */
DDSCDllExport DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_match_types(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self, const char *first_name,
        const struct VOXCdrTypeObject *first, const char *second_name, const struct VOXCdrTypeObject *second);
/* AUTO_TYPE_COERCION becomes allow coercion, or disallow when disallow_auto is non-zero. */
DDSCDllExport DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self,
        struct DAVETypeConsistencyEnforcementQosPolicy *core, DDS_Long disallow_auto);
DDSCDllExport DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
        struct DDS_TypeConsistencyEnforcementQosPolicy *self,
        const struct DAVETypeConsistencyEnforcementQosPolicy *core);

DDS_EXTERN_C_END

#endif
