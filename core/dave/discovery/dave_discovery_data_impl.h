/* Inside the presentation layer: discovery events on their way to the builtin-topic readers, and
 * the discovered-participant record made from the engine's data. */
#ifndef daduvoriraz_dave_discovery_data_impl_h
#define daduvoriraz_dave_discovery_data_impl_h

#include <cstdint>
#include <memory>
#include <vector>

#include "dave/discovery/dave_discovery_data.h"
#include "rtps/discovery/disc_data.h"

struct VOXCdrTypeCode;
struct VOXCdrTypeObject;

namespace vox::dave {

/* Fills (after finalizing it) a participant record; false when out of memory. */
bool fillParticipantFromEngine(const disc::ParticipantData &data, DAVEParticipantParameter *out);

/* Fills an endpoint record (initialized) from what the engine knows of the writer or reader;
 * false when out of memory (the record is then to be finalized all the same). */
bool fillEndpointFromEngine(const disc::EndpointData &data, DAVEEndpointParameter *out);
/* The engine's records from the presentation layer's (what a discovery plug-in asserts): the
 * members the engine announces and matches by; false when a list is malformed. */
bool participantToEngine(const DAVEGuid &guid, const DAVEParticipantParameter &in, disc::ParticipantData *out);
bool endpointToEngine(const DAVEGuid &participantGuid, const DAVEGuid &guid, const DAVEEndpointParameter &in,
                      disc::EndpointData *out);

/* Discovery events, called by the engine listener of `participant` with no lock held. */
void builtinParticipantChanged(const DAVEParticipant *participant, const disc::ParticipantData &data);
void builtinParticipantLost(const DAVEParticipant *participant, const rtps::Guid &guid, bool expired);
void builtinEndpointChanged(const DAVEParticipant *participant, const disc::EndpointData &data);
void builtinEndpointLost(const DAVEParticipant *participant, const rtps::Guid &guid, bool withdrawn);
/* A remote topic announcement, new or changed, or gone (`withdrawn` by its participant, or its
 * participant went). */
void builtinTopicChanged(const DAVEParticipant *participant, const disc::TopicData &data);
void builtinTopicLost(const DAVEParticipant *participant, const disc::TopicData &data, bool withdrawn);

/* The engine's announcement record of a local topic (its GUID, names, policies and topic data);
 * false for a missing name or a policy kind out of range. */
bool topicToEngine(const DAVEGuid &guid, const char *topicName, const char *typeName,
                   const DAVETopicProperty &property, const std::vector<uint8_t> &topicData, disc::TopicData *out);

/* A heap copy of the type of a discovered endpoint when it is known here (see the record's
 * typeObject in dave_discovery_data.h), else NULL; VOXCdrTypeObjectFactory_deleteTypeObject
 * (NULL factory) releases it. */
VOXDllExport VOXCdrTypeObject *typeObjectOf(const disc::EndpointData &data);

/* The type a local writer or reader announces (its type information) and matches with: made
 * from the type plug-in's TypeCode; null when there is none or it cannot be described as a
 * TypeObject (the endpoint then announces no type information and matches by type name). */
std::shared_ptr<const disc::LocalType> localTypeOf(const VOXCdrTypeCode *typeCode);

/* A reader's announcement (local or remote) may have changed somewhere in the process: the count
 * moves on, and every writer that filters for its readers looks at their filters again before its
 * next write (dave_writer_filter.h). */
void noteReaderFiltersChanged();
uint64_t readerFiltersEpoch();

}  // namespace vox::dave

#endif
