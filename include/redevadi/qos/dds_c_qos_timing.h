/* Timing, ordering and ownership policies: deadline, latency budget, liveliness, time-based
 * filter, destination order, ownership, ownership strength and presentation. Conventions of the
 * policy family: see dds_c_qos_policy.h; what follows states only what is particular. */
#ifndef redevadi_dds_c_qos_timing_h
#define redevadi_dds_c_qos_timing_h

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_policy.h"

/* These core types appear below only behind pointers, so incomplete declarations are enough and
   code that sets a policy need not include core headers. A source file that touches their members
   has to include the full definitions. */
struct VOXNtpTime;
struct DAVELivelinessQosPolicy;
struct DAVEDestinationOrderQosPolicy;
struct DAVEOwnershipQosPolicy;
struct DAVEPresentationQosPolicy;

/* The values rise from the weakest to the strongest guarantee. DDS matches endpoints when the
   offered kind is at least the requested one, so the numeric order carries meaning: an offer of 1
   satisfies requests of 0 and 1, but not 2. */
typedef DDS_QOS_ENUM(DDS_LivelinessQosPolicyKind) {
    DDS_AUTOMATIC_LIVELINESS_QOS = 0,
    DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS = 1,
    DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS = 2
} DDS_LivelinessQosPolicyKind;

/* Ordered for the same offered-at-least-requested rule: a writer offering 1 can serve a reader
   asking for 0, while the reverse pair does not match. */
typedef DDS_QOS_ENUM(DDS_DestinationOrderQosPolicyKind) {
    DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS = 0,
    DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS = 1
} DDS_DestinationOrderQosPolicyKind;

/* An addition to the DDS standard, whose destination order policy has only the kind. It is a
   separate enum, so kind and scope can be set independently of each other. */
typedef DDS_QOS_ENUM(DDS_DestinationOrderQosPolicyScopeKind) {
    DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS = 0,
    DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS = 1
} DDS_DestinationOrderQosPolicyScopeKind;

/* Unlike the liveliness and destination order kinds, these have no rank: DDS requires writer and
   reader to use the same ownership kind, so neither value satisfies a request for the other. */
typedef DDS_QOS_ENUM(DDS_OwnershipQosPolicyKind) {
    DDS_SHARED_OWNERSHIP_QOS = 0,
    DDS_EXCLUSIVE_OWNERSHIP_QOS = 1
} DDS_OwnershipQosPolicyKind;

/* Values 0 to 2 widen step by step and can be ranked. Value 3 is not a wider scope, although it is
   the largest number: taken as a plain request, an offer of GROUP would fail, since 2 >= 3 is
   false. Code that compares scopes has to treat it separately. */
typedef DDS_QOS_ENUM(DDS_PresentationQosPolicyAccessScopeKind) {
    DDS_INSTANCE_PRESENTATION_QOS = 0,
    DDS_TOPIC_PRESENTATION_QOS = 1,
    DDS_GROUP_PRESENTATION_QOS = 2,
    DDS_HIGHEST_OFFERED_PRESENTATION_QOS = 3
} DDS_PresentationQosPolicyAccessScopeKind;

/* DDS also requires a reader's deadline period to be no shorter than its time-based filter's
   minimum separation. Each check below receives one policy only, so that rule has to be tested
   where both are at hand. */
struct DDS_DeadlineQosPolicy {
    struct DDS_Duration_t period;
};
typedef struct DDS_DeadlineQosPolicy DDS_DeadlineQosPolicy;

/* In DDS this is a hint about acceptable delay, not a limit that is enforced. */
struct DDS_LatencyBudgetQosPolicy {
    struct DDS_Duration_t duration;
};
typedef struct DDS_LatencyBudgetQosPolicy DDS_LatencyBudgetQosPolicy;

/* Zero-filled memory is not the default here: it would give a lease of zero and no assertions
   instead of an infinite lease and 3. Start from get_default and then change single members. */
struct DDS_LivelinessQosPolicy {
    DDS_LivelinessQosPolicyKind kind;         /* AUTOMATIC */
    struct DDS_Duration_t lease_duration;     /* infinite */
    /* A count, not a time: 3 assertions over a lease of 30 s average one every 10 s. */
    DDS_Long assertions_per_lease_duration;   /* 3 */
};
typedef struct DDS_LivelinessQosPolicy DDS_LivelinessQosPolicy;

/* Zero means no filtering. Otherwise a reader gets at most one sample of an instance per
   separation, so with 1 s an instance written ten times a second delivers about one sample in ten. */
struct DDS_TimeBasedFilterQosPolicy {
    struct DDS_Duration_t minimum_separation;  /* zero */
};
typedef struct DDS_TimeBasedFilterQosPolicy DDS_TimeBasedFilterQosPolicy;

/* A zero-filled record has the default kind and scope but a tolerance of zero instead of 30 s, so
   it compares as a different policy. */
struct DDS_DestinationOrderQosPolicy {
    DDS_DestinationOrderQosPolicyKind kind;             /* BY_RECEPTION_TIMESTAMP */
    DDS_DestinationOrderQosPolicyScopeKind scope;       /* INSTANCE_SCOPE */
    struct DDS_Duration_t source_timestamp_tolerance;   /* 30 s */
};
typedef struct DDS_DestinationOrderQosPolicy DDS_DestinationOrderQosPolicy;

struct DDS_OwnershipQosPolicy {
    DDS_OwnershipQosPolicyKind kind;  /* SHARED */
};
typedef struct DDS_OwnershipQosPolicy DDS_OwnershipQosPolicy;

/* Strength matters only under EXCLUSIVE ownership, where the strongest live writer of an instance
   owns it. It is kept apart from the ownership kind because it belongs to the writer alone and
   takes no part in matching. */
struct DDS_OwnershipStrengthQosPolicy {
    DDS_Long value;  /* 0; 0 to 1000000 */
};
typedef struct DDS_OwnershipStrengthQosPolicy DDS_OwnershipStrengthQosPolicy;

/* The access scope sets the extent over which coherent and ordered access apply; the two flags are
   independent of each other. */
struct DDS_PresentationQosPolicy {
    DDS_PresentationQosPolicyAccessScopeKind access_scope;  /* INSTANCE */
    DDS_Boolean coherent_access;                            /* FALSE */
    DDS_Boolean ordered_access;                             /* FALSE */
    /* The one member whose default is not zero, so clearing the record with zeros silently turns
       this off. */
    DDS_Boolean drop_incomplete_coherent_set;               /* TRUE */
};
typedef struct DDS_PresentationQosPolicy DDS_PresentationQosPolicy;

/* New prototypes belong between this line and the closing macro, so that C and C++ callers link to
   the same unmangled names. */
DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_Boolean DDS_DeadlineQosPolicy_is_consistentI(const struct DDS_DeadlineQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DeadlineQosPolicy_equals(const struct DDS_DeadlineQosPolicy *left,
                                                       const struct DDS_DeadlineQosPolicy *right);
/* Like the other save functions here, it returns nothing and takes both records as const, so
   output and any failure can reach the caller only through the context. */
DDSCDllExport void DDS_DeadlineQosPolicy_save(const struct DDS_DeadlineQosPolicy *self,
                                              const struct DDS_DeadlineQosPolicy *base,
                                              struct VOXXMLSaveContext *context);

/* with_recovery: the reader asks for RECOVER instance-state consistency. */
DDSCDllExport void DDS_DestinationOrderQosPolicy_get_default(struct DDS_DestinationOrderQosPolicy *self);
/* The flag comes from a different policy, so this record alone does not settle the answer. A
   change to either policy calls for a new check. */
DDSCDllExport DDS_Boolean DDS_DestinationOrderQosPolicy_is_consistentI(const struct DDS_DestinationOrderQosPolicy *self,
                                                                       DDS_Boolean with_recovery);
/* In these conversion names "presentation" means the core's presentation layer, not the DDS
   presentation policy. The caller provides the core record and should use it only after a
   successful return code. */
DDSCDllExport DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(
        const struct DDS_DestinationOrderQosPolicy *self, struct DAVEDestinationOrderQosPolicy *core);
/* The policy stays the first argument in both directions, so the source is first in "to" and
   second in "from"; const marks which one is read. */
DDSCDllExport DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(
        struct DDS_DestinationOrderQosPolicy *self, const struct DAVEDestinationOrderQosPolicy *core);
DDSCDllExport DDS_Boolean DDS_DestinationOrderQosPolicy_equals(const struct DDS_DestinationOrderQosPolicy *left,
                                                               const struct DDS_DestinationOrderQosPolicy *right);
DDSCDllExport void DDS_DestinationOrderQosPolicy_save(const struct DDS_DestinationOrderQosPolicy *self,
                                                      const struct DDS_DestinationOrderQosPolicy *base,
                                                      struct VOXXMLSaveContext *context);

/* Both words copied; equalI compares the words exactly and takes two records. */
DDSCDllExport struct DDS_LatencyBudgetQosPolicy *DDS_LatencyBudgetQosPolicy_copy(
        struct DDS_LatencyBudgetQosPolicy *self, const struct DDS_LatencyBudgetQosPolicy *src);
/* Exact comparison means that equal lengths of time written differently are unequal: 1 s and 0 ns
   does not match 0 s and 1000000000 ns. */
DDSCDllExport DDS_Boolean DDS_LatencyBudgetQosPolicy_equalI(const struct DDS_LatencyBudgetQosPolicy *left,
                                                            const struct DDS_LatencyBudgetQosPolicy *right);
/* The element `name`, inside an XML comment when in_comment is set. */
DDSCDllExport void DDS_LatencyBudgetQosPolicy_save(const char *name, const struct DDS_LatencyBudgetQosPolicy *self,
                                                   const struct DDS_LatencyBudgetQosPolicy *base,
                                                   DDS_Boolean in_comment, struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_LivelinessQosPolicy_get_default(struct DDS_LivelinessQosPolicy *self);
DDSCDllExport DDS_ReturnCode_t DDS_LivelinessQosPolicy_to_presentation_qos_policy(
        const struct DDS_LivelinessQosPolicy *self, struct DAVELivelinessQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_LivelinessQosPolicy_from_presentation_qos_policy(
        struct DDS_LivelinessQosPolicy *self, const struct DAVELivelinessQosPolicy *core);
/* is_writer: the assertion rules apply to writers (and topics) only. */
DDSCDllExport DDS_Boolean DDS_LivelinessQosPolicy_is_consistentI(const struct DDS_LivelinessQosPolicy *self,
                                                                 DDS_Boolean is_writer);
DDSCDllExport DDS_Boolean DDS_LivelinessQosPolicy_equals(const struct DDS_LivelinessQosPolicy *left,
                                                         const struct DDS_LivelinessQosPolicy *right);
DDSCDllExport void DDS_LivelinessQosPolicy_save(const struct DDS_LivelinessQosPolicy *self,
                                                const struct DDS_LivelinessQosPolicy *base,
                                                struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_TimeBasedFilterQosPolicy_get_default(struct DDS_TimeBasedFilterQosPolicy *self);
/* Plain conversion of the minimum separation (no special infinite or automatic values). */
DDSCDllExport void DDS_TimeBasedFilterQosPolicy_to_ntp_time(const struct DDS_TimeBasedFilterQosPolicy *self,
                                                            struct VOXNtpTime *time);
/* Neither direction returns a code, so a value that does not convert sensibly has to be caught
   before the call. */
DDSCDllExport void DDS_TimeBasedFilterQosPolicy_from_ntp_time(struct DDS_TimeBasedFilterQosPolicy *self,
                                                              const struct VOXNtpTime *time);
DDSCDllExport DDS_Boolean DDS_TimeBasedFilterQosPolicy_is_consistentI(const struct DDS_TimeBasedFilterQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_TimeBasedFilterQosPolicy_equals(const struct DDS_TimeBasedFilterQosPolicy *left,
                                                              const struct DDS_TimeBasedFilterQosPolicy *right);
DDSCDllExport void DDS_TimeBasedFilterQosPolicy_save(const struct DDS_TimeBasedFilterQosPolicy *self,
                                                     const struct DDS_TimeBasedFilterQosPolicy *base,
                                                     struct VOXXMLSaveContext *context);

/* No consistency check is declared here for ownership, so an unusable kind can be reported through
   the return code of the conversion to the core. */
DDSCDllExport void DDS_OwnershipQosPolicy_get_default(struct DDS_OwnershipQosPolicy *self);
DDSCDllExport DDS_ReturnCode_t DDS_OwnershipQosPolicy_to_presentation_qos_policy(
        const struct DDS_OwnershipQosPolicy *self, struct DAVEOwnershipQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_OwnershipQosPolicy_from_presentation_qos_policy(
        struct DDS_OwnershipQosPolicy *self, const struct DAVEOwnershipQosPolicy *core);
DDSCDllExport DDS_Boolean DDS_OwnershipQosPolicy_equals(const struct DDS_OwnershipQosPolicy *left,
                                                        const struct DDS_OwnershipQosPolicy *right);
DDSCDllExport void DDS_OwnershipQosPolicy_save(const struct DDS_OwnershipQosPolicy *self,
                                               const struct DDS_OwnershipQosPolicy *base,
                                               struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_OwnershipStrengthQosPolicy_get_default(struct DDS_OwnershipStrengthQosPolicy *self);
/* The record's stated range is 0 to 1000000, so -1 and 1000001 both lie outside it. */
DDSCDllExport DDS_Boolean DDS_OwnershipStrengthQosPolicy_is_consistentI(
        const struct DDS_OwnershipStrengthQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_OwnershipStrengthQosPolicy_equals(const struct DDS_OwnershipStrengthQosPolicy *left,
                                                                const struct DDS_OwnershipStrengthQosPolicy *right);
DDSCDllExport void DDS_OwnershipStrengthQosPolicy_save(const struct DDS_OwnershipStrengthQosPolicy *self,
                                                       const struct DDS_OwnershipStrengthQosPolicy *base,
                                                       struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_PresentationQosPolicy_get_default(struct DDS_PresentationQosPolicy *self);
/* The name uses the word in two senses: the DDS presentation policy first, then the core layer it
   is converted for. As with ownership, no separate consistency check is declared here. */
DDSCDllExport DDS_ReturnCode_t DDS_PresentationQosPolicy_to_presentation_qos_policy(
        const struct DDS_PresentationQosPolicy *self, struct DAVEPresentationQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_PresentationQosPolicy_from_presentation_qos_policy(
        struct DDS_PresentationQosPolicy *self, const struct DAVEPresentationQosPolicy *core);
DDSCDllExport DDS_Boolean DDS_PresentationQosPolicy_equals(const struct DDS_PresentationQosPolicy *left,
                                                           const struct DDS_PresentationQosPolicy *right);
DDSCDllExport void DDS_PresentationQosPolicy_save(const struct DDS_PresentationQosPolicy *self,
                                                  const struct DDS_PresentationQosPolicy *base,
                                                  struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
