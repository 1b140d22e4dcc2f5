// Write parameters: defaults, copies, the consistency checks and the core conversions; cookies,
// acknowledgment records and coherent-set information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dave/common/dave_sample_info.h"
#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_write_params.h"
#include "osapi/osapi_types.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "test_support.h"

namespace {

// Checks write parameters from their defaults through copying, comparison and validation to the
// core structures, and back again from a sample information. The tests share small helpers that
// set up and release a record, build recognizable GUIDs and fill the fields a sample carries.
// Where a conversion must write a field, the destination is often filled with junk first, so a
// forgotten field shows up. Pointers are compared as well as values, because some conversions lend
// the caller's memory while others copy it. The remaining tests cover cookies, acknowledgment
// records and coherent-set information, including who may release borrowed octets.
class WriteParamsTest : public testsupport::HeapCheckedTest {};

// A write-parameters record initialized to the default and finalized at the end of the scope.
struct Params {
    DDS_WriteParams_t value;
    Params() { DDS_WriteParams_t_initialize(&value); }
    ~Params() { DDS_WriteParams_t_finalize(&value); }
    // Copying is ruled out because a member-wise copy would share the cookie's buffer, and both
    // destructors would then finalize it.
    Params(const Params &) = delete;
    Params &operator=(const Params &) = delete;
};

// Marks both ends of an otherwise zero GUID. For example, someGuid(0x11) becomes the core words
// 0x11000000 first and 0x00000002 last, so a test can see octet order and a truncated copy.
DDS_GUID_t someGuid(DDS_Octet first)
{
    DDS_GUID_t guid = DDS_GUID_ZERO;
    guid.value[0] = first;
    guid.value[15] = 0x02;
    return guid;
}

TEST_F(WriteParamsTest, InitializedRecordsAreEqualDefaults)
{
    Params a;
    Params b;
    EXPECT_TRUE(DDS_WriteParams_equals(&a.value, &b.value));
    EXPECT_TRUE(DDS_WriteParams_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_WriteParams_equals(nullptr, &a.value));
    EXPECT_FALSE(DDS_WriteParams_equals(&a.value, nullptr));
    // The automatic and the unknown identity compare equal, so equality cannot tell one from the
    // other.
    EXPECT_TRUE(DDS_SampleIdentity_equals(&DDS_AUTO_SAMPLE_IDENTITY, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&a.value.identity, &DDS_AUTO_SAMPLE_IDENTITY));
    // A source timestamp with -1 seconds stands for no timestamp given.
    EXPECT_EQ(-1, a.value.source_timestamp.sec);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&a.value.handle, &DDS_HANDLE_NIL));
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&a.value.cookie.value));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&a.value.cookie.value));
}

TEST_F(WriteParamsTest, CopyIsDeepAndEqualsSeesEveryField)
{
    Params source;
    // The source gets values that differ from the defaults, so a copy that skipped one of these
    // fields would not compare equal.
    source.value.priority = 7;
    source.value.flag = 3;
    source.value.opaque_words[1] = 9;
    source.value.source_guid = someGuid(1);
    const DDS_Octet cookie[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&source.value.cookie.value, cookie, 3));
    Params copy;
    ASSERT_EQ(&copy.value, DDS_WriteParams_t_copy(&copy.value, &source.value));
    EXPECT_TRUE(DDS_WriteParams_equals(&copy.value, &source.value));
    // Equal contents in different buffers show that the cookie was copied deeply, so each record
    // can release its own.
    EXPECT_NE(DDS_OctetSeq_get_contiguous_buffer(&copy.value.cookie.value),
              DDS_OctetSeq_get_contiguous_buffer(&source.value.cookie.value));

    using Change = void (*)(DDS_WriteParams_t *);
    // Each entry changes one field to a value the source does not have. Some depend on the setup
    // above: flag goes from 3 to 0, opaque_words[1] from 9 to 0 and the first cookie octet from 1
    // to 9. A new field that equality should see needs an entry here.
    const Change changes[] = {
        [](DDS_WriteParams_t *p) { p->replace_auto = DDS_BOOLEAN_TRUE; },
        [](DDS_WriteParams_t *p) { p->related_reader_guid.value[3] = 1; },
        [](DDS_WriteParams_t *p) { p->topic_query_guid.value[3] = 1; },
        [](DDS_WriteParams_t *p) { p->identity.sequence_number.low = 5; },
        [](DDS_WriteParams_t *p) { p->related_source_guid.value[3] = 1; },
        [](DDS_WriteParams_t *p) { p->related_sample_identity.sequence_number.high = 0; },
        [](DDS_WriteParams_t *p) { p->source_timestamp.nanosec = 1; },
        [](DDS_WriteParams_t *p) { DDS_OctetSeq_get_reference(&p->cookie.value, 0)[0] = 9; },
        [](DDS_WriteParams_t *p) { p->handle.isValid = 1; },
        [](DDS_WriteParams_t *p) { p->priority = -1; },
        [](DDS_WriteParams_t *p) { p->flush_on_write = DDS_BOOLEAN_TRUE; },
        [](DDS_WriteParams_t *p) { p->flag = 0; },
        [](DDS_WriteParams_t *p) { p->opaque_words[0] = 1; },
        [](DDS_WriteParams_t *p) { p->opaque_words[1] = 0; },
    };
    for (Change change : changes) {
        // Every change starts from a fresh copy, so an earlier difference cannot hide a field that
        // equality ignores.
        Params changed;
        DDS_WriteParams_t_copy(&changed.value, &source.value);
        change(&changed.value);
        EXPECT_FALSE(DDS_WriteParams_equals(&changed.value, &source.value));
    }

    testsupport::LogCapture capture;
    // A null on either side gives a null result, and the log names the argument that was missing.
    EXPECT_EQ(nullptr, DDS_WriteParams_t_copy(nullptr, &source.value));
    EXPECT_EQ(nullptr, DDS_WriteParams_t_copy(&copy.value, nullptr));
    EXPECT_TRUE(capture.contains("Bad parameter: self"));
    EXPECT_TRUE(capture.contains("Bad parameter: src"));
}

TEST_F(WriteParamsTest, ResetReleasesTheCookie)
{
    Params params;
    const DDS_Octet cookie[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&params.value.cookie.value, cookie, 3));
    params.value.priority = 4;
    DDS_WriteParams_reset(&params.value);
    Params fresh;
    // Equality covers the cookie too, so after the reset both the three octets and the priority of
    // 4 must be gone.
    EXPECT_TRUE(DDS_WriteParams_equals(&params.value, &fresh.value));
}

TEST_F(WriteParamsTest, ConsistencyMatrix)
{
    struct Case {
        const char *what;
        void (*set)(DDS_WriteParams_t *);
        DDS_Boolean xcdr2;
        // Kinds 0 and 1 go with plain handles in the table below, while kind 2 calls for a secure
        // one.
        DDS_Long protection;
        bool consistent;
        // Null for the consistent cases, which must log nothing at all.
        const char *message;
    };
    // The handle cases read isValid as the kind of handle: 1 is plain XCDR, 2 secure XCDR, 3 plain
    // XCDR2 and 4 secure XCDR2. Both the encoding and the protection must match the writer, but a
    // nil handle passes with any writer. Limits are tested on both sides: flag 0xFFFF passes and
    // 0x10000 fails, nanosec 999999999 passes and 1000000000 fails. With -1 seconds the
    // nanoseconds are not checked, so even 2000000000 passes.
    const Case cases[] = {
        {"default", [](DDS_WriteParams_t *) {}, 0, 0, true, nullptr},
        {"flag 0xFFFF", [](DDS_WriteParams_t *p) { p->flag = 0xFFFF; }, 0, 0, true, nullptr},
        {"flag 0x10000", [](DDS_WriteParams_t *p) { p->flag = 0x10000; }, 0, 0, false,
         "Bad parameter: flag (only bits 0-15 are valid)"},
        {"related GUID without sequence number",
         [](DDS_WriteParams_t *p) { p->related_sample_identity.writer_guid.value[0] = 1; }, 0, 0, false,
         "Bad parameter: related_sample_identity"},
        {"related sequence number without GUID",
         [](DDS_WriteParams_t *p) { p->related_sample_identity.sequence_number = DDS_SequenceNumber_t{0, 1}; }, 0, 0,
         false, "Bad parameter: related_sample_identity"},
        {"related identity complete",
         [](DDS_WriteParams_t *p) {
             // The GUID and the sequence number have to be given together; either one alone is
             // refused in the two cases above.
             p->related_sample_identity.writer_guid.value[0] = 1;
             p->related_sample_identity.sequence_number = DDS_SequenceNumber_t{0, 1};
         },
         0, 0, true, nullptr},
        {"XCDR2 handle, XCDR writer", [](DDS_WriteParams_t *p) { p->handle.isValid = 3; }, 0, 0, false,
         "Bad parameter: handle. Incompatible instance handle. Expected 'xcdr' instance handle"},
        {"XCDR handle, XCDR2 writer", [](DDS_WriteParams_t *p) { p->handle.isValid = 1; }, 1, 0, false,
         "Bad parameter: handle. Incompatible instance handle. Expected 'xcdr2' instance handle"},
        {"plain handle, protected writer", [](DDS_WriteParams_t *p) { p->handle.isValid = 1; }, 0, 2, false,
         "Expected 'Secure' instance handle"},
        {"secure handle, plain writer", [](DDS_WriteParams_t *p) { p->handle.isValid = 2; }, 0, 0, false,
         "Expected 'Non-Secure' instance handle"},
        {"secure handle, protection kind 1", [](DDS_WriteParams_t *p) { p->handle.isValid = 2; }, 0, 1, false,
         "Expected 'Non-Secure' instance handle"},
        {"secure XCDR2 handle, protected XCDR2 writer", [](DDS_WriteParams_t *p) { p->handle.isValid = 4; }, 1, 2,
         true, nullptr},
        {"secure XCDR handle, protected XCDR writer", [](DDS_WriteParams_t *p) { p->handle.isValid = 2; }, 0, 2,
         true, nullptr},
        {"no handle, any writer", [](DDS_WriteParams_t *) {}, 1, 2, true, nullptr},
        {"no timestamp", [](DDS_WriteParams_t *p) { p->source_timestamp = DDS_Time_t{-1, 2000000000u}; }, 0, 0, true,
         nullptr},
        {"timestamp nanosec 10^9", [](DDS_WriteParams_t *p) { p->source_timestamp = DDS_Time_t{0, 1000000000u}; }, 0,
         0, false, "Bad parameter: source_timestamp"},
        {"timestamp nanosec 999999999",
         [](DDS_WriteParams_t *p) { p->source_timestamp = DDS_Time_t{0, 999999999u}; }, 0, 0, true, nullptr},
    };
    for (const Case &c : cases) {
        Params params;
        c.set(&params.value);
        Params before;
        // Keeps the parameters as they were before the check, so that the last expectation of the
        // loop can show that the check changes nothing.
        DDS_WriteParams_t_copy(&before.value, &params.value);
        // A new capture in each pass keeps the message count to the one case being tested.
        testsupport::LogCapture capture;
        // The comparison with 0 turns the DDS_Boolean result into a bool, so that it can be
        // compared with the expected one.
        EXPECT_EQ(c.consistent, DDS_WriteParams_is_consistent(&params.value, c.xcdr2, c.protection) != 0) << c.what;
        if (c.message != nullptr) {
            // An inconsistent record gives exactly one message, not one for every layer or check
            // it passes through.
            EXPECT_EQ(1u, capture.count()) << c.what;
            EXPECT_TRUE(capture.contains(c.message)) << c.what << ": " << capture.joined();
        } else {
            EXPECT_EQ(0u, capture.count()) << c.what;
        }
        EXPECT_TRUE(DDS_WriteParams_equals(&before.value, &params.value)) << c.what;
    }
}

TEST_F(WriteParamsTest, ToCoreWithTheDefaultRecord)
{
    Params params;
    DAVEWriteParams core;
    // The junk fill makes a skipped field visible: a version part that was not written would read
    // 0x5A, which is 90, instead of 255.
    std::memset(&core, 0x5A, sizeof(core));
    VOXNtpTime time{};
    DAVEOctetSequence cookie{};
    DDS_WriteParams_to_presentation_params(&params.value, &core, &time, &cookie);
    // Without a timestamp the core gets a null pointer, not the address of the caller's time
    // variable.
    EXPECT_EQ(nullptr, core.sourceTimestamp);
    // An unknown sequence number has -1 as its high part and all bits set in its low part.
    EXPECT_EQ(-1, core.relatedIdentity.sequenceNumber.high);
    EXPECT_EQ(0xFFFFFFFFu, core.relatedIdentity.sequenceNumber.low);
    EXPECT_EQ(-1, core.identity.sequenceNumber.high);
    EXPECT_EQ(255, core.remoteProductVersion.major);
    EXPECT_EQ(255, core.remoteProductVersion.revision);
    // The core points at the handle inside the parameters, so the parameters must outlive the core
    // structure. The same holds for the caller's cookie variable.
    EXPECT_EQ(static_cast<void *>(&params.value.handle), static_cast<void *>(core.handle));
    EXPECT_EQ(&cookie, core.cookie);
    EXPECT_EQ(0, core.priority);
    EXPECT_EQ(0u, core.relatedReaderGuid.value[0]);
}

TEST_F(WriteParamsTest, ToCoreCarriesEveryGivenValue)
{
    Params params;
    // One and a half seconds, so both the whole and the fractional part of the converted time are
    // tested.
    params.value.source_timestamp = DDS_Time_t{1, 500000000};
    params.value.related_sample_identity.writer_guid = someGuid(0x11);
    params.value.related_sample_identity.sequence_number = DDS_SequenceNumber_t{2, 3};
    params.value.priority = -1;
    params.value.flush_on_write = DDS_BOOLEAN_TRUE;
    // Sets the lowest and the highest of the sixteen valid flag bits, so a narrower or
    // sign-extending copy would be noticed.
    params.value.flag = 0x8001;
    // The four GUIDs start with different octets, 0x21 to 0x24, so two swapped fields would fail
    // below.
    params.value.related_reader_guid = someGuid(0x21);
    params.value.source_guid = someGuid(0x22);
    params.value.related_source_guid = someGuid(0x23);
    params.value.topic_query_guid = someGuid(0x24);
    params.value.opaque_words[0] = 10;
    params.value.opaque_words[1] = 20;
    const DDS_Octet octets[] = {7, 8};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&params.value.cookie.value, octets, 2));
    DAVEWriteParams core{};
    VOXNtpTime time{};
    DAVEOctetSequence cookie{};
    DDS_WriteParams_to_presentation_params(&params.value, &core, &time, &cookie);
    // The converted time lives in the caller's variable and the core only points to it, so that
    // variable must stay alive while the core is used.
    ASSERT_EQ(&time, core.sourceTimestamp);
    EXPECT_EQ(1, time.sec);
    // The fraction counts in units of 2^-32 seconds. Half a second is 0x80000000 in exact
    // arithmetic, and the conversion gives one unit less, so the expected value is exact and not a
    // tolerance.
    EXPECT_EQ(0x7FFFFFFFu, time.frac);
    EXPECT_EQ(0x11000000u, core.relatedIdentity.writerGuid.value[0]);
    EXPECT_EQ(0x00000002u, core.relatedIdentity.writerGuid.value[3]);
    EXPECT_EQ(2, core.relatedIdentity.sequenceNumber.high);
    EXPECT_EQ(3u, core.relatedIdentity.sequenceNumber.low);
    EXPECT_EQ(-1, core.priority);
    EXPECT_EQ(1, core.flushOnWrite);
    EXPECT_EQ(0x8001u, core.flag);
    EXPECT_EQ(0x21000000u, core.relatedReaderGuid.value[0]);
    EXPECT_EQ(0x22000000u, core.sourceGuid.value[0]);
    EXPECT_EQ(0x23000000u, core.relatedSourceGuid.value[0]);
    EXPECT_EQ(0x24000000u, core.topicQueryGuid.value[0]);
    EXPECT_EQ(10u, core.opaqueWords[0]);
    EXPECT_EQ(20u, core.opaqueWords[1]);
    // The core cookie borrows the parameters' buffer. It holds good only until that cookie is
    // changed or finalized.
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_buffer(&params.value.cookie.value), cookie.buffer);
    EXPECT_EQ(2u, cookie.length);
}

TEST_F(WriteParamsTest, ResolveAuto)
{
    Params params;
    params.value.identity.sequence_number = DDS_SequenceNumber_t{0, 42};  // not AUTO
    DAVEWriteParams core{};
    core.identity.writerGuid.value[0] = 0x01020304u;
    core.identity.sequenceNumber = DAVESequenceNumber{5, 6};
    DDS_WriteParams_resolve_auto(&params.value, &core);
    // With replace_auto off the identity stays at 42, although the core has another one to offer.
    EXPECT_EQ(42u, params.value.identity.sequence_number.low);
    params.value.replace_auto = DDS_BOOLEAN_TRUE;
    DDS_WriteParams_resolve_auto(&params.value, &core);
    // The identity was still 42 and not AUTO before this call, so here it is replace_auto that
    // decides whether it is overwritten.
    EXPECT_EQ(5, params.value.identity.sequence_number.high);
    EXPECT_EQ(6u, params.value.identity.sequence_number.low);
    // The word 0x01020304 is spread over octets 0 to 3 as 1, 2, 3, 4.
    EXPECT_EQ(1, params.value.identity.writer_guid.value[0]);
    EXPECT_EQ(4, params.value.identity.writer_guid.value[3]);
}

TEST_F(WriteParamsTest, CookiePointerRoundTrip)
{
    DDS_Cookie_t cookie;
    DDS_Cookie_t_initialize(&cookie);
    EXPECT_EQ(nullptr, DDS_Cookie_to_pointer(&cookie));  // fewer than eight octets
    int target = 0;
    ASSERT_TRUE(DDS_Cookie_from_pointer(&cookie, &target));
    // The cookie carries the address itself, not the int it points to, so the target must still
    // exist when the pointer is used.
    EXPECT_EQ(&target, DDS_Cookie_to_pointer(&cookie));
    EXPECT_EQ(8, DDS_OctetSeq_get_length(&cookie.value));
    // The maximum equals the length, so the cookie reserves no more than the eight octets of the
    // address.
    EXPECT_EQ(8, DDS_OctetSeq_get_maximum(&cookie.value));
    DDS_Cookie_t_finalize(&cookie);
    testsupport::LogCapture capture;
    EXPECT_FALSE(DDS_Cookie_from_pointer(nullptr, &target));
    EXPECT_EQ(nullptr, DDS_Cookie_to_pointer(nullptr));
    // Each of the two null calls logs one message of its own.
    EXPECT_EQ(2u, capture.count());
}

TEST_F(WriteParamsTest, LoansOfTheCoreOctets)
{
    uint8_t octets[4] = {1, 2, 3, 4};
    const DAVEOctetSequence core{4, 4, octets};
    DDS_Cookie_t cookie;
    DDS_Cookie_t_initialize(&cookie);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Cookie_from_presentation_qos_policy(&cookie, &core));
    // The cookie uses the core's array directly, so the array must outlive the loan.
    EXPECT_EQ(octets, DDS_OctetSeq_get_contiguous_buffer(&cookie.value));
    testsupport::LogCapture capture;
    DDS_Cookie_t_finalize(&cookie);  // a lending cookie is left alone
    EXPECT_EQ(0u, capture.count());
    EXPECT_EQ(octets, DDS_OctetSeq_get_contiguous_buffer(&cookie.value));
    // Finalize did not end the loan, so it is returned explicitly and the cookie no longer refers
    // to the local array.
    DDS_OctetSeq_unloan(&cookie.value);

    DDS_AckResponseData_t response;
    DDS_AckResponseData_t_initialize(&response);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_AckResponseData_from_presentation_qos_policy(&response, &core));
    DDS_AckResponseData_t_finalize(&response);  // refused: the response holds a loan
    EXPECT_TRUE(capture.contains("Failed to set maximum to 0"));
    // Unlike the cookie, the response logs an error when finalized during a loan, but in both
    // cases the borrowed buffer stays attached.
    EXPECT_EQ(octets, DDS_OctetSeq_get_contiguous_buffer(&response.value));
    DDS_OctetSeq_unloan(&response.value);
    // Finalize is called again now that the loan is returned and the response no longer holds
    // borrowed octets.
    DDS_AckResponseData_t_finalize(&response);
}

TEST_F(WriteParamsTest, AcknowledgmentInfo)
{
    DDS_AcknowledgmentInfo info;
    DDS_AcknowledgmentInfo_initialize(&info);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&info.subscription_handle, &DDS_HANDLE_NIL));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&info.sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    EXPECT_FALSE(info.valid_response_data);
    const DDS_Octet octets[] = {5};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&info.response_data.value, octets, 1));
    // The validity flag is set by hand, since filling the octets directly does not touch it.
    info.valid_response_data = DDS_BOOLEAN_TRUE;

    DDS_AcknowledgmentInfo copy;
    DDS_AcknowledgmentInfo_initialize(&copy);
    ASSERT_EQ(&copy, DDS_AcknowledgmentInfo_copy(&copy, &info));
    EXPECT_TRUE(DDS_AcknowledgmentInfo_equals(&copy, &info));
    // Only the flag changes while the octets stay the same, so equality has to look at the flag as
    // well.
    copy.valid_response_data = DDS_BOOLEAN_FALSE;
    EXPECT_FALSE(DDS_AcknowledgmentInfo_equals(&copy, &info));
    EXPECT_TRUE(DDS_AcknowledgmentInfo_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_AcknowledgmentInfo_equals(&copy, nullptr));
    // Both records are finalized because the copy has response octets of its own.
    DDS_AcknowledgmentInfo_finalize(&copy);
    DDS_AcknowledgmentInfo_finalize(&info);
    DDS_AcknowledgmentInfo_initialize(nullptr);  // must not write through NULL
}

TEST_F(WriteParamsTest, CoherentSetInfo)
{
    EXPECT_TRUE(DDS_CoherentSetInfo_equals(nullptr, nullptr));
    DDS_CoherentSetInfo info = DDS_COHERENTSETINFO_DEFAULT;
    EXPECT_FALSE(DDS_CoherentSetInfo_equals(&info, nullptr));
    // By default the set's sequence number is the unknown one, with -1 in its high part.
    EXPECT_EQ(-1, info.coherent_set_sequence_number.high);
    DDS_CoherentSetInfo copy;
    // The destination is uninitialized, so equality afterwards depends on the copy writing each
    // field that is compared.
    DDS_CoherentSetInfo_copy(&copy, &info);
    EXPECT_TRUE(DDS_CoherentSetInfo_equals(&copy, &info));
    copy.incomplete_coherent_set = 1;
    EXPECT_FALSE(DDS_CoherentSetInfo_equals(&copy, &info));
}

TEST_F(WriteParamsTest, CookieSequenceElementsAreEmptyOwnedCookies)
{
    DDS_CookieSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_CookieSeq_set_maximum(&seq, 3));
    ASSERT_TRUE(DDS_CookieSeq_set_length(&seq, 3));
    for (int i = 0; i < 3; ++i) {
        DDS_Cookie_t *cookie = DDS_CookieSeq_get_reference(&seq, i);
        // Growing the sequence already initializes its elements, so they can be used without
        // calling the cookie's own initialize function.
        EXPECT_TRUE(DDS_OctetSeq_has_ownership(&cookie->value));
        EXPECT_EQ(0, DDS_OctetSeq_get_length(&cookie->value));
    }
    // The address of seq merely serves as a value that is easy to recognize; nothing reads through
    // it.
    ASSERT_TRUE(DDS_Cookie_from_pointer(DDS_CookieSeq_get_reference(&seq, 1), &seq));
    DDS_CookieSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr, DDS_CookieSeq_copy(&copy, &seq));
    // The middle element's octets were copied with the sequence, so the same address comes out of
    // the copy.
    EXPECT_EQ(static_cast<void *>(&seq), DDS_Cookie_to_pointer(DDS_CookieSeq_get_reference(&copy, 1)));
    DDS_CookieSeq_finalize(&copy);
    DDS_CookieSeq_finalize(&seq);
}

// Parameters whose every value that travels in a sample information differs from the default.
void fillSampleInfoFields(DDS_WriteParams_t *params)
{
    // The GUIDs start with 1 to 6, one number per field, so a mix-up between two fields would be
    // seen. Priority, replace_auto, flush_on_write and the cookie are left alone because a sample
    // information does not carry them.
    params->identity.writer_guid = someGuid(1);
    params->identity.sequence_number = DDS_SequenceNumber_t{3, 4};
    params->related_sample_identity.writer_guid = someGuid(2);
    params->related_sample_identity.sequence_number = DDS_SequenceNumber_t{0, 9};
    params->source_timestamp = DDS_Time_t{100, 999999999u};
    params->handle.value[5] = 0x42;
    params->handle.isValid = 3;
    params->flag = 0x8001;
    params->source_guid = someGuid(3);
    params->related_source_guid = someGuid(4);
    params->related_reader_guid = someGuid(5);
    params->topic_query_guid = someGuid(6);
    params->opaque_words[0] = 0xDEADBEEFu;
    params->opaque_words[1] = 17;
}

TEST_F(WriteParamsTest, ToCoreSampleInfoCarriesTheWrittenValues)
{
    Params params;
    fillSampleInfoFields(&params.value);
    DAVESampleInfo core;
    // The junk fill means that the byte comparison at the end of the test succeeds only if the
    // conversion writes the whole record.
    std::memset(static_cast<void *>(&core), 0x5A, sizeof(core));
    DDS_WriteParams_to_pres_sample_info(&params.value, &core);
    // The core record is read through the public type, which works only as long as both types keep
    // the same layout.
    const DDS_SampleInfo &info = *reinterpret_cast<const DDS_SampleInfo *>(&core);

    EXPECT_TRUE(DDS_SampleIdentity_equals(&info.sample_identity, &params.value.identity));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&info.related_sample_identity, &params.value.related_sample_identity));
    // The identity is also where the sample was published.
    EXPECT_TRUE(DDS_GUID_equals(&info.publication_guid, &params.value.identity.writer_guid));
    // The identity's sequence number {3, 4} is expected here a second time, as the publication
    // sequence number.
    EXPECT_EQ(3, info.publication_sequence_number.high);
    EXPECT_EQ(4u, info.publication_sequence_number.low);
    EXPECT_EQ(100, info.source_timestamp.sec);
    EXPECT_EQ(999999999u, info.source_timestamp.nanosec);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&info.instance_handle, &params.value.handle));
    EXPECT_EQ(0x8001u, info.flag);
    EXPECT_TRUE(DDS_GUID_equals(&info.source_guid, &params.value.source_guid));
    EXPECT_TRUE(DDS_GUID_equals(&info.related_source_guid, &params.value.related_source_guid));
    EXPECT_TRUE(DDS_GUID_equals(&info.related_reader_guid, &params.value.related_reader_guid));
    EXPECT_TRUE(DDS_GUID_equals(&info.topic_query_guid, &params.value.topic_query_guid));
    EXPECT_EQ(0xDEADBEEFu, info.opaque_words[0]);
    EXPECT_EQ(17u, info.opaque_words[1]);

    // Every other field keeps the default's value.
    DDS_SampleInfo expected;
    // Builds the full expected record from the default plus the carried fields. A byte copy is
    // used because plain assignment need not keep padding, which the comparison below includes. A
    // field newly carried by the conversion has to be added to this list, or the comparison fails.
    std::memcpy(static_cast<void *>(&expected), &DDS_SAMPLEINFO_DEFAULT, sizeof(expected));
    expected.sample_identity = info.sample_identity;
    expected.related_sample_identity = info.related_sample_identity;
    expected.publication_guid = info.publication_guid;
    expected.publication_sequence_number = info.publication_sequence_number;
    expected.source_timestamp = info.source_timestamp;
    expected.instance_handle = info.instance_handle;
    expected.flag = info.flag;
    expected.source_guid = info.source_guid;
    expected.related_source_guid = info.related_source_guid;
    expected.related_reader_guid = info.related_reader_guid;
    expected.topic_query_guid = info.topic_query_guid;
    expected.opaque_words[0] = info.opaque_words[0];
    expected.opaque_words[1] = info.opaque_words[1];
    EXPECT_EQ(0, std::memcmp(&expected, &info, sizeof(info)));
}

TEST_F(WriteParamsTest, ToCoreSampleInfoWithoutATimestampGivesTheInvalidTime)
{
    Params params;
    params.value.source_timestamp = DDS_Time_t{-5, 7};
    DAVESampleInfo core;
    DDS_WriteParams_to_pres_sample_info(&params.value, &core);
    // The seconds were -5 and the nanoseconds 7, but neither is passed on: the result is the one
    // invalid time, -1 and 0xFFFFFFFF.
    EXPECT_EQ(-1, core.sourceTimestamp.sec);
    EXPECT_EQ(0xFFFFFFFFu, core.sourceTimestamp.nanosec);
    // An automatic identity stays unknown in the sample information, in both of its places.
    const DDS_SampleInfo &info = *reinterpret_cast<const DDS_SampleInfo *>(&core);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&info.sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    EXPECT_TRUE(DDS_GUID_equals(&info.publication_guid, &DDS_GUID_UNKNOWN));
    EXPECT_EQ(-1, info.publication_sequence_number.high);
    EXPECT_EQ(0xFFFFFFFFu, info.publication_sequence_number.low);
}

TEST_F(WriteParamsTest, FromSampleInfoRoundTripKeepsTheWriterOnlyFields)
{
    Params written;
    fillSampleInfoFields(&written.value);
    DAVESampleInfo core;
    DDS_WriteParams_to_pres_sample_info(&written.value, &core);

    // What the receiving side rebuilds: the carried values replace the defaults, and the fields a
    // sample does not carry keep whatever the record held.
    Params received;
    // These fields and the cookie get values that differ from the defaults, so the conversion
    // would be caught if it reset them.
    received.value.replace_auto = DDS_BOOLEAN_TRUE;
    received.value.priority = 12;
    received.value.flush_on_write = DDS_BOOLEAN_TRUE;
    // The address of core is again only a recognizable value, used to show that the cookie
    // survives the conversion.
    ASSERT_TRUE(DDS_Cookie_from_pointer(&received.value.cookie, &core));
    DDS_WriteParams_from_sample_info(&received.value, reinterpret_cast<const DDS_SampleInfo *>(&core));

    EXPECT_EQ(DDS_BOOLEAN_TRUE, received.value.replace_auto);
    EXPECT_EQ(12, received.value.priority);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, received.value.flush_on_write);
    EXPECT_EQ(static_cast<void *>(&core), DDS_Cookie_to_pointer(&received.value.cookie));

    // The four fields that a sample does not carry are now made equal by hand, so the final
    // comparison tests the carried ones alone.
    received.value.replace_auto = written.value.replace_auto;
    received.value.priority = written.value.priority;
    received.value.flush_on_write = written.value.flush_on_write;
    ASSERT_NE(nullptr, DDS_Cookie_t_copy(&received.value.cookie, &written.value.cookie));
    EXPECT_TRUE(DDS_WriteParams_equals(&received.value, &written.value));
}

TEST_F(WriteParamsTest, SampleInfoConversionsRefuseNull)
{
    testsupport::LogCapture capture;
    Params params;
    DAVESampleInfo core;
    DDS_WriteParams_to_pres_sample_info(nullptr, &core);
    DDS_WriteParams_to_pres_sample_info(&params.value, nullptr);
    DDS_WriteParams_from_sample_info(&params.value, nullptr);
    DDS_WriteParams_from_sample_info(nullptr, &DDS_SAMPLEINFO_DEFAULT);
    // Both conversions name the parameters record self, so the two calls with a null record add up
    // to two messages.
    EXPECT_EQ(2u, capture.count("Bad parameter: self"));
    EXPECT_EQ(1u, capture.count("Bad parameter: dst"));
    EXPECT_EQ(1u, capture.count("Bad parameter: info"));
    Params untouched;
    // The refused conversion from a null sample information must leave the parameters at their
    // defaults.
    EXPECT_TRUE(DDS_WriteParams_equals(&params.value, &untouched.value));
}

}  // namespace
