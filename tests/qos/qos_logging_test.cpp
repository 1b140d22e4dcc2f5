// Logging policy: file-setting rules, deep copy, comparison by text and the XML save.
#include "redevadi/qos/dds_c_qos_logging.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

namespace {

class QosLogging : public testsupport::HeapCheckedTest {};

// Owns a policy for the length of a test.
struct Logging {
    DDS_LoggingQosPolicy policy {};
    Logging() { DDS_LoggingQosPolicy_initialize(&policy); }
    ~Logging() { DDS_LoggingQosPolicy_finalize(&policy); }
    Logging &file(const char *name)
    {
        DDS_String_replace(&policy.output_file, name);
        return *this;
    }
    Logging &suffix(const char *text)
    {
        DDS_String_replace(&policy.output_file_suffix, text);
        return *this;
    }
    Logging &sizes(DDS_Long bytes, DDS_Long files)
    {
        policy.max_bytes_per_file = bytes;
        policy.max_files = files;
        return *this;
    }
};

TEST_F(QosLogging, ConsistencyTable)
{
    struct Case {
        const char *file;
        const char *suffix;
        DDS_Long bytes;
        DDS_Long files;
        bool expected;
        const char *message;
    } cases[] = {
        {nullptr, nullptr, -1, -1, true, ""},
        {"out.log", nullptr, -1, -1, true, ""},
        {nullptr, "", -1, -1, true, ""},
        {nullptr, nullptr, 0, -1, false, "inconsistent QoS policy: logging.max_bytes_per_file"},
        {nullptr, nullptr, -2, -1, false, "inconsistent QoS policy: logging.max_bytes_per_file"},
        {nullptr, nullptr, -1, 5, false, "inconsistent QoS policies: logging.max_bytes_per_file and logging.max_files"},
        {nullptr, ".txt", -1, -1, false,
         "inconsistent QoS policies: logging.max_bytes_per_file and logging.output_file_suffix"},
        {nullptr, nullptr, 1024, -1, false, "inconsistent QoS policies: logging.max_bytes_per_file and logging.output_file"},
        {"", nullptr, 1024, -1, false, "logging.output_file"},
        {"out", nullptr, 1024, 0, false, "inconsistent QoS policy: logging.max_files"},
        {"out", nullptr, 1024, -2, false, "inconsistent QoS policy: logging.max_files"},
        {"out", nullptr, 1024, -1, true, ""},
        {"out", ".log", 1, 3, true, ""},
    };
    for (const Case &c : cases) {
        Logging logging;
        logging.file(c.file).suffix(c.suffix).sizes(c.bytes, c.files);
        qostest::expectCheck(qostest::check([&] { return DDS_LoggingQosPolicy_is_consistent(&logging.policy) != 0; }),
                             c.expected, c.message,
                             std::to_string(c.bytes) + "/" + std::to_string(c.files) + "/" + (c.file ? c.file : "NULL"));
    }
}

TEST_F(QosLogging, CopyAndEquals)
{
    Logging source;
    source.file("out").suffix(".log").sizes(4096, 3);
    source.policy.verbosity = 0x3F;
    Logging target;
    target.file("a much longer previous name");
    ASSERT_EQ(DDS_LoggingQosPolicy_copy(&target.policy, &source.policy), &target.policy);
    EXPECT_NE(target.policy.output_file, source.policy.output_file);  // deep copy
    EXPECT_TRUE(DDS_LoggingQosPolicy_equals(&target.policy, &source.policy));

    // Each member takes part in the comparison.
    target.policy.category = 3;
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&target.policy, &source.policy));
    target.policy.category = source.policy.category;
    target.suffix(nullptr);
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&target.policy, &source.policy));
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&source.policy, &target.policy));
    target.suffix(".log");
    target.policy.max_files = 4;
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&target.policy, &source.policy));

    EXPECT_TRUE(DDS_LoggingQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&source.policy, nullptr));
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(nullptr, &source.policy));

    testsupport::LogCapture log;
    EXPECT_EQ(DDS_LoggingQosPolicy_copy(nullptr, &source.policy), nullptr);
    EXPECT_EQ(DDS_LoggingQosPolicy_copy(&target.policy, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    EXPECT_TRUE(log.contains("Bad parameter: from"));
    DDS_LoggingQosPolicy_finalize(nullptr);
    EXPECT_EQ(log.count("Bad parameter: self"), 2u);
}

TEST_F(QosLogging, SaveInitializedAgainstNoBase)
{
    Logging logging;
    auto saved = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_LoggingQoSPolicy_save(&logging.policy, nullptr, c); });
    EXPECT_FALSE(saved.failed);
    EXPECT_EQ(saved.text,
              "<logging>\n   <verbosity>ERROR</verbosity>\n   <category>ALL</category>\n"
              "   <print_format>DEFAULT</print_format>\n   <max_bytes_per_file>-1</max_bytes_per_file>\n"
              "   <max_files>-1</max_files>\n</logging>\n");
}

TEST_F(QosLogging, SaveAgainstBase)
{
    Logging base;
    base.file("out");
    Logging logging;
    logging.file("out");
    // Equal texts in different buffers: equal, nothing written.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_LoggingQoSPolicy_save(&logging.policy, &base.policy, c); }).text,
              "");
    logging.file("other").sizes(1024, 3);
    logging.policy.print_format = 0x11;
    auto saved = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_LoggingQoSPolicy_save(&logging.policy, &base.policy, c); });
    EXPECT_EQ(saved.text,
              "<logging>\n   <print_format>MINIMAL</print_format>\n   <output_file>other</output_file>\n"
              "   <max_bytes_per_file>1024</max_bytes_per_file>\n   <max_files>3</max_files>\n</logging>\n");

    // A value without a text writes no element and does not fail the save.
    Logging odd;
    odd.policy.verbosity = 1;
    auto oddSaved = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_LoggingQoSPolicy_save(&odd.policy, &base.policy, c); });
    EXPECT_FALSE(oddSaved.failed);
    EXPECT_EQ(oddSaved.text.find("verbosity"), std::string::npos);
    EXPECT_NE(oddSaved.text.find("<logging>"), std::string::npos);
}

}  // namespace
