/* Tag lists (DDS_TagSeq) and the data-tag policy of writers and readers.
 *
 * A tag is a name and a value, both owned by the element; names are compared exactly and
 * case-sensitively. The list operations behave as those of DDS_PropertySeq (dds_c_property.h);
 * a tag goes to the core as a property that is not propagated, and the core's flag is ignored on
 * the way back. */
#ifndef redevadi_dds_c_data_tag_h
#define redevadi_dds_c_data_tag_h

#include "redevadi/qos/dds_c_qos_policy.h"

/* Declares a list of name/value tags and the policy record that wraps one such list for a writer
   or reader. The list operations work on DDS_TagSeq directly; the policy operations take the
   enclosing DDS_DataTags, and the helper functions at the end offer lookup and editing by name on
   that same record. Policies are exchanged with the core through a DAVESequenceProperty, which
   this header only forward-declares, so it is handled by pointer here. A policy record is
   initialized before use and finalized after, and the core-side list has its own setup and
   finalize pair. */
struct DAVESequenceProperty;

struct DDS_Tag {
    char *name;
    char *value;
};
typedef struct DDS_Tag DDS_Tag;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_TagSeq, DDS_Tag)
DDS_SEQUENCE_EQUALS(DDS_TagSeq)

DDSCDllExport void DDS_TagSeq_finalize_element(struct DDS_Tag *self);
/* Both elements own their strings, so plain struct assignment is no substitute: it would leave two
   owners of one name and one value, and finalizing both would release them twice. The result is a
   boolean, not a return code. */
DDSCDllExport DDS_Boolean DDS_TagSeq_copy_element(struct DDS_Tag *self, const struct DDS_Tag *from);
/* Because matching is exact, "Color" and "color" are two different tags, and looking up one does
   not find the other. */
DDSCDllExport struct DDS_Tag *DDS_TagSeq_lookup_element(struct DDS_TagSeq *self, const char *name);
/* Gives the position as the result and the tag itself through element, for callers that need both. */
DDSCDllExport DDS_Long DDS_TagSeq_lookup_element_index(struct DDS_TagSeq *self, const char *name,
                                                       struct DDS_Tag **element);
DDSCDllExport DDS_ReturnCode_t DDS_TagSeq_add_element(struct DDS_TagSeq *self, struct DDS_Tag **element,
                                                      const char *name, const char *value);
DDSCDllExport DDS_ReturnCode_t DDS_TagSeq_assert_element(struct DDS_TagSeq *self, struct DDS_Tag **element,
                                                         const char *name, const char *value);
DDSCDllExport DDS_ReturnCode_t DDS_TagSeq_remove_element(struct DDS_TagSeq *self, const char *name);
DDSCDllExport DDS_ReturnCode_t DDS_TagSeq_to_presentation_sequence(struct DDS_TagSeq *self,
                                                                   struct DAVESequenceProperty *core);
/* The core list is const and each tag owns its strings, so the tags cannot take over the core's
   buffers. */
DDSCDllExport DDS_ReturnCode_t DDS_TagSeq_from_presentation_sequence(struct DDS_TagSeq *self,
                                                                     const struct DAVESequenceProperty *core);
/* As DDS_PropertySeq_save; secret values are written as "[redacted]". */
DDSCDllExport void DDS_TagSeq_save(const struct DDS_TagSeq *self, const struct DDS_TagSeq *base,
                                   struct VOXXMLSaveContext *context, const char *outer, const char *inner);

/* ---- Data-tag policy ---------------------------------------------------------------------------- */

struct DDS_DataTags {
    struct DDS_TagSeq tags;  /* empty */
};
typedef struct DDS_DataTags DDS_DataTags;
/* Both names denote the same struct, so one record can be passed to the DDS_DataTags and the
   DDS_DataTagQosPolicy functions alike without a cast. */
typedef struct DDS_DataTags DDS_DataTagQosPolicy;

DDSCDllExport void DDS_DataTags_initialize(struct DDS_DataTags *self);
DDSCDllExport void DDS_DataTags_finalize(struct DDS_DataTags *self);
/* Reports through a pointer, unlike the conversions below, so its result must not be compared with
   a DDS_ReturnCode_t. */
DDSCDllExport struct DDS_DataTags *DDS_DataTags_copy(struct DDS_DataTags *out, const struct DDS_DataTags *in);
DDSCDllExport DDS_Boolean DDS_DataTagQosPolicy_equals(const struct DDS_DataTags *left,
                                                      const struct DDS_DataTags *right);
/* entity_kind: 5 reader, any other a writer; the maximums are the participant's data-tag limits. */
DDSCDllExport DDS_Boolean DDS_DataTagQosPolicy_is_consistent(const struct DDS_DataTags *self, DDS_Long entity_kind,
                                                             DDS_Long list_max, DDS_Long string_max);
DDSCDllExport void DDS_DataTagQosPolicy_save(const struct DDS_DataTags *self, const struct DDS_DataTags *base,
                                             struct VOXXMLSaveContext *context);
DDSCDllExport DDS_ReturnCode_t DDS_DataTagQosPolicy_to_presentation_qos_policy(struct DDS_DataTags *self,
                                                                               struct DAVESequenceProperty *core);
DDSCDllExport DDS_ReturnCode_t DDS_DataTagQosPolicy_from_presentation_qos_policy(
        struct DDS_DataTags *self, const struct DAVESequenceProperty *core);
/* Takes no policy, only the core list and its sizes. Both sizes are unsigned while the limits of
   the consistency check are signed: a limit of -1 passed here would arrive as 4294967295. */
DDSCDllExport DDS_ReturnCode_t DDS_DataTagQosPolicy_setup_presentation_policy(struct DAVESequenceProperty *core,
                                                                              DDS_UnsignedLong count,
                                                                              DDS_UnsignedLong string_space);
DDSCDllExport DDS_ReturnCode_t DDS_DataTagQosPolicy_finalize_presentation_policy(struct DAVESequenceProperty *core);

DDSCDllExport struct DDS_Tag *DDS_DataTagQosPolicyHelper_lookup_tag(struct DDS_DataTags *policy, const char *name);
/* The helpers that add or assert a tag have no element output, so a caller that needs the tag
   afterwards looks it up by name. */
DDSCDllExport DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_assert_tag(struct DDS_DataTags *policy, const char *name,
                                                                     const char *value);
DDSCDllExport DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_add_tag(struct DDS_DataTags *policy, const char *name,
                                                                  const char *value);
DDSCDllExport DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_remove_tag(struct DDS_DataTags *policy, const char *name);
DDSCDllExport DDS_Long DDS_DataTagQosPolicyHelper_get_number_of_tags(struct DDS_DataTags *policy);

DDS_EXTERN_C_END

#endif
