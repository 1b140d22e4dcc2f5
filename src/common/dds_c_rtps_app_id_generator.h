/* The generator of RTPS GUID prefixes and instance ids of this process: a prefix is unique among
 * processes running at the same time on one host (it carries the process id) and, with high
 * probability, across hosts (it carries the host id and random bits); the instance counter makes
 * the participants of one process distinct. */
#ifndef redevadi_common_dds_c_rtps_app_id_generator_h
#define redevadi_common_dds_c_rtps_app_id_generator_h

#include "redevadi/common/dds_c_basic_types.h"

struct VOXOsapiSemaphore;

struct DDS_RtpsAppIdGenerator {
    DDS_Octet hardwareAddress[8];       /* all zero until first asked for */
    DDS_UnsignedLong hostId;            /* 0 until first asked for */
    DDS_UnsignedLong appId;             /* the process id at creation */
    DDS_Long instanceCounter;           /* last instance id handed out; 0 before the first */
    struct VOXOsapiSemaphore *mutex;
    DDS_UnsignedLong prefixCounter;     /* prefixes made so far */
};

/* Octets of a GUID prefix. */
#define DDS_RTPS_GUID_PREFIX_LENGTH 12

DDS_EXTERN_C_BEGIN

/* NULL on failure (logged). */
DDSCDllExport struct DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_newI(void);
/* NULL is ignored. */
DDSCDllExport void DDS_RtpsAppIdGenerator_deleteI(struct DDS_RtpsAppIdGenerator *self);
/* Fills 12 octets: host id (2 octets), 0x01 0x01, process id (4 octets, big-endian), 4 random
 * octets mixed with the instance counter. FALSE for a NULL buffer or a mutex failure. */
DDSCDllExport DDS_Boolean DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(struct DDS_RtpsAppIdGenerator *self,
                                                                              DDS_Octet *buffer);
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_get_rtps_host_id(struct DDS_RtpsAppIdGenerator *self);
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id(
        struct DDS_RtpsAppIdGenerator *self);
/* 1, 2, 3, ... (0 on a mutex failure). */
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_instance_id(struct DDS_RtpsAppIdGenerator *self);

/* The words made from the host's 8-octet hardware address (VOXOsapiHost_getHWAddress, or the
 * process-wide override when it is set; read once per generator): octets 0 to 3 as the host id,
 * octets 4 to 7 as the application id, big-endian. 0 on a mutex failure. */
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(struct DDS_RtpsAppIdGenerator *self);
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(
        struct DDS_RtpsAppIdGenerator *self);
/* (application id << 8) | (low octet of the next instance id), in 32 bits. */
DDSCDllExport DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(
        struct DDS_RtpsAppIdGenerator *self);

/* The process-wide hardware address that generators take instead of the host's when they have not
 * read one yet: set stores the 8 octets (TRUE; FALSE for NULL), unset clears the override. */
DDSCDllExport DDS_Boolean DDS_RtpsAppIdGenerator_set_hardware_address_override(const DDS_Octet *address);
DDSCDllExport void DDS_RtpsAppIdGenerator_unset_hardware_address_override(void);

DDS_EXTERN_C_END

#endif
