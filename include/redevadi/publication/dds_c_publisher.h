/* Publishers: the participant's operations that create, delete, list and find them, and the
 * publisher's own operations (QoS, listener, default library and profile, group operations over
 * all its writers).
 *
 * A publisher lives in the core's writer group; it is created disabled by
 * DDS_DomainParticipant_create_publisher and enabled at once when the participant's
 * entity-factory policy autoenables (and the participant is enabled). The implicit publisher is
 * made on first need and holds the writers created through the participant's shortcuts. */
#ifndef redevadi_dds_c_publisher_h
#define redevadi_dds_c_publisher_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/publication/dds_c_data_writer_listener.h"

struct DDS_PublisherQos;
struct DDS_PublisherSeq;
struct DDS_BuiltinTopicKey_t;

DDS_EXTERN_C_BEGIN

/* ---- The participant's publishers -------------------------------------------------------------- */

/* A new publisher, enabled when the participant's entity-factory policy autoenables and the
 * participant is enabled. qos: a record or DDS_PUBLISHER_QOS_DEFAULT (the participant's default
 * publisher QoS); listener may be NULL. NULL on any failure, with nothing left behind. */
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_create_publisher(DDS_DomainParticipant *self,
                                                                    const struct DDS_PublisherQos *qos,
                                                                    const struct DDS_PublisherListener *listener,
                                                                    DDS_StatusMask mask);
/* OK; BAD_PARAMETER for NULL; PRECONDITION_NOT_MET for a publisher of another participant or one
 * that still holds writers; ILLEGAL_OPERATION inside the publisher's own callback. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_publisher(DDS_DomainParticipant *self,
                                                                      DDS_Publisher *publisher);
/* The implicit publisher, made (and enabled as a created publisher would be) when there is none. */
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_get_implicit_publisher(DDS_DomainParticipant *self);
/* The participant's publishers (the implicit one included, internal ones excepted). A lending
 * sequence too small is filled to its maximum and OUT_OF_RESOURCES returned; an owning one grows. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_publishers(DDS_DomainParticipant *self,
                                                                    struct DDS_PublisherSeq *publishers);
/* The first publisher (in creation order) whose QoS names it so; NULL when none. */
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_lookup_publisher_by_name(DDS_DomainParticipant *self,
                                                                           const char *publisher_name);

/* ---- Publisher --------------------------------------------------------------------------------- */

DDSCDllExport DDS_DomainParticipant *DDS_Publisher_get_participant(DDS_Publisher *self);
/* The publisher's entity head (for DDS_Entity_* operations). */
DDSCDllExport struct DDS_EntityImpl *DDS_Publisher_as_entity(DDS_Publisher *self);
DDSCDllExport DDS_Publisher *DDS_Publisher_from_entity(struct DDS_EntityImpl *entity);

/* A deep copy into an initialized record. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_qos(DDS_Publisher *self, struct DDS_PublisherQos *qos);
/* DDS_PUBLISHER_QOS_DEFAULT: the participant's default publisher QoS. IMMUTABLE_POLICY for a change
 * of exclusive_area, asynchronous_publisher.disable_asynchronous_write or
 * protocol.vendor_specific_entity (or of the presentation once enabled); INCONSISTENT_POLICY. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_qos(DDS_Publisher *self, const struct DDS_PublisherQos *qos);

/* A NULL listener removes it. BAD_PARAMETER with "listener (mask mismatch)" when a status of the
 * mask has no callback. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_listener(DDS_Publisher *self,
                                                          const struct DDS_PublisherListener *listener,
                                                          DDS_StatusMask mask);
/* Every field NULL for a NULL publisher. */
DDSCDllExport struct DDS_PublisherListener DDS_Publisher_get_listener(DDS_Publisher *self);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_listenerX(DDS_Publisher *self,
                                                           struct DDS_PublisherListener *listener);

DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_builtin_topic_key(DDS_Publisher *self,
                                                                   struct DDS_BuiltinTopicKey_t *key);

/* Group operations on all the publisher's writers: NOT_ENABLED on a disabled publisher. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_suspend_publications(DDS_Publisher *self);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_resume_publications(DDS_Publisher *self);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_begin_coherent_changes(DDS_Publisher *self);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_end_coherent_changes(DDS_Publisher *self);
/* Waits, at most max_wait, until the samples of every writer are acknowledged (TIMEOUT else). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_wait_for_acknowledgments(DDS_Publisher *self,
                                                                      const struct DDS_Duration_t *max_wait);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_wait_for_asynchronous_publishing(DDS_Publisher *self,
                                                                              const struct DDS_Duration_t *max_wait);

/* ---- QoS profiles ------------------------------------------------------------------------------ */

/* The library and profile the publisher's profile operations use when they are given none. NULL
 * clears (the participant's apply again); a library or profile that no loaded document defines is
 * refused with ERROR. The getters return the participant's names while the publisher has none. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_default_library(DDS_Publisher *self, const char *library_name);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_default_profile(DDS_Publisher *self, const char *library_name,
                                                                 const char *profile_name);
DDSCDllExport const char *DDS_Publisher_get_default_library(DDS_Publisher *self);
DDSCDllExport const char *DDS_Publisher_get_default_profile(DDS_Publisher *self);
DDSCDllExport const char *DDS_Publisher_get_default_profile_library(DDS_Publisher *self);
/* Replaces the publisher's QoS by the profile's (either name NULL: the defaults above). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_qos_with_profile(DDS_Publisher *self, const char *library_name,
                                                                  const char *profile_name);
/* A new publisher with the profile's publisher QoS (either name NULL: the participant's defaults). */
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_create_publisher_with_profile(
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
        const struct DDS_PublisherListener *listener, DDS_StatusMask mask);

DDS_EXTERN_C_END

#endif
