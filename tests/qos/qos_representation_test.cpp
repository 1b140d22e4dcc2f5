// Data representation and type consistency enforcement: entity defaults, the representation
// table of a type mask, the consistency rules, core round trips and XML saves.
#include <vector>

#include "common/dds_log.h"
#include "dave/qos/dave_qos_extension.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "log/log_common.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::saveToString;

namespace {

// Drives the C functions of two QoS policies, data representation and type consistency
// enforcement, and compares return codes, resulting fields, log text and saved XML. Each test
// starts from policy_, freshly initialized by the fixture, fills its id list through setIds and
// reads it back through ids. Messages are part of the contract, so the fixture adds the warning
// bit to the global log mask and restores the mask afterwards. The tests share no state beyond
// that mask, which SetUp must widen before any message is expected.
class QosRepresentation : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first and the base TearDown last, so policy_ is initialized and
        // finalized entirely between them and its id list is given up before the base class
        // finishes.
        HeapCheckedTest::SetUp();
        savedMask_ = DDSLog_g_instrumentationMask;
        // The bit is OR-ed in, which keeps whatever levels were already on. Refused
        // representations are reported at warning level, and the tests below count those lines
        // exactly, so they depend on this bit.
        DDSLog_g_instrumentationMask = savedMask_ | VOX_LOG_BIT_WARN;
        DDS_DataRepresentationQosPolicy_initialize(&policy_);
    }
    void TearDown() override
    {
        DDS_DataRepresentationQosPolicy_finalize(&policy_);
        DDSLog_g_instrumentationMask = savedMask_;
        HeapCheckedTest::TearDown();
    }
    // Resizes the list to exactly the given ids and overwrites every slot, so nothing from an
    // earlier call remains; an empty vector leaves length 0. A failing ASSERT leaves only this
    // helper, and the calling test carries on.
    void setIds(DDS_DataRepresentationQosPolicy &p, const std::vector<DDS_DataRepresentationId_t> &ids)
    {
        ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&p.value, static_cast<DDS_Long>(ids.size()),
                                                              static_cast<DDS_Long>(ids.size())));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            *DDS_DataRepresentationIdSeq_get_reference(&p.value, static_cast<DDS_Long>(i)) = ids[i];
        }
    }
    // Copies the sequence into a vector so that one EXPECT_EQ covers length, order and values
    // together.
    std::vector<DDS_DataRepresentationId_t> ids(DDS_DataRepresentationQosPolicy &p)
    {
        std::vector<DDS_DataRepresentationId_t> out;
        for (DDS_Long i = 0; i < DDS_DataRepresentationIdSeq_get_length(&p.value); ++i) {
            out.push_back(DDS_DataRepresentationIdSeq_get(&p.value, i));
        }
        return out;
    }
    DDS_DataRepresentationQosPolicy policy_ {};
    uint32_t savedMask_ = 0;
};

// An id is also the bit position in a type mask: XCDR is 1 << 0 = 1, XML is 1 << 1 = 2 and XCDR2
// is 1 << 2 = 4, so mask 5 means XCDR and XCDR2. AUTO is negative and has no bit.
constexpr DDS_DataRepresentationId_t kAuto = -1, kXcdr = 0, kXml = 1, kXcdr2 = 2;

TEST_F(QosRepresentation, InitializeAndEntityDefaults)
{
    // Initialize leaves the list empty, which differs from the entity defaults below: those hold
    // one AUTO entry.
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&policy_.value), 0);
    EXPECT_EQ(policy_.compression_settings.compression_ids, 0u);
    EXPECT_EQ(policy_.compression_settings.writer_compression_level, 10u);
    EXPECT_EQ(policy_.compression_settings.writer_compression_threshold, 8192);

    const struct {
        DDS_Boolean (*get)(DDS_DataRepresentationQosPolicy *);
        // The compression mask is the one value that differs between the three defaults: 7 for a
        // reader, 0 for a writer and a topic.
        DDS_CompressionIdMask ids;
    } defaults[] = {{DDS_DataRepresentationQosPolicy_get_reader_default, 7},
                    {DDS_DataRepresentationQosPolicy_get_writer_default, 0},
                    {DDS_DataRepresentationQosPolicy_get_topic_default, 0}};
    for (const auto &d : defaults) {
        // Two ids are put in first, so a getter passes only if it replaces the list instead of
        // adding to it. The compression mask carries over between rounds too: the reader's 7 has
        // to be reset to 0 by the writer getter.
        setIds(policy_, {kXcdr, kXcdr2});
        ASSERT_TRUE(d.get(&policy_));
        EXPECT_EQ(ids(policy_), std::vector<DDS_DataRepresentationId_t>({kAuto}));
        EXPECT_EQ(policy_.compression_settings.compression_ids, d.ids);
        EXPECT_EQ(policy_.compression_settings.writer_compression_level, 10u);
        EXPECT_EQ(policy_.compression_settings.writer_compression_threshold, 8192);
    }
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_contains(&policy_, kAuto));
    // The lookup is literal. AUTO in the list does not count as XCDR, even though AUTO may later
    // resolve to it.
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_contains(&policy_, kXcdr));
    ASSERT_TRUE(DDS_DataRepresentationQosPolicy_setXcdr(&policy_));
    EXPECT_EQ(ids(policy_), std::vector<DDS_DataRepresentationId_t>({kXcdr}));

    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_contains(nullptr, kXcdr));
    DDS_DataRepresentationQosPolicy_initialize(nullptr);
    DDS_DataRepresentationQosPolicy_finalize(nullptr);
    // One message from each of the three calls with a null self; contains also answers false.
    EXPECT_EQ(log.count("Bad parameter: self"), 3u);
}

TEST_F(QosRepresentation, RepresentationsOfATypeMask)
{
    // An id is allowed when its bit is in the mask. XCDR2 needs 4, so mask 3 (XCDR and XML)
    // refuses it. AUTO passes even with mask 0, while id 3 fails with mask 7 because it is not a
    // known id at all.
    struct Case {
        DDS_DataRepresentationId_t id;
        DDS_DataRepresentationMask mask;
        bool allowed;
        const char *text;
    } cases[] = {
        {kXcdr, 1, true, ""}, {kXcdr, 4, false, "This type does not allow xcdr data representation"},
        {kXml, 2, true, ""}, {kXml, 5, false, "This type does not allow xml data representation"},
        {kXcdr2, 4, true, ""}, {kXcdr2, 3, false, "This type does not allow xcdr2 data representation"},
        {kAuto, 0, true, ""}, {3, 7, false, "The data representation does not match xcdr, xcdr2, or auto"},
    };
    for (const Case &c : cases) {
        testsupport::LogCapture log;
        // The last argument selects the log level. With 0 the answer is the same but nothing is
        // logged, which lets a caller probe silently.
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_is_representation_allowed(c.id, c.mask, nullptr, 0) != 0,
                  c.allowed);
        EXPECT_EQ(log.count(), 0u);
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_is_representation_allowed(c.id, c.mask, nullptr,
                                                                            VOX_LOG_BIT_WARN) != 0,
                  c.allowed);
        if (c.allowed) {
            EXPECT_EQ(log.count(), 0u);
        } else {
            ASSERT_EQ(log.count(), 1u);
            // Compared as a whole, function name prefix and newline included, so rewording the
            // message breaks this line.
            EXPECT_EQ(log.lines()[0].text,
                      std::string("DDS_DataRepresentationQosPolicy_is_representation_allowed: ") + c.text + "\n");
        }
    }
    // Only a mask of exactly XCDR2 resolves AUTO (or a refused id) to XCDR2.
    const struct {
        // Mask 6 (XML and XCDR2) still yields XCDR although XCDR's own bit is missing, because
        // only the exact value 4 selects XCDR2. The encapsulation follows the resolved id: 1 for
        // XCDR and 7 for XCDR2.
        DDS_DataRepresentationMask mask;
        DDS_DataRepresentationId_t autoId;
        DDS_EncapsulationId_t encapsulation;
    } masks[] = {{4, kXcdr2, 7}, {5, kXcdr, 1}, {6, kXcdr, 1}, {1, kXcdr, 1}};
    for (const auto &m : masks) {
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_resolve_auto(m.mask), m.autoId) << m.mask;
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(kAuto, m.mask),
                  m.encapsulation);
    }
    // A refused or unknown id falls back to the AUTO choice of the mask. XCDR2 under mask 1
    // becomes XCDR, XCDR2 under mask 5 is allowed and stays, and the unknown 9 under mask 4
    // becomes XCDR2.
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_resolve_data_representation_id(kXcdr2, 1), kXcdr);
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_resolve_data_representation_id(kXcdr2, 5), kXcdr2);
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_resolve_data_representation_id(9, 4), kXcdr2);
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulation(kAuto), 1);
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulation(kXcdr2), 7);

    testsupport::LogCapture log;
    // Unlike the resolve function above, this one does not replace an explicit id that the mask
    // refuses: it logs the refusal and returns 0xFFFF.
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(kXcdr, 4), 0xFFFF);
    EXPECT_TRUE(log.contains("This type does not allow xcdr data representation"));
    log.clear();
    // Here the mask does allow XML, so the failure has another cause and another message: XML has
    // no native encapsulation. The log was cleared first so that the two causes cannot be
    // confused.
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(kXml, 7), 0xFFFF);
    EXPECT_TRUE(log.contains("representation_id: unsupported value. Must be AUTO, XCDR, or XCDR2"));
}

TEST_F(QosRepresentation, Consistency)
{
    // The messages must appear in this order and number, and a row can expect messages and still
    // be consistent. An empty list counts as XCDR: under mask 4 that gives only a warning, and it
    // becomes an error when the data is flat. AUTO with XCDR2 passes for flat data under mask 4,
    // and repeated ids are accepted.
    struct Case {
        std::vector<DDS_DataRepresentationId_t> ids;
        DDS_DataRepresentationMask mask;
        bool flat;
        // A value of 3 sets two bits, that is two methods. A writer is refused with it, while the
        // same value passes when the writer flag is false.
        DDS_CompressionIdMask compression;
        bool writer, batching;
        bool expected;
        std::vector<const char *> messages;
    } cases[] = {
        {{}, 1, false, 0, false, false, true, {}},
        {{}, 4, false, 0, false, false, true, {"does not allow xcdr data representation"}},
        {{}, 4, true, 0, false, false, false,
         {"does not allow xcdr data representation",
          "DDS_DataRepresentationQosPolicy_is_consistentI:ERROR: Inconsistent qos: Data Representation 'XCDR' not "
          "allowed for flat data"}},
        {{kXml}, 7, false, 0, false, false, false,
         {"DDS_DataRepresentationQosPolicy_is_consistentI:The XML data representation is currently not supported."}},
        {{kXcdr2}, 1, false, 0, false, false, true, {"does not allow xcdr2 data representation"}},
        {{kXcdr2}, 1, true, 0, false, false, false, {"does not allow xcdr2", "'XCDR2' not allowed for flat data"}},
        {{kAuto, kXcdr2}, 4, true, 0, false, false, true, {}},
        {{kXcdr, kXcdr2, kAuto, kXcdr, kXcdr2}, 5, false, 0, false, false, true, {}},
        {{kAuto}, 5, false, 3, true, false, false,
         {"DataWriters only support one compression method.",
          "DDS_DataRepresentationQosPolicy_is_consistentI:inconsistent compression_settings"}},
        {{kAuto}, 5, false, 3, false, false, true, {}},
    };
    for (const Case &c : cases) {
        // One policy serves all rows, so the list and the compression mask are both rewritten each
        // time; otherwise a row would inherit values from the one before.
        setIds(policy_, c.ids);
        policy_.compression_settings.compression_ids = c.compression;
        const auto checked = check([&] {
            return DDS_DataRepresentationQosPolicy_is_consistentI(&policy_, nullptr, c.mask, c.writer, c.batching,
                                                                  c.flat) != 0;
        });
        EXPECT_EQ(checked.result, c.expected) << c.ids.size() << "/" << c.mask;
        // This has to be an ASSERT: the loop below indexes the captured lines by the number of
        // expected messages and would run past the end if fewer were logged.
        ASSERT_EQ(checked.lines.size(), c.messages.size()) << c.ids.size() << "/" << c.mask;
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_NE(checked.lines[i].text.find(c.messages[i]), std::string::npos) << checked.lines[i].text;
        }
    }
}

TEST_F(QosRepresentation, CoreConversions)
{
    // One entry of each sort: an id that depends on the mask, AUTO, XML and an unknown id. Under
    // mask 1 all four end as XCDR; under mask 7 XCDR2 and XML are kept, and AUTO and 7 become XCDR
    // because 7 is not exactly the XCDR2 mask.
    setIds(policy_, {kXcdr2, kAuto, kXml, 7});
    policy_.compression_settings = {1, 5, 100};
    DAVEDataRepresentationQosPolicy core {};
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_to_presentation_qos(&policy_, &core, 1), DDS_RETCODE_OK);
    EXPECT_EQ(core.length, 4u);
    EXPECT_EQ(core.maximum, 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(core.value[i], kXcdr) << i;  // refused, AUTO and unknown ids all become the AUTO choice
    }
    EXPECT_EQ(core.compressionSettings.writerCompressionLevel, 5u);

    ASSERT_EQ(DDS_DataRepresentationQosPolicy_to_presentation_qos(&policy_, &core, 7), DDS_RETCODE_OK);
    EXPECT_EQ(std::vector<int16_t>(core.value, core.value + 4), std::vector<int16_t>({kXcdr2, kXcdr, kXml, kXcdr}));

    DDS_DataRepresentationQosPolicy back {};
    // The target needs a valid sequence before the conversion can fill it, and it is finalized
    // further down.
    DDS_DataRepresentationQosPolicy_initialize(&back);
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_from_presentation_qos(&back, &core), DDS_RETCODE_OK);
    // The round trip does not restore AUTO or the unknown id. Resolution happens on the way to the
    // core, so the core's resolved ids are what comes back; the compression settings survive
    // unchanged.
    EXPECT_EQ(ids(back), std::vector<DDS_DataRepresentationId_t>({kXcdr2, kXcdr, kXml, kXcdr}));
    EXPECT_TRUE(DDS_CompressionSettings_equals(&back.compression_settings, &policy_.compression_settings));
    {
        testsupport::LogCapture log;
        // A limit below the core's length truncates instead of failing: the first two of four ids
        // are kept, one message is logged and the result is still OK.
        ASSERT_EQ(DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(&back, &core, 2), DDS_RETCODE_OK);
        EXPECT_EQ(ids(back), std::vector<DDS_DataRepresentationId_t>({kXcdr2, kXcdr}));
        ASSERT_EQ(log.count(), 1u);
        EXPECT_TRUE(log.contains("Excess elements in source sequence. Only copying 2 elements"));
        // A core length beyond the record's array is never read past it.
        core.length = 1000;
        log.clear();
        ASSERT_EQ(DDS_DataRepresentationQosPolicy_from_presentation_qos(&back, &core), DDS_RETCODE_OK);
        // The count is bounded by the four slots of the core array rather than by the length of
        // 1000, again with OK and a single message.
        EXPECT_EQ(ids(back).size(), 4u);
        EXPECT_EQ(log.count(), 1u);
    }
    DDS_DataRepresentationQosPolicy_finalize(&back);

    setIds(policy_, {kXcdr, kXcdr, kXcdr, kXcdr, kXcdr});
    // Five ids are consistent but cannot be converted. The limit of four belongs to the core
    // record and is enforced only by the conversion, so a passing consistency check does not
    // promise a successful one.
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_is_consistentI(&policy_, nullptr, 5, false, false, false));
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_to_presentation_qos(&policy_, &core, 5), DDS_RETCODE_ERROR);
    // The length has already been written when the conversion fails, so after an error the core
    // record must not be taken as unchanged.
    EXPECT_EQ(core.length, 5u);
    EXPECT_TRUE(log.contains("Maximum number of data representations currently supported are 4"));
}

TEST_F(QosRepresentation, CopyEqualsAndLoanedLists)
{
    ASSERT_TRUE(DDS_DataRepresentationQosPolicy_get_reader_default(&policy_));
    DDS_DataRepresentationQosPolicy copy {};
    DDS_DataRepresentationQosPolicy_initialize(&copy);
    // A freshly initialized policy differs from the reader default twice: its list is empty
    // instead of holding AUTO, and its compression mask is 0 instead of 7.
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_equals(&copy, &policy_));
    // Success is reported by returning the destination pointer, and failure by returning null, as
    // the null arguments below show.
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_copy(&copy, &policy_), &copy);
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_equals(&copy, &policy_));
    EXPECT_EQ(copy.compression_settings.compression_ids, 7u);
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_copy_from_topic_qos(&copy, &policy_, DDS_BOOLEAN_TRUE), &copy);
    // Copying from a topic with the last argument true is not a plain copy: the compression mask 7
    // is narrowed to 1, so the two policies stop being equal.
    EXPECT_EQ(copy.compression_settings.compression_ids, 1u);
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_equals(&copy, &policy_));
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_equals(&copy, nullptr));
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_copy(nullptr, &policy_), nullptr);
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_copy(&copy, nullptr), nullptr);
        EXPECT_TRUE(log.contains("Bad parameter: self"));
        EXPECT_TRUE(log.contains("Bad parameter: from"));
    }
    DDS_DataRepresentationQosPolicy_finalize(&copy);

    // A loaned buffer stays with its lender.
    DDS_DataRepresentationId_t buffer[2] = {kXcdr2, kXcdr};
    DDS_DataRepresentationQosPolicy loaned {};
    DDS_DataRepresentationQosPolicy_initialize(&loaned);
    // The buffer lives on the stack, so finalize must give it back and not free it. Afterwards the
    // sequence has length 0 and the buffer still holds its values.
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_loan_contiguous(&loaned.value, buffer, 2, 2));
    DDS_DataRepresentationQosPolicy_finalize(&loaned);
    EXPECT_EQ(buffer[0], kXcdr2);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&loaned.value), 0);
}

TEST_F(QosRepresentation, SaveAgainstABase)
{
    DDS_DataRepresentationQosPolicy base {};
    DDS_DataRepresentationQosPolicy_initialize(&base);
    ASSERT_TRUE(DDS_DataRepresentationQosPolicy_get_writer_default(&base));
    ASSERT_TRUE(DDS_DataRepresentationQosPolicy_get_writer_default(&policy_));
    // A policy equal to its base produces no text at all, not even an empty enclosing element.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *ctx) { DDS_DataRepresentationQosPolicy_save(&policy_, &base, ctx); })
                      .text,
              "");
    const std::string all =
            saveToString([&](VOXXMLSaveContext *ctx) { DDS_DataRepresentationQosPolicy_save(&policy_, nullptr, ctx); })
                    .text;
    EXPECT_NE(all.find("<representation>"), std::string::npos) << all;
    // Without a base every member is written. AUTO appears as its number, while a compression mask
    // of 0 appears by name.
    EXPECT_NE(all.find("<element>-1</element>"), std::string::npos) << all;
    EXPECT_NE(all.find("<compression_ids>MASK_NONE</compression_ids>"), std::string::npos) << all;
    EXPECT_NE(all.find("</representation>"), std::string::npos) << all;

    policy_.compression_settings.writer_compression_threshold = -1;
    const std::string diff =
            saveToString([&](VOXXMLSaveContext *ctx) { DDS_DataRepresentationQosPolicy_save(&policy_, &base, ctx); })
                    .text;
    // Members are compared one by one with the base, so changing the threshold alone brings out
    // neither the list nor the compression mask.
    EXPECT_EQ(diff.find("<value>"), std::string::npos) << diff;
    EXPECT_NE(diff.find("<writer_compression_threshold>-1</writer_compression_threshold>"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("compression_ids"), std::string::npos) << diff;

    setIds(policy_, {});
    const std::string empty =
            saveToString([&](VOXXMLSaveContext *ctx) { DDS_DataRepresentationQosPolicy_save(&policy_, &base, ctx); })
                    .text;
    // An empty list still differs from the base's single AUTO, so the value element has to be
    // written without children; leaving it out would lose the difference.
    EXPECT_NE(empty.find("value"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("element"), std::string::npos) << empty;
    DDS_DataRepresentationQosPolicy_finalize(&base);
}

TEST_F(QosRepresentation, TypeConsistencyCheckConversionsAndSave)
{
    DDS_TypeConsistencyEnforcementQosPolicy p;
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&p);
    EXPECT_EQ(p.kind, DDS_AUTO_TYPE_COERCION);
    EXPECT_TRUE(p.ignore_sequence_bounds && p.ignore_string_bounds);
    EXPECT_FALSE(p.ignore_member_names || p.prevent_type_widening || p.force_type_validation ||
                 p.ignore_enum_literal_names);
    for (DDS_Long kind : {0, 1, 2}) {
        p.kind = static_cast<DDS_TypeConsistencyKind>(kind);
        qostest::expectCheck(check([&] { return DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(&p) != 0; }),
                             true, "", "kind");
    }
    // Kinds 0 to 2 pass above, which makes 3 the first value out of range.
    p.kind = static_cast<DDS_TypeConsistencyKind>(3);
    qostest::expectCheck(check([&] { return DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(&p) != 0; }), false,
                         "inconsistent QoS policy: kind", "kind 3");

    // AUTO reaches the core as allow coercion unless the caller disallows it; flags become 0 or 1.
    const struct {
        // The disallow argument affects only AUTO, which is kind 2: it becomes 1 with disallow 0
        // and 0 with any nonzero value, such as 5. Kind 1 stays 1 even when disallow is set.
        DDS_Long kind, disallow, coreKind;
    } kinds[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 1}, {2, 5, 0}};
    for (const auto &k : kinds) {
        DDS_TypeConsistencyEnforcementQosPolicy_get_default(&p);
        p.kind = static_cast<DDS_TypeConsistencyKind>(k.kind);
        // A true value other than 1, to show that the conversion normalizes flags: the core
        // receives 1, and 1 is what comes back.
        p.ignore_member_names = 2;
        DAVETypeConsistencyEnforcementQosPolicy core {};
        ASSERT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&p, &core, k.disallow),
                  DDS_RETCODE_OK);
        EXPECT_EQ(core.kind, k.coreKind);
        EXPECT_EQ(core.ignoreMemberNames, 1);
        EXPECT_EQ(core.ignoreSequenceBounds, 1);
        EXPECT_EQ(core.forceTypeValidation, 0);
        DDS_TypeConsistencyEnforcementQosPolicy back {};
        ASSERT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
        // AUTO is not recovered on the way back; the policy receives the kind it was resolved to.
        EXPECT_EQ(back.kind, k.coreKind);
        EXPECT_EQ(back.ignore_member_names, 1);
        EXPECT_EQ(back.ignore_string_bounds, 1);
    }
    {
        testsupport::LogCapture log;
        // The 7 is a marker outside the valid kinds. A refused kind leaves the target's kind alone
        // while the other members are still converted, so the marker survives and
        // ignoreSequenceBounds changes from 0 to 1. The reverse call then refuses that 7 and
        // leaves kind 3 in p.
        DAVETypeConsistencyEnforcementQosPolicy core {7, 0, 0, 0, 0, 0, 0};
        p.kind = static_cast<DDS_TypeConsistencyKind>(3);
        EXPECT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&p, &core, 0),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(core.kind, 7);
        EXPECT_EQ(core.ignoreSequenceBounds, 1);
        EXPECT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&p, &core),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(p.kind, 3);
        EXPECT_EQ(log.count("Bad parameter: kind"), 2u);
    }

    DDS_TypeConsistencyEnforcementQosPolicy base;
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&base);
    EXPECT_TRUE(DDS_TypeConsistencyEnforcementQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_TypeConsistencyEnforcementQosPolicy_equals(&base, nullptr));
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *ctx) {
                  DDS_TypeConsistencyEnforcementQosPolicy_save(&base, &base, ctx);
              }).text,
              "");
    // Plain assignment is enough here, since this policy holds only a kind and flags and has no
    // sequence to copy or finalize.
    DDS_TypeConsistencyEnforcementQosPolicy changed = base;
    changed.prevent_type_widening = DDS_BOOLEAN_TRUE;
    const std::string diff = saveToString([&](VOXXMLSaveContext *ctx) {
                                 DDS_TypeConsistencyEnforcementQosPolicy_save(&changed, &base, ctx);
                             }).text;
    EXPECT_NE(diff.find("<type_consistency>"), std::string::npos) << diff;
    EXPECT_NE(diff.find("<prevent_type_widening>true</prevent_type_widening>"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("<kind>"), std::string::npos) << diff;
    EXPECT_NE(saveToString([&](VOXXMLSaveContext *ctx) {
                  DDS_TypeConsistencyEnforcementQosPolicy_save(&base, nullptr, ctx);
              }).text.find("<kind>AUTO_TYPE_COERCION</kind>"),
              std::string::npos);
    testsupport::LogCapture log;
    changed.kind = static_cast<DDS_TypeConsistencyKind>(3);
    const auto failed = saveToString([&](VOXXMLSaveContext *ctx) {
        DDS_TypeConsistencyEnforcementQosPolicy_save(&changed, &base, ctx);
    });
    EXPECT_TRUE(failed.failed);
    // A kind without a text stops the save before the closing tag, so the partial output must be
    // thrown away when failed is set.
    EXPECT_EQ(failed.text.find("</type_consistency>"), std::string::npos);
    EXPECT_TRUE(log.contains("found inconsistent entity type_consistency, field kind"));
}

TEST_F(QosRepresentation, MatchTypesWithoutTypeObjectsComparesNames)
{
    DDS_TypeConsistencyEnforcementQosPolicy p;
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&p);
    // With no type object on either side the decision rests on the names alone: equal names match,
    // and a missing name matches nothing here.
    EXPECT_TRUE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&p, "Foo", nullptr, "Foo", nullptr));
    EXPECT_FALSE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&p, "Foo", nullptr, "Bar", nullptr));
    EXPECT_FALSE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&p, "Foo", nullptr, nullptr, nullptr));
}

}  // namespace

namespace {

TEST_F(QosRepresentation, Printing)
{
    setIds(policy_, {kAuto, kXcdr2});
    testsupport::LogCapture log;
    DDS_DataRepresentationIdSeq_print(&policy_.value);
    // Position 0 means the log starts with the ids, each followed by a colon.
    EXPECT_EQ(log.joined().find("-1:2:"), 0u) << log.joined();
    log.clear();
    DDS_TypeConsistencyEnforcementQosPolicy p;
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&p);
    DDS_TypeConsistencyEnforcementQosPolicy_print(&p, "type_consistency", 0);
    EXPECT_TRUE(log.contains("type_consistency")) << log.joined();
    // One line per flag of the policy, six in all, plus one for the kind; adding a flag means
    // updating this number.
    EXPECT_EQ(log.count("DDS_Boolean"), 6u) << log.joined();
    EXPECT_EQ(log.count("DDS_TypeConsistencyKind"), 1u) << log.joined();
}

}  // namespace
