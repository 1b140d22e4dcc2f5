// Thread settings: CPU bitmap conversions, equality by CPU set, copy and saves against a base.
#include "redevadi/qos/dds_c_qos_thread.h"
#include "osapi/osapi_thread.h"
#include "test_qos_support.h"

using qostest::saveToString;

namespace {

// Exercises thread settings through the C functions that convert, compare, copy and save them. The
// fixture holds two settings: a is the value under test, while b receives a conversion or copy, or
// serves as the base of a save. Tests fill a CPU list with setCpus and read it back in list order
// with cpus. Steps inside a test build on each other, because a, b and the bitmap keep their
// contents from one step to the next, so reordering them changes what is proved.
class QosThread : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        DDS_ThreadSettings_t_initialize(&a);
        DDS_ThreadSettings_t_initialize(&b);
    }
    void TearDown() override
    {
        // Both settings are released before the base class tears down, the reverse of SetUp, so
        // their lists hold no memory when the base finishes.
        DDS_ThreadSettings_t_finalize(&a);
        DDS_ThreadSettings_t_finalize(&b);
        HeapCheckedTest::TearDown();
    }
    static void setCpus(DDS_ThreadSettings_t &s, std::initializer_list<DDS_Long> cpus)
    {
        // The length must be set before the loop, since the loop writes through references to
        // existing elements. Order and duplicates stay as given, which the tests rely on.
        DDS_LongSeq_ensure_length(&s.cpu_list, static_cast<DDS_Long>(cpus.size()), static_cast<DDS_Long>(cpus.size()));
        DDS_Long i = 0;
        for (DDS_Long cpu : cpus) {
            *DDS_LongSeq_get_reference(&s.cpu_list, i++) = cpu;
        }
    }
    static std::vector<DDS_Long> cpus(DDS_ThreadSettings_t &s)
    {
        std::vector<DDS_Long> result;
        for (DDS_Long i = 0; i < DDS_LongSeq_get_length(&s.cpu_list); ++i) {
            result.push_back(*DDS_LongSeq_get_reference(&s.cpu_list, i));
        }
        return result;
    }
    DDS_ThreadSettings_t a {}, b {};
};

TEST_F(QosThread, CpuBitmapRoundTrip)
{
    // 3 is listed twice but sets one bit: bits 1 and 3 give 0x2 + 0x8 = 0xA and a count of 2. The
    // way back therefore yields {1, 3}, ascending and without the duplicate.
    setCpus(a, {3, 1, 3});
    a.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    a.num_uses = 4;
    VOXOsapiCpuBitmap bitmap {};
    ASSERT_EQ(DDS_ThreadSettings_cpuListToBitmap(&bitmap, &a), DDS_RETCODE_OK);
    EXPECT_EQ(bitmap.bits[0], 0xAu);
    EXPECT_EQ(bitmap.count, 2);
    EXPECT_EQ(bitmap.rotation, 1);
    EXPECT_EQ(bitmap.uses, 4);
    ASSERT_EQ(DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &b), DDS_RETCODE_OK);
    EXPECT_EQ(cpus(b), (std::vector<DDS_Long> {1, 3}));
    EXPECT_EQ(b.cpu_rotation, DDS_THREAD_SETTINGS_CPU_RR_ROTATION);
    EXPECT_EQ(b.num_uses, 4);

    // Numbers outside 0 to 1023 are dropped without an error, which leaves 5 and 1023. 1023 falls
    // in word 31 (1023 / 32) at bit 31, hence 0x80000000.
    setCpus(a, {-1, 1024, 5, 1023});
    ASSERT_EQ(DDS_ThreadSettings_cpuListToBitmap(&bitmap, &a), DDS_RETCODE_OK);
    EXPECT_EQ(bitmap.count, 2);
    EXPECT_EQ(bitmap.bits[31], 0x80000000u);

    bitmap.count = 0;  // bits without a count: no binding
    ASSERT_EQ(DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &b), DDS_RETCODE_OK);
    // b still held {1, 3} and the RR rotation from the first conversion, so these two checks show
    // that both are reset.
    EXPECT_TRUE(cpus(b).empty());
    EXPECT_EQ(b.cpu_rotation, DDS_THREAD_SETTINGS_CPU_NO_ROTATION);

    testsupport::LogCapture log;
    a.cpu_rotation = static_cast<DDS_ThreadSettingsCpuRotationKind>(2);
    // count was set to 0 above, so the 2 expected below can only come from this call.
    EXPECT_EQ(DDS_ThreadSettings_cpuListToBitmap(&bitmap, &a), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(bitmap.rotation, 0);
    EXPECT_EQ(bitmap.count, 2);  // the rest converted all the same
    EXPECT_TRUE(log.contains("Bad parameter: rotation"));
}

TEST_F(QosThread, EqualityAndCopy)
{
    setCpus(a, {1, 2});
    setCpus(b, {2, 1});
    EXPECT_TRUE(DDS_ThreadSettings_is_equal(&a, &b));
    // Order does not matter, but naming the same CPUs is not enough: {1, 1} and {1} differ. The
    // copy below keeps the duplicate.
    setCpus(a, {1, 1});
    setCpus(b, {1});
    EXPECT_FALSE(DDS_ThreadSettings_is_equal(&a, &b));
    a.priority = 10;
    EXPECT_EQ(DDS_ThreadSettings_t_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_ThreadSettings_is_equal(&a, &b));
    EXPECT_EQ(cpus(b), (std::vector<DDS_Long> {1, 1}));
    DDS_ThreadSettings_get_default(&b);
    // Defaults drop the list's capacity too, not only its length.
    EXPECT_EQ(DDS_LongSeq_get_maximum(&b.cpu_list), 0);
    EXPECT_EQ(b.priority, -9999999);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_ThreadSettings_t_copy(&b, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: from"));
}

TEST_F(QosThread, Saves)
{
    // 0x1B is 0x01 + 0x02 + 0x08 + 0x10, one name per bit. The 0x04 used next has no name: the
    // element appears because the mask differs from the base, but stays empty.
    a.mask = 0x1B;
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &a, &b, DDS_BOOLEAN_FALSE, c); }).text,
              "<thread>\n   <mask>FLOATING_POINT|STDIO|REALTIME_PRIORITY|PRIORITY_ENFORCE</mask>\n</thread>\n");
    a.mask = 0x04;
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &a, &b, DDS_BOOLEAN_FALSE, c); }).text,
              "<thread>\n   <mask></mask>\n</thread>\n");
    a.mask = 0;
    b.priority = 10;  // a keeps the platform default priority: not written against a base
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &a, &b, DDS_BOOLEAN_FALSE, c); }).text,
              "<thread>\n</thread>\n");
    // With the priorities equal again nothing differs, so not even the enclosing element is
    // written.
    b.priority = a.priority;
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &a, &b, DDS_BOOLEAN_TRUE, c); }).text, "");
    const std::string all =
            saveToString([&](VOXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &a, nullptr, DDS_BOOLEAN_FALSE, c); }).text;
    EXPECT_NE(all.find("<priority>-9999999</priority>"), std::string::npos);
    EXPECT_NE(all.find("THREAD_SETTINGS_CPU_NO_ROTATION"), std::string::npos);
    EXPECT_EQ(all.find("num_uses"), std::string::npos);
    // With the flag TRUE the output gains an XML comment and num_uses, which FALSE left out.
    const std::string priv =
            saveToString([&](VOXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &a, nullptr, DDS_BOOLEAN_TRUE, c); }).text;
    EXPECT_NE(priv.find("<!--"), std::string::npos);
    EXPECT_NE(priv.find("<num_uses>0</num_uses>"), std::string::npos);

    testsupport::LogCapture log;
    a.cpu_rotation = static_cast<DDS_ThreadSettingsCpuRotationKind>(9);
    auto failed = saveToString([&](VOXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &a, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_TRUE(failed.failed);
    EXPECT_TRUE(log.contains("found inconsistent entity thread, field cpu_rotation"));
}

}  // namespace
