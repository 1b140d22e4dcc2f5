/* Reliability protocol settings of one reader and one writer, the reader and writer protocol
 * policies that embed them, and the writer's transfer mode. Conventions of the policy family: see
 * dds_c_qos_policy.h. None of these records owns memory: copy is assignment, finalize does nothing. */
#ifndef redevadi_dds_c_qos_protocol_h
#define redevadi_dds_c_qos_protocol_h

#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_guid.h"

/* The core's property records are declared here and not defined, because the functions below only
   take pointers to them. Code that includes this header can pass such a pointer along, but
   creating a record or reading a member needs the core's own definition. */
struct DAVESrReaderProperty;
struct DAVESrWriterProperty;
struct DAVEReaderProtocolProperty;
struct DAVEWriterProtocolProperty;

/* Members are held by value, so plain assignment copies the whole record. A new member is copied
   automatically, but defaults, consistency check, comparison, both conversions and save each have
   to be taught about it. Comparison follows declaration order by the family's rule, so moving a
   member can change which difference is reported first. */
struct DDS_RtpsReliableReaderProtocol_t {
    struct DDS_Duration_t min_heartbeat_response_delay;
    /* This member can be left out on request by both equalI and save. Callers should pass the same
       choice to both, or the comparison and the written XML disagree. Two records that differ only
       here, say 0 s against 1 s, are equal to equalI without the flag and different with it. */
    struct DDS_Duration_t max_heartbeat_response_delay;
    struct DDS_Duration_t heartbeat_suppression_duration;
    struct DDS_Duration_t nack_period;
    DDS_Long receive_window_size;
    struct DDS_Duration_t round_trip_time;
    struct DDS_Duration_t app_ack_period;
    struct DDS_Duration_t min_app_ack_response_keep_duration;
    DDS_Long samples_per_app_ack;
};
/* Both names denote the same type, so pointers to either are interchangeable. The operations take
   their prefix from the name without _t. */
typedef struct DDS_RtpsReliableReaderProtocol_t DDS_RtpsReliableReaderProtocol_t;
typedef struct DDS_RtpsReliableReaderProtocol_t DDS_RtpsReliableReaderProtocol;

/* The disable_positive_acks_ members here only tune that mode; the switch itself,
   disable_positive_acks, is in DDS_DataWriterProtocolQosPolicy. Compare records through the
   equality functions and not with memcmp, since any padding between members has unspecified bytes
   and could make equal settings look different. */
struct DDS_RtpsReliableWriterProtocol_t {
    DDS_Long low_watermark;
    DDS_Long high_watermark;
    struct DDS_Duration_t heartbeat_period;
    struct DDS_Duration_t fast_heartbeat_period;
    struct DDS_Duration_t late_joiner_heartbeat_period;
    struct DDS_Duration_t virtual_heartbeat_period;
    DDS_Long samples_per_virtual_heartbeat;
    DDS_Long max_heartbeat_retries;
    DDS_Boolean inactivate_nonprogressing_readers;
    DDS_Long heartbeats_per_max_samples;
    struct DDS_Duration_t min_nack_response_delay;
    struct DDS_Duration_t max_nack_response_delay;
    struct DDS_Duration_t nack_suppression_duration;
    DDS_Long max_bytes_per_nack_response;
    struct DDS_Duration_t disable_positive_acks_min_sample_keep_duration;
    struct DDS_Duration_t disable_positive_acks_max_sample_keep_duration;
    /* This is the private member that save treats apart. A difference from the base is not enough
       to get it written: if the base holds a changed value, this record holds the default and
       print_private is off, the XML does not mention it. */
    struct DDS_Duration_t disable_positive_acks_sample_min_separation;
    DDS_Boolean disable_positive_acks_enable_adaptive_sample_keep_duration;
    DDS_Boolean disable_positive_acks_enable_spin_wait;
    /* This and the other factors are whole numbers. Assigning a fraction silently drops the part
       after the point, so 0.95 would be stored as 0 and 1.05 as 1. */
    DDS_Long disable_positive_acks_decrease_sample_keep_duration_factor;
    DDS_Long disable_positive_acks_increase_sample_keep_duration_factor;
    DDS_Long min_send_window_size;
    DDS_Long max_send_window_size;
    struct DDS_Duration_t send_window_update_period;
    DDS_Long send_window_increase_factor;
    DDS_Long send_window_decrease_factor;
    DDS_Boolean enable_multicast_periodic_heartbeat;
    DDS_Long multicast_resend_threshold;
    DDS_Boolean disable_repair_piggyback_heartbeat;
};
typedef struct DDS_RtpsReliableWriterProtocol_t DDS_RtpsReliableWriterProtocol_t;
typedef struct DDS_RtpsReliableWriterProtocol_t DDS_RtpsReliableWriterProtocol;

/* The reliable-reader settings are embedded, not pointed to, so they live and are copied with the
   policy, and a pointer to them is valid only as long as the policy is. */
struct DDS_DataReaderProtocolQosPolicy {
    struct DDS_GUID_t virtual_guid;
    /* The stateless-reader test reads this together with meta_entity. Id 0x100 with meta_entity
       set is stateless; the same id with meta_entity clear is not, nor is a meta entity with
       another id such as 0x200. */
    DDS_UnsignedLong rtps_object_id;
    DDS_Boolean expects_inline_qos;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean propagate_dispose_of_unregistered_instances;
    DDS_Boolean propagate_unregister_of_disposed_instances;
    struct DDS_RtpsReliableReaderProtocol_t rtps_reliable_reader;
    DDS_Boolean vendor_specific_entity;
    DDS_Boolean meta_entity;
};
typedef struct DDS_DataReaderProtocolQosPolicy DDS_DataReaderProtocolQosPolicy;

/* Two members here, push_on_write and propagate_app_ack_with_no_response, have their counterparts
   in the core's reliable-writer property and not beside the other policy settings. The conversion
   of the embedded record therefore leaves them to the policy's conversion. */
struct DDS_DataWriterProtocolQosPolicy {
    struct DDS_GUID_t virtual_guid;
    DDS_UnsignedLong rtps_object_id;
    DDS_Boolean push_on_write;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean disable_inline_keyhash;
    DDS_Boolean serialize_key_with_dispose;
    DDS_Boolean propagate_app_ack_with_no_response;
    struct DDS_RtpsReliableWriterProtocol_t rtps_reliable_writer;
    struct DDS_SequenceNumber_t initial_virtual_sequence_number;
    DDS_Boolean vendor_specific_entity;
    DDS_Boolean meta_entity;
};
typedef struct DDS_DataWriterProtocolQosPolicy DDS_DataWriterProtocolQosPolicy;

/* A single flag in its own record, so that it forms a nested element in the XML. The operations on
   it take const pointers and never fill it in, so the flag must hold a value before the record is
   compared or saved. */
struct DDS_DataWriterShmemRefTransferModeSettings {
    DDS_Boolean enable_data_consistency_check;
};
typedef struct DDS_DataWriterShmemRefTransferModeSettings DDS_DataWriterShmemRefTransferModeSettings;

struct DDS_DataWriterTransferModeQosPolicy {
    struct DDS_DataWriterShmemRefTransferModeSettings shmem_ref_settings;
};
typedef struct DDS_DataWriterTransferModeQosPolicy DDS_DataWriterTransferModeQosPolicy;

/* The functions from here to DDS_EXTERN_C_END have C linkage, so they cannot be overloaded and
   each needs a distinct name. A new declaration belongs inside this block to be callable from C
   and C++ alike. */
DDS_EXTERN_C_BEGIN

/* ---- Reliable reader ---- */
DDSCDllExport void DDS_RtpsReliableReaderProtocol_get_default(struct DDS_RtpsReliableReaderProtocol_t *self);
/* Returns nothing, unlike the family's usual _copy, because an assignment cannot fail. The
   destination may hold old values or none at all; it owns nothing that would have to be released
   first. */
DDSCDllExport void DDS_RtpsReliableReaderProtocol_copy(struct DDS_RtpsReliableReaderProtocol_t *dst,
                                                       const struct DDS_RtpsReliableReaderProtocol_t *src);
/* The family's checks can judge a pair of members, so call this once after all changes are made.
   Checking after each single assignment could refuse a state that is only passed through on the
   way to a valid one. */
DDSCDllExport DDS_Boolean DDS_RtpsReliableReaderProtocol_is_consistentI(
        const struct DDS_RtpsReliableReaderProtocol_t *self);
/* Non-NULL records. With report the first difference is logged as a warning ("equal <member>");
 * max_heartbeat_response_delay is compared only when include_max_heartbeat_response_delay. */
DDSCDllExport DDS_Boolean DDS_RtpsReliableReaderProtocol_equalI(const struct DDS_RtpsReliableReaderProtocol_t *a,
                                                                const struct DDS_RtpsReliableReaderProtocol_t *b,
                                                                DDS_Boolean report,
                                                                DDS_Boolean include_max_heartbeat_response_delay);
/* By the family's rule this accepts NULL: two NULLs are equal and one NULL is not. equalI needs
   two records, so a caller with a possibly absent record comes here, and one that wants logging or
   the left-out member goes there. */
DDSCDllExport DDS_Boolean DDS_RtpsReliableReaderProtocol_equals(const struct DDS_RtpsReliableReaderProtocol_t *a,
                                                                const struct DDS_RtpsReliableReaderProtocol_t *b);
/* There is no return code because neither failure of the family's conversions can occur: the
   record has no enumeration that could lack a counterpart and no owned member to allocate. */
DDSCDllExport void DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(
        const struct DDS_RtpsReliableReaderProtocol_t *self, struct DAVESrReaderProperty *property);
/* The policy record comes first in both directions, so here the first argument is the destination,
   while in the conversion above it is the source. */
DDSCDllExport void DDS_RtpsReliableReaderProtocol_from_SrReaderProperty(
        struct DDS_RtpsReliableReaderProtocol_t *self, const struct DAVESrReaderProperty *property);
/* Each member through a value writer with the commented flag; with a base and without
 * include_max_heartbeat_response_delay that member is never written. */
DDSCDllExport void DDS_RtpsReliableReaderProtocol_save(const char *name,
                                                       const struct DDS_RtpsReliableReaderProtocol_t *self,
                                                       const struct DDS_RtpsReliableReaderProtocol_t *base,
                                                       DDS_Boolean commented,
                                                       DDS_Boolean include_max_heartbeat_response_delay,
                                                       struct VOXXMLSaveContext *context);

/* ---- Reliable writer ---- */
DDSCDllExport void DDS_RtpsReliableWriterProtocol_get_default(struct DDS_RtpsReliableWriterProtocol_t *self);
/* Does nothing today, but calling it lets callers treat this record like those that own memory. If
   a member ever owned memory, this function, the assignment in copy and the finalize of the
   embedding policy would all have to change together. */
DDSCDllExport void DDS_RtpsReliableWriterProtocol_finalize(struct DDS_RtpsReliableWriterProtocol_t *self);
DDSCDllExport void DDS_RtpsReliableWriterProtocol_copy(struct DDS_RtpsReliableWriterProtocol_t *dst,
                                                       const struct DDS_RtpsReliableWriterProtocol_t *src);
DDSCDllExport DDS_Boolean DDS_RtpsReliableWriterProtocol_is_consistentI(
        const struct DDS_RtpsReliableWriterProtocol_t *self);
/* Has no counterpart to the reader's include flag, so a caller cannot ask for a writer member to
   be left out. Both arguments are dereferenced as records; use the plain equals where one may be
   NULL. */
DDSCDllExport DDS_Boolean DDS_RtpsReliableWriterProtocol_is_equalI(const struct DDS_RtpsReliableWriterProtocol_t *a,
                                                                   const struct DDS_RtpsReliableWriterProtocol_t *b,
                                                                   DDS_Boolean report);
DDSCDllExport DDS_Boolean DDS_RtpsReliableWriterProtocol_equals(const struct DDS_RtpsReliableWriterProtocol_t *a,
                                                                const struct DDS_RtpsReliableWriterProtocol_t *b);
/* Fills every reliable-writer field except push-on-write and propagate-app-ack, which belong to
 * the writer protocol. */
DDSCDllExport void DDS_RtpsReliableWriterProtocol_to_presentation_qosI(
        const struct DDS_RtpsReliableWriterProtocol_t *self, struct DAVESrWriterProperty *property);
/* This record has no place for push-on-write and propagate-app-ack, so reading a property through
   this function alone loses both. The writer policy's conversion is the one that can keep them. */
DDSCDllExport void DDS_RtpsReliableWriterProtocol_from_presentation_qosI(
        struct DDS_RtpsReliableWriterProtocol_t *self, const struct DAVESrWriterProperty *property);
/* commented wraps the whole element in an XML comment; the private sample_min_separation is written
 * (in its own comment) only with print_private or when it differs from its default. */
DDSCDllExport void DDS_RtpsReliableWriterProtocol_save(const char *name,
                                                       const struct DDS_RtpsReliableWriterProtocol_t *self,
                                                       const struct DDS_RtpsReliableWriterProtocol_t *base,
                                                       DDS_Boolean commented, DDS_Boolean print_private,
                                                       struct VOXXMLSaveContext *context);

/* ---- Reader and writer protocol policies ---- */
DDSCDllExport void DDS_DataReaderProtocolQosPolicy_get_default(struct DDS_DataReaderProtocolQosPolicy *self);
DDSCDllExport void DDS_DataReaderProtocolQosPolicy_finalize(struct DDS_DataReaderProtocolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_consistentI(
        const struct DDS_DataReaderProtocolQosPolicy *self);
/* meta_entity set and rtps_object_id 0x100 or 0x201. */
DDSCDllExport DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_stateless_reader(
        const struct DDS_DataReaderProtocolQosPolicy *self);
/* Fills the wider reader protocol property, of which the reliable-reader settings are one part.
   Use the SrReaderProperty conversion when only that part is wanted. */
DDSCDllExport void DDS_DataReaderProtocolQosPolicy_to_presentation_qosI(
        const struct DDS_DataReaderProtocolQosPolicy *self, struct DAVEReaderProtocolProperty *property);
DDSCDllExport void DDS_DataReaderProtocolQosPolicy_from_presentation_qosI(
        struct DDS_DataReaderProtocolQosPolicy *self, const struct DAVEReaderProtocolProperty *property);
DDSCDllExport DDS_Boolean DDS_DataReaderProtocolQosPolicy_equals(const struct DDS_DataReaderProtocolQosPolicy *a,
                                                                 const struct DDS_DataReaderProtocolQosPolicy *b);
/* reliability_kind: the reader's reliability kind (1 reliable). */
DDSCDllExport void DDS_DataReaderProtocolQosPolicy_save(const struct DDS_DataReaderProtocolQosPolicy *self,
                                                        const struct DDS_DataReaderProtocolQosPolicy *base,
                                                        DDS_Boolean print_private, DDS_Long reliability_kind,
                                                        struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_DataWriterProtocolQosPolicy_get_default(struct DDS_DataWriterProtocolQosPolicy *self);
DDSCDllExport void DDS_DataWriterProtocolQosPolicy_finalize(struct DDS_DataWriterProtocolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_consistentI(
        const struct DDS_DataWriterProtocolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_stateless_writer(
        const struct DDS_DataWriterProtocolQosPolicy *self);
/* The two settings that the reliable-writer conversion leaves out have to be stored from the
   policy. A caller that converts only rtps_reliable_writer must set them itself, or the property
   keeps whatever they held before. */
DDSCDllExport void DDS_DataWriterProtocolQosPolicy_to_presentation_qosI(
        const struct DDS_DataWriterProtocolQosPolicy *self, struct DAVEWriterProtocolProperty *property);
DDSCDllExport void DDS_DataWriterProtocolQosPolicy_from_presentation_qosI(
        struct DDS_DataWriterProtocolQosPolicy *self, const struct DAVEWriterProtocolProperty *property);
DDSCDllExport DDS_Boolean DDS_DataWriterProtocolQosPolicy_equals(const struct DDS_DataWriterProtocolQosPolicy *a,
                                                                 const struct DDS_DataWriterProtocolQosPolicy *b);
/* Takes no reliability kind, unlike the reader's save. With a base that differs only in
   push_on_write, the family's rule gives an element holding just that member; with an equal base
   nothing is written. */
DDSCDllExport void DDS_DataWriterProtocolQosPolicy_save(const struct DDS_DataWriterProtocolQosPolicy *self,
                                                        const struct DDS_DataWriterProtocolQosPolicy *base,
                                                        DDS_Boolean print_private,
                                                        struct VOXXMLSaveContext *context);

/* ---- Transfer mode ---- */
DDSCDllExport DDS_Boolean DDS_DataWriterShmemRefTransferModeSettings_equals(
        const struct DDS_DataWriterShmemRefTransferModeSettings *a,
        const struct DDS_DataWriterShmemRefTransferModeSettings *b);
/* The element name comes from the caller because these settings are nested in another policy's
   element. A NULL base asks for the flag to be written regardless of its value. */
DDSCDllExport void DDS_DataWriterShmemRefTransferModeSettings_save(
        const char *name, const struct DDS_DataWriterShmemRefTransferModeSettings *self,
        const struct DDS_DataWriterShmemRefTransferModeSettings *base, struct VOXXMLSaveContext *context);
DDSCDllExport DDS_Boolean DDS_DataWriterTransferModeQosPolicy_equals(const struct DDS_DataWriterTransferModeQosPolicy *a,
                                                                     const struct DDS_DataWriterTransferModeQosPolicy *b);
/* When base is NULL, the nested save must be given NULL too, not the address of a member inside
   it, or the nested settings would be compared with a record that does not exist. */
DDSCDllExport void DDS_DataWriterTransferModeQosPolicy_save(const struct DDS_DataWriterTransferModeQosPolicy *self,
                                                            const struct DDS_DataWriterTransferModeQosPolicy *base,
                                                            struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
