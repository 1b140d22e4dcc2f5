/* The security plug-in suite: the record of function tables a plug-in library's create function
 * returns (logging, interceptor, authentication, access control), the records the tables pass,
 * and the services this library exports for plug-in libraries.
 *
 * Every table slot takes the address of its own table first and a DDS_TrustPluginException last
 * (set to {NULL, 0, 0} by the caller; the plug-in may set its message, which the caller never
 * frees). Boolean slots return non-zero for success; slots that create a handle return it (0 is
 * the nil handle and means failure); validation slots return a DDS_TrustValidationResult.
 * Values the core passes through unchanged (its buffers, discovery records and messages) appear
 * as void pointers. The record's layout, slot order and slot count are fixed: a plug-in library
 * built against this header fills the slots it implements and leaves the others NULL. */
#ifndef redevadi_dds_c_trust_plugins_h
#define redevadi_dds_c_trust_plugins_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/common/dds_c_string.h"

/* These types stay incomplete here because the tables only pass their addresses. They must still
   be declared at file scope: in C, a struct tag first seen inside a parameter list belongs to that
   prototype alone, so a later definition with the same tag would count as a different,
   incompatible type. */
struct ZIZOWorker;
struct DDS_DomainParticipantQos;
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;
/* The two core types are named by tag only, so a plug-in library can include this header without
   the core's own declarations. Code that looks inside them needs the core's headers as well. */
struct DAVEParticipant;
struct DAVEGuid;

/* ---- Records shared with the plug-ins ---------------------------------------------------------- */

typedef DDS_UnsignedLongLong DDS_TrustPluginHandle;
/* The cast gives the constant the full 64-bit handle type, so it keeps the right width in a
   comparison, an assignment or a variable argument list. Handles carry no type of their own: an
   identity, permissions, crypto or shared-secret handle passed in the wrong place compiles without
   a warning, so the argument order in the tables has to be checked by eye. */
#define DDS_TRUST_PLUGIN_HANDLE_NIL ((DDS_TrustPluginHandle) 0)

/* One record carries the failure details of one call. The plug-in need not write it, which is why
   the caller has to fill it first; otherwise an untouched record would be read back with whatever
   the stack held. */
struct DDS_TrustPluginException {
    /* The text stays the plug-in's property and may still be NULL after a failed call, so test it
       before printing it. */
    const char *message;
    /* Compare this with the two codes defined below to tell a refusal of properties (25) or an
       unknown subject name (24) from another failure. The value 0 is what the caller stored, so it
       says only that the plug-in gave no code. */
    DDS_Long code;
    DDS_Long minor_code;
};
typedef struct DDS_TrustPluginException DDS_TrustPluginException;
/* The values follow the member order: message, code, minor_code. As a brace list it works in a
   declaration; to reset a record that already exists, assign the members or copy an initialized
   record over it. */
#define DDS_TRUST_PLUGIN_EXCEPTION_INITIALIZER {NULL, 0, 0}
/* The exception code with which a plug-in refuses new properties as not allowed by security. */
#define DDS_TRUST_PLUGIN_EXCEPTION_CODE_NOT_ALLOWED 25
/* The exception code with which a plug-in reports that a subject name is unknown. */
#define DDS_TRUST_PLUGIN_EXCEPTION_CODE_NO_SUBJECT_NAME 24

/* Zero means success here, while in a Boolean slot zero means failure and in a handle slot zero is
   the nil handle. A test such as if (!result) therefore has opposite meanings for the two kinds of
   slot, so compare with the enumerators by name. */
typedef enum DDS_TrustValidationResult {
    DDS_TRUST_VALIDATION_OK = 0,
    DDS_TRUST_VALIDATION_FAILED = 1,
    /* Not a failure: the plug-in could not decide yet and the same step is to be tried again
       later. Code that treats every value other than 0 as an error would drop a peer that is still
       being validated. */
    DDS_TRUST_VALIDATION_PENDING_RETRY = 2,
    /* The two handshake states tell the sides apart. With this one the local side starts the
       exchange through begin_handshake_request; with the next one it waits for the peer's message
       and answers it through begin_handshake_reply, or carries on through process_handshake. */
    DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST = 3,
    DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE = 4,
    /* The handshake is complete on this side, but the message the call produced still has to reach
       the peer, which needs it to finish its own side. Handle it as a success that also sends; a
       plain comparison with DDS_TRUST_VALIDATION_OK misses it. */
    DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE = 5
} DDS_TrustValidationResult;

/* A token: a data holder (class id, properties, binary properties). */
typedef struct DDS_DataHolder DDS_TrustToken;

/* Each word is a set of algorithm bits. One supported set is held against three required sets,
   since builtin endpoints, the builtin endpoints that exchange keys and user endpoints may ask for
   different algorithms. A required set can be met when required & supported == required; with the
   default words below, supported 3 and required 2 give 2 & 3 = 2. */
struct DDS_ParticipantTrustInterceptorAlgorithmInfo {
    DDS_UnsignedLong supported_mask;
    DDS_UnsignedLong builtin_endpoints_required_mask;
    DDS_UnsignedLong builtin_kx_endpoints_required_mask;
    DDS_UnsignedLong user_endpoints_default_required_mask;
};
/* The member order matters beyond this struct: it is the order of the last four words of the
   ten-word algorithm record, so moving a member would also shift the meaning of those words. */
typedef struct DDS_ParticipantTrustInterceptorAlgorithmInfo DDS_ParticipantTrustInterceptorAlgorithmInfo;

/* DDS_ParticipantTrustAlgorithmInfo (the builtin topic data's record of ten words): trust chain
 * supported and required, message authentication supported and required, key establishment
 * supported and required, then the four words of the interceptor information above. */
#define DDS_PARTICIPANT_TRUST_ALGORITHM_INFO_DEFAULT {{7, 4, 5, 4, 3, 2, 3, 2, 2, 2}}
/* The first three pairs take the indexes 0 to 5, so the interceptor's supported mask is word 6 and
   its three required masks are words 7, 8 and 9. In the default above these are 3, 2, 2 and 2. The
   index has to move if a pair is ever put in front of them. */
#define DDS_PARTICIPANT_TRUST_ALGORITHM_INTERCEPTOR_INDEX 6

/* The required mask comes first here, while the participant's record above starts with the
   supported mask. Both are plain words of the same type, so a positional initializer copied from
   one record to the other would swap the two without a diagnostic. */
struct DDS_EndpointTrustInterceptorAlgorithmInfo {
    DDS_UnsignedLong required_mask;
    DDS_UnsignedLong supported_mask;
};
typedef struct DDS_EndpointTrustInterceptorAlgorithmInfo DDS_EndpointTrustInterceptorAlgorithmInfo;

/* Participant security attributes as the access-control plug-in gives them. */
struct DDS_ParticipantTrustAttributes {
    /* This flag and is_access_protected have no bit in the participant mask below; the core record
       has a DDS_Long member of the same name for each of them. The four flags that follow do have
       mask bits. */
    DDS_Boolean allow_unauthenticated_participants;
    DDS_Boolean is_access_protected;
    DDS_Boolean is_rtps_protected;
    DDS_Boolean is_rtps_psk_protected;
    DDS_Boolean is_discovery_protected;
    DDS_Boolean is_liveliness_protected;
    /* These hold places in the fixed layout. Removing them could move the members behind them, and
       a plug-in library that was built with the present layout would then write its words into the
       wrong members. */
    DDS_Boolean unused_flags[2];
    /* Bits that belong to the plug-in itself. The core record has a word of the same name, kept
       apart from attributes_mask so that the plug-in's bits cannot collide with the protection
       bits. */
    DDS_UnsignedLong plugin_participant_attributes;
    /* The sequence is embedded by value, so copying the whole record by assignment copies only its
       header and leaves two records referring to the same elements. Hand back just one of them
       through return_participant_sec_attributes. */
    struct DDS_PropertySeq ac_endpoint_properties;
    /* These six words and the four in interceptor are the ten words of the algorithm record in the
       same order: trust_chain_supported is word 0, key_establishment_required is word 5 and
       interceptor.supported_mask is word 6. */
    DDS_UnsignedLong trust_chain_supported;
    DDS_UnsignedLong trust_chain_required;
    DDS_UnsignedLong message_auth_supported;
    DDS_UnsignedLong message_auth_required;
    DDS_UnsignedLong key_establishment_supported;
    DDS_UnsignedLong key_establishment_required;
    struct DDS_ParticipantTrustInterceptorAlgorithmInfo interceptor;
    /* Room at the end of the record, part of its fixed size. The caller provides the storage and
       the plug-in fills it, so both sides must agree on the size as well as on the offsets. */
    DDS_UnsignedLong unused_words[2];
};
typedef struct DDS_ParticipantTrustAttributes DDS_ParticipantTrustAttributes;

/* Topic security attributes. */
struct DDS_TopicTrustAttributes {
    /* The four flags have the same names and order as the first four of the endpoint record below,
       but this record holds no sequence and no pointer. Copying it by assignment is enough, and
       the access-control table has no slot for returning it. */
    DDS_Boolean is_read_protected;
    DDS_Boolean is_write_protected;
    DDS_Boolean is_discovery_protected;
    DDS_Boolean is_liveliness_protected;
};
typedef struct DDS_TopicTrustAttributes DDS_TopicTrustAttributes;

/* Endpoint security attributes as the access-control plug-in gives them. */
struct DDS_EndpointTrustAttributes {
    /* The seven flags correspond to the seven protection bits defined below, but not in the same
       order: liveliness is the fourth flag here and the highest protection bit, 0x40, in the mask.
       A conversion has to go flag by flag; shifting a bit by the flag's position would give wrong
       results from the fourth flag on. */
    DDS_Boolean is_read_protected;
    DDS_Boolean is_write_protected;
    DDS_Boolean is_discovery_protected;
    DDS_Boolean is_liveliness_protected;
    DDS_Boolean is_submessage_protected;
    DDS_Boolean is_payload_protected;
    DDS_Boolean is_key_protected;
    DDS_UnsignedLong plugin_endpoint_attributes;
    /* Filled by get_datawriter_sec_attributes or get_datareader_sec_attributes and given back
       through the matching return slot. Until then the elements must stay reachable, because the
       core form refers to the plug-in's elements instead of holding its own. */
    struct DDS_PropertySeq ac_endpoint_properties;
    /* These two words have the order of DDS_EndpointTrustInterceptorAlgorithmInfo: required first,
       supported second. */
    DDS_UnsignedLong required_mask;
    DDS_UnsignedLong supported_mask;
};
typedef struct DDS_EndpointTrustAttributes DDS_EndpointTrustAttributes;

/* The same in the core's form. */
#define DDS_ENDPOINT_TRUST_MASK_READ_PROTECTED       0x1u
/* The bits are combined with OR. An endpoint with write and payload protection and a filled-in
   record has 0x2 | 0x10 | 0x80000000 = 0x80000012. */
#define DDS_ENDPOINT_TRUST_MASK_WRITE_PROTECTED      0x2u
#define DDS_ENDPOINT_TRUST_MASK_DISCOVERY_PROTECTED  0x4u
#define DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED 0x8u
#define DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED    0x10u
#define DDS_ENDPOINT_TRUST_MASK_KEY_PROTECTED        0x20u
/* The values of this set do not carry over to the participant's mask: liveliness is 0x40 here and
   0x4 there, discovery is 0x4 here and 0x2 there. Testing a word with a constant of the other set
   compiles and reads a different protection. */
#define DDS_ENDPOINT_TRUST_MASK_LIVELINESS_PROTECTED 0x40u
/* Tells a record that was filled in from one that is still all zero. Without it, an endpoint with
   no protection at all would have the mask 0, the same as no information; with it, such an
   endpoint has 0x80000000. Mask this bit out before testing whether there is any protection. */
#define DDS_ENDPOINT_TRUST_MASK_VALID                0x80000000u
struct DDS_EndpointTrustCoreAttributes {
    /* One word replaces the seven Boolean members of the plug-in's form, so a whole set of
       attributes can be compared or sent as a single number. */
    DDS_UnsignedLong mask;
    DDS_UnsignedLong plugin_endpoint_attributes;
    /* A pointer here, where the plug-in's form embeds the sequence. Test it for NULL before
       reading a length, and stop using it once the attributes have gone back to the plug-in. */
    struct DDS_PropertySeq *properties;   /* NULL: none; the elements are the plug-in's */
    DDS_UnsignedLong required_mask;
    DDS_UnsignedLong supported_mask;
};
typedef struct DDS_EndpointTrustCoreAttributes DDS_EndpointTrustCoreAttributes;

/* The participant security record handed to the core. */
#define DDS_PARTICIPANT_TRUST_MASK_RTPS_PROTECTED      0x1u
/* The participant's bits are numbered on their own. Message and discovery protection together in a
   filled-in record give 0x1 | 0x2 | 0x80000000 = 0x80000003. */
#define DDS_PARTICIPANT_TRUST_MASK_DISCOVERY_PROTECTED 0x2u
#define DDS_PARTICIPANT_TRUST_MASK_LIVELINESS_PROTECTED 0x4u
/* DDS_ParticipantTrustAttributes has no flag for this bit, so it cannot be derived from that
   record alone, unlike the four protection bits around it. */
#define DDS_PARTICIPANT_TRUST_MASK_KEY_REVISION        0x8u
#define DDS_PARTICIPANT_TRUST_MASK_RTPS_PSK_PROTECTED  0x10u
/* The same top bit as in the endpoint mask, for the same reason: a participant with nothing
   protected has 0x80000000, not 0. */
#define DDS_PARTICIPANT_TRUST_MASK_VALID               0x80000000u
struct DDS_ParticipantTrustCoreRecord {
    /* The first five members are DDS_Long, not DDS_Boolean as in the plug-in's record. Convert
       them one at a time; copying a block of memory from one record to the other would not line
       up. */
    DDS_Long allow_unauthenticated_participants;
    DDS_Long is_access_protected;
    DDS_Long is_non_secure_participant_discovery_mutable;
    DDS_Long participant_discovery_protection_key;
    DDS_Long preunregister_supported;
    /* Built from the DDS_PARTICIPANT_TRUST_MASK_ bits. The plug-in's own bits stay in the next
       word. */
    DDS_UnsignedLong attributes_mask;
    DDS_UnsignedLong plugin_participant_attributes;
    /* The ten words start with the trust chain pair, and the interceptor's four start at
       DDS_PARTICIPANT_TRUST_ALGORITHM_INTERCEPTOR_INDEX: 6 + 4 = 10 fills the array exactly. A
       change to the length has to go together with the default's ten values and the conversion
       functions. */
    DDS_UnsignedLong algorithm_info[10];
    /* Kept in the record so that the topic, reader and writer functions, which receive the record,
       can ask the access-control table without being given the handle separately. It is a plain
       number with no reference count, so the record must not be used for such checks after the
       permissions handle has been returned. */
    DDS_TrustPluginHandle permissions_handle;   /* the local permissions handle */
};
typedef struct DDS_ParticipantTrustCoreRecord DDS_ParticipantTrustCoreRecord;

/* The local participant's handles, tokens and protection overheads. */
struct DDS_ParticipantTrustHandles {
    /* The table signatures fix the order in which the three come into being:
       validate_local_identity gives identity, validate_local_permissions needs that identity, and
       register_local_participant needs both to give crypto. Release them the other way round, so
       that no handle outlives one it was made from. A member that is still nil marks a step that
       was not reached. */
    DDS_TrustPluginHandle crypto;
    DDS_TrustPluginHandle identity;
    DDS_TrustPluginHandle permissions;
};
typedef struct DDS_ParticipantTrustHandles DDS_ParticipantTrustHandles;
struct DDS_ParticipantTrustTokens {
    /* Each token goes back to the table that made it: this one through the authentication table's
       return_identity_token, the next through the access-control table's return_permissions_token.
       Returning one to the other table would hand a plug-in memory it did not provide. */
    DDS_TrustToken identity_token;
    DDS_TrustToken permissions_token;
};
typedef struct DDS_ParticipantTrustTokens DDS_ParticipantTrustTokens;
struct DDS_ParticipantTrustOverheads {
    /* Octets that protection may add, held as signed numbers like the result of the overhead
       function below, although the interceptor's bound slots give unsigned ones. Room for these
       has to be set aside before a message is built, because the protected form is longer than the
       plain one. */
    DDS_Long submessage;
    DDS_Long rtps_message;
    DDS_Long rtps_psk_message;
};
typedef struct DDS_ParticipantTrustOverheads DDS_ParticipantTrustOverheads;

struct DDS_TrustedParticipantInfo {
    /* The three octet arrays add up to 2 + 4 + 2 = 8, so word starts at offset 8. Where a 64-bit
       integer is aligned to 8, four octets of padding follow word and long_word starts at 16.
       Clear the record before filling it if it is ever compared or hashed as raw memory. */
    DDS_Octet vendor_id[2];
    DDS_Octet product_version[4];
    DDS_Octet extra[2];
    DDS_UnsignedLong word;
    DDS_UnsignedLongLong long_word;
};
typedef struct DDS_TrustedParticipantInfo DDS_TrustedParticipantInfo;

/* A buffer the core hands to the interceptor: `length` octets at `data`; an output buffer has room
 * for `capacity` octets and the plug-in sets its length. */
struct DDS_TrustBuffer {
    /* The record refers to the octets and does not own them. Whoever provides the buffer keeps it
       alive for the whole call. */
    DDS_Octet *data;
    /* For an input this is how much may be read. For an output it means something only after the
       plug-in has succeeded, so don't read it after a failed call. */
    DDS_UnsignedLong length;
    /* The limit the plug-in has to keep for an output. With a capacity of 100, a plain part of 80
       octets and 30 octets of added protection do not fit, since 80 + 30 = 110, and the call has
       to fail without writing past the end. */
    DDS_UnsignedLong capacity;
};
typedef struct DDS_TrustBuffer DDS_TrustBuffer;

/* ---- The tables --------------------------------------------------------------------------------- */

typedef void (*DDS_TrustPluginUnusedSlot)(void);

/* The smallest table, with six slots numbered 0 to 5: log is 2, set_domain_participant is 4 and
   delete_function is 5. */
struct DDS_TrustLoggingPlugin {
    /* The placeholders have the size of a function pointer and keep the slots behind them at their
       offsets. Their type takes no arguments and gives no result, so it does not describe a
       callable service; leave them NULL. */
    DDS_TrustPluginUnusedSlot unused_0, unused_1;
    /* The three untyped values have no declared meaning here, so the compiler cannot check what is
       passed. The caller and the plug-in have to agree on their types and their order, and a
       change on one side alone goes unnoticed until run time. */
    DDS_Boolean (*log)(struct DDS_TrustLoggingPlugin *self, DDS_Long level, void *a, void *b, void *c,
                       DDS_TrustPluginException *ex);
    DDS_TrustPluginUnusedSlot unused_3;
    DDS_Boolean (*set_domain_participant)(struct DDS_TrustLoggingPlugin *self, void *participant,
                                          DDS_TrustPluginException *ex);
    /* Takes the table, not the suite: it ends the logging part alone, while delete_plugins at the
       end of the suite takes the suite's address. */
    DDS_Boolean (*delete_function)(struct DDS_TrustLoggingPlugin *self, DDS_TrustPluginException *ex);
};
typedef struct DDS_TrustLoggingPlugin DDS_TrustLoggingPlugin;

/* What a secure participant passes the message and submessage transforms in their untyped
 * values. Buffers are DDS_TrustBuffer records: an input's data and length are set; an output's
 * data and capacity are set, the plug-in writes from data and sets length. Handles are passed by
 * address (const DDS_TrustPluginHandle *).
 *
 * - transform_outgoing_datawriter_submessage (self, out, plain, receiver count, receivers,
 *   writer, worker, ex): `plain` is one submessage of the local writer (DATA, DATA_FRAG,
 *   HEARTBEAT, HEARTBEAT_FRAG or GAP, its header included); `out` gets its secure form
 *   (SEC_PREFIX, SEC_BODY, SEC_POSTFIX); `receivers` lists `receiver count` crypto handles of
 *   matched remote readers (may be 0 and NULL); `writer` is the local writer's crypto handle.
 * - transform_outgoing_datareader_submessage: the same for a local reader's submessage (ACKNACK,
 *   NACK_FRAG), with remote writers as receivers and the local reader's handle.
 * - transform_outgoing_rtps_message (self, out, plain, receiver count, receivers, participant,
 *   flag, worker, ex): `plain` is a whole message (header first); `out` gets the header, then
 *   SRTPS_PREFIX, the protected submessages and SRTPS_POSTFIX; `receivers` are remote
 *   participants' crypto handles, `participant` the local one; flag 0 (1: pre-shared secret).
 * - transform_incoming_rtps_message (self, out, in, local participant, remote participant,
 *   worker, ex): `out` gets the plain message of the protected `in`.
 * - preprocess_interceptor_submsg (self, category, remote endpoint, local endpoint, in, local
 *   participant, remote participant, worker, ex): `in` holds a secure submessage (SEC_PREFIX to
 *   the end of SEC_POSTFIX); the plug-in sets the category (below) and the two endpoint crypto
 *   handles (DDS_TrustPluginHandle *) it is opened with.
 * - transform_incoming_datawriter_submessage / _datareader_submessage (self, out, in, local
 *   endpoint, remote endpoint, worker, ex): `out` gets the plain submessage (header included). */
#define DDS_TRUST_SUBMESSAGE_CATEGORY_DATAWRITER 2
/* The plug-in stores this number in *category for the submessages of a reader. It decides whether
   the submessage is then opened with transform_incoming_datareader_submessage or with the
   datawriter slot. */
#define DDS_TRUST_SUBMESSAGE_CATEGORY_DATAREADER 3
/* The same as the forwarder hands them to the core. */
#define DDS_TRUST_CORE_SUBMESSAGE_CATEGORY_DATAWRITER 2
/* Writers have the number 2 on both sides, but a reader is 3 for the plug-in and 1 for the core,
   so the value has to be translated on its way through. Passing it on unchanged would work for
   DATA and fail for ACKNACK, which makes such a mistake easy to overlook in a test that only looks
   at samples. */
#define DDS_TRUST_CORE_SUBMESSAGE_CATEGORY_DATAREADER 1

/* The name is declared ahead of the struct because the slots take a pointer to this very type as
   their first argument. The two larger tables that follow and the suite use the same pattern. */
typedef struct DDS_TrustInterceptorPlugin DDS_TrustInterceptorPlugin;
/* Registration builds up in layers. Slot 2 gives the local participant's crypto handle, slot 3
   combines it with a peer's handles and the shared secret, slots 4 and 6 hang local endpoints on
   the participant, and slots 5 and 7 pair a local endpoint with a remote one. Key tokens then go
   from slots 13, 15 and 17 on one side to slots 14, 16 and 18 on the other. Only with both in
   place can the transforms from slot 23 on serve that pair. */
struct DDS_TrustInterceptorPlugin {
    /* Watch the argument order further down. The slots that create a state take the tokens before
       the handles, while those that set a remote state take the two handles first. Slots 2, 4 and
       6 receive the algorithms through a pointer that is not const, so the plug-in may change them
       and the caller should read them again after the call. Tokens from the creating slots go back
       through slot 20, those of a key revision through slot 42. */
    DDS_TrustPluginUnusedSlot unused_0, unused_1;
    /* 2 */ DDS_TrustPluginHandle (*register_local_participant)(
            DDS_TrustInterceptorPlugin *self, DDS_ParticipantTrustAlgorithmInfo *algorithms,
            DDS_TrustPluginHandle identity, DDS_TrustPluginHandle permissions, const struct DDS_PropertySeq *properties,
            const DDS_ParticipantTrustAttributes *attributes, DDS_TrustPluginException *ex);
    /* 3 */ DDS_TrustPluginHandle (*register_matched_remote_participant)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle local_crypto, DDS_TrustPluginHandle remote_identity,
            DDS_TrustPluginHandle remote_permissions, DDS_TrustPluginHandle shared_secret,
            DDS_TrustPluginException *ex);
    /* 4 */ DDS_TrustPluginHandle (*register_local_datawriter)(
            DDS_TrustInterceptorPlugin *self, DDS_EndpointTrustInterceptorAlgorithmInfo *algorithms,
            DDS_TrustPluginHandle participant_crypto, const struct DDS_PropertySeq *properties,
            const DDS_EndpointTrustAttributes *attributes, const struct DDS_GUID_t *guid, DDS_TrustPluginException *ex);
    /* 5 */ DDS_TrustPluginHandle (*register_matched_remote_datareader)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle local_writer_crypto,
            DDS_TrustPluginHandle remote_participant_crypto, DDS_TrustPluginHandle shared_secret,
            DDS_TrustPluginException *ex);
    /* 6 */ DDS_TrustPluginHandle (*register_local_datareader)(
            DDS_TrustInterceptorPlugin *self, DDS_EndpointTrustInterceptorAlgorithmInfo *algorithms,
            DDS_TrustPluginHandle participant_crypto, const struct DDS_PropertySeq *properties,
            const DDS_EndpointTrustAttributes *attributes, const struct DDS_GUID_t *guid, DDS_TrustPluginException *ex);
    /* 7 */ DDS_TrustPluginHandle (*register_matched_remote_datawriter)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle local_reader_crypto,
            DDS_TrustPluginHandle remote_participant_crypto, DDS_TrustPluginHandle shared_secret,
            DDS_TrustPluginException *ex);
    /* 8 */ DDS_Boolean (*preunregister_datawriter)(DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle handle,
                                                    DDS_TrustPluginException *ex);
    /* 9 */ DDS_Boolean (*preunregister_datareader)(DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle handle,
                                                    DDS_TrustPluginException *ex);
    /* 10 */ DDS_Boolean (*unregister_participant)(DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle handle,
                                                   DDS_TrustPluginException *ex);
    /* 11 */ DDS_Boolean (*unregister_datawriter)(DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle handle,
                                                  DDS_TrustPluginException *ex);
    /* 12 */ DDS_Boolean (*unregister_datareader)(DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle handle,
                                                  DDS_TrustPluginException *ex);
    /* 13 */ DDS_Boolean (*create_local_participant_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, struct DDS_DataHolderSeq *tokens, DDS_TrustPluginHandle local,
            DDS_TrustPluginHandle remote, DDS_TrustPluginException *ex);
    /* 14 */ DDS_Boolean (*set_remote_participant_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle local, DDS_TrustPluginHandle remote,
            const struct DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex);
    /* 15 */ DDS_Boolean (*create_local_datawriter_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, struct DDS_DataHolderSeq *tokens, DDS_TrustPluginHandle local,
            DDS_TrustPluginHandle remote, DDS_TrustPluginException *ex);
    /* 16 */ DDS_Boolean (*set_remote_datawriter_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle local, DDS_TrustPluginHandle remote,
            const struct DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex);
    /* 17 */ DDS_Boolean (*create_local_datareader_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, struct DDS_DataHolderSeq *tokens, DDS_TrustPluginHandle local,
            DDS_TrustPluginHandle remote, DDS_TrustPluginException *ex);
    /* 18 */ DDS_Boolean (*set_remote_datareader_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle local, DDS_TrustPluginHandle remote,
            const struct DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex);
    /* 19 */ DDS_Boolean (*set_local_datawriter_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle writer, const struct DDS_DataHolderSeq *tokens,
            DDS_TrustPluginException *ex);
    /* 20 */ DDS_Boolean (*return_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                     struct DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex);
    /* 21 */ DDS_Boolean (*transform_outgoing_local_datawriter_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle writer, struct DDS_DataHolderSeq *tokens,
            void *value, struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 22 */ DDS_Boolean (*transform_incoming_local_datawriter_interceptor_state)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle writer, struct DDS_DataHolderSeq *tokens,
            void *value, struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 23 */ DDS_Boolean (*transform_outgoing_serialized_data)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustBuffer *out, const DDS_TrustBuffer *in, DDS_Long value,
            DDS_TrustPluginHandle writer, struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 24 */ DDS_Boolean (*transform_outgoing_datawriter_submessage)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, DDS_Long value, void *c, void *d,
            struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 25 */ DDS_Boolean (*transform_outgoing_datareader_submessage)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, DDS_Long value, void *c, void *d,
            struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 26 */ DDS_Boolean (*transform_outgoing_rtps_message)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, DDS_Long value, void *c, void *d,
            DDS_Boolean flag, struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 27 */ DDS_Boolean (*transform_outgoing_rtps_message_with_preshared_secret)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, DDS_Long value, void *c, void *d,
            DDS_Boolean flag, struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 28 */ DDS_Boolean (*preprocess_interceptor_submsg)(
            DDS_TrustInterceptorPlugin *self, DDS_Long *category, void *a, void *b, void *c, void *d, void *e,
            struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 29 */ DDS_Boolean (*transform_incoming_rtps_message_with_preshared_secret)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, void *c, void *d, struct ZIZOWorker *worker,
            DDS_TrustPluginException *ex);
    /* 30 */ DDS_Boolean (*transform_incoming_rtps_message)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, void *c, void *d, struct ZIZOWorker *worker,
            DDS_TrustPluginException *ex);
    /* 31 */ DDS_Boolean (*transform_incoming_datawriter_submessage)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, void *c, void *d, struct ZIZOWorker *worker,
            DDS_TrustPluginException *ex);
    /* 32 */ DDS_Boolean (*transform_incoming_datareader_submessage)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, void *c, void *d, struct ZIZOWorker *worker,
            DDS_TrustPluginException *ex);
    /* 33 */ DDS_Boolean (*transform_incoming_serialized_data)(
            DDS_TrustInterceptorPlugin *self, DDS_TrustBuffer *out, const DDS_TrustBuffer *in,
            DDS_TrustPluginHandle reader, DDS_TrustPluginHandle writer, struct ZIZOWorker *worker,
            DDS_TrustPluginException *ex);
    /* 34 */ DDS_Long (*get_transformed_outgoing_serialized_sample_size)(DDS_TrustInterceptorPlugin *self,
                                                                        DDS_Long size, DDS_TrustPluginException *ex);
    /* 35 */ DDS_UnsignedLong (*get_submessage_overhead_bound_1)(DDS_TrustInterceptorPlugin *self, DDS_Long zero,
                                                                 DDS_TrustPluginException *ex);
    /* 36 */ DDS_UnsignedLong (*get_submessage_overhead_bound_2)(DDS_TrustInterceptorPlugin *self, DDS_Long zero,
                                                                 DDS_TrustPluginException *ex);
    /* 37 */ DDS_UnsignedLong (*get_rtps_overhead_bound)(DDS_TrustInterceptorPlugin *self, DDS_Long zero,
                                                         DDS_TrustPluginException *ex);
    /* 38 */ DDS_UnsignedLong (*get_transformed_rtps_message_with_preshared_secret_max_serialized_size)(
            DDS_TrustInterceptorPlugin *self, DDS_Long size, DDS_TrustPluginException *ex);
    /* 39 */ DDS_Boolean (*create_local_key_revision)(DDS_TrustInterceptorPlugin *self, DDS_UnsignedLong *revision,
                                                      DDS_TrustPluginHandle crypto, DDS_TrustPluginException *ex);
    /* 40 */ DDS_Boolean (*create_local_key_revision_tokens)(
            DDS_TrustInterceptorPlugin *self, struct DDS_DataHolderSeq *latest, struct DDS_DataHolderSeq *all,
            DDS_UnsignedLong value, DDS_TrustPluginHandle crypto, DDS_TrustPluginException *ex);
    /* 41 */ DDS_Boolean (*set_remote_key_revision_tokens)(
            DDS_TrustInterceptorPlugin *self, void *reserved, DDS_TrustPluginHandle remote_crypto,
            const struct DDS_DataHolderSeq *tokens, DDS_TrustPluginException *ex);
    /* 42 */ DDS_Boolean (*return_local_key_revision_tokens)(DDS_TrustInterceptorPlugin *self,
                                                             struct DDS_DataHolderSeq *tokens,
                                                             DDS_TrustPluginException *ex);
    /* 43 */ DDS_Boolean (*activate_local_key_revision)(DDS_TrustInterceptorPlugin *self, DDS_TrustPluginHandle crypto,
                                                        DDS_UnsignedLong revision, DDS_TrustPluginException *ex);
    /* 44 */ DDS_Boolean (*retransform_outgoing_serialized_data)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, void *c, struct ZIZOWorker *worker,
            DDS_TrustPluginException *ex);
    /* 45 */ DDS_Boolean (*retransform_outgoing_serialized_data_from_durable_writer_history)(
            DDS_TrustInterceptorPlugin *self, void *a, void *b, void *c, const struct DDS_DataHolderSeq *tokens,
            DDS_Boolean flag, struct ZIZOWorker *worker, DDS_TrustPluginException *ex);
    /* 46 */ DDS_Boolean (*set_properties)(DDS_TrustInterceptorPlugin *self, const struct DDS_PropertySeq *properties,
                                           DDS_TrustPluginException *ex);
};

/* The authentication table runs from the local identity to a secret shared with one peer. Its
   handles are inputs to the other two tables: the identity goes to access control, and the
   identity and the shared secret go to the interceptor's registration slots. */
typedef struct DDS_TrustAuthenticationPlugin DDS_TrustAuthenticationPlugin;
/* The path for a peer is slot 5, then slot 7 or 8 depending on which side begins, then slot 9 for
   each further message. After success, slot 11 gives the peer's credential, which access control
   needs to validate the peer's permissions, and slot 13 gives the secret. What these calls hand
   out is given back through slots 10 and 14 to 18, so an abandoned handshake still has something
   to return. */
struct DDS_TrustAuthenticationPlugin {
    /* Slot 2 takes a candidate key and writes an adjusted one, because the participant's key is
       bound to its identity. What follows has to use the adjusted key; a participant that went on
       with the candidate would announce a key that does not match its identity. */
    DDS_TrustPluginUnusedSlot unused_0, unused_1;
    /* 2 */ DDS_TrustValidationResult (*validate_local_identity)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle *identity, struct DDS_GUID_t *adjusted_key,
            DDS_Long domain_id, const struct DDS_DomainParticipantQos *qos, const struct DDS_GUID_t *candidate_key,
            DDS_TrustPluginException *ex);
    /* 3 */ DDS_Boolean (*get_identity_token)(DDS_TrustAuthenticationPlugin *self, DDS_TrustToken *token,
                                              DDS_TrustPluginHandle identity, DDS_TrustPluginException *ex);
    /* 4 */ DDS_Boolean (*set_permissions_credential_and_token)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle identity, const DDS_TrustToken *credential,
            const DDS_TrustToken *token, DDS_TrustPluginException *ex);
    /* 5 */ DDS_TrustValidationResult (*validate_remote_identity)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle *remote_identity,
            DDS_TrustToken *local_auth_request, const DDS_TrustToken *remote_auth_request,
            DDS_TrustPluginHandle local_identity, const DDS_TrustToken *remote_identity_token,
            const struct DDS_GUID_t *remote_guid, DDS_TrustPluginException *ex);
    /* 6 */ DDS_Long (*validate_identity_status)(DDS_TrustAuthenticationPlugin *self, struct DDS_Time_t *time,
                                                 void *value, DDS_TrustPluginException *ex);
    /* 7 */ DDS_TrustValidationResult (*begin_handshake_request)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle *handshake, DDS_TrustToken *message_out,
            DDS_TrustPluginHandle initiator, DDS_TrustPluginHandle replier, const void *serialized_local_data,
            DDS_TrustPluginException *ex);
    /* 8 */ DDS_TrustValidationResult (*begin_handshake_reply)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle *handshake, DDS_TrustToken *message_out,
            const DDS_TrustToken *message_in, DDS_TrustPluginHandle initiator, DDS_TrustPluginHandle replier,
            const void *serialized_local_data, DDS_TrustPluginException *ex);
    /* 9 */ DDS_TrustValidationResult (*process_handshake)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustToken *message_out, const DDS_TrustToken *message_in,
            DDS_TrustPluginHandle handshake, DDS_TrustPluginException *ex);
    /* 10 */ DDS_Boolean (*return_handshake_message_token)(DDS_TrustAuthenticationPlugin *self, DDS_TrustToken *token,
                                                          DDS_TrustPluginException *ex);
    /* 11 */ DDS_Boolean (*get_authenticated_peer_credential_token)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustToken *token, DDS_TrustPluginHandle handshake,
            DDS_TrustPluginException *ex);
    /* 12 */ DDS_Boolean (*get_local_credential_token)(DDS_TrustAuthenticationPlugin *self, DDS_TrustToken *token,
                                                      DDS_TrustPluginHandle identity, DDS_TrustPluginException *ex);
    /* 13 */ DDS_Boolean (*get_shared_secret)(DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle *secret,
                                             DDS_TrustPluginHandle handshake, void *value,
                                             DDS_TrustPluginHandle remote_identity, DDS_TrustPluginException *ex);
    /* 14 */ DDS_Boolean (*return_sharedsecret_handle)(DDS_TrustAuthenticationPlugin *self,
                                                      DDS_TrustPluginHandle handle, DDS_TrustPluginException *ex);
    /* 15 */ DDS_Boolean (*return_authenticated_peer_credential_token)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustToken *token, DDS_TrustPluginException *ex);
    /* 16 */ DDS_Boolean (*return_identity_token)(DDS_TrustAuthenticationPlugin *self, DDS_TrustToken *token,
                                                 DDS_TrustPluginException *ex);
    /* 17 */ DDS_Boolean (*return_handshake_handle)(DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle handle,
                                                   DDS_TrustPluginException *ex);
    /* 18 */ DDS_Boolean (*return_identity_handle)(DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle handle,
                                                  DDS_TrustPluginException *ex);
    /* 19 */ DDS_Boolean (*set_local_participant_trusted_state)(DDS_TrustAuthenticationPlugin *self, void *a,
                                                               void *b, DDS_TrustPluginException *ex);
    /* 20 */ DDS_Boolean (*verify_remote_participant_trusted_state)(DDS_TrustAuthenticationPlugin *self, void *a,
                                                                   void *b, void *c, DDS_TrustPluginException *ex);
    /* 21 */ DDS_Long (*get_max_private_signature_size)(DDS_TrustAuthenticationPlugin *self,
                                                       DDS_TrustPluginException *ex);
    /* 22 */ DDS_Boolean (*private_sign)(DDS_TrustAuthenticationPlugin *self, DDS_UnsignedLong *out, void *value,
                                        DDS_TrustPluginException *ex);
    /* 23 */ DDS_Boolean (*verify_private_signature)(DDS_TrustAuthenticationPlugin *self, void *a, void *b, void *c,
                                                    DDS_TrustPluginException *ex);
    /* 24 */ DDS_Boolean (*set_remote_participant_info)(DDS_TrustAuthenticationPlugin *self,
                                                       DDS_TrustPluginHandle remote_identity,
                                                       const DDS_TrustedParticipantInfo *info,
                                                       DDS_TrustPluginException *ex);
    /* 25 */ DDS_Boolean (*set_properties)(DDS_TrustAuthenticationPlugin *self, const struct DDS_PropertySeq *properties,
                                           DDS_TrustPluginException *ex);
    /* 26 */ DDS_Boolean (*set_participant_sec_attributes)(DDS_TrustAuthenticationPlugin *self,
                                                          DDS_ParticipantTrustAttributes *attributes,
                                                          DDS_TrustPluginException *ex);
    /* 27 */ DDS_Long (*get_subject_name_string_from_subject_name_handle)(
            DDS_TrustAuthenticationPlugin *self, char *buffer, DDS_UnsignedLong size, DDS_TrustPluginHandle subject,
            DDS_TrustPluginException *ex);
    /* 28 */ DDS_TrustPluginHandle (*get_subject_name_handle_from_subject_name_string)(
            DDS_TrustAuthenticationPlugin *self, const char *name, DDS_TrustPluginException *ex);
    /* 29 */ DDS_Boolean (*return_subject_name_handle)(DDS_TrustAuthenticationPlugin *self,
                                                      DDS_TrustPluginHandle handle, DDS_TrustPluginException *ex);
    /* 30 */ DDS_TrustPluginHandle (*get_subject_name_handle_from_identity_handle)(
            DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle identity, DDS_TrustPluginException *ex);
    /* 31 */ DDS_Boolean (*check_identity_matches_subject_name)(DDS_TrustAuthenticationPlugin *self,
                                                               DDS_TrustPluginHandle identity,
                                                               DDS_TrustPluginHandle subject,
                                                               DDS_TrustPluginException *ex);
    /* Keeps get_domain_participant at index 33. That slot is the only one in this table without an
       exception argument, so a NULL result comes without an explanation. It also returns an
       untyped pointer, which the caller has to convert to the right type itself. */
    DDS_TrustPluginUnusedSlot unused_32;
    /* 33 */ void *(*get_domain_participant)(DDS_TrustAuthenticationPlugin *self, DDS_TrustPluginHandle handle);
    /* 34 */ DDS_Boolean (*set_remote_credential_token)(DDS_TrustAuthenticationPlugin *self,
                                                       DDS_TrustPluginHandle remote_identity,
                                                       const struct DDS_DataHolderSeq *tokens,
                                                       DDS_TrustPluginException *ex);
};

/* The access-control table answers two kinds of question: whether something may be created or
   matched (the check slots), and how it has to be protected (the attribute slots). A permissions
   handle from slot 2 or slot 9 stands for the participant in most of these calls. */
typedef struct DDS_TrustAccessControlPlugin DDS_TrustAccessControlPlugin;
/* Local and remote checks use different permissions handles: slots 4 and 11 to 13 ask about the
   local participant's own entities, slots 10, 14 and 15 about those of a peer. A handle from slot
   2 passed to a remote check would ask whether the local participant may do what the peer is
   doing. */
struct DDS_TrustAccessControlPlugin {
    /* What the get slots fill in goes back through a slot of the same kind: 5 with 7, 6 with 8, 18
       with 22, 20 with 23 and 21 with 24. Slot 19 has no partner, because the topic attributes
       hold only flags. The slot numbers in the comments are also the offsets in units of function
       pointers, so a new slot belongs at the end. */
    DDS_TrustPluginUnusedSlot unused_0, unused_1;
    /* 2 */ DDS_TrustPluginHandle (*validate_local_permissions)(
            DDS_TrustAccessControlPlugin *self, DDS_TrustPluginHandle identity, DDS_Long domain_id,
            const struct DDS_DomainParticipantQos *qos, DDS_TrustPluginException *ex);
    /* 3 */ DDS_Boolean (*return_permission_handle)(DDS_TrustAccessControlPlugin *self, DDS_TrustPluginHandle handle,
                                                    DDS_TrustPluginException *ex);
    /* 4 */ DDS_Boolean (*check_create_participant)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_TrustPluginHandle permissions, DDS_Long domain_id,
                                                    const struct DDS_DomainParticipantQos *qos,
                                                    DDS_TrustPluginException *ex);
    /* 5 */ DDS_Boolean (*get_permissions_token)(DDS_TrustAccessControlPlugin *self, DDS_TrustToken *token,
                                                 DDS_TrustPluginHandle permissions, DDS_TrustPluginException *ex);
    /* 6 */ DDS_Boolean (*get_permissions_credential_token)(DDS_TrustAccessControlPlugin *self, DDS_TrustToken *token,
                                                            DDS_TrustPluginHandle permissions,
                                                            DDS_TrustPluginException *ex);
    /* 7 */ DDS_Boolean (*return_permissions_token)(DDS_TrustAccessControlPlugin *self, DDS_TrustToken *token,
                                                    DDS_TrustPluginException *ex);
    /* 8 */ DDS_Boolean (*return_permissions_credential_token)(DDS_TrustAccessControlPlugin *self,
                                                               DDS_TrustToken *token, DDS_TrustPluginException *ex);
    /* 9 */ DDS_TrustPluginHandle (*validate_remote_permissions)(
            DDS_TrustAccessControlPlugin *self, DDS_TrustPluginHandle local_identity,
            DDS_TrustPluginHandle remote_identity, const DDS_TrustToken *remote_permissions_token,
            const DDS_TrustToken *remote_credential_token, DDS_TrustPluginException *ex);
    /* 10 */ DDS_Boolean (*check_remote_participant)(DDS_TrustAccessControlPlugin *self,
                                                     DDS_TrustPluginHandle permissions, DDS_Long domain_id,
                                                     const void *participant_data, DDS_TrustPluginException *ex);
    /* 11 */ DDS_Boolean (*check_create_datawriter)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_TrustPluginHandle permissions, DDS_Long domain_id,
                                                    const char *topic_name, const struct DDS_DataWriterQos *qos,
                                                    const struct DDS_PublisherQos *publisher_qos,
                                                    DDS_TrustPluginException *ex);
    /* 12 */ DDS_Boolean (*check_create_datareader)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_TrustPluginHandle permissions, DDS_Long domain_id,
                                                    const char *topic_name, const struct DDS_DataReaderQos *qos,
                                                    const struct DDS_SubscriberQos *subscriber_qos,
                                                    DDS_TrustPluginException *ex);
    /* 13 */ DDS_Boolean (*check_create_topic)(DDS_TrustAccessControlPlugin *self, DDS_TrustPluginHandle permissions,
                                               DDS_Long domain_id, const char *topic_name,
                                               const struct DDS_TopicQos *qos, DDS_TrustPluginException *ex);
    /* 14 */ DDS_Boolean (*check_remote_datawriter)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_TrustPluginHandle permissions, DDS_Long domain_id,
                                                    const void *publication_data, DDS_TrustPluginException *ex);
    /* 15 */ DDS_Boolean (*check_remote_datareader)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_TrustPluginHandle permissions, DDS_Long domain_id,
                                                    const void *subscription_data, DDS_Boolean relay_only,
                                                    DDS_TrustPluginException *ex);
    /* 16 */ DDS_Boolean (*check_local_datawriter_match)(DDS_TrustAccessControlPlugin *self, void *a, void *b,
                                                         void *c, void *d, DDS_TrustPluginException *ex);
    /* 17 */ DDS_Boolean (*check_local_datareader_match)(DDS_TrustAccessControlPlugin *self, void *a, void *b,
                                                         void *c, void *d, DDS_TrustPluginException *ex);
    /* 18 */ DDS_Boolean (*get_participant_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                          DDS_ParticipantTrustAttributes *attributes,
                                                          DDS_TrustPluginHandle permissions, DDS_Long domain_id,
                                                          DDS_TrustPluginException *ex);
    /* 19 */ DDS_Boolean (*get_topic_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_TrustPluginHandle permissions, const char *topic_name,
                                                    DDS_TopicTrustAttributes *attributes, DDS_TrustPluginException *ex);
    /* 20 */ DDS_Boolean (*get_datawriter_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                         DDS_TrustPluginHandle permissions, const char *topic_name,
                                                         DDS_EndpointTrustAttributes *attributes,
                                                         DDS_TrustPluginException *ex);
    /* 21 */ DDS_Boolean (*get_datareader_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                         DDS_TrustPluginHandle permissions, const char *topic_name,
                                                         DDS_EndpointTrustAttributes *attributes,
                                                         DDS_TrustPluginException *ex);
    /* 22 */ DDS_Boolean (*return_participant_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                             DDS_ParticipantTrustAttributes *attributes,
                                                             DDS_TrustPluginException *ex);
    /* 23 */ DDS_Boolean (*return_datawriter_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                            DDS_EndpointTrustAttributes *attributes,
                                                            DDS_TrustPluginException *ex);
    /* 24 */ DDS_Boolean (*return_datareader_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                            DDS_EndpointTrustAttributes *attributes,
                                                            DDS_TrustPluginException *ex);
};

/* A suite may be valid and still have NULL slots, since only required ones and incomplete packages
   are reported. Code that calls an optional slot has to test it first. */
typedef struct DDS_TrustPluginSuite DDS_TrustPluginSuite;
struct DDS_TrustPluginSuite {
    /* Holds the first place in the fixed layout, so the logging table starts one pointer behind
       the start of the suite. Nothing in this header gives it a meaning; leave it in place and
       don't rely on its value. */
    void *reserved;
    /* The four tables are embedded by value, not referred to by pointers. The address of a table
       passed to a slot therefore points into the suite, and a plug-in that keeps private data
       behind its suite can work its way back from there. For the same reason a copied suite would
       give the slots different addresses; use the one the plug-in created. */
    DDS_TrustLoggingPlugin logging;
    DDS_TrustInterceptorPlugin interceptor;
    DDS_TrustAuthenticationPlugin authentication;
    DDS_TrustAccessControlPlugin access_control;
    /* Ending has two steps with separate slots: this one stops the plug-ins while the suite still
       exists, and the next one releases it. After delete_plugins neither the suite nor a table
       inside it may be touched. */
    DDS_Boolean (*shutdown_plugins)(DDS_TrustPluginSuite *self);
    DDS_Boolean (*delete_plugins)(DDS_TrustPluginSuite *self);
};

/* What a plug-in library's create function looks like: it stores the new suite in *suite (or
 * leaves it NULL on failure); its own result is not used. */
typedef void *(*DDS_TrustPluginSuiteCreateFunction)(DDS_TrustPluginSuite **suite,
                                                    const struct DDS_PropertySeq *properties);

/* ---- The adapter --------------------------------------------------------------------------------- */

struct DDS_ParticipantBuiltinTopicDataPool;
/* The pools are also named by tag alone; the adapter stores just their addresses, so this header
   does not depend on how they are built. */
struct DDS_PublicationBuiltinTopicDataPool;
struct DDS_SubscriptionBuiltinTopicDataPool;
struct VOXOsapiLibrary;

/* The adapter joins one plug-in suite to one participant. It keeps what has to last between calls:
   the suite, the library its code lives in, one token, and the pools of builtin topic data for the
   remote entities that access control is asked about. */
struct DDS_DomainParticipantTrustPlugins {
    /* The first member, so the address of the adapter is also the address of this pointer. This
       matters for the functions below that take a pointer to a pointer: given the adapter itself
       through a cast, they would take the suite for an adapter. */
    DDS_TrustPluginSuite *suite;
    /* Belongs to the access-control plug-in and goes back through
       return_permissions_credential_token while the suite still exists. It is kept here, not among
       DDS_ParticipantTrustTokens, so returning those tokens does not cover it. */
    DDS_TrustToken permissions_credential_token;
    /* One pool per kind of remote entity, matching the untyped data arguments of the
       access-control slots 10, 14 and 15. The three may be set one after another, so a partly
       built adapter can have some of them still NULL. */
    struct DDS_ParticipantBuiltinTopicDataPool *participant_pool;
    struct DDS_PublicationBuiltinTopicDataPool *publication_pool;
    struct DDS_SubscriptionBuiltinTopicDataPool *subscription_pool;
    /* The code behind the suite's slots lives in this loaded library. It has to stay loaded until
       delete_plugins has returned; unloading it earlier would leave the slots pointing at
       addresses that are no longer mapped. */
    struct VOXOsapiLibrary *library;
    /* Single octets used as flags, kept in the adapter so that they can be read without asking the
       plug-in again. */
    DDS_Octet allow_unauthenticated;
    DDS_Octet preshared_secret;
};
typedef struct DDS_DomainParticipantTrustPlugins DDS_DomainParticipantTrustPlugins;

/* Endpoint security types (getEndpointTypeFrom*). */
#define DDS_TRUST_ENDPOINT_TYPE_BUILTIN_UNPROTECTED 0
/* The channel over which participants send each other their key tokens. It has a number of its own
   because its keys cannot themselves arrive through that exchange, so it can't be handled like the
   other protected builtin endpoints. */
#define DDS_TRUST_ENDPOINT_TYPE_VOLATILE_SECURE     1
/* Carries the announcements of endpoints whose topic has is_discovery_protected set; those of
   other endpoints use the ordinary builtin ones, type 0. */
#define DDS_TRUST_ENDPOINT_TYPE_DISCOVERY_SECURE    2
#define DDS_TRUST_ENDPOINT_TYPE_SERVICE_REQUEST_SECURE 3
/* In the RTPS protocol the participant message topic carries liveliness assertions, so this type
   goes with the liveliness flags of the attributes, not with the discovery flags. */
#define DDS_TRUST_ENDPOINT_TYPE_PARTICIPANT_MESSAGE_SECURE 4
#define DDS_TRUST_ENDPOINT_TYPE_INSTANCE_STATE_SECURE 5
#define DDS_TRUST_ENDPOINT_TYPE_SECURITY_LOG        6
#define DDS_TRUST_ENDPOINT_TYPE_MONITORING          7
#define DDS_TRUST_ENDPOINT_TYPE_MONITORING_LOGGING  8
/* The one type for endpoints an application creates. Type 0 is a real answer as well, an
   unprotected builtin endpoint, so neither a zero result nor a test for non-zero tells user
   endpoints apart; compare with 9. */
#define DDS_TRUST_ENDPOINT_TYPE_USER                9

/* The functions from here on are exported with C linkage. A plug-in library written in C++ would
   otherwise look for mangled names and not find them. */
DDS_EXTERN_C_BEGIN

/* A suite with every slot NULL: the initializer a plug-in may start from. */
extern DDSCDllVariable const DDS_TrustPluginSuite DDS_TRUST_PLUGIN_SUITE_DEFAULT;

/* Validity of a suite and of each table: every missing required slot is logged. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_checkValidity(const DDS_TrustPluginSuite *suite,
                                                                          struct ZIZOWorker *worker);
/* The four table checks take their table by const address and only read it, so a plug-in library
   can also run one on a table it is still building. The log entries need the worker. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_checkLoggingValidity(const DDS_TrustLoggingPlugin *table,
                                                                                 struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(
        const DDS_TrustAuthenticationPlugin *table, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(
        const DDS_TrustAccessControlPlugin *table, struct ZIZOWorker *worker);
/* The interceptor has the most slots, 47 counting the two placeholders, and several of them make
   sense only together, such as those of key revisions (39 to 43). For groups like these the
   package check below accepts all or none. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(
        const DDS_TrustInterceptorPlugin *table, struct ZIZOWorker *worker);
/* A package of slots is valid when all of them or none are set; each missing one is logged. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent(
        const void *const *functions, const char *const *names, DDS_Long count, struct ZIZOWorker *worker);

/* Lifecycle: initialize loads and validates the suite named by "com.vox.serv.load_plugin" (which the
 * caller guarantees is present); finalize releases whatever a full or partial initialize left. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_initialize(
        DDS_DomainParticipantTrustPlugins *self, const struct DDS_DomainParticipantQos *qos, void *worker_factory,
        DDS_UnsignedLong worker_tss_key, struct ZIZOWorker *worker);
/* Returns a DDS return code, where 0 is success, while finalize below returns a Boolean, where 0
   is failure. The two results cannot be tested in the same way. This function also takes the
   address of a pointer to the adapter, finalize the adapter itself. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_shutdown(DDS_DomainParticipantTrustPlugins **self,
                                                                          struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_finalize(DDS_DomainParticipantTrustPlugins *self,
                                                                     struct ZIZOWorker *worker);
/* The property policy is passed without const, so this function may change the caller's
   properties. Give it the policy that is really going to be used, not a temporary copy. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_setupSecureProperties(
        DDS_DomainParticipantTrustPlugins **self, struct DDS_PropertyQosPolicy *properties,
        struct ZIZOWorker *worker);

/* The local participant's security state. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
        DDS_DomainParticipantTrustPlugins *self, DDS_ParticipantTrustHandles *handles,
        DDS_ParticipantTrustCoreRecord *record, DDS_ParticipantTrustTokens *tokens,
        DDS_ParticipantTrustOverheads *overheads, struct DAVEGuid *guid, DDS_Long domain_id,
        const struct DDS_DomainParticipantQos *qos, struct ZIZOWorker *worker);
/* Gives back the handles and the tokens of the state obtained above. The core record and the
   overheads are not passed, since they hold only numbers and own nothing. The record's copy of the
   permissions handle is no longer valid afterwards. */
DDSCDllExport void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityState(
        DDS_DomainParticipantTrustPlugins *self, DDS_ParticipantTrustHandles *handles,
        DDS_ParticipantTrustTokens *tokens, struct ZIZOWorker *worker);
/* For the case in which the tokens have already gone back or are still needed: the handles are
   returned without them. Calling this and the function above for the same handles would return
   them twice unless they have been set to nil in between. */
DDSCDllExport void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(
        DDS_DomainParticipantTrustPlugins *self, DDS_ParticipantTrustHandles *handles, struct ZIZOWorker *worker);
/* The shape of the interceptor's slots 35 to 37, so their addresses can be put in an array and
   called in a loop. Slot 34 does not fit, because it returns a signed number. Slot 38 has the same
   type but expects a message size where these expect 0, so it must not be put in the same array. */
typedef DDS_UnsignedLong (*DDS_TrustOverheadBoundFunction)(DDS_TrustInterceptorPlugin *self, DDS_Long zero,
                                                           DDS_TrustPluginException *ex);
/* count has to be the number of entries in functions, because a pointer carries no length. The
   slots return unsigned numbers and the result is signed, so a bound above 2147483647 cannot be
   represented in it. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_getOverhead(
        const struct DDS_DomainParticipantQos *qos, const char *property_name, DDS_UnsignedLong base,
        DDS_UnsignedLong extra, DDS_TrustInterceptorPlugin *interceptor, DDS_Long count,
        const DDS_TrustOverheadBoundFunction *functions);

/* The output comes first in this family. Both directions have the same two kinds of argument in
   swapped places, so the names decide: toPresentation writes the core's words, fromPresentation
   reads them. core is a bare pointer, and the caller has to provide all ten words. */
DDSCDllExport DDS_Boolean DDS_ParticipantTrustAlgorithmInfo_toPresentation(DDS_UnsignedLong *core,
                                                                           const DDS_ParticipantTrustAlgorithmInfo *in);
DDSCDllExport DDS_Boolean DDS_ParticipantTrustAlgorithmInfo_fromPresentation(DDS_ParticipantTrustAlgorithmInfo *out,
                                                                             const DDS_UnsignedLong *core);
/* Fills only the interceptor's four members. The core argument carries no length or index, so the
   type does not show which word it has to point at; look at an existing call before adding
   another. */
DDSCDllExport DDS_Boolean DDS_ParticipantTrustInterceptorAlgorithmInfo_fromPresentation(
        DDS_ParticipantTrustInterceptorAlgorithmInfo *out, const DDS_UnsignedLong *core);
/* Two words are involved here, not ten, and the input record has the required mask first. An array
   meant for the participant's algorithms must not be reused for this one. */
DDSCDllExport DDS_Boolean DDS_EndpointTrustInterceptorAlgorithmInfo_toPres(
        DDS_UnsignedLong *core, const DDS_EndpointTrustInterceptorAlgorithmInfo *in);

/* Called by the authentication plug-in when a handle's status changes. */
DDSCDllExport void DDS_DomainParticipantTrustPlugins_on_status_changed(DDS_TrustAuthenticationPlugin *table,
                                                                       DDS_TrustPluginHandle handle,
                                                                       DDS_Long status);

/* Topic and endpoint attributes. */
DDSCDllExport const char *DDS_DomainParticipantTrustPlugins_getExternalTopicName(const char *name);
/* Takes the permissions handle directly, while the topic check below takes the whole core record
   and finds the handle in it. The result is a record of flags, so the caller has nothing to return
   afterwards. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(
        DDS_DomainParticipantTrustPlugins **self, DDS_TopicTrustAttributes *attributes,
        DDS_TrustPluginHandle permissions, const char *topic_name, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_checkCreateTopic(
        DDS_DomainParticipantTrustPlugins **self, const DDS_ParticipantTrustCoreRecord *record, DDS_Long domain_id,
        const char *topic_name, const struct DDS_TopicQos *qos, struct ZIZOWorker *worker);
/* Besides the plug-in's answer for the topic this needs the participant's interceptor masks, which
   hold the required sets for builtin, key-exchange and user endpoints. The entity id tells which
   of these groups the endpoint is in; the topic name alone would not be enough. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(
        DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustAttributes *attributes,
        const DDS_ParticipantTrustInterceptorAlgorithmInfo *algorithms, DDS_TrustPluginHandle permissions,
        const char *topic_name, DDS_UnsignedLong entity_id, struct ZIZOWorker *worker);
/* To be called once for each record filled by the function above, also when a later step fails.
   The plug-in has separate return slots for writers (23) and readers (24), so the record must go
   back as the kind it was obtained for. The exception record comes from the caller, who can then
   report the failure in its own words. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(
        DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustAttributes *attributes, DDS_Long kind,
        DDS_TrustPluginException *ex);
/* The parent's QoS comes before the endpoint's here, while the plug-in's check_create_datareader
   takes the endpoint's first. Keep this in mind when passing the arguments on. The writer's
   function below has the same difference from its slot. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
        DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustCoreAttributes *out,
        const DDS_ParticipantTrustCoreRecord *record, DDS_Long domain_id, const char *topic_name,
        const struct DDS_SubscriberQos *subscriber_qos, const struct DDS_DataReaderQos *reader_qos,
        DDS_UnsignedLong entity_id, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(
        DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustCoreAttributes *out,
        const DDS_ParticipantTrustCoreRecord *record, DDS_Long domain_id, const char *topic_name,
        const struct DDS_PublisherQos *publisher_qos, const struct DDS_DataWriterQos *writer_qos,
        DDS_UnsignedLong entity_id, struct ZIZOWorker *worker);
/* Goes from the plug-in's form with separate flags to the core's mask. The sequence becomes a
   pointer on the way, so the input record has to stay alive, and must not be returned to the
   plug-in, as long as the output is in use. */
DDSCDllExport DDS_Boolean DDS_EndpointTrustAttributes_toSecAttributes(DDS_EndpointTrustCoreAttributes *out,
                                                                      const DDS_EndpointTrustAttributes *in);
DDSCDllExport DDS_Boolean DDS_EndpointTrustAttributes_fromSecAttributes(DDS_EndpointTrustAttributes *out,
                                                                        const DDS_EndpointTrustCoreAttributes *in);
/* Despite its name it takes the core form, not a DDS_EndpointTrustAttributes. The plug-in's form
   goes back through returnEndpointSecAttributes instead; the two calls do not replace each other. */
DDSCDllExport void DDS_EndpointTrustAttributes_finalize(DDS_EndpointTrustCoreAttributes *self);

/* Services for plug-in libraries. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName(const char *name);
/* Gives the same set of types as the lookup by name, for callers that have only an entity id, for
   example from a received submessage, which carries no topic name. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(DDS_UnsignedLong entity_id);
/* The flag after a sample hash's 16-octet digest and one further octet (the lowest bit of its
 * eighteenth octet). */
DDSCDllExport DDS_Boolean DDS_SampleHash_is_valid(const DDS_Octet *sample_hash);
/* The secure submessages' wire forms (SEC_PREFIX, SEC_BODY, SEC_POSTFIX, SRTPS_PREFIX,
 * SRTPS_POSTFIX, INFO_SRC): the serializers return 0 or 1, the readers the core's result. */
struct MIGRtpsTrustBuffer;
/* These records are passed by address and declared by tag only. A plug-in library that wants to
   build a crypto header or a receiver's code needs the core's definition of them. */
struct MIGRtpsTrustCryptoHeader;
struct MIGRtpsTrustReceiverMac;
/* The id is an argument because one function writes both prefixes, the one for a single submessage
   and the one for a whole message. The postfix must then get the id of the same pair, or the
   reader will not find the end that belongs to this start. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(
        struct MIGRtpsTrustBuffer *out, DDS_Octet id, const struct MIGRtpsTrustCryptoHeader *header,
        DDS_Boolean little_endian);
/* Comes last on the wire, after the content has been protected, since the common code is known
   only then. count is the number of entries at receiver_macs, one for each receiver that gets a
   code of its own. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg(
        struct MIGRtpsTrustBuffer *out, DDS_Octet id, const DDS_Octet *common_mac,
        const struct MIGRtpsTrustReceiverMac *receiver_macs, DDS_UnsignedLong count, DDS_Boolean little_endian);
/* Has no id argument, because the body exists in one form only: a whole protected message carries
   its submessages between prefix and postfix instead. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_serialize_body_submsg(struct MIGRtpsTrustBuffer *out,
                                                                              const DDS_Octet *content,
                                                                              DDS_UnsignedLong length,
                                                                              DDS_Boolean little_endian);
/* The readers take no byte-order argument, unlike the writers: in RTPS the lowest bit of a
   submessage's flags tells the order of its numbers. length is what is left in the buffer, not the
   size of the submessage, which comes back in content_length. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(const DDS_Octet *data,
                                                                                  DDS_UnsignedLong length,
                                                                                  DDS_Octet *id, DDS_Octet *flags,
                                                                                  DDS_UnsignedLong *content_length);
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(
        const DDS_Octet *data, DDS_UnsignedLong length, DDS_Octet id, struct MIGRtpsTrustCryptoHeader *header);
/* max_count is the room at receiver_macs and *count the number found, so the two must not be mixed
   up: with room for 4 entries, a postfix that announces 6 must not lead to 6 being written.
   common_mac is a bare pointer, and the caller provides the room for the whole code. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(
        const DDS_Octet *data, DDS_UnsignedLong length, DDS_Octet id, DDS_Octet *common_mac,
        struct MIGRtpsTrustReceiverMac *receiver_macs, DDS_UnsignedLong max_count, DDS_UnsignedLong *count);
/* Needed because the postfix is not at a fixed place: any number of submessages may lie between
   the prefix and it. The position is given as an offset, which still holds if the buffer is later
   moved or copied. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_skip_to_submsg(const DDS_Octet *data,
                                                                       DDS_UnsignedLong length, DDS_Octet id,
                                                                       DDS_UnsignedLong *offset);
/* Hands out an address and a length and is given no buffer to copy into. Keep data alive and
   unchanged for as long as content is in use. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_body(const DDS_Octet *data,
                                                                         DDS_UnsignedLong length,
                                                                         const DDS_Octet **content,
                                                                         DDS_UnsignedLong *content_length);
/* In a protected message the header in front stays readable, so its contents are repeated in an
   INFO_SRC submessage inside the protected part, where they can be verified. rtps_header has no
   length argument and must point at a complete header, which is 20 octets in RTPS. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(
        struct MIGRtpsTrustBuffer *out, const DDS_Octet *rtps_header, DDS_Boolean little_endian);
/* The receiving counterpart: it holds the protected INFO_SRC against the header that arrived in
   front of the message. It makes sense only after the message has been opened, and a mismatch
   means that the header is not the one the sender protected. */
DDSCDllExport DDS_Long DDS_DomainParticipantTrustPlugins_validate_infosrc(const DDS_Octet *data,
                                                                         DDS_UnsignedLong length,
                                                                         const DDS_Octet *rtps_header);
/* A remote participant's vendor, product version, protocol version and builtin endpoints from its
 * discovery record. */
struct DAVEParticipantParameter;
/* Produces the record that the authentication table's set_remote_participant_info takes. The
   output holds only numbers and octets, no pointers, so it stays usable after the discovery record
   is gone. */
DDSCDllExport DDS_Boolean DDS_TrustedParticipantInfo_fromPresentationQosPolicy(
        DDS_TrustedParticipantInfo *out, const struct DAVEParticipantParameter *in);

/* Closes the C linkage opened above. A declaration added after this line would get a mangled name
   in C++. */
DDS_EXTERN_C_END

#endif
