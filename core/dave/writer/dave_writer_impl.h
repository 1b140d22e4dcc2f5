/* What the service's endpoint code needs of the writers (C++ only, inside the presentation
 * layer). */
#ifndef daduvoriraz_dave_writer_impl_h
#define daduvoriraz_dave_writer_impl_h

#include <cstddef>
#include <memory>

#include "dave/type/dave_type_plugin.h"
#include "dave/writer/dave_writer.h"
#include "rtps/rtps_endpoint.h"

namespace vox::dave {

/* Makes a writer's engine writer when its endpoint is enabled (once; true when it exists).
 * NOT_ENABLED while the participant or the group is not enabled. */
bool enableWriterEngine(DAVEPsWriter *writer, DAVEReturnCode_t *reason, ZIZOWorker *worker);
/* An enabled writer announces its changeable policies (and its group's partition) and user data as
 * they are now; the engine announces it again, and tells the discovery plug-ins, when they differ
 * from what it announced. Does nothing for a writer not yet enabled. */
void announceWriterChanges(DAVEPsWriter *writer, ZIZOWorker *worker);

/* Drops what the writers keep of a group that is destroyed (its suspension and coherent-set
 * state; the writers are gone already). */
void forgetWriterGroup(const DAVEPsGroup *group);

/* What answering topic queries needs of a writer (dave_topic_query.cpp). */
struct TopicQueryWriterView {
    std::shared_ptr<rtps::Writer> engine;
    DAVEParticipant *participant = nullptr;
    DAVETypePlugin *plugin = nullptr;
    void *endpointData = nullptr;
    const char *topicName = nullptr;
    const char *typeName = nullptr;
};
/* The writer as a topic-query answer needs it; false while it has no engine writer. */
bool topicQueryWriterView(DAVEPsWriter *writer, TopicQueryWriterView *view);

/* Writers whose topic-query dispatch is enabled (dave_topic_query.cpp): registered when their
 * engine writer is made, unregistered first thing when they are destroyed (waits for an answer
 * in progress); every sample they send is recorded; a newly matched reader gets the answers to
 * the queries that waited for it. */
/* `thread`: the publisher's topic-query thread that sends the writer's replies (nullptr: none). */
void registerTopicQueryWriter(DAVEPsWriter *writer, DAVEParticipant *participant, const DAVEPsWriterQos &qos,
                              event::EventThread *thread);
void unregisterTopicQueryWriter(DAVEPsWriter *writer);
void topicQueryReaderMatched(DAVEPsWriter *writer, const rtps::Guid &reader);
/* A reader went: the queries of it that the writer still answers end. */
void topicQueryReaderUnmatched(DAVEPsWriter *writer, const rtps::Guid &reader);
/* After the writer sent change `sn`: a change with data joins the history that queries are
 * answered from, and each continuous query the writer answers that selects it gets a copy,
 * directed to its reader and naming `sn`. Both in one step, once the change went out (an
 * asynchronous writer's change goes out later than it was written): a query that starts
 * meanwhile gets the change either in its answer from the history or as a copy, never both,
 * and never one that its reader may still get as it was sent. `writer` is dereferenced only
 * while it is registered (a flow controller's send may end after the writer went). */
void topicQueriesSent(DAVEPsWriter *writer, const uint8_t *payload, std::size_t size, const rtps::KeyHash *keyHash,
                      rtps::ChangeKind kind, const VOXNtpTime &timestamp, rtps::SequenceNumber sn);

}  // namespace vox::dave

#endif
