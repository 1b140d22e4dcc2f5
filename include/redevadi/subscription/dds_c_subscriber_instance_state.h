/* A subscriber's instance-state readers. A subscriber that creates a keyed reader whose
 * reliability recovers instance states (DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) keeps one
 * internal reader of instance-state responses, shared by all its readers; its listener
 * (DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL) applies each response to the reader it names and
 * copies it into the subscriber's reader of DDS_INSTANCE_STATE_TOPIC_NAME, made when the
 * application looks that topic up on the subscriber (DDS_Subscriber_lookup_datareader). */
#ifndef redevadi_subscription_dds_c_subscriber_instance_state_h
#define redevadi_subscription_dds_c_subscriber_instance_state_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscriber.h"

struct ZIZOWorker;

DDS_EXTERN_C_BEGIN

/* The listener of the internal instance-state readers. */
extern DDSCDllVariable const struct DDS_DataReaderListener DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL;

/* TRUE when the subscriber's internal instance-state reader of the variant (secure: the protected
 * one) exists on return, made now when missing. FALSE (logged) when it cannot be made; the
 * protected variant needs a participant whose security protects the instance-state and
 * service-request channels ("Invalid trust configuration" otherwise). */
DDSCDllExport DDS_Boolean DDS_Subscriber_assertInstanceStateReader(DDS_Subscriber *self, DDS_Boolean secure,
                                                                   struct ZIZOWorker *worker);
/* Deletes the internal instance-state reader of the variant; DDS_RETCODE_OK when there is none. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_deleteInstanceStateReader(DDS_Subscriber *self, DDS_Boolean secure);
/* Deletes the subscriber's instance-state readers (internal ones and the application's reader of
 * the answers) when they are the only readers it has (its destruction). */
DDSCDllExport void DDS_Subscriber_deleteInstanceStateReadersI(DDS_Subscriber *self);
/* TRUE when the subscriber's reader of DDS_INSTANCE_STATE_TOPIC_NAME exists on return. */
DDSCDllExport DDS_Boolean DDS_Subscriber_assertInstanceStateUserReader(DDS_Subscriber *self,
                                                                       struct ZIZOWorker *worker);
/* The subscriber's reader of DDS_INSTANCE_STATE_TOPIC_NAME, or NULL. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_getInstanceStateUserReader(DDS_Subscriber *self);
/* The internal instance-state reader of the variant, or NULL. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_getInstanceStateReaderI(DDS_Subscriber *self, DDS_Boolean secure);
/* Called by reader creation with the reader's QoS: a keyed reader that recovers instance states
 * needs the subscriber's internal instance-state reader (FALSE, logged, when it cannot be had). */
DDSCDllExport DDS_Boolean DDS_Subscriber_assertInstanceStatesForReaderI(DDS_Subscriber *self,
                                                                        DDS_TopicDescription *topic_description,
                                                                        const struct DDS_DataReaderQos *qos,
                                                                        struct ZIZOWorker *worker);
/* The reader of the topic name among the subscriber's readers, without making any (the lookup
 * behind DDS_Subscriber_lookup_datareader). */
DDSCDllExport DDS_DataReader *DDS_Subscriber_lookup_datareader_plainI(DDS_Subscriber *self, const char *topic_name);

DDS_EXTERN_C_END

#endif
