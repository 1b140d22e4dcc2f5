/* The participant's builtin subscriber: its readers of "DCPSParticipant", "DCPSPublication",
 * "DCPSSubscription" and "DCPSTopic" report what discovery learns (the records and typed readers
 * are in redevadi/builtin/dds_c_builtin_topic_data.h and redevadi/typed/dds_c_builtin_topic_typed.h). */
#ifndef redevadi_domain_dds_c_builtin_subscriber_h
#define redevadi_domain_dds_c_builtin_subscriber_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_domain_fwd.h"

DDS_EXTERN_C_BEGIN

/* The builtin subscriber, made on first demand with its four readers (enabled with the
 * participant); NULL (logged) for a NULL participant or when it cannot be made. The readers are
 * found with DDS_Subscriber_lookup_datareader by topic name. It is not one of the participant's
 * subscribers (get_subscribers), and goes with delete_contained_entities (made again on the next
 * call) or the participant. */
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriber(DDS_DomainParticipant *self);
/* The builtin publisher (the library's own writers go there), made and enabled on first demand;
 * like the builtin subscriber it is not one of the participant's publishers and goes with
 * delete_contained_entities or the participant. */
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#endif
