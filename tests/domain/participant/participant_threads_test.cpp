// The threads of a participant's engine (receive threads, event thread, interface monitor) and its
// database thread come from the application's thread factory when the participant factory has
// one, with the thread settings of the participant QoS, and the factory's thread listener hears
// each start and stop. Deleting the participant gives every thread back to the factory.
#include <pthread.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "dave/participant/dave_database.h"
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

// An application factory that books every thread it makes and gives back, and starts them
// through the default factory with the settings it was handed.
struct ThreadBook {
    // A copy by value of what the factory was handed, CPU list included, so the checks can still
    // read it after the QoS it came from was finalized and after the thread itself is gone.
    struct Made {
        std::string name;
        DDS_Long priority = 0;
        DDS_Long stackSize = 0;
        DDS_Long mask = 0;
        std::vector<DDS_Long> cpus;
        DDS_ThreadSettingsCpuRotationKind rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        DDS_Long uses = 0;
    };
    // Guards the containers and counters below. The listener's on_started runs on the started
    // thread, so they can change while the test body is reading them.
    std::mutex mutex;
    // Keyed by the handle the default factory returned. An entry goes when its thread is given
    // back, while made keeps its copy, so made tells what was ever created and live what is still
    // out.
    std::map<void *, Made> live;
    std::vector<Made> made;
    // Counts calls of delete_thread, not erased entries. Giving one thread back twice would leave
    // live looking right but push this count past the number made.
    int given = 0;
    int started = 0;
    int stopped = 0;
    std::vector<std::string> startedNames;
    // The default factory is held by value, and the calls are forwarded to it with its own
    // factory_data, not with the book.
    DDS_ThreadFactory defaults {};
    DDS_ThreadFactory record {};
    DDS_DomainParticipantFactoryThreadListener listener {};

    // The lambdas capture nothing, because they must convert to plain C function pointers. They
    // find the book through factory_data or the listener's param, both set to this, so the book
    // has to stay at one address for as long as the record or the listener is in use.
    explicit ThreadBook(const DDS_ThreadFactory &defaultFactory) : defaults(defaultFactory)
    {
        record.factory_data = this;
        // Makes the thread first and books it afterwards, with the mutex taken only for the
        // booking. The new thread may already be in on_started, which takes the same mutex, so
        // holding it across the creation could block the two on each other.
        record.create_thread = [](void *data, const char *name, const DDS_ThreadSettings_t *settings,
                                  DDS_ThreadFactory_OnSpawnedMethod run, void *param) -> void * {
            auto *self = static_cast<ThreadBook *>(data);
            void *thread = self->defaults.create_thread(self->defaults.factory_data, name, settings, run, param);
            // A null result is passed on to the caller but not booked, so the size of made counts
            // threads that really exist.
            if (thread != nullptr) {
                std::lock_guard<std::mutex> lock(self->mutex);
                // The values follow the member order of Made. The CPU list starts empty and is
                // filled below. A null name becomes an empty string, which matches none of the
                // prefixes the tests look for.
                Made m {name != nullptr ? name : "", settings->priority, settings->stack_size,
                        static_cast<DDS_Long>(settings->mask), {}, settings->cpu_rotation, settings->num_uses};
                // The const is cast away just to call the sequence functions; the list is read
                // here and not changed.
                auto *list = const_cast<DDS_LongSeq *>(&settings->cpu_list);
                for (DDS_Long i = 0; i < DDS_LongSeq_get_length(list); ++i) {
                    m.cpus.push_back(*DDS_LongSeq_get_reference(list, i));
                }
                self->made.push_back(m);
                self->live[thread] = m;
            }
            return thread;
        };
        // The default factory gets the thread back before the books change, and without the mutex
        // held, since the ending thread may still need it for on_stopped. An unknown handle erases
        // nothing but still raises the given count.
        record.delete_thread = [](void *data, void *thread) {
            auto *self = static_cast<ThreadBook *>(data);
            self->defaults.delete_thread(self->defaults.factory_data, thread);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->live.erase(thread);
            ++self->given;
        };
        // Called on the thread that has started, which is why pthread_self() yields its name. On
        // Linux a thread name has at most 15 characters and a terminator, so 32 bytes are enough.
        listener.on_started = [](void *param, ZIZOWorker *worker) {
            auto *self = static_cast<ThreadBook *>(param);
            char name[32] = "";
            pthread_getname_np(pthread_self(), name, sizeof(name));
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->started;
            // A missing worker is booked under a marker text in place of the thread's name, so a
            // test can count such starts without a separate counter.
            self->startedNames.emplace_back(worker != nullptr ? name : "(no worker)");
        };
        listener.on_started_param = this;
        listener.on_stopped = [](void *param, ZIZOWorker *) {
            auto *self = static_cast<ThreadBook *>(param);
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->stopped;
        };
        listener.on_stopped_param = this;
    }
    // Returns copies, so the caller can go through them without the lock. It takes the mutex
    // itself, and std::mutex is not recursive, so it must not be called while the caller holds the
    // lock.
    std::vector<Made> madeWithPrefix(const std::string &prefix)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Made> result;
        for (const Made &m : made) {
            // rfind with position 0 can match at index 0 alone, which makes it a starts-with test:
            // for the prefix "rEv" a name beginning with "rEv" passes and one with "rEv" further
            // in does not.
            if (m.name.rfind(prefix, 0) == 0) {
                result.push_back(m);
            }
        }
        return result;
    }
};

// Thread settings unlike the defaults in every member (CPUs 3 and 2, given out of order), and the
// check that a thread was made with them (its CPU list sorted).
bool setDistinctSettings(DDS_ThreadSettings_t &thread)
{
    // These values are repeated in expectDistinctSettings and in the read-back after set_qos
    // further down, so a change here has to be made there too.
    thread.mask = 0x0B;
    thread.priority = 5;
    thread.stack_size = 448 * 1024;
    // The length must be set before the two elements are written through their references. On
    // failure mask, priority and stack size are already changed, so callers have to stop on false.
    if (!DDS_LongSeq_ensure_length(&thread.cpu_list, 2, 2)) {
        return false;
    }
    *DDS_LongSeq_get_reference(&thread.cpu_list, 0) = 3;
    *DDS_LongSeq_get_reference(&thread.cpu_list, 1) = 2;
    thread.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    thread.num_uses = 3;
    return true;
}

// Uses EXPECT throughout, so one wrong member does not hide the others, and adds the thread's name
// to each message, since callers run it over several threads.
void expectDistinctSettings(const ThreadBook::Made &m)
{
    EXPECT_EQ(0x0B, m.mask) << m.name;
    EXPECT_EQ(5, m.priority) << m.name;
    EXPECT_EQ(448 * 1024, m.stackSize) << m.name;
    // The vectors are compared in order: the list goes in as 3, 2 and has to arrive at the factory
    // as 2, 3. A list passed on as given would fail here.
    EXPECT_EQ(std::vector<DDS_Long>({2, 3}), m.cpus) << m.name;
    EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_RR_ROTATION, m.rotation) << m.name;
    EXPECT_EQ(3, m.uses) << m.name;
}

// The participant factory is one instance that outlives each test. A test therefore installs its
// own book in it, and the teardown takes the book out again so that the next test starts without
// it.
class ParticipantThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
    }
    // Runs even when an ASSERT ended the test body early. That matters because the book is a local
    // of the body, and the factory must not keep using it in later tests.
    void TearDown() override
    {
        // The pointer is null here if SetUp failed at its first check, since googletest calls
        // TearDown in that case too.
        if (factory_ != nullptr) {
            factory_->threadListener = nullptr;
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, nullptr));
        }
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
};

}  // namespace

TEST_F(ParticipantThreads, EngineThreadsComeFromTheApplicationsFactoryAndGoBackToIt)
{
    ThreadBook book(DDS_DomainParticipantFactory_get_default_thread_factory(factory_));
    // Factory and listener are both installed before the participant is created, because its
    // threads are made during that call and would otherwise miss the book.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, &book.record));
    factory_->threadListener = &book.listener;

    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos));
    // The two policies get different stack sizes, 524288 and 393216 bytes, so threads made with
    // the wrong policy's settings show up in the checks below.
    qos.event.thread.stack_size = 512 * 1024;
    qos.receiver_pool.thread.stack_size = 384 * 1024;
    qos.receiver_pool.thread.priority = 3;
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory_, 27, &qos, nullptr, DDS_STATUS_MASK_NONE);
    // Finalized before the null check, so the QoS is released on the failing path as well. The
    // later checks compare against the book's copies.
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(participant, nullptr);
    // The book must outlive the threads: a failed check deletes the participant before it goes.
    struct Guard {
        DDS_DomainParticipantFactory *factory;
        DDS_DomainParticipant *participant;
        // Locals are destroyed in reverse order, so this runs while the book, declared earlier,
        // still exists. A null participant means there is nothing left to delete.
        ~Guard()
        {
            if (participant != nullptr) {
                DDS_DomainParticipantFactory_delete_participant(factory, participant);
            }
        }
    } guard {factory_, participant};

    // The event thread and the interface monitor with the event settings; one receive thread
    // per receive port with the receive settings; the database thread.
    const auto events = book.madeWithPrefix("rEv");
    // An ASSERT, because the next line reads element 0 and must not run on an empty vector.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(512 * 1024, events[0].stackSize);
    const auto monitors = book.madeWithPrefix("rIfMon");
    ASSERT_EQ(1u, monitors.size());
    EXPECT_EQ(512 * 1024, monitors[0].stackSize);
    const auto databases = book.madeWithPrefix("vDb");
    ASSERT_EQ(1u, databases.size());
    std::vector<ThreadBook::Made> receivers;
    {
        // The receive threads are found by exclusion: whatever carries none of the three other
        // prefixes. A new kind of engine thread with a name of its own would land here and be held
        // to the receive settings. The lock is needed because made is read directly.
        std::lock_guard<std::mutex> lock(book.mutex);
        for (const auto &m : book.made) {
            if (m.name.rfind("rEv", 0) != 0 && m.name.rfind("rIfMon", 0) != 0 && m.name.rfind("vDb", 0) != 0) {
                receivers.push_back(m);
            }
        }
    }
    ASSERT_GE(receivers.size(), 2u) << "metatraffic and user unicast at least";
    for (const auto &r : receivers) {
        EXPECT_EQ(384 * 1024, r.stackSize) << r.name;
        EXPECT_EQ(3, r.priority) << r.name;
    }
    // Declared outside the block because the number is needed twice later: to know how many starts
    // to wait for, and after the deletion to compare with the threads given back. A thread made
    // after this point would upset both.
    std::size_t made = 0;
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        made = book.made.size();
        EXPECT_EQ(made, book.live.size()) << "none given back yet";
    }
    // Every thread says it started, with a worker of its own.
    EXPECT_TRUE(waitUntil([&] {
        // A thread that has been made may not have reached its listener call yet, hence the wait.
        // The lock lasts for one evaluation of the condition, so on_started can get in between two
        // of them.
        std::lock_guard<std::mutex> lock(book.mutex);
        return static_cast<std::size_t>(book.started) == made;
    }));
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        EXPECT_EQ(0, std::count(book.startedNames.begin(), book.startedNames.end(), "(no worker)"));
    }

    // Disarms the guard before the explicit deletion, so the participant is not deleted a second
    // time when the guard goes out of scope, also not when the next check fails.
    guard.participant = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
    std::lock_guard<std::mutex> lock(book.mutex);
    EXPECT_TRUE(book.live.empty()) << book.live.size() << " threads not given back";
    // An empty live map shows that nothing is missing; this count also shows that no thread was
    // given back twice.
    EXPECT_EQ(static_cast<int>(made), book.given);
    EXPECT_EQ(book.started, book.stopped);
}

// A factory that refuses to make threads: the participant cannot be enabled, and what was made
// before the refusal is given back.
TEST_F(ParticipantThreads, AFactoryThatMakesNoThreadLeavesNoParticipant)
{
    ThreadBook book(DDS_DomainParticipantFactory_get_default_thread_factory(factory_));
    // A copy of the book's record with one function replaced. factory_data still points to the
    // book and delete_thread is still the booking one, so what was made before the refusal is
    // tracked as usual.
    DDS_ThreadFactory refusing = book.record;
    refusing.create_thread = [](void *data, const char *name, const DDS_ThreadSettings_t *settings,
                                DDS_ThreadFactory_OnSpawnedMethod run, void *param) -> void * {
        // The database thread is made; the engine's are refused.
        if (name == nullptr || std::string(name).rfind("vDb", 0) != 0) {
            return nullptr;
        }
        // The data handed in is the book, because factory_data came along with the copy. The call
        // goes through the booking create_thread so that the database thread appears in made and
        // live.
        auto *self = static_cast<ThreadBook *>(data);
        return self->record.create_thread(data, name, settings, run, param);
    };
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, &refusing));
    testsupport::LogCapture quiet;
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory_, 27, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
    // If a participant is created after all, it is deleted before the failure is reported, so that
    // its threads do not outlive the book. The pointer is compared with null only afterwards.
    if (participant != nullptr) {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
    }
    EXPECT_EQ(nullptr, participant);
    std::lock_guard<std::mutex> lock(book.mutex);
    EXPECT_TRUE(book.live.empty());
    // Does not fix how many threads came before the refusal: with one database thread both sides
    // are 1, and if none was made both are 0.
    EXPECT_EQ(static_cast<int>(book.made.size()), book.given);
}

// Each thread policy of the participant QoS reaches the threads it names, whole: kind mask,
// priority, stack size, CPU list, CPU rotation and the uses count of the CPU set.
TEST_F(ParticipantThreads, EachThreadPolicyReachesItsThreads)
{
    // One row per thread policy: how to reach its settings inside a QoS, which thread names belong
    // to it, and the least number of such threads. The function pointers accept lambdas without
    // captures.
    struct Row {
        const char *what;
        DDS_ThreadSettings_t *(*thread)(DDS_DomainParticipantQos &);
        bool (*names)(const std::string &);
        std::size_t atLeast;
    };
    // The event policy covers two kinds of threads, the event thread and the interface monitor,
    // which is why its row asks for at least 2.
    auto isEvent = [](const std::string &n) { return n.rfind("rEv", 0) == 0 || n.rfind("rIfMon", 0) == 0; };
    auto isDatabase = [](const std::string &n) { return n.rfind("vDb", 0) == 0; };
    const Row rows[] = {
        {"event", [](DDS_DomainParticipantQos &q) { return &q.event.thread; }, isEvent, 2},
        {"receiver pool", [](DDS_DomainParticipantQos &q) { return &q.receiver_pool.thread; },
         [](const std::string &n) {
             // The exact complement of the two predicates above, so a thread name belongs to one
             // row and no more. The split into mine and others below relies on that.
             return n.rfind("rEv", 0) != 0 && n.rfind("rIfMon", 0) != 0 && n.rfind("vDb", 0) != 0;
         },
         2},
        {"database", [](DDS_DomainParticipantQos &q) { return &q.database.thread; }, isDatabase, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A new book per row, so threads made for the previous row's participant do not count in
        // this one.
        ThreadBook book(DDS_DomainParticipantFactory_get_default_thread_factory(factory_));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, &book.record));

        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos));
        // Points into qos, so it can be used only until the QoS is finalized below. The other two
        // policies keep their default values.
        DDS_ThreadSettings_t *thread = row.thread(qos);
        ASSERT_TRUE(setDistinctSettings(*thread));
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory_, 27, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
        // The records are sorted into two copies while the participant lives, and it is deleted
        // before they are examined. A failed check on the settings then leaves no participant
        // behind.
        std::vector<ThreadBook::Made> mine, others;
        {
            std::lock_guard<std::mutex> lock(book.mutex);
            for (const auto &m : book.made) {
                (row.names(m.name) ? mine : others).push_back(m);
            }
        }
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
        ASSERT_GE(mine.size(), row.atLeast);
        for (const auto &m : mine) {
            expectDistinctSettings(m);
        }
        // The other threads keep their own settings.
        for (const auto &m : others) {
            // Tells changed threads from unchanged ones by stack size and CPU list, so it relies
            // on the default settings having a stack size other than 448 KiB and an empty CPU
            // list.
            EXPECT_NE(448 * 1024, m.stackSize) << m.name;
            EXPECT_TRUE(m.cpus.empty()) << m.name;
        }
    }
}

// A publisher's asynchronous publishing thread is its own: made for its first asynchronous writer
// through the thread factory with the thread settings of the publisher's asynchronous_publisher,
// it sends what that writer writes, and it is given back with the publisher. A publisher whose
// writers all write synchronously has none.
TEST_F(ParticipantThreads, APublishersAsynchronousThreadTakesItsThreadSettings)
{
    ThreadBook book(DDS_DomainParticipantFactory_get_default_thread_factory(factory_));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, &book.record));
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory_, 27, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringTypeSupport_register_type(participant, DDS_StringTYPENAME));
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "AsyncText", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    // Uses EXPECT inside because ASSERT returns without a value and cannot stand in a lambda that
    // returns one. A failed creation comes back as null, which the callers check.
    const auto publisherWith = [&](bool ownThread) {
        DDS_PublisherQos qos;
        DDS_PublisherQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(participant, &qos));
        // Without this the publisher keeps the default thread settings, which is enough for the
        // one that should have no such thread.
        if (ownThread) {
            EXPECT_TRUE(setDistinctSettings(qos.asynchronous_publisher.thread));
        }
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &qos, nullptr,
                                                                          DDS_STATUS_MASK_NONE);
        DDS_PublisherQos_finalize(&qos);
        return publisher;
    };
    // Starts from the publisher's default writer QoS and makes the writer reliable. The
    // asynchronous kind is set only on request; it is what makes the publisher need its thread.
    const auto writerIn = [&](DDS_Publisher *publisher, bool asynchronous) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_default_datawriter_qos(publisher, &qos));
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        if (asynchronous) {
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        }
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    };
    // The synchronous publisher has to come first. The book does not record which publisher a
    // thread belongs to, so the check for no such thread means something only before an
    // asynchronous writer exists.
    DDS_Publisher *synchronous = publisherWith(false);
    ASSERT_NE(synchronous, nullptr);
    ASSERT_NE(writerIn(synchronous, false), nullptr);
    EXPECT_TRUE(book.madeWithPrefix("rAsyncPub").empty());

    DDS_Publisher *publisher = publisherWith(true);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writer = writerIn(publisher, true);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(writerIn(publisher, true), nullptr);  // a second one shares the thread
    // Taken after both writers were created, so the count of 1 below covers the second one as
    // well.
    const std::vector<ThreadBook::Made> mine = book.madeWithPrefix("rAsyncPub");
    ASSERT_EQ(1u, mine.size());
    expectDistinctSettings(mine[0]);

    // What the asynchronous writer writes goes out through it.
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                         nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Subscriber_get_default_datareader_qos(subscriber, &readerQos));
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                              &readerQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(reader, nullptr);
    DDS_PublicationMatchedStatus matched;
    // Writer and reader find each other asynchronously, even within one participant. The reader
    // has the default volatile durability, so a sample written before the match might not reach
    // it.
    ASSERT_TRUE(waitUntil([&] {
        return DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
               matched.current_count > 0;
    }));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "sent", &DDS_HANDLE_NIL));
    EXPECT_TRUE(waitUntil([&] {
        DDS_DataReaderCacheStatus cache;
        // Nothing reads or takes from the reader, so the one sample stays in its cache and the
        // count holds at 1 once it has arrived.
        return DDS_DataReader_get_datareader_cache_status(reader, &cache) == DDS_RETCODE_OK && cache.sample_count == 1;
    }));

    // Deleting the publisher (its writers first) gives its thread back.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_delete_contained_entities(publisher));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_publisher(participant, publisher));
    {
        // Looks for this one kind of thread rather than an empty map, since the participant still
        // exists here and its own threads are still booked as live.
        std::lock_guard<std::mutex> lock(book.mutex);
        EXPECT_EQ(0, std::count_if(book.live.begin(), book.live.end(),
                                   [](const auto &entry) { return entry.second.name.rfind("rAsyncPub", 0) == 0; }));
    }
    // The participant cannot be deleted while it has entities, and the synchronous publisher, the
    // subscriber and the topic are still there.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
}

// A publisher's batch thread flushes its writers' batches on their flush delay, and its topic-query
// thread sends its writers' topic-query replies: each made through the thread factory with its own
// thread settings of the publisher's asynchronous_publisher at the first writer that needs it, and
// given back with the publisher. A publisher that disables one has no such thread, and its
// writers' batches and replies still go out (from the participant's threads). Settings and
// switches a set_qos gives before the first writer are those the thread is made with (or not
// made by), and get_qos reports them.
TEST_F(ParticipantThreads, APublishersBatchAndTopicQueryThreadsTakeTheirThreadSettings)
{
    ThreadBook book(DDS_DomainParticipantFactory_get_default_thread_factory(factory_));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_thread_factory(factory_, &book.record));
    DDS_DomainParticipant *writing =
            DDS_DomainParticipantFactory_create_participant(factory_, 27, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
    // A second participant in the same domain does the reading, so the samples travel between
    // participants. It shares the book with the first, but the publishers, and so the threads
    // looked for here, belong to the writing one.
    DDS_DomainParticipant *reading =
            DDS_DomainParticipantFactory_create_participant(factory_, 27, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
    // Set up before the null checks, so if just one participant was created it is still deleted.
    // The entities are removed first, because a check that fails in the middle of a round leaves
    // some behind.
    struct Guard {
        DDS_DomainParticipantFactory *factory;
        std::vector<DDS_DomainParticipant *> participants;
        ~Guard()
        {
            for (DDS_DomainParticipant *p : participants) {
                if (p != nullptr) {
                    DDS_DomainParticipant_delete_contained_entities(p);
                    DDS_DomainParticipantFactory_delete_participant(factory, p);
                }
            }
        }
    } guard {factory_, {writing, reading}};
    ASSERT_NE(writing, nullptr);
    ASSERT_NE(reading, nullptr);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringTypeSupport_register_type(writing, DDS_StringTYPENAME));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringTypeSupport_register_type(reading, DDS_StringTYPENAME));

    // The policy's members are named by pointers to members, so one loop body can test both
    // threads by applying them to whichever QoS it has at hand.
    struct Row {
        const char *thread;  // the name the thread is made with
        DDS_ThreadSettings_t DDS_AsynchronousPublisherQosPolicy::*settings;
        DDS_Boolean DDS_AsynchronousPublisherQosPolicy::*disable;
        bool topicQuery;  // else batching
    };
    const Row rows[] = {
        {"rAsyncBatch", &DDS_AsynchronousPublisherQosPolicy::asynchronous_batch_thread,
         &DDS_AsynchronousPublisherQosPolicy::disable_asynchronous_batch, false},
        {"rTopicQuery", &DDS_AsynchronousPublisherQosPolicy::topic_query_publication_thread,
         &DDS_AsynchronousPublisherQosPolicy::disable_topic_query_publication, true},
    };
    int round = 0;
    for (const Row &row : rows) {
        // Four rounds per row: enabled and disabled, each given either when the publisher is
        // created or later by set_qos. With two rows that makes eight rounds.
        for (const auto &[disabled, bySetQos] : {std::pair {false, false}, std::pair {true, false},
                                                 std::pair {false, true}, std::pair {true, true}}) {
            SCOPED_TRACE(std::string(row.thread) + (disabled ? " disabled" : "") + (bySetQos ? " by set_qos" : ""));
            // A new topic name per round, Threaded0 to Threaded7, keeps a round's writer and
            // reader from matching endpoints of another round.
            const std::string topicName = "Threaded" + std::to_string(round++);
            DDS_Topic *writerTopic = DDS_DomainParticipant_create_topic(
                    writing, topicName.c_str(), DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            DDS_Topic *readerTopic = DDS_DomainParticipant_create_topic(
                    reading, topicName.c_str(), DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            ASSERT_NE(writerTopic, nullptr);
            ASSERT_NE(readerTopic, nullptr);

            DDS_PublisherQos publisherQos;
            DDS_PublisherQos_initialize(&publisherQos);
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(writing, &publisherQos));
            // Starting from the opposite switch makes set_qos prove itself. For a disabled round
            // the publisher begins with FALSE and gets TRUE below; if that had no effect, a thread
            // would be made and the check for none would fail.
            if (bySetQos) {
                // Created with the default settings and the other switch.
                publisherQos.asynchronous_publisher.*row.disable = disabled ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
            } else {
                ASSERT_TRUE(setDistinctSettings(publisherQos.asynchronous_publisher.*row.settings));
                publisherQos.asynchronous_publisher.*row.disable = disabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            }
            DDS_Publisher *publisher =
                    DDS_DomainParticipant_create_publisher(writing, &publisherQos, nullptr, DDS_STATUS_MASK_NONE);
            DDS_PublisherQos_finalize(&publisherQos);
            ASSERT_NE(publisher, nullptr);
            // Comes before the first writer is created, because that is when the thread is made
            // with the settings in force.
            if (bySetQos) {
                DDS_PublisherQos changed;
                DDS_PublisherQos_initialize(&changed);
                // The change is made to the publisher's current QoS, so the row's settings and
                // switch are the only things set_qos alters.
                ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_qos(publisher, &changed));
                ASSERT_TRUE(setDistinctSettings(changed.asynchronous_publisher.*row.settings));
                changed.asynchronous_publisher.*row.disable = disabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
                EXPECT_EQ(DDS_RETCODE_OK, DDS_Publisher_set_qos(publisher, &changed));
                DDS_PublisherQos_finalize(&changed);
                DDS_PublisherQos read;
                DDS_PublisherQos_initialize(&read);
                ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_qos(publisher, &read));
                // A reference into read, valid until that QoS is finalized at the end of this
                // block.
                DDS_ThreadSettings_t &stored = read.asynchronous_publisher.*row.settings;
                EXPECT_EQ(disabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, read.asynchronous_publisher.*row.disable);
                EXPECT_EQ(0x0B, stored.mask);
                EXPECT_EQ(5, stored.priority);
                EXPECT_EQ(448 * 1024, stored.stack_size);
                // The CPUs as a set, in ascending order.
                ASSERT_EQ(2, DDS_LongSeq_get_length(&stored.cpu_list));
                EXPECT_EQ(2, *DDS_LongSeq_get_reference(&stored.cpu_list, 0));
                EXPECT_EQ(3, *DDS_LongSeq_get_reference(&stored.cpu_list, 1));
                EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_RR_ROTATION, stored.cpu_rotation);
                EXPECT_EQ(3, stored.num_uses);
                DDS_PublisherQos_finalize(&read);
            }

            DDS_DataWriterQos writerQos;
            DDS_DataWriterQos_initialize(&writerQos);
            ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_default_datawriter_qos(publisher, &writerQos));
            writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            if (row.topicQuery) {
                writerQos.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
            } else {
                // Neither full nor flushed by hand: only the flush delay sends the batch.
                writerQos.batch.enable = DDS_BOOLEAN_TRUE;
                // The round writes a single short sample, far from 1000, and the byte size has no
                // limit. That leaves the delay of 20,000,000 ns, which is 20 ms, to send it.
                writerQos.batch.max_samples = 1000;
                writerQos.batch.max_data_bytes = DDS_LENGTH_UNLIMITED;
                writerQos.batch.max_flush_delay = DDS_Duration_t {0, 20000000};
            }
            DDS_DataWriter *writer =
                    DDS_Publisher_create_datawriter(publisher, writerTopic, &writerQos, nullptr, DDS_STATUS_MASK_NONE);
            DDS_DataWriterQos_finalize(&writerQos);
            ASSERT_NE(writer, nullptr);
            // The order matters in this branch: the write has to come before the reader is created
            // further down, or the sample could arrive as ordinary data and prove nothing about
            // the query.
            if (row.topicQuery) {
                // Written before the (volatile) reader comes: only the query's reply brings it.
                ASSERT_EQ(DDS_RETCODE_OK,
                          DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "held", &DDS_HANDLE_NIL));
            }

            DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(
                    reading, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            ASSERT_NE(subscriber, nullptr);
            DDS_DataReaderQos readerQos;
            DDS_DataReaderQos_initialize(&readerQos);
            ASSERT_EQ(DDS_RETCODE_OK, DDS_Subscriber_get_default_datareader_qos(subscriber, &readerQos));
            readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                    subscriber, DDS_Topic_as_topicdescription(readerTopic), &readerQos, nullptr, DDS_STATUS_MASK_NONE);
            DDS_DataReaderQos_finalize(&readerQos);
            ASSERT_NE(reader, nullptr);
            DDS_PublicationMatchedStatus matched;
            // Both branches need the match: the query has to reach this writer, and the batched
            // sample has to go to a volatile reader the writer already knows.
            ASSERT_TRUE(waitUntil([&] {
                return DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
                       matched.current_count > 0;
            }));
            if (row.topicQuery) {
                ASSERT_NE(DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
            } else {
                ASSERT_EQ(DDS_RETCODE_OK,
                          DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "batched", &DDS_HANDLE_NIL));
            }
            EXPECT_TRUE(waitUntil([&] {
                // Either way one sample is expected: "held" through the query's reply or "batched"
                // through the flush delay. Disabled rounds must get it too, so a missing thread
                // may not cost any data.
                DDS_DataReaderCacheStatus cache;
                return DDS_DataReader_get_datareader_cache_status(reader, &cache) == DDS_RETCODE_OK &&
                       cache.sample_count == 1;
            }));

            // Read after the sample has arrived, when the batch or the reply has already been
            // sent. A thread made for that work would be in the book by now.
            const std::vector<ThreadBook::Made> mine = book.madeWithPrefix(row.thread);
            if (disabled) {
                EXPECT_TRUE(mine.empty());
            } else {
                ASSERT_EQ(1u, mine.size());
                expectDistinctSettings(mine[0]);
            }
            // Only the thread the row names: the publishing thread is not made for a synchronous writer.
            EXPECT_TRUE(book.madeWithPrefix("rAsyncPub").empty());

            ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_delete_contained_entities(publisher));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_publisher(writing, publisher));
            {
                // made keeps its entries after the threads are gone, so the erase below is needed.
                // Without it the second round of a row, which is disabled and expects none, would
                // still find the thread of the first.
                std::lock_guard<std::mutex> lock(book.mutex);
                EXPECT_EQ(0, std::count_if(book.live.begin(), book.live.end(), [&](const auto &entry) {
                              return entry.second.name.rfind(row.thread, 0) == 0;
                          }));
                // The next round counts its own.
                book.made.erase(std::remove_if(book.made.begin(), book.made.end(),
                                               [&](const ThreadBook::Made &m) { return m.name.rfind(row.thread, 0) == 0; }),
                                book.made.end());
            }
            ASSERT_EQ(DDS_RETCODE_OK, DDS_Subscriber_delete_contained_entities(subscriber));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_subscriber(reading, subscriber));
            // The topics go last, once the writer and the reader that use them are gone; a topic
            // still in use cannot be deleted.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(writing, writerTopic));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(reading, readerTopic));
        }
    }
}

// The database thread wakes once per cleanup period of the database policy to purge what was
// removed: a short period wakes it again and again while a participant with the default period
// (61 s) is still waiting.
TEST_F(ParticipantThreads, TheDatabaseThreadWakesOncePerCleanupPeriod)
{
    // Builds participants that differ in nothing but the cleanup period. No book is installed in
    // this test, so it uses whatever thread factory the teardown left in place.
    auto create = [this](DDS_Duration_t period) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos));
        qos.database.cleanup_period = period;
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory_, 27, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        return participant;
    };
    DDS_DomainParticipant *quick = create(DDS_Duration_t {0, 20000000});
    DDS_DomainParticipant *slow = create(DDS_Duration_t {61, 0});
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(slow, nullptr);
    // Reads the counter from the database inside the participant's record, as the DDS calls used
    // here do not report it. This is what the internal headers are needed for.
    auto wakeups = [](DDS_DomainParticipant *p) {
        return VOXEventActiveDatabase_getWakeupCount(DDS_DomainParticipantDatabase_get_active_database(&p->database));
    };
    // With a period of 20 ms the third wake-up is due after about 60 ms, while the first periodic
    // one of the slow participant is still a minute away.
    EXPECT_TRUE(waitUntil([&] { return wakeups(quick) >= 3; }));
    // Checked after the quick one has reached 3, so both had time to run. The bound lets the slow
    // thread wake up to twice for other reasons and still pass.
    EXPECT_LT(wakeups(slow), 3);
    // Also checks that get_qos reports the period the participant was created with and not the
    // default of 61 s.
    DDS_DomainParticipantQos read;
    DDS_DomainParticipantQos_initialize(&read);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(quick, &read));
    EXPECT_EQ(0, read.database.cleanup_period.sec);
    EXPECT_EQ(20000000u, read.database.cleanup_period.nanosec);
    DDS_DomainParticipantQos_finalize(&read);
    // Both deletions use EXPECT, so a failure of the first does not keep the second participant
    // from being deleted.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, quick));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, slow));
}
