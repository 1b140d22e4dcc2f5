/* What instance-state consistency (dave_instance_state.cpp) needs of the readers and writers,
 * and the hooks through which they tell it of their life (C++ only, inside the presentation
 * layer). */
#ifndef daduvoriraz_dave_instance_state_impl_h
#define daduvoriraz_dave_instance_state_impl_h

#include <memory>
#include <vector>

#include "dave/request/dave_instance_state.h"
#include "dave/reader/dave_reader.h"
#include "dave/request/dave_topic_query.h"
#include "dave/writer/dave_writer.h"
#include "rtps/rtps_endpoint.h"

namespace vox::dave {

/* ---- Hooks (called by the reader, writer and channel code) ---- */

/* A reader's engine reader was made (`guid` its GUID) / the reader is being destroyed. */
void instanceStateReaderEnabled(DAVEPsReader *reader, const rtps::Guid &guid);
void instanceStateReaderDestroyed(DAVEPsReader *reader);
/* A recovering reader matched / lost a remote writer (engine threads, no lock held). */
void instanceStateWriterMatched(DAVEPsReader *reader, const rtps::Guid &writer);
void instanceStateWriterUnmatched(DAVEPsReader *reader, const rtps::Guid &writer);
/* A writer's engine writer was made / the writer is being destroyed / it matched a reader. */
void instanceStateWriterEnabled(DAVEPsWriter *writer, const rtps::Guid &guid, const char *topicName);
void instanceStateWriterDestroyed(DAVEPsWriter *writer);
void instanceStateWriterMatchedReader(DAVEPsWriter *writer);
/* A request of service id 3 arrived on the participant's service-request channel; counted and
 * answered, or refused. */
void instanceStateRequestReceived(DAVEParticipant *participant, const rtps::GuidPrefix &local,
                                  const rtps::Sample &sample, const DAVEServiceRequestView &view);
/* Makes the participant's service-request channel when it has none (dave_topic_query.cpp): a
 * participant that answers instance-state requests must hear them. */
void assertServiceRequestChannel(DAVEParticipant *participant);
/* The participant is going: what is kept for it is dropped. */
void instanceStateForgetParticipant(DAVEParticipant *participant);

/* ---- What the readers provide (dave_reader.cpp) ---- */

/* Whether the reader is keyed, reliable and asks for instance-state recovery. */
bool readerRecoversInstanceState(const DAVEPsReader *reader);
DAVEParticipant *readerParticipant(const DAVEPsReader *reader);
bool readerIsMatchedWith(DAVEPsReader *reader, const rtps::Guid &writer);
/* The reader's instance of that key hash: its state (DAVE_*_INSTANCE_STATE) and whether the
 * writer is one of its writers; false when the reader holds no such instance. */
bool readerInstanceState(DAVEPsReader *reader, const rtps::KeyHash &key, const rtps::Guid &writer, uint32_t *state,
                         bool *fromWriter);

/* ---- What the writers provide (dave_writer.cpp) ---- */

/* The writer's instances by state (0 alive, 1 disposed, 2 unregistered); false without engine. */
bool writerInstanceSnapshot(DAVEPsWriter *writer, std::vector<DAVEInstanceUpdate> lists[DAVE_INSTANCE_STATE_LIST_COUNT]);
std::shared_ptr<rtps::Writer> writerEngine(DAVEPsWriter *writer);
DAVEPsGroup *writerGroup(const DAVEPsWriter *writer);
DAVEParticipant *writerParticipant(const DAVEPsWriter *writer);
bool writerIsKeyed(const DAVEPsWriter *writer);
/* Whether the writer is matched with a reader of the participant with that prefix. */
bool writerMatchedWithPrefix(DAVEPsWriter *writer, const rtps::GuidPrefix &prefix);

}  // namespace vox::dave

#endif
