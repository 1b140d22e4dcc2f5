// The named-record registry: shared objects by name, reference counts and refusals.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "condition_fixture.h"
#include "domain/dds_c_registry.h"

namespace {

using testsupport::LogCapture;

// Exercises the registry's C functions against two callbacks that record what the registry does
// with them. Calls is the parameter passed to both: create counts the objects asked for, and
// finalize notes the names that were let go, in order. The fixture's make builds a registry with
// chosen limits; a test then asserts, finds and releases records and compares status codes with
// those notes. A record needs one release for each reference taken, or it is still in the list
// when the registry is deleted. The last test asks the participant factory for its own registry
// instead.
struct Calls {
    int created = 0;
    std::vector<std::string> finalized;
    int object = 42;
};

void *create(const char *, void *param)
{
    Calls *calls = static_cast<Calls *>(param);
    ++calls->created;
    // Records of different names receive this same object, so a test has to tell them apart by
    // name or by the created count, not by pointer.
    return &calls->object;
}

void finalize(const char *name, void *object, void *param)
{
    Calls *calls = static_cast<Calls *>(param);
    EXPECT_EQ(&calls->object, object);
    // Stored as a std::string, so the note stays valid whatever becomes of the name's buffer after
    // the callback.
    calls->finalized.push_back(name);
}

class RegistryTest : public testsupport::HeapCheckedTest {
protected:
    // The defaults give a locking registry for names of up to 128 characters with no limit on
    // records; -1 means no maximum.
    DDS_Registry *make(DDS_Long threadSafe = 1, DDS_Long maxNameLength = 128, DDS_Long maxRecords = -1)
    {
        DDS_RegistryConfiguration config = DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT;
        config.threadSafe = threadSafe;
        config.maxNameLength = maxNameLength;
        config.recordPoolProperty[1] = maxRecords;
        DDS_Long status = 0;
        DDS_Registry *registry = DDS_Registry_new(&status, &config);
        // This check does not stop the test, so a test that cannot go on without a registry
        // asserts the pointer as well.
        EXPECT_EQ(1, status);
        return registry;
    }
    Calls calls_;
};

TEST_F(RegistryTest, AssertFindAndReleaseShareOneObject)
{
    DDS_Registry *registry = make();
    ASSERT_NE(nullptr, registry);
    // Starts at a value other than the expected one, so the 1 below must have been written by the
    // call.
    DDS_Long status = -1;
    void *first = DDS_Registry_assertRecord(&status, registry, "a", create, &calls_, finalize, &calls_);
    EXPECT_EQ(1, status);
    void *second = DDS_Registry_assertRecord(&status, registry, "a", create, &calls_, finalize, &calls_);
    EXPECT_EQ(first, second);
    // The second assert found "a" and took another reference without calling create.
    EXPECT_EQ(1, calls_.created);
    EXPECT_EQ(first, DDS_Registry_findRecord(&status, registry, "a"));
    EXPECT_EQ(1, status);
    // Names that differ only in length are different records.
    DDS_Registry_assertRecord(&status, registry, "ab", create, &calls_, finalize, &calls_);
    EXPECT_EQ(2, calls_.created);
    EXPECT_EQ(1, DDS_Registry_releaseRecord(registry, "ab"));

    // Three references are held on "a": two from the asserts and one from the find, which counts
    // too. Two releases therefore leave it alive, and the third finalizes it.
    EXPECT_EQ(1, DDS_Registry_releaseRecord(registry, "a"));
    EXPECT_EQ(1, DDS_Registry_releaseRecord(registry, "a"));
    EXPECT_EQ(std::vector<std::string>({"ab"}), calls_.finalized);
    EXPECT_EQ(1, DDS_Registry_releaseRecord(registry, "a"));
    EXPECT_EQ(std::vector<std::string>({"ab", "a"}), calls_.finalized);
    EXPECT_EQ(nullptr, DDS_Registry_findRecord(&status, registry, "a"));
    // An unknown name has a status of its own: find sets 2 and release returns 2, apart from 1 for
    // success and 0 for a refusal.
    EXPECT_EQ(2, status);
    EXPECT_EQ(2, DDS_Registry_releaseRecord(registry, "a"));
    EXPECT_TRUE(DDS_Registry_delete(registry));
    EXPECT_TRUE(DDS_Registry_delete(nullptr));
}

TEST_F(RegistryTest, SearchListFindsExactNamesWithoutLocking)
{
    DDS_Registry *registry = make();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(nullptr, DDS_Registry_searchList(registry->list, "a"));
    DDS_Long status = -1;
    DDS_Registry_assertRecord(&status, registry, "ab", create, &calls_, finalize, &calls_);
    DDS_Registry_assertRecord(&status, registry, "a", create, &calls_, finalize, &calls_);
    // The search takes no reference: refCount stays at the 1 from the assert, and one release
    // further down removes the record.
    const DDS_RegistryRecord *record = DDS_Registry_searchList(registry->list, "ab");
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("ab", record->name);
    EXPECT_EQ(&calls_.object, record->userObject);
    EXPECT_EQ(1, record->refCount);
    ASSERT_NE(nullptr, DDS_Registry_searchList(registry->list, "a"));
    EXPECT_STREQ("a", DDS_Registry_searchList(registry->list, "a")->name);
    // "ab" is a prefix of "abc" and must not match it, nor may the empty name match anything.
    EXPECT_EQ(nullptr, DDS_Registry_searchList(registry->list, "abc"));
    EXPECT_EQ(nullptr, DDS_Registry_searchList(registry->list, ""));
    EXPECT_EQ(nullptr, DDS_Registry_searchList(nullptr, "a"));
    EXPECT_EQ(nullptr, DDS_Registry_searchList(registry->list, nullptr));
    EXPECT_EQ(1, DDS_Registry_releaseRecord(registry, "ab"));
    EXPECT_EQ(nullptr, DDS_Registry_searchList(registry->list, "ab"));
    EXPECT_EQ(1, DDS_Registry_releaseRecord(registry, "a"));
    EXPECT_TRUE(DDS_Registry_delete(registry));
}

TEST_F(RegistryTest, RefusesLongNamesAndAFullTable)
{
    // Room for names of 4 characters and for a single record.
    DDS_Registry *registry = make(1, 4, 1);
    ASSERT_NE(nullptr, registry);
    DDS_Long status = -1;
    LogCapture capture;
    // Exactly 4 characters fit, so the limit is inclusive and leaves out the terminator; the 5 of
    // "abcde" are refused.
    EXPECT_NE(nullptr, DDS_Registry_assertRecord(&status, registry, "abcd", create, &calls_, finalize, &calls_));
    EXPECT_EQ(1, status);
    EXPECT_EQ(nullptr, DDS_Registry_assertRecord(&status, registry, "abcde", create, &calls_, finalize, &calls_));
    EXPECT_EQ(0, status);
    EXPECT_TRUE(capture.contains("name length too long"));
    // The name is short enough, so this refusal comes from the table, whose one place "abcd"
    // holds.
    EXPECT_EQ(nullptr, DDS_Registry_assertRecord(&status, registry, "x", create, &calls_, finalize, &calls_));
    EXPECT_EQ(0, status);
    // Neither refused assert called create, so no object is left without a record to own it.
    EXPECT_EQ(1, calls_.created);
    // Deleting with a record left logs it and does not finalize the record.
    EXPECT_TRUE(DDS_Registry_delete(registry));
    EXPECT_TRUE(capture.contains("The list of records is not empty"));
    EXPECT_TRUE(calls_.finalized.empty());
}

// The default configuration is exported under its documented name: names up to 128 characters,
// a mutex, a pool that starts with 2 records and has no maximum.
TEST_F(RegistryTest, DefaultConfigurationIsExportedByName)
{
    // A lookup by plain name works only if the symbol is exported unmangled; the next check ties
    // it to the variable the header declares.
    const auto *config = static_cast<const DDS_RegistryConfiguration *>(
            dlsym(RTLD_DEFAULT, "DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT"));
    ASSERT_NE(nullptr, config);
    EXPECT_EQ(&DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT, config);
    // Same order as the array below, so a reported field number can be traced: field 3 is
    // recordPoolProperty[1], the maximum, with -1.
    const DDS_Long expected[] = {128, 1, 2, -1, -1, 0, 0, 0, 0, 0, 0};
    const DDS_Long actual[] = {config->maxNameLength,         config->threadSafe,
                               config->recordPoolProperty[0], config->recordPoolProperty[1],
                               config->recordPoolProperty[2], config->recordPoolProperty[3],
                               config->recordPoolProperty[4], config->recordPoolProperty[5],
                               config->recordPoolProperty[6], config->mutexProperty[0],
                               config->mutexProperty[1]};
    for (std::size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
        EXPECT_EQ(expected[i], actual[i]) << "field " << i;
    }
    DDS_Long status = -1;
    DDS_Registry *registry = DDS_Registry_new(&status, config);
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(1, status);
    // Tests both sides of the default limit: 128 characters are accepted and 129 are refused.
    const std::string longest(128, 'n');
    EXPECT_NE(nullptr, DDS_Registry_assertRecord(&status, registry, longest.c_str(), create, &calls_, finalize, &calls_));
    EXPECT_EQ(1, status);
    EXPECT_EQ(nullptr, DDS_Registry_assertRecord(&status, registry, (longest + "n").c_str(), create, &calls_, finalize,
                                                 &calls_));
    EXPECT_EQ(0, status);
    EXPECT_EQ(1, DDS_Registry_releaseRecord(registry, longest.c_str()));
    EXPECT_TRUE(DDS_Registry_delete(registry));
}

TEST_F(RegistryTest, UnlockedRegistryLogsNoLocking)
{
    // The mask is global to the process, so it is put back at the end, after the capture is gone.
    const uint32_t saved = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_LOCAL;
    {
        DDS_Registry *registry = make(0);
        LogCapture capture;
        DDS_Long status = -1;
        DDS_Registry_assertRecord(&status, registry, "n", create, &calls_, finalize, &calls_);
        DDS_Registry_releaseRecord(registry, "n");
        EXPECT_FALSE(capture.contains("storage service"));
        DDS_Registry_delete(registry);
        DDS_Registry *locked = make(1);
        DDS_Registry_assertRecord(&status, locked, "n", create, &calls_, finalize, &calls_);
        // With the same mask a locking registry does log, so the silence before it came from
        // threadSafe 0 and not from a log that was switched off.
        EXPECT_TRUE(capture.contains("Locking the storage service"));
        DDS_Registry_releaseRecord(locked, "n");
        DDS_Registry_delete(locked);
    }
    DDSLog_g_instrumentationMask = saved;
}

TEST(FactoryRegistry, TheFactoryOwnsOne)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_registry(factory));
    LogCapture capture;
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_get_registry(nullptr));
}

}  // namespace
