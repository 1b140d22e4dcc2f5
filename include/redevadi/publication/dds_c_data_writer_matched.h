/* A writer's discovery snapshot: the writer and the readers on its topic, matched and not. */
#ifndef redevadi_publication_dds_c_data_writer_matched_h
#define redevadi_publication_dds_c_data_writer_matched_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"

DDS_EXTERN_C_BEGIN

/* Appends the snapshot text to the file named (opened as given, for appending), or prints it
 * through the logger when file_name is NULL; an empty name is refused. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_take_discovery_snapshot(DDS_DataWriter *self, const char *file_name);
/* The snapshot text: with a NULL buffer adds its length (NUL included) to *length; otherwise
 * renders it into buffer, whose capacity is *length (OUT_OF_RESOURCES when it does not fit). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_discovery_snapshot_as_string(DDS_DataWriter *self, char *buffer,
                                                                              DDS_UnsignedLongLong *length);

DDS_EXTERN_C_END

#endif
