/*
 * Checks that values convert between the C records of the DAVE API and the engine's own types
 * without loss or misreading. toEngine and toDave are overloaded on their argument: plain
 * conversions return the value, while those that can fail fill an output and return whether they
 * succeeded. Expected engine values are written out by hand as well as converted back, so that an
 * error made the same way in both directions still shows. Inputs that do not fit, such as too long
 * a list, too small a buffer or a kind out of range, must be reported or clamped. The tests share
 * the constant kWords and depend on no order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dave/vocabulary/dave_vocabulary.h"

using namespace vox;
using namespace vox::dave;

namespace {

// Twelve different octets in the first three words make any swapped octet or word visible. The
// last word is the entity id of a participant, which the first test compares with the engine's
// constant.
const DAVEGuid kWords{{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x000001c1u}};

}  // namespace

TEST(Vocabulary, GuidFormsDescribeTheSameOctets)
{
    const rtps::Guid engine = toEngine(kWords);
    // The first word 0x01020304 becomes the octets 1, 2, 3, 4: the most significant octet comes
    // first, whatever the byte order of the host.
    const rtps::GuidPrefix prefix{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(prefix, engine.prefix);
    EXPECT_EQ(rtps::kEntityIdParticipant, engine.entityId);

    const DAVEGuid words = toDave(engine);
    EXPECT_EQ(0, std::memcmp(&kWords, &words, sizeof words));

    const DAVEOctetGuid octets = toDaveOctets(engine);
    // The last word 0x000001c1 gives the octets 00 00 01 c1, in the same most-significant-first
    // order as the prefix.
    const uint8_t expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00, 0x00, 0x01, 0xc1};
    EXPECT_EQ(0, std::memcmp(expected, octets.value, sizeof expected));
    EXPECT_EQ(engine, toEngine(octets));
}

TEST(Vocabulary, SequenceNumbersAndTheirUnknownValues)
{
    struct Case {
        DAVESequenceNumber dave;
        rtps::SequenceNumber engine;
    };
    // The number is high * 2^32 + low with low taken as unsigned: {0, 0xffffffff} and {1, 0} lie
    // on either side of the carry, and {0x7fffffff, 0xffffffff} is the largest 64-bit value. The
    // last row is the API's form of unknown.
    const Case cases[] = {
        {{0, 1}, 1},
        {{0, 0xffffffffu}, 0xffffffffll},
        {{1, 0}, int64_t{1} << 32},
        {{0x7fffffff, 0xffffffffu}, INT64_MAX},
        {{-1, 0xffffffffu}, rtps::kSequenceNumberUnknown},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.engine, toEngine(c.dave)) << c.dave.high << "," << c.dave.low;
        // Each row must come back as the same pair. The other form of unknown, {-1, 0}, is checked
        // outside the table because toDave gives {-1, 0xffffffff} instead.
        const DAVESequenceNumber back = toDave(c.engine);
        EXPECT_EQ(c.dave.high, back.high);
        EXPECT_EQ(c.dave.low, back.low);
    }
    /* The protocol's own unknown value reads as unknown too. */
    EXPECT_EQ(rtps::kSequenceNumberUnknown, toEngine(DAVESequenceNumber{-1, 0}));
    /* A protocol status says unknown for none yet (0 or less), else the number as it is. */
    for (const rtps::SequenceNumber none : {rtps::SequenceNumber{0}, rtps::SequenceNumber{-5}, rtps::kSequenceNumberUnknown}) {
        EXPECT_EQ(-1, toDaveStatus(none).high);
        EXPECT_EQ(0xffffffffu, toDaveStatus(none).low);
    }
    // 2^32 + 7 must split into high 1 and low 7, so a known number passes through the status form
    // unchanged.
    EXPECT_EQ(1, toDaveStatus((int64_t{1} << 32) | 7).high);
    EXPECT_EQ(7u, toDaveStatus((int64_t{1} << 32) | 7).low);

    const DAVESampleIdentity identity{kWords, {0, 42}};
    const rtps::SampleIdentity engine = toEngine(identity);
    EXPECT_EQ(toEngine(kWords), engine.writer);
    EXPECT_EQ(42, engine.sn);
    EXPECT_EQ(42u, toDave(engine).sequenceNumber.low);
}

TEST(Vocabulary, InstanceHandleAndKeyHash)
{
    rtps::KeyHash key{};
    // A zeroed handle is not valid, and converting it is refused rather than giving a key of
    // zeros.
    DAVEInstanceHandle invalid{};
    EXPECT_FALSE(toEngine(invalid, &key));

    rtps::KeyHash original{};
    for (std::size_t i = 0; i < original.size(); ++i) {
        // The octets run 0, 7, 14 up to 105, all different and within a uint8_t, so a shifted or
        // reversed copy cannot compare equal.
        original[i] = static_cast<uint8_t>(i * 7);
    }
    const DAVEInstanceHandle handle = toDave(original);
    EXPECT_EQ(16u, handle.length);
    EXPECT_NE(0, handle.isValid);
    ASSERT_TRUE(toEngine(handle, &key));
    EXPECT_EQ(original, key);
}

TEST(Vocabulary, LocatorsAndLocatorLists)
{
    DAVELocator dave{};
    dave.kind = netio::kLocatorKindUdpv4;
    dave.port = 7411;
    dave.address[12] = 127;
    dave.address[15] = 1;
    // Encapsulations do not survive the way through the engine's locator: the count reads back as
    // 0 below.
    dave.encapsulationCount = 1;
    dave.encapsulations[0] = 3;
    const netio::Locator engine = toEngine(dave);
    EXPECT_EQ(netio::makeUdpv4Locator(0x7f000001u, 7411), engine);
    const DAVELocator back = toDave(engine);
    EXPECT_EQ(0, back.encapsulationCount);
    EXPECT_EQ(0, std::memcmp(dave.address, back.address, sizeof back.address));
    EXPECT_EQ(dave.port, back.port);

    DAVELocatorQosPolicy list{};
    std::vector<netio::Locator> many;
    // One locator more than the record can hold, each with its own port so that the order can be
    // checked too.
    for (uint32_t i = 0; i < DAVE_LOCATOR_LIST_MAX + 1; ++i) {
        many.push_back(netio::makeUdpv4Locator(0x7f000001u, 7400 + i));
    }
    // An overlong list is reported as false, yet the record is filled to its capacity. Once the
    // extra last locator is popped, the rest must equal what the record holds, in order.
    EXPECT_FALSE(toDave(many, &list));
    EXPECT_EQ(DAVE_LOCATOR_LIST_MAX, list.count);
    many.pop_back();
    EXPECT_EQ(many, toEngine(list));

    /* Counts outside the record's capacity are clamped. */
    list.count = 1000;
    EXPECT_EQ(std::size_t{DAVE_LOCATOR_LIST_MAX}, toEngine(list).size());
    list.count = -3;
    EXPECT_TRUE(toEngine(list).empty());
}

TEST(Vocabulary, PartitionNames)
{
    struct Case {
        const char *text;
        int32_t length;
        std::vector<std::string> names;
    };
    char buffer[32];
    // The length counts characters: 0 and -1 both give no names at all, while "a,,b" keeps the
    // empty name between its commas.
    const Case cases[] = {
        {"a,b*", 4, {"a", "b*"}},
        {"", 0, {}},
        {"", -1, {}},
        {"solo", 4, {"solo"}},
        {"a,,b", 4, {"a", "", "b"}},
    };
    for (const Case &c : cases) {
        std::strcpy(buffer, c.text);
        // The record points at buffer, which the next case overwrites, so it is of use within this
        // pass of the loop alone.
        const DAVEPartitionQosPolicy partition{sizeof buffer, c.length, buffer};
        EXPECT_EQ(c.names, partitionNames(partition)) << c.text;
    }
}

/* The presentation layer's policies reach the engine without other glue: the record they give
 * announces and matches as one built directly, and reading it back gives the same policies. */
TEST(Vocabulary, EndpointPoliciesRoundTrip)
{
    char partitions[64] = "sensors,eu-*";
    EndpointPolicies p{};
    // Kinds are given here as raw numbers and in expected as engine enumerators, which pins the
    // numbering: durability 1 is TransientLocal, liveliness 2 is ManualByTopic, presentation scope
    // 1 is Topic.
    p.durability.kind = 1;
    p.deadline = VOXNtpTime{2, 0};
    // The fraction counts units of 2^-32 s, so 0x80000000 is half a second; 429496730 in the
    // reliability below is 0.1 s.
    p.latencyBudget = VOXNtpTime{0, 0x80000000u};
    p.liveliness = {2, VOXNtpTime{3, 0}, 1};
    p.reliability = {DAVE_RELIABILITY_RELIABLE, VOXNtpTime{0, 429496730u}, 0, 0};
    p.ownership.kind = 1;
    p.ownershipStrength = 9;
    p.destinationOrder.kind = 1;
    p.presentation = {1, 1, 0, 0};
    // Capacity and length are separate: 64 characters of room, 12 in use.
    p.partition = {sizeof partitions, static_cast<int32_t>(std::strlen(partitions)), partitions};
    p.history = {0, 5};
    p.lifespan = osapi::kNtpTimeInfinite;
    p.dataRepresentation.length = 2;
    p.dataRepresentation.value[0] = disc::kDataRepresentationXcdr2;
    p.dataRepresentation.value[1] = disc::kDataRepresentationXcdr;
    p.typeConsistency.kind = 0;
    p.typeConsistency.forceTypeValidation = 1;

    disc::EndpointQos qos;
    ASSERT_TRUE(toEngine(p, &qos));

    disc::EndpointQos expected;
    expected.durability = disc::DurabilityKind::TransientLocal;
    expected.deadline = VOXNtpTime{2, 0};
    expected.latencyBudget = VOXNtpTime{0, 0x80000000u};
    expected.liveliness = disc::LivelinessKind::ManualByTopic;
    expected.livelinessLease = VOXNtpTime{3, 0};
    expected.reliability = disc::ReliabilityKind::Reliable;
    expected.ownership = disc::OwnershipKind::Exclusive;
    expected.ownershipStrength = 9;
    expected.destinationOrder = disc::DestinationOrderKind::BySource;
    expected.presentationScope = disc::PresentationScope::Topic;
    expected.coherentAccess = true;
    expected.partitions = {"sensors", "eu-*"};
    expected.historyDepth = 5;
    expected.dataRepresentations = {disc::kDataRepresentationXcdr2, disc::kDataRepresentationXcdr};
    expected.typeConsistency.kind = disc::TypeConsistencyKind::DisallowTypeCoercion;
    expected.typeConsistency.ignoreSequenceBounds = false;
    expected.typeConsistency.ignoreStringBounds = false;
    expected.typeConsistency.forceTypeValidation = true;
    EXPECT_EQ(expected, qos);

    char readBack[64] = {};
    EndpointPolicies back{};
    // The caller lends the buffer: capacity and pointer go in, and toDave writes the joined names
    // and sets the length.
    back.partition = {sizeof readBack, 0, readBack};
    ASSERT_TRUE(toDave(qos, &back));
    EXPECT_STREQ("sensors,eu-*", readBack);
    EXPECT_EQ(p.partition.length, back.partition.length);
    EXPECT_EQ(p.durability.kind, back.durability.kind);
    EXPECT_EQ(p.liveliness.kind, back.liveliness.kind);
    EXPECT_EQ(p.reliability.maxBlockingTime, back.reliability.maxBlockingTime);
    EXPECT_EQ(p.lifespan, back.lifespan);
    EXPECT_EQ(p.presentation.coherentAccess, back.presentation.coherentAccess);
    EXPECT_EQ(2u, back.dataRepresentation.length);
    EXPECT_EQ(p.typeConsistency.forceTypeValidation, back.typeConsistency.forceTypeValidation);
    // Converting a second time and comparing whole records covers the fields that are not compared
    // one by one above.
    disc::EndpointQos again;
    ASSERT_TRUE(toEngine(back, &again));
    EXPECT_EQ(qos, again);

    /* A buffer too small for the names: reported, length -1. */
    char tiny[4];
    back.partition = {sizeof tiny, 0, tiny};
    EXPECT_FALSE(toDave(qos, &back));
    EXPECT_EQ(-1, back.partition.length);
}

TEST(Vocabulary, EndpointPoliciesOutOfRangeKindsAreRefused)
{
    // A refused conversion must leave the output as it was, here at its defaults.
    const disc::EndpointQos defaults;
    struct Case {
        const char *name;
        void (*spoil)(EndpointPolicies &);
    };
    const Case cases[] = {
        {"durability", [](EndpointPolicies &p) { p.durability.kind = 4; }},
        {"reliability", [](EndpointPolicies &p) { p.reliability.kind = 0; }},
        {"liveliness", [](EndpointPolicies &p) { p.liveliness.kind = -1; }},
        {"presentation", [](EndpointPolicies &p) { p.presentation.accessScope = 3; }},
        {"history", [](EndpointPolicies &p) { p.history.kind = 2; }},
        {"type consistency", [](EndpointPolicies &p) { p.typeConsistency.kind = 2; }},
    };
    for (const Case &c : cases) {
        EndpointPolicies p{};
        // A zeroed record is refused for its reliability kind 0 alone. Without this valid kind the
        // other cases would pass without their own field ever being tested.
        p.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
        c.spoil(p);
        disc::EndpointQos qos;
        EXPECT_FALSE(toEngine(p, &qos)) << c.name;
        EXPECT_EQ(defaults, qos) << c.name;
    }
}

/* A reader's heartbeat suppression at the QoS default keeps the engine's answering of every
 * heartbeat (none); other durations pass as they are. The default comes through the API as an
 * NTP time whose fraction was rounded down (0x0fffffff, not 0x10000000): before, that arrived as
 * 62,499,999 ns and every reader with the default QoS suppressed its answers for 62.5 ms. */
TEST(Vocabulary, ReaderHeartbeatSuppressionDefaultIsOff)
{
    struct Case {
        VOXNtpTime suppression;
        std::chrono::nanoseconds expected;
    };
    // In units of 2^-32 s, 0x20000000 is 1/8 s or 125,000,000 ns, and 0x0f000000 is 15/256 s or
    // 58,593,750 ns. The latter lies just under the default of 1/16 s and must not be taken for
    // it.
    for (const Case &c : {Case{{0, 0x10000000u}, std::chrono::nanoseconds(0)},
                          Case{{0, 0x0fffffffu}, std::chrono::nanoseconds(0)},
                          Case{{0, 0}, std::chrono::nanoseconds(0)},
                          Case{{0, 0x20000000u}, std::chrono::nanoseconds(125000000)},
                          Case{{0, 0x0f000000u}, std::chrono::nanoseconds(58593750)}}) {
        DAVESrReaderProperty p{};
        p.heartbeatSuppressionDuration = c.suppression;
        p.nackPeriod = VOXNtpTime{5, 0};
        p.receiveWindowSize = 256;
        rtps::ReaderConfig config;
        toEngine(p, &config);
        EXPECT_EQ(config.heartbeatSuppression.count(), c.expected.count()) << std::hex << c.suppression.frac;
    }
}
