/* Property-name validation and property mutability.
 *
 * The checks work on a list of properties in the core's form (struct DAVESequenceProperty: name,
 * value, propagate); the participant, writer and reader QoS checks hand them their property
 * policy's list. Names are checked against the tables of known names of the entity kind (core
 * library, dave_property_table.h) widened by the settings of the plug-ins the same list configures;
 * an unknown name is reported with the closest known name. Changes of properties that the entity
 * reads only when it is created or enabled are refused on a QoS change. */
#ifndef redevadi_dds_c_property_validation_h
#define redevadi_dds_c_property_validation_h

#include "redevadi/common/dds_c_basic_types.h"

struct DAVESequenceProperty;
struct DDS_PropertyQosPolicy;
struct DDS_ProductVersion_t;
struct DDS_TagSeq;
struct DDS_Tag;
struct DDS_StringSeq;

/* Validation actions ("dds.participant.property_validation_action"). */
#define DDS_PROPERTY_VALIDATION_ACTION_WARNING (-1)
#define DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION 0
#define DDS_PROPERTY_VALIDATION_ACTION_SKIP 1

/* Entity kinds whose names are validated. */
#define DDS_PROPERTY_ENTITY_KIND_PARTICIPANT 1
#define DDS_PROPERTY_ENTITY_KIND_DATAREADER 5
#define DDS_PROPERTY_ENTITY_KIND_DATAWRITER 6

DDS_EXTERN_C_BEGIN

/* The action of "dds.participant.property_validation_action" (else "property_validation_action"):
 * "VALIDATION_ACTION_WARNING", "VALIDATION_ACTION_EXCEPTION", "VALIDATION_ACTION_SKIP" in any case,
 * or a number from -1 to 1. Absent: 0. FALSE, with a message, for any other value. */
DDSCDllExport DDS_Boolean DDS_PropertyValidation_parse_action(DDS_Long *action,
                                                              const struct DAVESequenceProperty *properties);
/* The text of "property_validation_action" that hands the action to a plug-in's property list. */
DDSCDllExport const char *DDS_PropertyValidation_action_text(DDS_Long action);

/* Validates the names under each prefix of the entity kind. An unknown name is reported with the
 * closest known one: a warning (TRUE) with the warning action, an error (FALSE) with the exception
 * action; the skip action checks nothing. Other kinds: TRUE. */
DDSCDllExport DDS_Boolean DDS_PropertyValidation_validate_property_names_per_entity(
        const struct DAVESequenceProperty *properties, DDS_Long entity_kind, DDS_Long action);

/* Validates a plug-in's own settings, whose names are suffixes after `prefix`, against `valid`
 * (ended by an empty string); names in `private_suffixes`, names containing `skip` (ignoring case,
 * NULL: none) and engine settings are passed over. */
DDSCDllExport DDS_Boolean DDS_PropertyValidation_validate_plugin_property_suffixes(
        const struct DAVESequenceProperty *properties, const char *prefix, const char *const *valid,
        const char *const *private_suffixes, const char *skip, DDS_Long action);

/* The value of `prefix`.create_function, at most 254 characters, into `out` (255 bytes); empty when
 * absent. */
DDSCDllExport DDS_Boolean DDS_PropertyValidation_get_plugin_create_function(
        char *out, const struct DAVESequenceProperty *properties, const char *prefix);

/* Sorted search over `count` records of `stride` bytes whose first member is a string: exact
 * (strcmp) or prefix mode (an entry matches every key that begins with it). */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_binaryStringSearch(DDS_UnsignedLong *index, const char *key,
                                                                   const void *table, DDS_UnsignedLong count,
                                                                   DDS_UnsignedLong stride, DDS_Boolean exact);

/* Mutability class of a property: 0 any time, 1 not once enabled, 2 not after creation. */
DDSCDllExport DDS_Long DDS_PropertyValidation_get_property_mutability(const char *name,
                                                                      const struct DAVESequenceProperty *properties);
/* FALSE, with a message naming the property, when a property of `new_properties` that is new or
 * whose value differs from `current_properties` may not change (class 2, or class 1 with the
 * entity enabled). Removed properties are not examined. */
DDSCDllExport DDS_Boolean DDS_PropertyValidation_is_mutability_consistent(
        const struct DAVESequenceProperty *new_properties, const struct DAVESequenceProperty *current_properties,
        DDS_Boolean enabled);

/* ---- The same checks on a property policy ---- */

DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_parse_property_validation_action(
        DDS_Long *action, const struct DDS_PropertyQosPolicy *policy);
/* Adds "property_validation_action" with the action's text unless the policy holds it already. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_add_property_validation_action(struct DDS_PropertyQosPolicy *policy,
                                                                               DDS_Long action);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_validate_property_names_per_entity(
        const struct DDS_PropertyQosPolicy *policy, DDS_Long entity_kind, DDS_Long action);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_validate_plugin_property_suffixes(
        const struct DDS_PropertyQosPolicy *policy, const char *prefix, const char *const *valid,
        const char *const *private_suffixes, const char *skip, DDS_Long action);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_getPluginCreateFunction(char *out,
                                                                        const struct DDS_PropertyQosPolicy *policy,
                                                                        const char *prefix);
/* The oldest product version the transports must stay compatible with: 6.0.0.0, or the value of
 * "dds.transport.minimum_compatibility_version" when it parses (else an error message). With
 * shared_memory_check, a version below 7.2.0.0 while shared memory uses robust mutexes is reported
 * as not supported; the version is returned as read and the caller decides. */
DDSCDllExport void DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(
        const struct DDS_PropertyQosPolicy *policy, struct DDS_ProductVersion_t *version,
        DDS_Boolean shared_memory_check);
DDSCDllExport DDS_Long DDS_PropertyQosPolicyHelper_get_property_mutability(const char *name,
                                                                          const struct DDS_PropertyQosPolicy *policy);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_isMutabilityConsistent(const struct DDS_PropertyQosPolicy *new_policy,
                                                                       const struct DDS_PropertyQosPolicy *current_policy,
                                                                       DDS_Boolean enabled);

/* ---- The plug-in names that widen the valid names of a participant or writer ----
 *
 * A prefix map is a tag list of (property prefix, plug-in kind key) elements; each step appends
 * the elements it finds (FALSE, logged, when a prefix is already there). Prefixes of plug-ins that
 * no plug-in record recognizes go to `omitted` (may be NULL), whose properties are not validated. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populateBuiltinTransportPluginPrefixes(struct DDS_TagSeq *map);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populateFlowControllerPrefixes(struct DDS_TagSeq *map,
                                                                              const struct DDS_PropertyQosPolicy *policy);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populatePluginPrefixesPerLoadedPlugin(
        struct DDS_TagSeq *map, struct DDS_StringSeq *omitted, const struct DDS_PropertyQosPolicy *policy);
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport(
        struct DDS_TagSeq *map, struct DDS_StringSeq *omitted, const struct DDS_PropertyQosPolicy *policy);
/* Classifies one plug-in: `prefix` goes into the map with the kind of the first plug-in record whose
 * name fragment occurs in `text` (any case) or whose create function equals the one configured as
 * prefix.create_function; recognized by none, it goes to `omitted`. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populateTransportPluginPrefixes(
        struct DDS_TagSeq *map, struct DDS_StringSeq *omitted, const struct DDS_PropertyQosPolicy *policy,
        const char *prefix, const char *text);
/* The writer-history plug-in named by "dds.data_writer.history.plugin_name", if any, with the kind
 * "WRITER_HISTORY". */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populateWriterHistoryPrefixes(struct DDS_TagSeq *map,
                                                                             const struct DDS_PropertyQosPolicy *policy);
/* Appends, for every plug-in record whose kind occurs in the element's value (any case), the names
 * prefix "." suffix of its public suffixes to public_names and of its private suffixes to
 * private_names, from the given indexes (advanced past what was written). The arrays must have
 * room: DDS_PropertyQosPolicy_getValidPluginPropertiesSize counts it. Names are owned strings. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populateValidPluginPropertiesPerPlugin(
        char **public_names, char **private_names, DDS_Long *public_index, DDS_Long *private_index,
        const struct DDS_Tag *element);
/* Validates the names of the policy's properties under `prefix` (any case): a name passes when it is
 * in public_names or plugin_public_names, in private_names or plugin_private_names, contains an
 * omitted prefix (omitted may be NULL) or an ignored fragment. The first other name is reported with
 * the closest valid one; the action decides (skip: TRUE at once; warning: logged, TRUE; exception:
 * logged, FALSE). The four name arrays end with an empty string; the plug-in ones may be NULL. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_validateEntityPropertyNames(
        const struct DDS_PropertyQosPolicy *policy, const char *prefix, const char *const *public_names,
        const char *const *private_names, const char *const *plugin_public_names,
        const char *const *plugin_private_names, const struct DDS_StringSeq *omitted, DDS_Long action);
/* Adds the public and private suffix counts of every plug-in record whose kind occurs in `kind`
 * (any case). Always TRUE. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_getValidPluginPropertiesSize(DDS_Long *public_count,
                                                                            DDS_Long *private_count,
                                                                            const char *kind);
/* Stores an empty string (the end marker) at the next index of each array and advances both. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_addEndOfValidPluginPropertiesArray(char **public_names,
                                                                                  char **private_names,
                                                                                  DDS_Long *public_index,
                                                                                  DDS_Long *private_index);
/* The full names of the plug-in settings the policy configures for the entity kind, in two arrays
 * ended by an empty string (release with DDS_PropertyQosPolicy_finalizePluginProperties); the
 * counts are raised by the number of names. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_populatePluginProperties(
        char ***public_names, char ***private_names, DDS_Long *public_count, DDS_Long *private_count,
        struct DDS_StringSeq *omitted, const struct DDS_PropertyQosPolicy *policy, DDS_Long entity_kind);
DDSCDllExport void DDS_PropertyQosPolicy_finalizePluginProperties(char **public_names, char **private_names);
/* The mutability class of a setting of a loaded plug-in, found through its create function; FALSE
 * when no plug-in of the policy knows the name. */
DDSCDllExport DDS_Boolean DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(
        DDS_Long *mutability, const char *name, const struct DDS_PropertyQosPolicy *policy);

DDS_EXTERN_C_END

#endif
