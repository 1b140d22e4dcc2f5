// The presentation layer's reader and what reaches a sample: a registered type's keys and content
// filter, lifespan, purges and lost liveliness, disposes and unregisters from a core writer, the
// writer's inline QoS in the sample information, and reception times. As in dave_reader_test.cpp,
// engine writers of a second participant publish on loopback in a network namespace of the test's own.

#include <vector>

#include "reader_fixture.h"

namespace {

using namespace readertest;

// Passes shapes whose x is above 5.
VOXBoolean xAboveFive(void *, const void *sample, const DAVESampleInfo *)
{
    // The cast is sound only because the reader is created for the registered Shape type, so the
    // sample arrives here decoded. The comparison is strict: of the values 3, 8 and 9 written
    // below, 3 is refused and the other two pass.
    return static_cast<const writertest::Shape *>(sample)->x > 5 ? VOX_TRUE : VOX_FALSE;
}

// Three shapes are written as serialized bytes and then looked at through the reader in turn:
// filter counters, a read, key lookups and a take by query. The read leaves the samples in the
// history, which is what gives the later query something to select from.
TEST_F(DaveReaderTest, RegisteredTypeDecodesKeysAndContentFilter)
{
    writertest::Types &types = types_;
    ASSERT_TRUE(types.shape->valid());
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Registration comes before the reader is created, because the reader's QoS record carries no
    // type operations here. The reader finds them through the type name "Shape".
    ASSERT_TRUE(DAVEParticipant_registerType(subscriber_, &reason, types.shape->plugin(), "Shape", nullptr, worker_));
    DAVEPsReaderQos qos;
    DAVEPsReaderQos_initialize(&qos);
    qos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    qos.history.kind = 1;
    qos.contentFilter.evaluate = &xAboveFive;
    DAVEPsReader *reader = DAVEParticipant_createLocalReader(subscriber_, &reason, nullptr, group_, "Shapes", "Shape",
                                                             &qos, nullptr, 0, worker_);
    ASSERT_NE(nullptr, reader);
    readers_.push_back(reader);
    ASSERT_TRUE(DAVEPsReader_enable(reader, &reason, worker_));
    // The type is in use while the reader lives.
    EXPECT_FALSE(DAVEParticipant_unregisterType(subscriber_, &reason, "Shape", worker_));
    // Its QoS goes back unchanged: the registered type's operations are not in the record.
    DAVEPsReaderQos current;
    ASSERT_TRUE(DAVEPsReader_getQos(reader, &current, worker_));
    EXPECT_EQ(nullptr, current.typeSupport.createSample);
    EXPECT_TRUE(DAVEPsReader_setQos(reader, &reason, &current, worker_)) << reason;

    WriterOptions options;
    options.topic = "Shapes";
    options.type = "Shape";
    auto writer = newWriter(options);
    // Nothing is written until the reader has matched, so that all three shapes are sent to a
    // reader the writer is known to.
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t x : {3, 8, 9}) {
        // The instance comes from x % 2: 3 and 9 share id 1, while 8 has id 0. After the filter
        // each of the two instances holds one sample.
        writertest::Shape *shape = types.makeShape(x % 2, "RED", x);
        std::vector<char> payload;
        vox::rtps::KeyHash hash{};
        ASSERT_TRUE(types.shape->serialize(shape, &payload));
        ASSERT_TRUE(types.shape->keyHash(shape, hash.data()));
        // The engine writer is given bytes and a key hash, not the shape itself, so the shape can
        // go as soon as both have been made from it.
        types.shape->deleteSample(shape);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(reinterpret_cast<const uint8_t *>(payload.data()), payload.size(),
                                                &hash, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s));
    }
    // The refused x = 3 was written first on a reliable writer. Once 8 and 9 are in the history it
    // has already been judged, so the counters below are checked without a further wait.
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    // The sample the filter kept out is counted.
    DAVEReaderCacheStatus cache{};
    ASSERT_TRUE(DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_));
    EXPECT_EQ(1, cache.contentFilterDroppedSampleCount);
    EXPECT_EQ(0, cache.timeBasedFilterDroppedSampleCount);
    DAVEReaderProtocolStatus protocol{};
    ASSERT_TRUE(DAVEPsReader_getDataReaderProtocolStatus(reader, &protocol, VOX_FALSE, worker_));
    // The protocol status counts the same refused sample a second time in its own fields, along
    // with its size in bytes.
    EXPECT_EQ(1, protocol.filteredSampleCount);
    EXPECT_GT(protocol.filteredSampleBytes, 0);
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    // A read, not a take: both samples stay in the history for the query condition further down.
    // The limit of -1 asks for as many as there are.
    ASSERT_TRUE(DAVEPsReader_read(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(2, count);
    std::vector<int32_t> xs;
    for (int32_t i = 0; i < count; ++i) {
        const auto *shape = static_cast<const writertest::Shape *>(data[i]);
        xs.push_back(shape->x);
        EXPECT_STREQ("RED", shape->color);
    }
    // 8 and 9 belong to different instances, so their order in the collection is not part of the
    // check and the values are sorted first.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ((std::vector<int32_t>{8, 9}), xs);
    // The key of an instance, and the instance of a key.
    writertest::Shape *key = types.makeShape(0, "", 0);
    // No written shape has id -1. If getKey left the key untouched, the lookup that follows could
    // not lead back to the handle of the first sample.
    key->id = -1;
    // The handle is read out of the lent sample information, so the loan is returned only after
    // the key checks.
    ASSERT_TRUE(DAVEPsReader_getKey(reader, &reason, key, &infos[0].instanceHandle, worker_));
    DAVEInstanceHandle found{};
    ASSERT_TRUE(DAVEPsReader_lookupInstance(reader, key, &found, worker_));
    EXPECT_EQ(0, std::memcmp(found.value, infos[0].instanceHandle.value, 16));
    key->id = 77;
    // Looking up a key never received still succeeds as a call. The answer lies in the handle,
    // whose isValid is 0.
    ASSERT_TRUE(DAVEPsReader_lookupInstance(reader, key, &found, worker_));
    EXPECT_EQ(0, found.isValid);
    types.shape->deleteSample(key);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));

    // A query condition compiled by a content-filter type of the participant: x above a parameter.
    DAVEContentFilterType xAbove{};
    // The compiled form is a heap-allocated threshold owned by the filter type: compile makes it,
    // evaluate reads it and finalize frees it. Success sets failure to 0 and returns the
    // threshold. Any other expression, a parameter count other than 1 or a null type code sets it
    // to 2 and returns null.
    xAbove.compile = [](void *, void *, const char *expression, const char *const *parameters, int32_t count,
                        const void *typeCode, const char *, void *previous, int32_t *failure) -> void * {
        // The earlier compiled threshold is freed before the new expression is judged, so a
        // refusal does not leave it behind. With no earlier one the pointer is null, and deleting
        // null does nothing.
        delete static_cast<int32_t *>(previous);
        *failure = std::strcmp(expression, "x > %0") == 0 && count == 1 && typeCode != nullptr ? 0 : 2;
        return *failure == 0 ? new int32_t(std::atoi(parameters[0])) : nullptr;
    };
    xAbove.evaluate = [](void *, void *, void *compiled, const void *sample,
                         const DAVEFilterSampleInfo *) -> VOXBoolean {
        // With the parameter 8, the sample x = 8 fails because 8 > 8 is false, and x = 9 passes.
        return static_cast<const writertest::Shape *>(sample)->x > *static_cast<int32_t *>(compiled) ? VOX_TRUE
                                                                                                      : VOX_FALSE;
    };
    xAbove.finalize = [](void *, void *, void *compiled) { delete static_cast<int32_t *>(compiled); };
    ASSERT_TRUE(DAVEParticipant_registerContentFilterType(subscriber_, &reason, "XAbove", &xAbove, 0, worker_));
    // The parameters are passed as one block of null-terminated strings with their count, and
    // reach compile as an array of pointers: "8\0" with count 1 becomes parameters[0] equal to
    // "8". The class "XAbove" has to be registered by now, since the condition names it.
    DAVEPsReadCondition *query = DAVEPsReader_createQueryCondition(
            reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "x > %0",
            "8\0", 1, "XAbove", worker_);
    ASSERT_NE(nullptr, query);
    // The compile function does not know this expression, so no condition is created and there is
    // nothing to delete afterwards.
    EXPECT_EQ(nullptr, DAVEPsReader_createQueryCondition(reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                         DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "y < 1", nullptr, 0,
                                                         "XAbove", worker_));
    // Both samples were read above, so the condition's sample states must include read ones to
    // select anything. The earlier loan has been returned, which leaves data and infos free to be
    // overwritten.
    ASSERT_TRUE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                            DAVEPsReadCondition_asCondition(query), worker_));
    ASSERT_EQ(1, count);
    EXPECT_EQ(9, static_cast<const writertest::Shape *>(data[0])->x);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    // The condition goes before its filter type and before the reader, because a reader that still
    // has a condition is refused deletion.
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsReader_deleteReadCondition(reader, query, worker_));
    EXPECT_TRUE(DAVEParticipant_unregisterContentFilterType(subscriber_, &reason, "XAbove", nullptr, worker_));

    dropReader(reader);
    // The same call failed while the reader lived; with the reader gone the type is no longer in
    // use.
    EXPECT_TRUE(DAVEParticipant_unregisterType(subscriber_, &reason, "Shape", worker_));
}

TEST_F(DaveReaderTest, LifecycleOfSamplesLifespanPurgeAndLostLiveliness)
{
    // A writer with a manual lease that stops asserting: not alive, its instances without writers.
    DAVEPsReaderQos qos = readerQos();
    // The second field counts units of 1/2^32 second: 0x19999999 is 429496729, and divided by
    // 4294967296 that gives just under 0.1 s.
    qos.readerDataLifecycle.autopurgeDisposedSamplesDelay = VOXNtpTime{0, 0x19999999u};  // 100 ms
    DAVEPsReader *reader = newReader(qos);
    WriterOptions manual;
    manual.liveliness = vox::disc::LivelinessKind::ManualByTopic;
    manual.lease = VOXNtpTime{0, 0x4CCCCCCCu};  // 300 ms
    auto writer = newWriter(manual);
    ASSERT_TRUE(matched(reader, 1));
    // These three writes are the last thing the writer does. With nothing to assert its liveliness
    // afterwards, the 300 ms lease runs out, and instance 2 is already disposed by then.
    write(*writer, 1, 1);
    write(*writer, 2, 2);
    write(*writer, 2, 0, ChangeKind::Disposed);
    DAVEReaderLivelinessChangedStatus liveliness{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEPsReader_getLivelinessChangedStatus(reader, &liveliness, VOX_FALSE, worker_);
        return liveliness.notAliveCount == 1;
    }));
    EXPECT_EQ(0, liveliness.aliveCount);
    // The disposed instance's samples were purged after their delay; instance 1 lost its writer.
    ASSERT_TRUE(waitUntil([&] {
        DAVEReaderCacheStatus cache{};
        DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
        // Both effects are awaited together, as they run on separate delays: one instance
        // remaining means the disposed instance 2 is gone, and that one must be counted as having
        // no writers.
        return cache.instanceCount == 1 && cache.noWritersInstanceCount == 1;
    }));
    std::vector<Got> got = lend(reader, true);
    // The number of samples is left open. The loss of the writer can ride on the unread sample of
    // instance 1, in which case front and back are the same entry.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(1, got.front().key);
    EXPECT_EQ(DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, got.back().info.instanceState);
    deleteWriter(writer);

    // Lifespan: a sample whose source time stamp is long past is gone on arrival; a fresh one stays
    // until its lifespan runs out.
    DAVEPsReaderQos shortLived = readerQos();
    shortLived.lifespan = VOXNtpTime{0, 0x80000000u};  // 500 ms
    DAVEPsReader *expiring = newReader(shortLived, "Expiring");
    WriterOptions options;
    options.topic = "Expiring";
    auto second = newWriter(options);
    ASSERT_TRUE(matched(expiring, 1));
    write(*second, 1, 1, ChangeKind::Alive, VOXNtpTime{1, 0});
    const auto nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
    VOXNtpTime fresh{};
    // The system clock's nanoseconds are split into whole seconds and a remainder, then packed as
    // a binary fraction: a remainder of 250000000 ns becomes the fraction 0x40000000.
    VOXNtpTime_packFromNanosec(&fresh, nanos / 1000000000, static_cast<uint32_t>(nanos % 1000000000));
    write(*second, 2, 2, ChangeKind::Alive, fresh);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(expiring, worker_) == 1; }));
    // Only a read, so the sample stays in the history. A take would empty it and let the final
    // wait for 0 succeed without any lifespan running out.
    got = lend(expiring, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(2, got[0].key);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(expiring, worker_) == 0; }));
}

// Here both ends belong to the presentation layer: its writer serializes the shapes and its reader
// decodes them. Two instances end differently, one disposed and one unregistered, and the reader
// must tell the two endings apart.
TEST_F(DaveReaderTest, CoreWriterToReaderDisposeAndUnregister)
{
    writertest::Types &types = types_;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEParticipant_registerType(subscriber_, &reason, types.shape->plugin(), "Shape", nullptr, worker_));
    ASSERT_TRUE(DAVEParticipant_registerType(publisher_, &reason, types.shape->plugin(), "Shape", nullptr, worker_));
    DAVEPsServiceProperty property;
    DAVEPsServiceProperty_initialize(&property);
    // The publishing participant gets a presentation service of its own. It is created before the
    // group and the writer, and deleted after both.
    property.participant = publisher_;
    property.workerFactory = factory_;
    DAVEPsService *publishing = DAVEPsService_new(&property, worker_);
    ASSERT_NE(nullptr, publishing);
    DAVEPsGroupProperty groupProperty;
    DAVEPsGroupProperty_initialize(&groupProperty);
    DAVEPsGroup *publisher = DAVEParticipant_createGroup(publisher_, nullptr, nullptr, DAVE_OBJECT_KIND_WRITER_GROUP,
                                                         &groupProperty, nullptr, 0, nullptr, worker_);
    ASSERT_NE(nullptr, publisher);
    ASSERT_TRUE(DAVEPsGroup_enable(publisher, &reason, worker_));
    DAVEPsWriterQos writerQos;
    DAVEPsWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    writerQos.history.kind = 1;
    // With autodispose on, unregistering would dispose the instance as well, and shape 2 would end
    // as disposed instead of without writers.
    writerQos.writerDataLifecycle.autodisposeUnregisteredInstances = 0;
    DAVEPsWriter *writer = DAVEParticipant_createLocalWriter(publisher_, &reason, nullptr, publisher, "Shapes", "Shape",
                                                             0, &writerQos, nullptr, 0, worker_);
    ASSERT_NE(nullptr, writer) << reason;
    ASSERT_TRUE(DAVEPsWriter_enable(writer, &reason, worker_));

    DAVEPsReaderQos qos;
    DAVEPsReaderQos_initialize(&qos);
    qos.reliability.kind = DAVE_RELIABILITY_RELIABLE;
    qos.history.kind = 1;
    DAVEPsReader *reader = newReader(qos, "Shapes", nullptr, nullptr, 0, "Shape");
    // The result is kept rather than asserted at once, so that a failed match can be reported with
    // the incompatible policy that may have caused it.
    const bool both = matched(reader, 1);
    DAVERequestedIncompatibleQosStatus incompatible{};
    DAVEPsReader_getRequestedIncompatibleQosStatus(reader, &incompatible, VOX_FALSE, worker_);
    ASSERT_TRUE(both) << "incompatible " << incompatible.totalCount << " last " << incompatible.lastPolicyId;
    // The two sides discover each other separately: the reader having matched does not mean that
    // the writer has, and the writes must wait for the writer's side too.
    ASSERT_TRUE(waitUntil([&] {
        DAVEPublicationMatchedStatus status{};
        DAVEPsWriter_getPublicationMatchStatus(writer, &status, VOX_FALSE, worker_);
        return status.currentCount == 1;
    }));

    // Each x is ten times its id, which lets the loop below check any valid sample against its own
    // key. The same two shapes later serve as keys for the dispose and the unregister, so they are
    // deleted only at the end.
    writertest::Shape *one = types.makeShape(1, "RED", 10);
    writertest::Shape *two = types.makeShape(2, "BLUE", 20);
    ASSERT_TRUE(DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, nullptr, one, nullptr, worker_));
    ASSERT_TRUE(DAVEPsWriter_writeInternal(writer, nullptr, &reason, -1, nullptr, nullptr, two, nullptr, worker_));
    // Read first: a state change then comes as a sample of its own (it rides on an unread one).
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    EXPECT_EQ(2u, lend(reader, false).size());
    ASSERT_TRUE(DAVEPsWriter_disposeInternal(writer, &reason, nullptr, nullptr, one, nullptr, worker_));
    ASSERT_TRUE(DAVEPsWriter_unregisterInstanceInternal(writer, &reason, nullptr, two, nullptr, nullptr, worker_));
    // Four are the two data samples already read plus one invalid sample for each state change.
    // The lambda that builds the message runs only when the wait has failed.
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 4; })) << [&] {
        DAVEReaderCacheStatus cache{};
        DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
        DAVESampleLostStatus lost{};
        DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
        return std::to_string(cache.sampleCount) + " inst " + std::to_string(cache.instanceCount) + " disp " +
               std::to_string(cache.disposedInstanceCount) + " nw " + std::to_string(cache.noWritersInstanceCount) +
               " lost " + std::to_string(lost.totalCount) + " why " + std::to_string(lost.lastReason);
    }();

    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(4, count);
    int checked = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto *shape = static_cast<const writertest::Shape *>(data[i]);
        if (infos[i].validData) {
            EXPECT_EQ(shape->id * 10, shape->x);
            continue;
        }
        // Invalid samples carry the key of their instance and its new state.
        const uint32_t expected = shape->id == 1 ? DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE
                                                 : DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
        EXPECT_EQ(expected, infos[i].instanceState) << "id " << shape->id;
        ++checked;
    }
    // Guards the loop itself: without this count it would also pass if no invalid sample had come.
    EXPECT_EQ(2, checked);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    types.shape->deleteSample(one);
    types.shape->deleteSample(two);

    // Teardown runs from the inside out: writer, group, service, and each type only after the
    // endpoint using it, since a type in use cannot be unregistered.
    EXPECT_TRUE(DAVEParticipant_destroyLocalWriter(publisher_, &reason, publisher, writer, worker_));
    EXPECT_TRUE(DAVEParticipant_destroyGroup(publisher_, &reason, publisher, worker_));
    EXPECT_TRUE(DAVEPsService_delete(publishing, &reason, worker_));
    dropReader(reader);
    EXPECT_TRUE(DAVEParticipant_unregisterType(publisher_, &reason, "Shape", worker_));
    EXPECT_TRUE(DAVEParticipant_unregisterType(subscriber_, &reason, "Shape", worker_));
}

}  // namespace

// What the writer's inline QoS says of a sample reaches its sample information: the identity its
// application gave, the related identity, source and related GUIDs and the flags; a sample sent
// without them carries its writer's identity and the unknown related identity.
TEST_F(DaveReaderTest, SampleInformationCarriesTheWritersInlineQos)
{
    DAVEPsReader *reader = newReader(readerQos(), "Related");
    WriterOptions options;
    options.topic = "Related";
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    // The two GUIDs differ in both prefix and entity id, so a field filled from the wrong one
    // shows up in the comparisons.
    vox::rtps::Guid requester;
    requester.prefix[0] = 0x51;
    requester.entityId = vox::rtps::EntityId{0x00000204u};
    vox::rtps::Guid source;
    source.prefix[1] = 0x62;
    source.entityId = vox::rtps::EntityId{0x000001c1u};
    vox::rtps::InlineQos qos;
    qos.hasRelatedSampleIdentity = true;
    qos.relatedSampleIdentity = vox::rtps::SampleIdentity{requester, 8};
    qos.hasSampleIdentity = true;
    // The sequence number sets both halves, high 1 and low 3, so that a lost or swapped half is
    // noticed. A small number such as the 8 above would leave the high half at 0.
    qos.sampleIdentity = vox::rtps::SampleIdentity{source, (int64_t{1} << 32) | 3};
    qos.hasSourceGuid = true;
    qos.sourceGuid = source;
    qos.hasRelatedSourceGuid = true;
    qos.relatedSourceGuid = requester;
    qos.hasRelatedReaderGuid = true;
    qos.relatedReaderGuid = source;
    qos.hasWriteFlags = true;
    qos.writeFlags = 0x10;
    vox::rtps::WriteOptions withQos;
    // The options hold a pointer to qos, which therefore has to live until the write below has
    // returned.
    withQos.qos = &qos;
    const std::vector<uint8_t> payload = encode(1, 5, false);
    const vox::rtps::KeyHash hash = keyHashOf(1);
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &hash, ChangeKind::Alive,
                                            VOXNtpTime{100, 0}, 5s, nullptr, withQos));
    write(*writer, 1, 6);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    const std::vector<Got> got = lend(reader, true);
    ASSERT_EQ(2u, got.size());
    const DAVESampleInfo &related = got[0].info;
    EXPECT_EQ(requester, vox::dave::toEngine(related.relatedSampleIdentityGuid));
    EXPECT_EQ(8, vox::dave::toEngine(related.relatedSampleIdentitySequenceNumber));
    EXPECT_EQ(source, vox::dave::toEngine(related.sampleIdentityGuid));
    EXPECT_EQ(1, related.sampleIdentitySequenceNumber.high);
    EXPECT_EQ(3u, related.sampleIdentitySequenceNumber.low);
    EXPECT_EQ(source, vox::dave::toEngine(related.sourceGuid));
    EXPECT_EQ(requester, vox::dave::toEngine(related.relatedSourceGuid));
    EXPECT_EQ(source, vox::dave::toEngine(related.relatedReaderGuid));
    EXPECT_EQ(0x10u, related.flag);
    // The writer's own identity stays in the publication fields.
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(related.publicationGuid));

    const DAVESampleInfo &plain = got[1].info;
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(plain.sampleIdentityGuid));
    // The plain sample is the writer's second, and its identity falls back to the writer's GUID
    // with the writer's own sequence number, 2.
    EXPECT_EQ(2u, plain.sampleIdentitySequenceNumber.low);
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(plain.sourceGuid));
    EXPECT_EQ(vox::rtps::kSequenceNumberUnknown, vox::dave::toEngine(plain.relatedSampleIdentitySequenceNumber));
    // In the presentation layer's own form of the unknown number, as the vocabulary gives it.
    const DAVESequenceNumber unknown = vox::dave::toDave(vox::rtps::kSequenceNumberUnknown);
    // The check above compares after conversion to the engine's form. Here the two halves are
    // compared as stored, so a value that merely converts to unknown is not enough.
    EXPECT_EQ(unknown.high, plain.relatedSampleIdentitySequenceNumber.high);
    EXPECT_EQ(unknown.low, plain.relatedSampleIdentitySequenceNumber.low);
    EXPECT_EQ(0xFFFFFFFFu, plain.relatedSampleIdentitySequenceNumber.low);
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(plain.relatedSampleIdentityGuid));
    EXPECT_EQ(0u, plain.flag);

    // A later plain sample taken alone is given the returned loan's first record, which held the
    // related sample's information: none of that stays.
    write(*writer, 1, 7);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    const std::vector<Got> later = lend(reader, true);
    ASSERT_EQ(1u, later.size());
    const DAVESampleInfo &reused = later[0].info;
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(reused.sampleIdentityGuid));
    EXPECT_EQ(writer->guid(), vox::dave::toEngine(reused.sourceGuid));
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(reused.relatedSampleIdentityGuid));
    EXPECT_EQ(vox::rtps::kSequenceNumberUnknown, vox::dave::toEngine(reused.relatedSampleIdentitySequenceNumber));
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(reused.relatedSourceGuid));
    EXPECT_EQ(vox::rtps::Guid{}, vox::dave::toEngine(reused.relatedReaderGuid));
    EXPECT_EQ(0u, reused.flag);
    // In the earlier take this record had a later sample of the same instance behind it and so a
    // rank of 1. Alone in its collection, it must be back at 0.
    EXPECT_EQ(0, reused.sampleRank);
}

// The receive thread reads the clock once per message for the reception times of its samples:
// a sample of a later message, sent after a moment known to follow the earlier ones' arrival, is
// stamped after that moment, and none is stamped after it was taken.
TEST_F(DaveReaderTest, ReceptionTimesFollowTheMessagesThatBroughtTheSamples)
{
    // Each round writes two samples of one instance, and the reader must keep both. If the second
    // replaced the first, the count awaited below would never be reached.
    DAVEPsReader *reader = newReader(readerQos(true, 1));
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    // Reception times are compared with the system clock, so the bounds are taken from that clock
    // and not from a steady one.
    const auto wall = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    };
    const auto received = [](const Got &g) {
        return std::chrono::seconds(g.info.receptionTimestamp.sec) + std::chrono::nanoseconds(g.info.receptionTimestamp.nanosec);
    };
    std::vector<Got> got;
    for (int32_t value = 1; value <= 3; ++value) {
        // Taken after the previous round's samples were received and before this round's writes. A
        // clock reading left over from an earlier message would therefore lie below it.
        const auto before = wall();
        std::this_thread::sleep_for(2ms);  // the clock moves on between the rounds
        write(*writer, value, value);
        write(*writer, value, 100 + value);
        ASSERT_TRUE(waitUntil([&] {
            // Every poll takes what has arrived and adds it to got, since the round's two samples
            // may come in different polls. Round 2 is complete at 4 entries in all.
            for (Got &g : lend(reader, true)) {
                got.push_back(g);
            }
            return got.size() == static_cast<std::size_t>(2 * value);
        }));
        const auto after = wall();
        // Only the two newest entries belong to this round, in round 2 those at index 2 and 3; the
        // earlier ones were checked against their own bounds.
        for (std::size_t i = got.size() - 2; i < got.size(); ++i) {
            EXPECT_GE(received(got[i]), before) << "sample " << i;
            EXPECT_LE(received(got[i]), after) << "sample " << i;
        }
    }
}
