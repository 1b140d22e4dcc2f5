/* The QoS policy family: policy ids and names, incompatible-policy counts, the special values of
 * policy members and the XML save-context set-up of the QoS to_string operations.
 *
 * Conventions shared by every DDS_<X>QosPolicy record of the library:
 *  1. A record is made usable by _initialize (records that own strings or sequences) or
 *     _get_default, and released by _finalize when it owns memory.
 *  2. _copy (destination, source) is a deep copy returning the destination, NULL on failure.
 *  3. _equals (left, right): two NULLs are equal, one NULL is not, otherwise every member in
 *     declaration order (durations through DDS_Duration_compare unless a record says otherwise).
 *  4. Consistency checks return DDS_BOOLEAN_TRUE or log one error message naming the member (or
 *     the pair of members) and return DDS_BOOLEAN_FALSE; they never change the record.
 *  5. _save (…, base or NULL, …, context) appends the policy's XML QoS element: nothing while the
 *     context's error flag is set or when the base is equal; otherwise only the members that differ
 *     from the base (all without a base). An enumeration value without a text sets the error flag.
 *  6. _to_presentation_qos_policy / _from_presentation_qos_policy convert to and from the
 *     presentation layer's record (core/dave/dave_qos.h): DDS_RETCODE_OK, DDS_RETCODE_BAD_PARAMETER
 *     when an enumeration has no counterpart (the other members are still converted), or
 *     DDS_RETCODE_ERROR when an owned member cannot be allocated. */
#ifndef redevadi_dds_c_qos_policy_h
#define redevadi_dds_c_qos_policy_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

struct VOXXMLSaveContext;
struct DAVEQosPolicyCount;

/* Enumerations of policy members are 32-bit signed values. C++ sees them with that fixed
 * underlying type, so that any value a C caller stores (valid or not) can be read and refused. */
#ifdef __cplusplus
#define DDS_QOS_ENUM(NAME) enum NAME : DDS_Long
#else
#define DDS_QOS_ENUM(NAME) enum NAME
#endif

/* Special values of counts and lengths (DDS_LENGTH_UNLIMITED, -1, is in dds_c_basic_types.h). */
#define DDS_AUTO_COUNT (-2)
#define DDS_LENGTH_AUTO (-2)

typedef DDS_QOS_ENUM(DDS_QosPolicyId_t) {
    DDS_INVALID_QOS_POLICY_ID = 0,
    DDS_USERDATA_QOS_POLICY_ID = 1,
    DDS_DURABILITY_QOS_POLICY_ID = 2,
    DDS_PRESENTATION_QOS_POLICY_ID = 3,
    DDS_DEADLINE_QOS_POLICY_ID = 4,
    DDS_LATENCYBUDGET_QOS_POLICY_ID = 5,
    DDS_OWNERSHIP_QOS_POLICY_ID = 6,
    DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID = 7,
    DDS_LIVELINESS_QOS_POLICY_ID = 8,
    DDS_TIMEBASEDFILTER_QOS_POLICY_ID = 9,
    DDS_PARTITION_QOS_POLICY_ID = 10,
    DDS_RELIABILITY_QOS_POLICY_ID = 11,
    DDS_DESTINATIONORDER_QOS_POLICY_ID = 12,
    DDS_HISTORY_QOS_POLICY_ID = 13,
    DDS_RESOURCELIMITS_QOS_POLICY_ID = 14,
    DDS_ENTITYFACTORY_QOS_POLICY_ID = 15,
    DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID = 16,
    DDS_READERDATALIFECYCLE_QOS_POLICY_ID = 17,
    DDS_TOPICDATA_QOS_POLICY_ID = 18,
    DDS_GROUPDATA_QOS_POLICY_ID = 19,
    DDS_TRANSPORTPRIORITY_QOS_POLICY_ID = 20,
    DDS_LIFESPAN_QOS_POLICY_ID = 21,
    DDS_DURABILITYSERVICE_QOS_POLICY_ID = 22,
    DDS_DATA_REPRESENTATION_QOS_POLICY_ID = 23,
    DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID = 24,
    DDS_DATATAG_QOS_POLICY_ID = 25,
    DDS_WIREPROTOCOL_QOS_POLICY_ID = 1000,
    DDS_DISCOVERY_QOS_POLICY_ID = 1001,
    DDS_DATAREADERRESOURCELIMITS_QOS_POLICY_ID = 1003,
    DDS_DATAWRITERRESOURCELIMITS_QOS_POLICY_ID = 1004,
    DDS_DATAREADERPROTOCOL_QOS_POLICY_ID = 1005,
    DDS_DATAWRITERPROTOCOL_QOS_POLICY_ID = 1006,
    DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID = 1007,
    DDS_EVENT_QOS_POLICY_ID = 1008,
    DDS_DATABASE_QOS_POLICY_ID = 1009,
    DDS_RECEIVERPOOL_QOS_POLICY_ID = 1010,
    DDS_DISCOVERYCONFIG_QOS_POLICY_ID = 1011,
    DDS_EXCLUSIVEAREA_QOS_POLICY_ID = 1012,
    DDS_USEROBJECT_QOS_POLICY_ID = 1013,
    DDS_SYSTEMRESOURCELIMITS_QOS_POLICY_ID = 1014,
    DDS_TRANSPORTSELECTION_QOS_POLICY_ID = 1015,
    DDS_TRANSPORTUNICAST_QOS_POLICY_ID = 1016,
    DDS_TRANSPORTMULTICAST_QOS_POLICY_ID = 1017,
    DDS_TRANSPORTBUILTIN_QOS_POLICY_ID = 1018,
    DDS_TYPESUPPORT_QOS_POLICY_ID = 1019,
    DDS_PROPERTY_QOS_POLICY_ID = 1020,
    DDS_PUBLISHMODE_QOS_POLICY_ID = 1021,
    DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID = 1022,
    DDS_ENTITYNAME_QOS_POLICY_ID = 1023,
    DDS_SERVICE_QOS_POLICY_ID = 1025,
    DDS_BATCH_QOS_POLICY_ID = 1026,
    DDS_PROFILE_QOS_POLICY_ID = 1027,
    DDS_LOCATORFILTER_QOS_POLICY_ID = 1028,
    DDS_MULTICHANNEL_QOS_POLICY_ID = 1029,
    DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID = 1030,
    DDS_PUBLISHERPROTOCOL_QOS_POLICY_ID = 1031,
    DDS_SUBSCRIBERPROTOCOL_QOS_POLICY_ID = 1032,
    DDS_TOPICPROTOCOL_QOS_POLICY_ID = 1033,
    DDS_DOMAINPARTICIPANTPROTOCOL_QOS_POLICY_ID = 1034,
    DDS_AVAILABILITY_QOS_POLICY_ID = 1035,
    DDS_TRANSPORTMULTICASTMAPPING_QOS_POLICY_ID = 1036,
    DDS_LOGGING_QOS_POLICY_ID = 1037,
    DDS_TOPICQUERYDISPATCH_QOS_POLICY_ID = 1038,
    DDS_DATAWRITERTRANSFERMODE_QOS_POLICY_ID = 1039,
    DDS_MONITORING_QOS_POLICY_ID = 1040
} DDS_QosPolicyId_t;
typedef DDS_QosPolicyId_t DDS_QosPolicyId;

/* How often a policy was found incompatible. */
struct DDS_QosPolicyCount {
    DDS_QosPolicyId_t policy_id;
    DDS_Long count;
};
typedef struct DDS_QosPolicyCount DDS_QosPolicyCount;

/* The record the QoS to_string_w_params operations receive. */
struct DDS_QosPrintFormat {
    DDS_Boolean is_standalone;   /* write a whole document */
    DDS_Boolean print_private;   /* also write members that are not public */
    DDS_Long indent;             /* initial indentation depth */
};
typedef struct DDS_QosPrintFormat DDS_QosPrintFormat;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_QosPolicyCountSeq, DDS_QosPolicyCount)
DDS_SEQUENCE_EQUALS(DDS_QosPolicyCountSeq)

/* Names of the policies: DDS_<X>_QOS_POLICY_NAME for every valid id. */
#define DDS_QOS_POLICY_NAME_LIST(X) \
    X(USERDATA) X(DURABILITY) X(PRESENTATION) X(DEADLINE) X(LATENCYBUDGET) X(OWNERSHIP) \
    X(OWNERSHIPSTRENGTH) X(LIVELINESS) X(TIMEBASEDFILTER) X(PARTITION) X(RELIABILITY) \
    X(DESTINATIONORDER) X(HISTORY) X(RESOURCELIMITS) X(ENTITYFACTORY) X(WRITERDATALIFECYCLE) \
    X(READERDATALIFECYCLE) X(TOPICDATA) X(GROUPDATA) X(TRANSPORTPRIORITY) X(LIFESPAN) \
    X(DURABILITYSERVICE) X(DATA_REPRESENTATION) X(TYPE_CONSISTENCY_ENFORCEMENT) X(DATATAG) \
    X(WIREPROTOCOL) X(DISCOVERY) X(DATAREADERRESOURCELIMITS) X(DATAWRITERRESOURCELIMITS) \
    X(DATAREADERPROTOCOL) X(DATAWRITERPROTOCOL) X(DOMAINPARTICIPANTRESOURCELIMITS) X(EVENT) \
    X(DATABASE) X(RECEIVERPOOL) X(DISCOVERYCONFIG) X(EXCLUSIVEAREA) X(USEROBJECT) \
    X(SYSTEMRESOURCELIMITS) X(TRANSPORTSELECTION) X(TRANSPORTUNICAST) X(TRANSPORTMULTICAST) \
    X(TRANSPORTBUILTIN) X(TYPESUPPORT) X(PROPERTY) X(PUBLISHMODE) X(ASYNCHRONOUSPUBLISHER) \
    X(ENTITYNAME) X(SERVICE) X(BATCH) X(PROFILE) X(LOCATORFILTER) X(MULTICHANNEL) \
    X(TRANSPORTENCAPSULATION) X(PUBLISHERPROTOCOL) X(SUBSCRIBERPROTOCOL) X(TOPICPROTOCOL) \
    X(DOMAINPARTICIPANTPROTOCOL) X(AVAILABILITY) X(TRANSPORTMULTICASTMAPPING) X(LOGGING) \
    X(TOPICQUERYDISPATCH) X(DATAWRITERTRANSFERMODE) X(MONITORING)
#define DDS_QOS_POLICY_DECLARE_NAME(X) extern DDSCDllVariable const char *const DDS_##X##_QOS_POLICY_NAME;
DDS_QOS_POLICY_NAME_LIST(DDS_QOS_POLICY_DECLARE_NAME)
#undef DDS_QOS_POLICY_DECLARE_NAME

/* The policy's name; "Unknown" for 0, 1002, 1024 and any value that names no policy. */
DDSCDllExport const char *DDS_QosPolicyId_to_string(DDS_QosPolicyId_t id);
/* The policy's slot, 0 to 63 (one per valid id); -1 for the others. */
DDSCDllExport DDS_Long DDS_QosPolicyId_to_index(DDS_QosPolicyId_t id);
/* The presentation layer's policy id and back; -1, with an error message, without a counterpart. */
DDSCDllExport DDS_QosPolicyId_t DDS_QosPolicyId_from_presentation_idI(DDS_Long presentation_id);
DDSCDllExport DDS_Long DDS_QosPolicyId_to_presentation_idI(DDS_QosPolicyId_t id);

/* Fills the sequence with the entries of the core count array (n entries) whose count is positive.
 * DDS_RETCODE_OUT_OF_RESOURCES when the sequence cannot hold n elements. */
DDSCDllExport DDS_ReturnCode_t DDS_QosPolicyCountSeq_from_presentation_sequence(
        struct DDS_QosPolicyCountSeq *self, const struct DAVEQosPolicyCount *array, DDS_Long n);
/* Stores the first n elements into their slots of the core count array, which has
 * DAVE_QOS_POLICY_COUNT_SLOT_COUNT entries; elements without a slot are skipped with a message.
 * Always DDS_RETCODE_OK. */
DDSCDllExport DDS_ReturnCode_t DDS_QosPolicyCountSeq_to_presentation_sequence(
        struct DDS_QosPolicyCountSeq *self, struct DAVEQosPolicyCount *array, DDS_Long n);

/* Prepares a save context over buffer (NULL: count only) of size characters at the print
 * format's indentation. FALSE, with a message, when the core refuses. */
DDSCDllExport DDS_Boolean DDS_QosPolicy_setupVoxXmlSaveContext(struct VOXXMLSaveContext *context, char *buffer,
                                                               DDS_UnsignedLong size,
                                                               const struct DDS_QosPrintFormat *format);

DDS_EXTERN_C_END

#endif
