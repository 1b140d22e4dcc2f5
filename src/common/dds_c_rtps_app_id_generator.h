/* The generator of RTPS GUID prefixes and instance ids of this process: a prefix is unique among
 * processes running at the same time on one host (it carries the process id) and, with high
 * probability, across hosts (it carries the host id and random bits); the instance counter makes
 * the participants of one process distinct. */
#ifndef redevadi_common_dds_c_rtps_app_id_generator_h
#define redevadi_common_dds_c_rtps_app_id_generator_h

#include "redevadi/common/dds_c_basic_types.h"

struct VOXOsapiSemaphore;

struct DDS_RtpsAppIdGenerator {
    DDS_UnsignedLong instanceCounter;   /* last instance id handed out; 0 before the first */
    DDS_UnsignedLong hostId;            /* 0 until first asked for */
    DDS_UnsignedLong appId;             /* the process id at creation */
    DDS_UnsignedLong prefixCounter;     /* prefixes made so far */
    struct VOXOsapiSemaphore *mutex;
};

/* Octets of a GUID prefix. */
#define DDS_RTPS_GUID_PREFIX_LENGTH 12

DDS_EXTERN_C_BEGIN

/* NULL on failure (logged). */
DDSCDllExport struct DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_newI(void);
DDSCDllExport void DDS_RtpsAppIdGenerator_delete(struct DDS_RtpsAppIdGenerator *self);
/* Fills 12 octets: host id (2 octets), 0x01 0x01, process id (4 octets, big-endian), 4 random
 * octets mixed with the instance counter. FALSE for a NULL buffer or a mutex failure. */
DDSCDllExport DDS_Boolean DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(struct DDS_RtpsAppIdGenerator *self,
                                                                              DDS_Octet *buffer);
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_get_rtps_host_id(struct DDS_RtpsAppIdGenerator *self);
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id(
        struct DDS_RtpsAppIdGenerator *self);
/* 1, 2, 3, ... (0 on a mutex failure). */
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_instance_id(struct DDS_RtpsAppIdGenerator *self);

DDS_EXTERN_C_END

#endif
