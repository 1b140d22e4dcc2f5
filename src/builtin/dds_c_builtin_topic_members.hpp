/* The members of the publication and subscription records that are plain values of the core's
 * record of a discovered endpoint (no buffer to fill): shared by the heap road, which copies the
 * variable-size members into owned storage, and the pooled road, which lends them pool buffers. */
#ifndef redevadi_src_builtin_dds_c_builtin_topic_members_hpp
#define redevadi_src_builtin_dds_c_builtin_topic_members_hpp

#include "dave/discovery/dave_discovery_data.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"

namespace redevadi::builtin {

/* Policies, identity of the announcing implementation, flags and trust words both records have. */
void endpointPlainFrom(DDS_PublicationBuiltinTopicData *self, const DAVEEndpointParameter &p);
void endpointPlainFrom(DDS_SubscriptionBuiltinTopicData *self, const DAVEEndpointParameter &p);
/* The plain members only one of the two records has (its group key included). */
void ownPlainFrom(DDS_PublicationBuiltinTopicData *self, const DAVEEndpointParameter &p);
void ownPlainFrom(DDS_SubscriptionBuiltinTopicData *self, const DAVEEndpointParameter &p);
/* The participant record from the core's record of a discovered participant (its key, every
 * member the record carries and the domain tag as a property); the pooled road calls it with the
 * members it lends left empty. */
bool participantFromDiscovery(DDS_ParticipantBuiltinTopicData *self, const DISCBuiltinTopicParticipantData &record);

}  // namespace redevadi::builtin

#endif
