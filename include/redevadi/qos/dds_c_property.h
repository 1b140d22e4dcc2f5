/* Name-value lists (DDS_PropertySeq) and the property policy with its helper operations.
 *
 * Names are compared exactly and case-sensitively. Elements own their strings; a new slot holds
 * NULL strings and propagate FALSE. Saving never writes the value of a property whose name marks
 * a secret (see DDS_PropertyQosPolicy_save). */
#ifndef redevadi_dds_c_property_h
#define redevadi_dds_c_property_h

#include "redevadi/qos/dds_c_qos_policy.h"

struct DAVESequenceProperty;
struct VOXNtpTime;

struct DDS_Property_t {
    char *name;
    char *value;
    DDS_Boolean propagate;
};
typedef struct DDS_Property_t DDS_Property_t;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_PropertySeq, DDS_Property_t)
DDS_SEQUENCE_EQUALS(DDS_PropertySeq)

/* Element operations: finalize frees both strings; copy replaces name and value (FALSE, with the
 * destination finalized, for a NULL source string or no memory) and copies propagate. */
DDSCDllExport void DDS_PropertySeq_finalize_element(struct DDS_Property_t *self);
DDSCDllExport DDS_Boolean DDS_PropertySeq_copy_element(struct DDS_Property_t *self, const struct DDS_Property_t *from);

/* The first element named `name` (the search ends at an element without a name), or NULL. */
DDSCDllExport struct DDS_Property_t *DDS_PropertySeq_lookup_element(struct DDS_PropertySeq *self, const char *name);
DDSCDllExport DDS_Long DDS_PropertySeq_lookup_element_index(struct DDS_PropertySeq *self, const char *name,
                                                            struct DDS_Property_t **element);
/* add refuses an existing name (DDS_RETCODE_PRECONDITION_NOT_MET); assert replaces its value.
 * A new element is appended (a full owned list grows to length + 10). */
DDSCDllExport DDS_ReturnCode_t DDS_PropertySeq_add_element(struct DDS_PropertySeq *self,
                                                           struct DDS_Property_t **element, const char *name,
                                                           const char *value);
DDSCDllExport DDS_ReturnCode_t DDS_PropertySeq_assert_element(struct DDS_PropertySeq *self,
                                                              struct DDS_Property_t **element, const char *name,
                                                              const char *value);
/* DDS_RETCODE_PRECONDITION_NOT_MET, without a message, when no element has the name. */
DDSCDllExport DDS_ReturnCode_t DDS_PropertySeq_remove_element(struct DDS_PropertySeq *self, const char *name);
/* With skip_unpropagated, entries that are not propagated are passed over. */
DDSCDllExport DDS_Boolean DDS_PropertySeq_equalsWithParams(const struct DDS_PropertySeq *left,
                                                           const struct DDS_PropertySeq *right,
                                                           DDS_Boolean skip_unpropagated);
/* Fills the core list with an element array from the core heap (free it with
 * VOXOsapiHeap_freeArray) whose entries borrow the list's strings. */
DDSCDllExport DDS_ReturnCode_t DDS_PropertySeq_to_presentation_sequence(struct DDS_PropertySeq *self,
                                                                        struct DAVESequenceProperty *core);
/* Copies the core list's strings into the list. */
DDSCDllExport DDS_ReturnCode_t DDS_PropertySeq_from_presentation_sequence(struct DDS_PropertySeq *self,
                                                                          const struct DAVESequenceProperty *core);

/* ---- Property policy ---------------------------------------------------------------------------- */

struct DDS_PropertyQosPolicy {
    struct DDS_PropertySeq value;
};
typedef struct DDS_PropertyQosPolicy DDS_PropertyQosPolicy;

/* Entity kinds of the consistency check. */
#define DDS_PROPERTY_ENTITY_KIND_PARTICIPANT 1
#define DDS_PROPERTY_ENTITY_KIND_DATA_READER 5
#define DDS_PROPERTY_ENTITY_KIND_DATA_WRITER 6

DDSCDllExport void DDS_PropertyQosPolicy_get_default(struct DDS_PropertyQosPolicy *self);
DDSCDllExport void DDS_PropertyQosPolicy_initialize(struct DDS_PropertyQosPolicy *self);
DDSCDllExport void DDS_PropertyQosPolicy_finalize(struct DDS_PropertyQosPolicy *self);
DDSCDllExport struct DDS_PropertyQosPolicy *DDS_PropertyQosPolicy_copy(struct DDS_PropertyQosPolicy *self,
                                                                       const struct DDS_PropertyQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_equals(const struct DDS_PropertyQosPolicy *left,
                                                       const struct DDS_PropertyQosPolicy *right,
                                                       DDS_Boolean skip_unpropagated);
/* The number of properties against list_max and their cumulative string length (each string
 * with its terminator) against string_max, the participant's limits for the entity kind. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_is_consistentI(const struct DDS_PropertyQosPolicy *self,
                                                               DDS_Long entity_kind, DDS_Long list_max,
                                                               DDS_Long string_max);
/* The "property" element. The value of a property whose name marks a secret is written as
 * "[redacted]": names ending in one of the key or password suffixes (".password",
 * ".private_key", ".cryptography.key", ...), any name ending in "password" and any name containing
 * "private_key" or "passphrase" (letter case ignored). */
DDSCDllExport void DDS_PropertyQosPolicy_save(const struct DDS_PropertyQosPolicy *self,
                                              const struct DDS_PropertyQosPolicy *base,
                                              struct VOXXMLSaveContext *context);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicy_to_presentation_qos_policy(struct DDS_PropertyQosPolicy *self,
                                                                                struct DAVESequenceProperty *core);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicy_from_presentation_qos_policy(
        struct DDS_PropertyQosPolicy *self, const struct DAVESequenceProperty *core);

/* ---- Helper ------------------------------------------------------------------------------------- */

DDSCDllExport DDS_Long DDS_PropertyQosPolicyHelper_get_number_of_properties(struct DDS_PropertyQosPolicy *policy);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_property(struct DDS_PropertyQosPolicy *policy,
                                                                        const char *name, const char *value,
                                                                        DDS_Boolean propagate);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_property(struct DDS_PropertyQosPolicy *policy,
                                                                           const char *name, const char *value,
                                                                           DDS_Boolean propagate);
/* The name is prefix + "." + name (prefix NULL: the plain name). */
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assertPropertyWithPrefix(
        struct DDS_PropertyQosPolicy *policy, const char *prefix, const char *name, const char *value,
        DDS_Boolean propagate);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_pointer_property(struct DDS_PropertyQosPolicy *policy,
                                                                                const char *name, void *pointer);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_pointer_property(
        struct DDS_PropertyQosPolicy *policy, const char *name, void *pointer);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_integer_property(struct DDS_PropertyQosPolicy *policy,
                                                                                const char *name, DDS_Long value);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_unsigned_integer_property(
        struct DDS_PropertyQosPolicy *policy, const char *name, DDS_UnsignedLong value);
DDSCDllExport struct DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property(struct DDS_PropertyQosPolicy *policy,
                                                                                 const char *name);
DDSCDllExport DDS_Long DDS_PropertyQosPolicyHelper_lookup_property_index(struct DDS_PropertyQosPolicy *policy,
                                                                         const char *name,
                                                                         struct DDS_Property_t **element);
DDSCDllExport struct DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(
        struct DDS_PropertyQosPolicy *policy, const char *prefix, const char *name);
/* "true", "yes" (any case) or "1" -> TRUE; "false", "no" (any case) or "0" -> FALSE; otherwise
 * DDS_RETCODE_ERROR with *value unchanged. */
DDSCDllExport DDS_ReturnCode_t DDSPropertyQosPolicy_propertyValueToBoolean(const char *text, DDS_Boolean *value);
/* An absent property gives default_value and DDS_RETCODE_NO_DATA. */
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_lookup_boolean_property(
        struct DDS_PropertyQosPolicy *policy, DDS_Boolean *value, const char *name, DDS_Boolean default_value);
DDSCDllExport DDS_ReturnCode_t DDSPropertyQosPolicyHelper_lookupBooleanPropertyWithPrefix(
        struct DDS_PropertyQosPolicy *policy, DDS_Boolean *value, const char *prefix, const char *name,
        DDS_Boolean default_value);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(struct DDS_PropertyQosPolicy *policy,
                                                                               int32_t *value, const char *name);
/* TRUE, writing *value, when the property exists and its whole value parses; otherwise FALSE with
 * *value unchanged. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_integer_property(struct DDS_PropertyQosPolicy *policy,
                                                                              DDS_Long *value, const char *name);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_long_long_property(
        struct DDS_PropertyQosPolicy *policy, DDS_LongLong *value, const char *name);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(
        struct DDS_PropertyQosPolicy *policy, DDS_UnsignedLong *value, const char *name);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_duration_property(struct DDS_PropertyQosPolicy *policy,
                                                                               struct VOXNtpTime *value,
                                                                               const char *name);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_pointer_property(struct DDS_PropertyQosPolicy *policy,
                                                                              void **value, const char *name);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_remove_property(struct DDS_PropertyQosPolicy *policy,
                                                                           const char *name);

/* ---- List additions: prefixes, core buffers, views and saving ------------------------------------ */

/* Copies a property whose name begins with prefix (letter case ignored when ignore_case is set)
 * into dst with the prefix cut from the name; value and propagate are copied. NULL for a NULL
 * prefix, a name that does not begin with it or no memory. */
DDSCDllExport struct DDS_Property_t *DDS_PropertySeq_copy_property_without_prefix(struct DDS_Property_t *dst,
                                                                                  const struct DDS_Property_t *src,
                                                                                  const char *prefix,
                                                                                  DDS_Boolean ignore_case);
/* Lays a core property list of `count` elements (names and values NULL) and `string_space` bytes of
 * string space over one new block, into which the core can write properties. Release it with
 * DDS_PropertySeq_finalize_presentation_qosI. */
DDSCDllExport DDS_ReturnCode_t DDS_PropertySeq_setup_presentation_qosI(struct DAVESequenceProperty *core,
                                                                       DDS_UnsignedLong count,
                                                                       DDS_UnsignedLong string_space);
DDSCDllExport DDS_ReturnCode_t DDS_PropertySeq_finalize_presentation_qosI(struct DAVESequenceProperty *core);
/* Makes the list a view of the core list's elements (nothing copied). The view is dropped by
 * initializing the list again, never by finalizing it. */
DDSCDllExport void DDS_PropertySeq_from_presentation_sequence_no_copy(struct DDS_PropertySeq *self,
                                                                      const struct DAVESequenceProperty *core);
/* The element `outer` holding, unless the list is empty or equal to base, the element `inner` with
 * one "element" (name, value) per entry; secret values are written as "[redacted]". */
DDSCDllExport void DDS_PropertySeq_save(const struct DDS_PropertySeq *self, const struct DDS_PropertySeq *base,
                                        struct VOXXMLSaveContext *context, const char *outer, const char *inner);

/* ---- Policy additions --------------------------------------------------------------------------- */

DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicy_setup_presentation_policyI(struct DAVESequenceProperty *core,
                                                                                DDS_UnsignedLong count,
                                                                                DDS_UnsignedLong string_space);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicy_finalize_presentation_policyI(struct DAVESequenceProperty *core);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicy_finalize_presentation_policy(struct DAVESequenceProperty *core);

/* Collecting by prefix. get_properties: the properties whose names begin with prefix, whole;
 * append_properties: the same appended to what out holds (out grows as needed). */
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties(struct DDS_PropertyQosPolicy *policy,
                                                                          struct DDS_PropertySeq *out,
                                                                          const char *prefix);
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_append_properties(struct DDS_PropertyQosPolicy *policy,
                                                                             struct DDS_PropertySeq *out,
                                                                             const char *prefix);
/* The properties whose names begin with prefix and "." with that part cut, followed by one more
 * element named "prefix" whose value is the prefix with its final ".". */
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
        struct DDS_PropertyQosPolicy *policy, struct DDS_PropertySeq *out, const char *prefix,
        DDS_Boolean ignore_case);
/* The common body: `function` names the public operation in messages. */
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_propertiesI(struct DDS_PropertyQosPolicy *policy,
                                                                           struct DDS_PropertySeq *out,
                                                                           const char *prefix, const char *function,
                                                                           DDS_Boolean keep_prefix,
                                                                           DDS_Boolean ignore_case,
                                                                           DDS_Boolean append);
/* The properties whose names begin with prefix, with the prefix and the one separator after it cut,
 * into out_policy (which is emptied first). */
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_into_policy(
        struct DDS_PropertyQosPolicy *policy, struct DDS_PropertyQosPolicy *out_policy, const char *prefix);
struct VOXWorker;
/* The properties of a security plug-in: those under its prefix (without it, letter case ignored)
 * and then every "dds.sec." property whole. */
DDSCDllExport DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(
        struct DDS_PropertyQosPolicy *policy, struct DDS_PropertySeq *out, const char *prefix,
        struct VOXWorker *worker);

/* Name classification of the property-name validation. ignored: the name contains
 * "openssl_engine."; private: the name is an entry of one of the tables (arrays ended by an empty
 * text; the second may be NULL); prefix omitted: one of the prefixes occurs in the name, letter
 * case ignored. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_isPropertyIgnored(const char *name);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_isPropertyPrivate(const char *name, const char *const *first,
                                                                  const char *const *second);
struct DDS_StringSeq;
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_isPrefixOmitted(const char *name,
                                                                const struct DDS_StringSeq *omitted_prefixes);

DDS_EXTERN_C_END


/* ---- Lists lent by a core buffer pool ------------------------------------------------------------ */

struct ZIZOFastBufferPool;
DDS_EXTERN_C_BEGIN
/* Loans the list one buffer of the pool (holding max_count elements, which must fit in the pool's
 * buffer size) and copies the core list's strings into it. FALSE when the pool has no buffer, the
 * loan fails (the buffer goes back to the pool) or the copy fails (the loan stays; give it back
 * with DDS_PropertySeq_return_loan_to_pool). */
DDSCDllExport DDS_Boolean DDS_PropertySeq_from_presentation_sequence_loan_from_pool(
        struct DDS_PropertySeq *self, const struct DAVESequenceProperty *core, struct ZIZOFastBufferPool *pool,
        DDS_Long max_count);
/* Frees the strings of a pool-lent list, unloans its buffer and gives the buffer back to the pool.
 * A list without a contiguous buffer, or one that owns its buffer, is left alone. */
DDSCDllExport void DDS_PropertySeq_return_loan_to_pool(struct DDS_PropertySeq *self,
                                                       struct ZIZOFastBufferPool *pool);
DDS_EXTERN_C_END

#endif
