/* A publisher's instance-state writers: the writers on which its participant answers the
 * instance-state requests of remote readers about the publisher's writers. A publisher makes its
 * instance-state writer when it creates its first keyed writer whose reliability recovers
 * instance states (DDS_RECOVER_INSTANCE_STATE_CONSISTENCY), and deletes it with itself. */
#ifndef redevadi_publication_dds_c_publisher_instance_state_h
#define redevadi_publication_dds_c_publisher_instance_state_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/publication/dds_c_data_writer_listener.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/topic/dds_c_topic.h"

struct ZIZOWorker;
struct DDS_DataWriterQos;

DDS_EXTERN_C_BEGIN

/* The listener of the instance-state writers: its callbacks do nothing. */
extern DDSCDllVariable const struct DDS_DataWriterListener DDS_INSTANCE_STATE_WRITER_LISTENER_GLOBAL;

/* TRUE when the publisher's instance-state writer of the variant (secure: the protected one)
 * exists on return, made now when missing. FALSE (logged) when it cannot be made; the protected
 * variant needs a participant whose security protects the instance-state and service-request
 * channels ("Invalid trust configuration" otherwise). */
DDSCDllExport DDS_Boolean DDS_Publisher_assertInstanceStateWriter(DDS_Publisher *self, DDS_Boolean secure,
                                                                  struct ZIZOWorker *worker);
/* Deletes the publisher's instance-state writer of the variant when it has one. */
DDSCDllExport void DDS_Publisher_deleteInstanceStateWriter(DDS_Publisher *self, DDS_Boolean secure);
/* Called by writer creation with the writer's resolved QoS: a keyed writer that recovers instance
 * states needs the publisher's instance-state writer (FALSE, logged, when it cannot be had); an
 * unkeyed one is warned about. TRUE when the writer may be created. */
DDSCDllExport DDS_Boolean DDS_Publisher_assertInstanceStatesForWriterI(DDS_Publisher *self, DDS_Topic *topic,
                                                                       const struct DDS_DataWriterQos *qos,
                                                                       struct ZIZOWorker *worker);
/* Deletes the publisher's instance-state writers when they are the only writers it has (its
 * destruction). */
DDSCDllExport void DDS_Publisher_deleteInstanceStateWritersI(DDS_Publisher *self);
/* The instance-state writer of the variant, or NULL. */
DDSCDllExport DDS_DataWriter *DDS_Publisher_getInstanceStateWriterI(DDS_Publisher *self, DDS_Boolean secure);

DDS_EXTERN_C_END

#endif
