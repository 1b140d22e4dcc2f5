/* Times, durations and sequence numbers, with their conversions to the core's NTP time.
 *
 * NTP time counts whole seconds and fractions of 2^-32 seconds. A nanosecond count converts to the
 * fraction rounded down and back rounded up, so every count from 0 to 999999999 survives the round
 * trip unchanged. The sentinel values (infinite, invalid, automatic) convert to the core's own. */
#ifndef redevadi_dds_c_infrastructure_time_h
#define redevadi_dds_c_infrastructure_time_h

#include "redevadi/common/dds_c_basic_types.h"

struct VOXNtpTime;
struct VOXXMLSaveContext;

/* A point in time: seconds and nanoseconds (normally 0 to 999999999). */
struct DDS_Time_t {
    DDS_LongLong sec;
    DDS_UnsignedLong nanosec;
};
typedef struct DDS_Time_t DDS_Time_t;

/* A span of time. Infinite when sec is 0x7FFFFFFF, or when the low 31 bits of nanosec are all set. */
struct DDS_Duration_t {
    DDS_Long sec;
    DDS_UnsignedLong nanosec;
};
typedef struct DDS_Duration_t DDS_Duration_t;

/* The 64-bit number high * 2^32 + low. */
struct DDS_SequenceNumber_t {
    DDS_Long high;
    DDS_UnsignedLong low;
};
typedef struct DDS_SequenceNumber_t DDS_SequenceNumber_t;

/* Initializers of the constant values below, for static records. */
#define DDS_TIME_INFINITE_INITIALIZER {0x7FFFFFFFFFFFFFFFLL, 0xFFFFFFFFu}
#define DDS_TIME_INVALID_INITIALIZER {-1, 0xFFFFFFFFu}
#define DDS_DURATION_INFINITE_INITIALIZER {0x7FFFFFFF, 0x7FFFFFFFu}
#define DDS_DURATION_ZERO_INITIALIZER {0, 0u}
#define DDS_DURATION_AUTO_INITIALIZER {-1, 0u}
#define DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER {-1, 0xFFFFFFFFu}

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const struct DDS_Time_t DDS_TIME_INFINITE;
extern DDSCDllVariable const struct DDS_Time_t DDS_TIME_MAX;
extern DDSCDllVariable const struct DDS_Time_t DDS_TIME_INVALID;
extern DDSCDllVariable const DDS_LongLong DDS_TIME_INVALID_SEC;
extern DDSCDllVariable const DDS_UnsignedLong DDS_TIME_INVALID_NSEC;
extern DDSCDllVariable const struct DDS_Time_t DDS_TIME_AUTO;
extern DDSCDllVariable const DDS_LongLong DDS_TIME_MAX_SEC_VALUE;

extern DDSCDllVariable const struct DDS_Duration_t DDS_DURATION_INFINITE;
extern DDSCDllVariable const DDS_Long DDS_DURATION_INFINITE_SEC;
extern DDSCDllVariable const DDS_UnsignedLong DDS_DURATION_INFINITE_NSEC;
extern DDSCDllVariable const struct DDS_Duration_t DDS_DURATION_ZERO;
extern DDSCDllVariable const DDS_Long DDS_DURATION_ZERO_SEC;
extern DDSCDllVariable const DDS_UnsignedLong DDS_DURATION_ZERO_NSEC;
extern DDSCDllVariable const struct DDS_Duration_t DDS_DURATION_AUTO;
extern DDSCDllVariable const DDS_Long DDS_DURATION_AUTO_SEC;
extern DDSCDllVariable const DDS_UnsignedLong DDS_DURATION_AUTO_NSEC;
extern DDSCDllVariable const struct DDS_Duration_t DDS_DURATION_INVALID;

extern DDSCDllVariable const struct DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_ZERO;
extern DDSCDllVariable const struct DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_MAX;
extern DDSCDllVariable const struct DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_UNKNOWN;
extern DDSCDllVariable const struct DDS_SequenceNumber_t DDS_AUTO_SEQUENCE_NUMBER;

/* Pointer arguments must be valid except where NULL is said to be accepted. */
DDSCDllExport void DDS_Time_to_ntp_time(const struct DDS_Time_t *self, struct VOXNtpTime *ntp);
/* A NULL ntp gives DDS_TIME_INFINITE. */
DDSCDllExport void DDS_Time_from_ntp_time(struct DDS_Time_t *self, const struct VOXNtpTime *ntp);
/* 1 when left is later, -1 when earlier, 0 when equal. */
DDSCDllExport DDS_Long DDS_Time_compare(const struct DDS_Time_t *left, const struct DDS_Time_t *right);
/* Saturate at the largest 64-bit value. */
DDSCDllExport DDS_LongLong DDS_Time_to_nanosecs(const struct DDS_Time_t *self);
DDSCDllExport DDS_LongLong DDS_Time_to_millisecs(const struct DDS_Time_t *self);

DDSCDllExport void DDS_Duration_to_ntp_time(const struct DDS_Duration_t *self, struct VOXNtpTime *ntp);
/* A NULL ntp gives DDS_DURATION_INFINITE. */
DDSCDllExport void DDS_Duration_from_ntp_time(struct DDS_Duration_t *self, const struct VOXNtpTime *ntp);
DDSCDllExport DDS_Long DDS_Duration_compare(const struct DDS_Duration_t *left, const struct DDS_Duration_t *right);
DDSCDllExport DDS_Boolean DDS_Duration_isPositive(const struct DDS_Duration_t *self);
/* Writes the duration as the element `tag_name` with "sec" and "nanosec" children, unless the
 * context has failed or base (NULL: none) holds the same value; inside an XML comment when
 * as_comment is TRUE. */
DDSCDllExport void DDS_Duration_save(const char *tag_name, const struct DDS_Duration_t *self,
                                     const struct DDS_Duration_t *base, DDS_Boolean as_comment,
                                     struct VOXXMLSaveContext *context);

/* Prints the sequence number as indented text ("high" and "low" one level deeper); a NULL
 * sequence number prints "NULL". Written whatever the log masks say. */
DDSCDllExport void DDS_SequenceNumber_tPlugin_print(const struct DDS_SequenceNumber_t *sequence_number,
                                                    const char *desc, DDS_UnsignedLong indent_level);

DDS_EXTERN_C_END

#endif
