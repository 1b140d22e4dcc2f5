// The pools of the publication and subscription builtin-topic plug-ins: endpoint data made from the
// discovery size properties, the pooled transform with its limits and the return of its loans, the
// heap transform and the reverse transform with their release functions, and the preparation of
// a sample for the query of one discovered endpoint.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "builtin/dds_c_builtin_topic_plugin.h"
#include "builtin/dds_c_builtin_topic_pool.h"
#include "builtin/dds_c_builtin_topic_transform.h"
#include "cdr/cdr_typeobject.h"
#include "dave/discovery/dave_discovery_data.h"
#include "dave/discovery/dave_discovery_plugin.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

char *heapText(const std::string &text)
{
    auto *copy = static_cast<char *>(VOXOsapiHeap_malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

/* A core record of a discovered endpoint, released with its finalize. */
struct Endpoint {
    DAVEEndpointParameter p{};
    DISCBuiltinTopicPublicationData record{};

    Endpoint()
    {
        DAVEEndpointParameter_initialize(&p);
        p.participantGuid = DAVEGuid{{1, 2, 3, 0x1c1}};
        p.guid = DAVEGuid{{1, 2, 3, 0x102}};
        p.topicName = heapText("Square");
        p.typeName = heapText("ShapeType");
        p.reliability.kind = DAVE_RELIABILITY_RELIABLE;
        p.groupObjectId = 0x103;
        record = {p.participantGuid, p.guid, &p};
    }
    ~Endpoint() { DAVEEndpointParameter_finalize(&p); }
    void userData(const std::string &text)
    {
        p.userData.buffer = reinterpret_cast<uint8_t *>(heapText(text));
        p.userData.length = p.userData.maximum = static_cast<uint32_t>(text.size());
    }
    void partitions(const std::vector<std::string> &names)
    {
        p.partition.names = static_cast<char **>(VOXOsapiHeap_calloc(names.size(), sizeof(char *)));
        for (const std::string &name : names) {
            p.partition.names[p.partition.length++] = heapText(name);
        }
    }
    void property(const char *name, const char *value)
    {
        auto *grown = static_cast<DAVEProperty *>(VOXOsapiHeap_calloc(p.property.length + 1, sizeof(DAVEProperty)));
        if (p.property.length > 0) {
            std::memcpy(grown, p.property.elements, p.property.length * sizeof(DAVEProperty));
        }
        VOXOsapiHeap_free(p.property.elements);
        p.property.elements = grown;
        grown[p.property.length] = DAVEProperty{heapText(name), heapText(value), 1};
        p.property.maximum = ++p.property.length;
    }
    /* The writer's channels: one filter per expression, the filter at `withLocators` (if any)
     * with `locatorCount` locators. */
    void channels(const std::vector<std::string> &expressions, int withLocators = -1, int locatorCount = 0)
    {
        DAVELocatorFilterQosProperty &filter = p.locatorFilter;
        filter.elements = static_cast<DAVELocatorFilterProperty *>(
                VOXOsapiHeap_calloc(expressions.size(), sizeof(DAVELocatorFilterProperty)));
        filter.buffer = filter.elements;
        filter.maximum = filter.length = static_cast<int32_t>(expressions.size());
        filter.filterName = heapText("DDSSQL");
        for (std::size_t i = 0; i < expressions.size(); ++i) {
            DAVELocatorFilterProperty &element = filter.elements[i];
            element.expression = heapText(expressions[i]);
            element.expressionLength = element.expressionMaximum = static_cast<int32_t>(expressions[i].size() + 1);
            if (static_cast<int>(i) == withLocators) {
                element.locators.count = locatorCount;
                for (int j = 0; j < locatorCount && j < DAVE_LOCATOR_LIST_MAX; ++j) {
                    element.locators.locators[j].kind = 1;
                    element.locators.locators[j].port = 7600u + static_cast<uint32_t>(j);
                }
            }
        }
    }
    void locators(int count)
    {
        // A count above the core list's room stands for a malformed record.
        p.unicastLocators.count = count;
        for (int i = 0; i < count && i < DAVE_LOCATOR_LIST_MAX; ++i) {
            p.unicastLocators.locators[i].kind = 1;
            p.unicastLocators.locators[i].port = 7400u + static_cast<uint32_t>(i);
            p.unicastLocators.locators[i].address[15] = static_cast<uint8_t>(i + 1);
        }
    }
};

/* Endpoint information over a property list, as a reader gives it when the plug-in is attached. */
struct Properties {
    DDS_PropertyQosPolicy policy{};
    DAVETypePluginEndpointInfo info{};
    Properties()
    {
        DDS_PropertyQosPolicy_initialize(&policy);
        info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;
        info.propertyList = &policy;
        info.maximumSampleCount = -1;
    }
    ~Properties() { DDS_PropertyQosPolicy_finalize(&policy); }
    Properties &set(const char *name, const char *value)
    {
        DDS_PropertyQosPolicyHelper_assert_property(&policy, name, value, DDS_BOOLEAN_FALSE);
        return *this;
    }
    /* The limits a participant's builtin reader carries by default. */
    Properties &defaults()
    {
        return set("DiscBuiltinUserDataMaxLength", "16")
                .set("DiscBuiltinTopicGroupDataMaxLength", "16")
                .set("DiscBuiltinTopicDataMaxLength", "16")
                .set("DiscBuiltinMaxPartitions", "2")
                .set("DiscBuiltinPartitionMaxLength", "16")
                .set("DiscBTOMDL", "-1")
                .set("DiscBuiltinPropertyListMaxLength", "4")
                .set("DiscBuiltinPropertyStringMaxLength", "128");
    }
};

std::string octets(DDS_OctetSeq &seq)
{
    std::string text;
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&seq); ++i) {
        text += static_cast<char>(*DDS_OctetSeq_get_reference(&seq, i));
    }
    return text;
}

// A pooled locator buffer: the count travels as a pointer-sized value; every locator of the
// buffer is made invalid (and finalized) in turn, and a count of 0 or less touches nothing.
TEST(BuiltinTopicPools, LocatorBufferCallbacksInitializeEveryLocator)
{
    DDS_Locator_t buffer[3];
    std::memset(static_cast<void *>(buffer), 0x5A, sizeof buffer);
    for (intptr_t none : {intptr_t{0}, intptr_t{-1}}) {
        EXPECT_TRUE(DDS_LocatorsBuffer_initialize(buffer, reinterpret_cast<void *>(none)));
        EXPECT_EQ(0x5A5A5A5A, buffer[0].kind);
    }
    EXPECT_TRUE(DDS_LocatorsBuffer_initialize(buffer, reinterpret_cast<void *>(intptr_t{2})));
    const DDS_Locator_t invalid = DDS_LOCATOR_INVALID_INITIALIZER;
    EXPECT_TRUE(DDS_Locator_t_equals(&buffer[0], &invalid));
    EXPECT_TRUE(DDS_Locator_t_equals(&buffer[1], &invalid));
    EXPECT_EQ(0x5A5A5A5A, buffer[2].kind) << "a locator past the count was written";
    DDS_LocatorsBuffer_finalize(buffer, reinterpret_cast<void *>(intptr_t{2}));
    DDS_LocatorsBuffer_finalize(buffer, reinterpret_cast<void *>(intptr_t{0}));
}

// The participant plug-in's key slots hand out key records from the core heap and take them back.
TEST(BuiltinTopicPools, ParticipantPluginKeysComeFromTheHeap)
{
    const size_t before = VOXOsapiHeap_getLiveBlockCount(0);
    DDS_BuiltinTopicKey_t *key = DDS_ParticipantBuiltinTopicDataPluginSupport_createKey();
    ASSERT_NE(nullptr, key);
    key->value[3] = 0x1C1;
    EXPECT_EQ(before + 1, VOXOsapiHeap_getLiveBlockCount(0));
    DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(key);
    DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(nullptr);
    DAVETypePlugin *plugin = DDS_ParticipantBuiltinTopicDataPlugin_new();
    ASSERT_NE(nullptr, plugin);
    ASSERT_NE(nullptr, plugin->getKey);
    ASSERT_NE(nullptr, plugin->returnKey);
    void *handle = &handle;
    void *slotKey = plugin->getKey(nullptr, &handle);
    ASSERT_NE(nullptr, slotKey);
    EXPECT_EQ(nullptr, handle);
    plugin->returnKey(nullptr, slotKey, handle);
    DDS_BuiltinTopicDataPlugin_delete(plugin);
    EXPECT_EQ(before, VOXOsapiHeap_getLiveBlockCount(0));
}

TEST(BuiltinTopicPools, EndpointDataFollowsTheDiscoveryProperties)
{
    {
        Properties props;
        props.defaults();
        DDS_PublicationBuiltinTopicDataPool *pool =
                DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr, nullptr);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->usePools, 1);
        EXPECT_EQ(pool->userDataMaximumLength, 16);
        EXPECT_EQ(pool->maximumPartitions, 2);
        EXPECT_EQ(pool->typeObjectMaximumDeserializedLength, -1);
        EXPECT_NE(pool->defaultEndpointData, nullptr);
        EXPECT_NE(pool->userDataPool, nullptr);
        EXPECT_NE(pool->partitionPointerPool, nullptr);
        EXPECT_NE(pool->typeObjectFactory, nullptr);
        EXPECT_NE(pool->propertyPool, nullptr);
        EXPECT_NE(pool->unicastLocatorsPool, nullptr);
        EXPECT_NE(pool->publicationNamePool, nullptr);
        EXPECT_NE(pool->dataRepresentationPool, nullptr);
        EXPECT_EQ(pool->typeCodePool, nullptr);  // no limit given: no pool
        EXPECT_EQ(pool->dataTagPool, nullptr);
        EXPECT_EQ(pool->locatorFilterPool, nullptr);
        DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(pool);
    }
    {
        Properties props;
        props.defaults().set(DDS_BUILTIN_DISCOVERY_IS_SIMPLE_PLUGIN_PROPERTY, "true");
        DDS_SubscriptionBuiltinTopicDataPool *pool = DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(
                nullptr, &props.info, VOX_TRUE, nullptr, nullptr);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->usePools, 0);
        EXPECT_EQ(pool->userDataPool, nullptr);
        EXPECT_EQ(pool->defaultEndpointData, nullptr);
        DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached(pool);
    }
    const struct {
        const char *name;
        const char *value;
        const char *message;
    } refused[] = {
            {DDS_BUILTIN_DISCOVERY_IS_SIMPLE_PLUGIN_PROPERTY, "perhaps", "plug-in mode property value"},
            {"DiscBuiltinUserDataMaxLength", "many", "Parser numeric conversion failure: userDataMaximumLength many"},
            {"DiscBuiltinMaxPartitions", "2x", "Parser numeric conversion failure: maximumPartitions 2x"},
    };
    for (const auto &c : refused) {
        Properties props;
        props.set(c.name, c.value);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr,
                                                                           nullptr),
                  nullptr)
                << c.value;
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
        EXPECT_FALSE(log.contains("%s")) << log.joined();
        EXPECT_EQ(DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr,
                                                                            nullptr),
                  nullptr);
    }
    // A growth property that allows no buffer makes no pool, and is no failure.
    DDS_PublicationBuiltinTopicDataPool record{};
    record.userDataMaximumLength = 8;
    const ZIZOFastBufferPoolGrowthProperty none{0, 0, -1, {0, 0, 0, 0}};
    EXPECT_TRUE(DDS_PublicationBuiltinTopicDataPlugin_initializePool(&record, &none, nullptr));
    EXPECT_EQ(record.userDataPool, nullptr);
    const ZIZOFastBufferPoolGrowthProperty some{1, -1, -1, {0, 0, 0, 0}};
    EXPECT_TRUE(DDS_PublicationBuiltinTopicDataPlugin_initializePool(&record, &some, nullptr));
    EXPECT_NE(record.userDataPool, nullptr);
    DDS_PublicationBuiltinTopicDataPlugin_finalizePool(&record);
    EXPECT_EQ(record.userDataPool, nullptr);
    DDS_PublicationBuiltinTopicDataPlugin_finalizePool(nullptr);
}

TEST(BuiltinTopicPools, PooledTransformLendsBuffersAndTakesThemBack)
{
    Properties props;
    props.defaults();
    DDS_PublicationBuiltinTopicDataPool *pool =
            DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    auto *sample = static_cast<DDS_PublicationBuiltinTopicData *>(
            ZIZOFastBufferPool_getBufferWithSize(pool->defaultEndpointData, -1));
    ASSERT_NE(sample, nullptr);

    Endpoint e;
    e.userData("hello");
    e.partitions({"a", "bc"});
    e.property("color", "blue");
    e.locators(2);
    e.p.representation.length = 2;
    e.p.representation.value[0] = 2;
    e.p.representation.value[1] = 0;
    e.p.entityName.name = heapText("writer-1");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform(sample, &e.record, pool));
        EXPECT_STREQ(sample->topic_name, "Square");
        EXPECT_STREQ(sample->type_name, "ShapeType");
        EXPECT_EQ(octets(sample->user_data.value), "hello");
        EXPECT_FALSE(DDS_OctetSeq_has_ownership(&sample->user_data.value));
        ASSERT_EQ(DDS_StringSeq_get_length(&sample->partition.name), 2);
        EXPECT_STREQ(DDS_StringSeq_get(&sample->partition.name, 1), "bc");
        ASSERT_EQ(DDS_PropertySeq_get_length(&sample->property.value), 1);
        EXPECT_STREQ(DDS_PropertySeq_get_reference(&sample->property.value, 0)->value, "blue");
        ASSERT_EQ(DDS_LocatorSeq_get_length(&sample->unicast_locators), 2);
        EXPECT_EQ(DDS_LocatorSeq_get_reference(&sample->unicast_locators, 1)->port, 7401u);
        ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&sample->representation.value), 1);
        EXPECT_EQ(*DDS_DataRepresentationIdSeq_get_reference(&sample->representation.value, 0), 2);
        EXPECT_STREQ(sample->publication_name.name, "writer-1");
        EXPECT_EQ(sample->reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
        EXPECT_EQ(DDS_BuiltinTopicKey_get_object_idI(&sample->publisher_key), 0x103u);
        EXPECT_EQ(sample->key.value[3], 0x102u);

        // A copy for the application owns its members; the pooled sample keeps its loans.
        DDS_PublicationBuiltinTopicData copy;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&copy));
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_copy(&copy, sample));
        EXPECT_TRUE(DDS_PublicationBuiltinTopicData_equals(&copy, sample));
        DDS_PublicationBuiltinTopicData_finalize(&copy);

        DDS_PublicationBuiltinTopicDataTransform_returnBuffers(sample, pool);
        EXPECT_EQ(DDS_OctetSeq_get_length(&sample->user_data.value), 0);
        EXPECT_TRUE(DDS_OctetSeq_has_ownership(&sample->user_data.value));
        EXPECT_EQ(DDS_StringSeq_get_length(&sample->partition.name), 0);
        EXPECT_EQ(sample->publication_name.name, nullptr);
    }
    DDS_PublicationBuiltinTopicDataPlugin_returnSample(pool, sample, nullptr);
    DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(pool);
}

// A discovered writer's channels come with its publication within the participant's channel
// limits (number of channels, length of an expression): in one lent buffer, the locators of each
// in another, all given back with the sample. A publication beyond them is refused.
TEST(BuiltinTopicPools, ChannelsOfADiscoveredWriterWithinTheChannelLimits)
{
    Properties props;
    props.defaults().set("DiscBuiltinLocatorFilterSeqMaxLength", "2").set("DiscBuiltinLocatorFilterExpMaxLength", "8");
    DDS_PublicationBuiltinTopicDataPool *pool =
            DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    Endpoint e;
    e.channels({"x < 10", "12345678"}, 1, 2);
    DDS_PublicationBuiltinTopicData sample;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&sample));
    for (int round = 0; round < 2; ++round) {
        testsupport::LogCapture log;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransformI(&sample, &e.record, pool, DDS_BOOLEAN_TRUE, nullptr))
                << log.joined();
        DDS_LocatorFilterSeq &filters = sample.locator_filter.locator_filters;
        ASSERT_EQ(DDS_LocatorFilterSeq_get_length(&filters), 2);
        EXPECT_FALSE(DDS_LocatorFilterSeq_has_ownership(&filters));
        EXPECT_STREQ(sample.locator_filter.filter_name, "DDSSQL");
        EXPECT_STREQ(DDS_LocatorFilterSeq_get_reference(&filters, 0)->filter_expression, "x < 10");
        EXPECT_EQ(DDS_LocatorSeq_get_length(&DDS_LocatorFilterSeq_get_reference(&filters, 0)->locators), 0);
        DDS_LocatorFilter_t *second = DDS_LocatorFilterSeq_get_reference(&filters, 1);
        EXPECT_STREQ(second->filter_expression, "12345678");
        ASSERT_EQ(DDS_LocatorSeq_get_length(&second->locators), 2);
        EXPECT_EQ(DDS_LocatorSeq_get_reference(&second->locators, 1)->port, 7601u);
        DDS_PublicationBuiltinTopicDataTransform_returnBuffers(&sample, pool);
        EXPECT_EQ(DDS_LocatorFilterSeq_get_length(&filters), 0);
        EXPECT_TRUE(DDS_LocatorFilterSeq_has_ownership(&filters));
    }
    DDS_PublicationBuiltinTopicData_finalize(&sample);

    const struct {
        const char *what;
        bool pools;
        void (*make)(Endpoint &);
        const char *message;
    } refused[] = {
            {"three channels", true, [](Endpoint &e) { e.channels({"a", "b", "c"}); }, "locator filter max length"},
            {"an expression of nine characters", true, [](Endpoint &e) { e.channels({"a", "123456789"}); },
             "locator filter expression max length"},
            {"seventeen locators", true, [](Endpoint &e) { e.channels({"a"}, 0, 17); },
             "unmatched locators max length in locatorFilter"},
            {"no channel limits", false, [](Endpoint &e) { e.channels({"a"}); },
             "NULL locatorFilterPool/locatorFilterLocatorsPool"},
    };
    Properties noChannels;
    noChannels.defaults();
    DDS_PublicationBuiltinTopicDataPool *unlimited = DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(
            nullptr, &noChannels.info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(unlimited, nullptr);
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        Endpoint refusedEndpoint;
        c.make(refusedEndpoint);
        DDS_PublicationBuiltinTopicDataPool *target = c.pools ? pool : unlimited;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&sample));
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransformI(&sample, &refusedEndpoint.record, target,
                                                               DDS_BOOLEAN_TRUE, nullptr));
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
        DDS_PublicationBuiltinTopicDataTransform_returnBuffers(&sample, target);
        DDS_PublicationBuiltinTopicData_finalize(&sample);
    }
    DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(unlimited);
    DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(pool);
}

// A reader keeps a copy of a sample for an instance's key in another sample of the pool: the copy
// owns its members, and giving both back returns only the lent buffers to the pools.
TEST(BuiltinTopicPools, ACopyIntoAPooledSampleGoesBackWithoutTouchingThePools)
{
    Properties props;
    props.defaults();
    DDS_PublicationBuiltinTopicDataPool *pool =
            DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    Endpoint e;
    e.userData("hello");
    e.partitions({"a"});
    e.property("color", "blue");
    e.p.entityName.name = heapText("writer-1");
    e.p.entityName.roleName = heapText("role-1");
    // With a type object: the key sample's copy of it is a heap record of its own, not the pool's.
    DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(tcf, "Shape", &none, &ex);
    DDS_TypeCode_add_member(tc, "x", 0, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG),
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    e.p.typeObject = VOXCdrTypeObjectFactory_createTypeObjectFromTypeCode(nullptr, tc);
    ASSERT_NE(e.p.typeObject, nullptr);
    DDS_TypeCodeFactory_delete_tc(tcf, tc, nullptr);
    testsupport::LogCapture log;
    std::size_t liveAfterFirstRound = 0;
    for (int round = 0; round < 3; ++round) {
        auto *sample = static_cast<DDS_PublicationBuiltinTopicData *>(
                ZIZOFastBufferPool_getBufferWithSize(pool->defaultEndpointData, -1));
        auto *key = static_cast<DDS_PublicationBuiltinTopicData *>(
                ZIZOFastBufferPool_getBufferWithSize(pool->defaultEndpointData, -1));
        ASSERT_NE(sample, nullptr);
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform(sample, &e.record, pool)) << log.joined();
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_copy(key, sample));
        EXPECT_STREQ(key->publication_name.role_name, "role-1");
        EXPECT_NE(key->type, nullptr);
        DDS_PublicationBuiltinTopicDataPlugin_returnSample(pool, sample, nullptr);
        DDS_PublicationBuiltinTopicDataPlugin_returnSample(pool, key, nullptr);
        EXPECT_EQ(key->publication_name.name, nullptr);
        // Nothing stays behind a round: the pools' buffers are reused, the copies released.
        if (round == 0) {
            liveAfterFirstRound = VOXOsapiHeap_getLiveBlockCount(0);
        } else {
            EXPECT_EQ(VOXOsapiHeap_getLiveBlockCount(0), liveAfterFirstRound) << "round " << round;
        }
    }
    EXPECT_FALSE(log.contains("not of this pool")) << log.joined();
    EXPECT_FALSE(log.contains("not lent")) << log.joined();
    DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(pool);
}

TEST(BuiltinTopicPools, AnEndpointBeyondThePoolsIsRefused)
{
    Properties props;
    props.defaults();
    DDS_SubscriptionBuiltinTopicDataPool *pool =
            DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    const struct {
        const char *what;
        void (*make)(Endpoint &);
        const char *message;
    } cases[] = {
            {"three partitions", [](Endpoint &e) { e.partitions({"a", "b", "c"}); }, "unmatched partition max length"},
            {"partition text as long as the buffer",
             [](Endpoint &e) { e.partitions({"abcdefg", "abcdefgh"}); }, "unmatched partition max length"},
            {"seventeen locators", [](Endpoint &e) { e.locators(17); }, "unmatched unicast locators max length"},
            {"user data over the limit", [](Endpoint &e) { e.userData(std::string(17, 'x')); },
             "unmatched user data max length"},
            {"a name of 256 characters",
             [](Endpoint &e) { e.p.entityName.name = heapText(std::string(256, 'n')); },
             "subscription name exceeds max length"},
    };
    for (const auto &c : cases) {
        Endpoint e;
        e.userData("ok");  // a loan made before the refusal, given back with the others
        if (std::strcmp(c.what, "user data over the limit") == 0) {
            VOXOsapiHeap_free(e.p.userData.buffer);
            e.p.userData = DAVEOctetSequence{};
        }
        c.make(e);
        DDS_SubscriptionBuiltinTopicData sample;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&sample));
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataTransformI(&sample, &e.record, pool, DDS_BOOLEAN_TRUE, nullptr))
                << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.joined();
        DDS_SubscriptionBuiltinTopicDataTransform_returnBuffers(&sample, pool);
        DDS_SubscriptionBuiltinTopicData_finalize(&sample);
    }
    // Without a pool record no member that needs a buffer can be lent.
    Endpoint e;
    e.userData("x");
    DDS_SubscriptionBuiltinTopicData sample;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&sample));
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataTransformI(&sample, &e.record, nullptr, DDS_BOOLEAN_TRUE, nullptr));
        EXPECT_TRUE(log.contains("NULL userDataPool")) << log.joined();
    }
    DDS_SubscriptionBuiltinTopicData_finalize(&sample);
    DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached(pool);
}

/* Reverse-transforms a sample of T with user data and a 256-character role name: refused with
 * `line`, and nothing it copied stays in the record. */
template <typename T>
void expectRoleNameRefused(DDS_Boolean (*initialize)(T *), void (*finalize)(T *), DDS_EntityNameQosPolicy T::*name,
                           DDS_Boolean (*reverse)(const T *, void *), const char *line)
{
    SCOPED_TRACE(line);
    DAVEEndpointParameter refused;
    DAVEEndpointParameter_initialize(&refused);
    DISCBuiltinTopicPublicationData record{{}, {}, &refused};
    T sample;
    ASSERT_TRUE(initialize(&sample));
    ASSERT_TRUE(DDS_OctetSeq_from_array(&sample.user_data.value, reinterpret_cast<const DDS_Octet *>("ud"), 2));
    (sample.*name).role_name = DDS_String_dup(std::string(256, 'r').c_str());
    testsupport::LogCapture log;
    EXPECT_FALSE(reverse(&sample, &record));
    EXPECT_TRUE(log.contains(line)) << log.joined();
    finalize(&sample);
    EXPECT_EQ(refused.topicName, nullptr);
    EXPECT_EQ(refused.typeName, nullptr);
    EXPECT_EQ(refused.userData.buffer, nullptr);
    DAVEEndpointParameter_finalize(&refused);
}

// A subscription's reverse transform takes at most four multicast locators: five are refused,
// naming the list.
TEST(BuiltinTopicPools, SubscriptionReverseTransformTakesFourMulticastLocators)
{
    for (DDS_Long count : {4, 5}) {
        SCOPED_TRACE(count);
        DDS_SubscriptionBuiltinTopicData sample;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&sample));
        ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&sample.multicast_locators, count, count));
        DAVEEndpointParameter parameter;
        DAVEEndpointParameter_initialize(&parameter);
        DISCBuiltinTopicSubscriptionData record{{}, {}, &parameter};
        testsupport::LogCapture log;
        const bool accepted = DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(&sample, &record) != 0;
        EXPECT_EQ(accepted, count <= 4);
        if (accepted) {
            EXPECT_EQ(static_cast<DDS_Long>(parameter.multicastLocators.count), count);
        } else {
            EXPECT_TRUE(log.contains("multicast locator")) << log.joined();
        }
        DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&record);
        DAVEEndpointParameter_finalize(&parameter);
        DDS_SubscriptionBuiltinTopicData_finalize(&sample);
    }
}

// The participant's reverse transform: names of 255 characters pass and of 256 fail, each with its
// own line, and a refused locator list names the list.
TEST(BuiltinTopicPools, ParticipantReverseTransformBoundsAndLines)
{
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    struct Row {
        const char *what;
        std::string name;
        std::string role;
        DDS_Long multicastLocators;
        bool accepted;
        const char *line;
    };
    const Row rows[] = {
            {"longest names", longest, longest, 1, true, nullptr},
            {"name too long", tooLong, "r", 1, false, "participant name exceeds max length"},
            {"role name too long", "n", tooLong, 1, false, "participant role_name exceeds max length"},
            {"4 multicast locators", "n", "r", 4, true, nullptr},
            {"5 multicast locators", "n", "r", 5, false, "metatraffic_multicast_locators"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        DDS_ParticipantBuiltinTopicData sample;
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&sample));
        sample.participant_name.name = DDS_String_dup(row.name.c_str());
        sample.participant_name.role_name = DDS_String_dup(row.role.c_str());
        ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&sample.metatraffic_multicast_locators, row.multicastLocators,
                                                 row.multicastLocators));
        DISCBuiltinTopicParticipantData record;
        ASSERT_TRUE(DISCBuiltinTopicParticipantDataPluginSupport_initializeDataEx(&record, VOX_TRUE));
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(&sample, &record) != 0, row.accepted);
        if (row.accepted) {
            EXPECT_STREQ(record.parameter->participantName.name, row.name.c_str());
        } else {
            EXPECT_TRUE(log.contains(row.line)) << log.joined();
        }
        DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&record);
        DISCBuiltinTopicParticipantDataPluginSupport_finalizeDataEx(&record, VOX_TRUE);
        DDS_ParticipantBuiltinTopicData_finalize(&sample);
    }
}

// The participant's heap road from a core record to a sample: what the reverse transform made of
// a sample comes back whole; names over 255 characters are refused with their lines; the release
// leaves nothing for the finalize to find twice.
/* A core record of a discovered participant made from `sample` (the heap road back), released
 * with its finalize. */
struct ParticipantRecord {
    DISCBuiltinTopicParticipantData record{};
    bool made = false;
    explicit ParticipantRecord(DDS_ParticipantBuiltinTopicData *sample)
    {
        made = DISCBuiltinTopicParticipantDataPluginSupport_initializeDataEx(&record, VOX_TRUE) &&
               DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(sample, &record);
    }
    ~ParticipantRecord()
    {
        DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&record);
        DISCBuiltinTopicParticipantDataPluginSupport_finalizeDataEx(&record, VOX_TRUE);
    }
};

// The participant reader's samples come from its sample pool, their members in buffers of its
// pools; the buffers go back with the sample, and a participant beyond the pools is refused.
TEST(BuiltinTopicPools, ParticipantPooledTransformLendsBuffersAndTakesThemBack)
{
    Properties props;
    props.defaults();
    DDS_ParticipantBuiltinTopicDataPool *pool =
            DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &props.info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->usePools, 1);
    ASSERT_NE(pool->defaultEndpointData, nullptr);
    EXPECT_NE(pool->userDataPool, nullptr);
    EXPECT_NE(pool->propertyPool, nullptr);
    EXPECT_NE(pool->metatrafficUnicastLocatorsPool, nullptr);
    EXPECT_NE(pool->participantNamePool, nullptr);
    EXPECT_NE(pool->partitionPool, nullptr);

    DDS_ParticipantBuiltinTopicData source;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&source));
    source.participant_name.name = DDS_String_dup("part");
    const DDS_Octet data[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&source.user_data.value, data, 3));
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&source.property, "k", "v", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&source.property, "dds.domain_participant.domain_tag", "blue",
                                                       DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&source.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&source.partition.name, 0) = DDS_String_dup("p1");
    *DDS_StringSeq_get_reference(&source.partition.name, 1) = DDS_String_dup("p2");
    ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&source.metatraffic_unicast_locators, 2, 2));
    DDS_LocatorSeq_get_reference(&source.metatraffic_unicast_locators, 1)->port = 7410;
    source.domain_id = 5;
    ParticipantRecord record(&source);
    ASSERT_TRUE(record.made);

    auto *sample = static_cast<DDS_ParticipantBuiltinTopicData *>(
            ZIZOFastBufferPool_getBufferWithSize(pool->defaultEndpointData, -1));
    ASSERT_NE(sample, nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(sample, &record.record, pool));
        EXPECT_STREQ(sample->participant_name.name, "part");
        EXPECT_TRUE(ZIZOFastBufferPool_isBufferLent(pool->participantNamePool, sample->participant_name.name));
        EXPECT_EQ(octets(sample->user_data.value), std::string("\x01\x02\x03", 3));
        EXPECT_FALSE(DDS_OctetSeq_has_ownership(&sample->user_data.value));
        const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&sample->property, "k");
        ASSERT_NE(property, nullptr);
        EXPECT_STREQ(property->value, "v");
        property = DDS_PropertyQosPolicyHelper_lookup_property(&sample->property, "dds.domain_participant.domain_tag");
        ASSERT_NE(property, nullptr);
        EXPECT_STREQ(property->value, "blue");
        EXPECT_FALSE(DDS_PropertySeq_has_ownership(&sample->property.value));
        ASSERT_EQ(DDS_StringSeq_get_length(&sample->partition.name), 2);
        EXPECT_STREQ(DDS_StringSeq_get(&sample->partition.name, 1), "p2");
        ASSERT_EQ(DDS_LocatorSeq_get_length(&sample->metatraffic_unicast_locators), 2);
        EXPECT_EQ(DDS_LocatorSeq_get_reference(&sample->metatraffic_unicast_locators, 1)->port, 7410u);
        EXPECT_FALSE(DDS_LocatorSeq_has_ownership(&sample->metatraffic_unicast_locators));
        EXPECT_EQ(sample->domain_id, 5);

        DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(sample, pool);
        EXPECT_EQ(sample->participant_name.name, nullptr);
        EXPECT_EQ(DDS_OctetSeq_get_length(&sample->user_data.value), 0);
        EXPECT_TRUE(DDS_OctetSeq_has_ownership(&sample->user_data.value));
        EXPECT_TRUE(DDS_PropertySeq_has_ownership(&sample->property.value));
        EXPECT_EQ(DDS_StringSeq_get_length(&sample->partition.name), 0);
        EXPECT_TRUE(DDS_LocatorSeq_has_ownership(&sample->metatraffic_unicast_locators));
    }

    // Beyond the pools: 17 locators, a name of 256 characters, three partitions of two allowed.
    const struct {
        const char *line;
        void (*change)(DISCBuiltinTopicParticipantData &);
    } beyond[] = {
            {"unmatched metatraffic unicast locators max length",
             [](DISCBuiltinTopicParticipantData &r) { r.parameter->metatrafficUnicastLocators.count = 17; }},
            {"participant name exceeds max length",
             [](DISCBuiltinTopicParticipantData &r) {
                 static std::string name(256, 'n');
                 r.parameter->participantName.name = const_cast<char *>(name.c_str());
             }},
            {"unmatched partition max length", [](DISCBuiltinTopicParticipantData &r) {
                 static char a[] = "a", b[] = "b", c[] = "c";
                 static char *names[] = {a, b, c};
                 r.parameter->partition.names = names;
                 r.parameter->partition.length = 3;
             }},
    };
    for (const auto &c : beyond) {
        SCOPED_TRACE(c.line);
        DAVEParticipantParameter saved = *record.record.parameter;
        c.change(record.record);
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform(sample, &record.record, pool));
        EXPECT_TRUE(log.contains(c.line)) << log.joined();
        *record.record.parameter = saved;
        DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(sample, pool);
    }
    DDS_ParticipantBuiltinTopicDataPlugin_returnSample(pool, sample, nullptr);
    DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached(pool);
    DDS_ParticipantBuiltinTopicData_finalize(&source);

    // The simple plug-in mode makes no pools (its samples are filled on the heap).
    Properties simple;
    simple.defaults().set(DDS_BUILTIN_DISCOVERY_IS_SIMPLE_PLUGIN_PROPERTY, "true");
    DDS_ParticipantBuiltinTopicDataPool *none =
            DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached(nullptr, &simple.info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->usePools, 0);
    EXPECT_EQ(none->metatrafficUnicastLocatorsPool, nullptr);
    DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached(none);
}

TEST(BuiltinTopicPools, ParticipantHeapTransformRoundTripAndNames)
{
    DDS_ParticipantBuiltinTopicData sample;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&sample));
    sample.participant_name.name = DDS_String_dup("part");
    sample.participant_name.role_name = DDS_String_dup("role");
    const DDS_Octet data[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&sample.user_data.value, data, 3));
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&sample.property, "k", "v", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&sample.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&sample.partition.name, 0) = DDS_String_dup("p1");
    *DDS_StringSeq_get_reference(&sample.partition.name, 1) = DDS_String_dup("p2");
    ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&sample.default_unicast_locators, 2, 2));
    DDS_LocatorSeq_get_reference(&sample.default_unicast_locators, 1)->port = 7411;
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&sample.property, "dds.domain_participant.domain_tag", "blue",
                                                       DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    sample.domain_id = 5;
    sample.trust_protection_info.bitmask = 5;
    sample.trust_algorithm_info.value[1] = 9;
    DISCBuiltinTopicParticipantData record;
    ASSERT_TRUE(DISCBuiltinTopicParticipantDataPluginSupport_initializeDataEx(&record, VOX_TRUE));
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(&sample, &record));
    // The properties, the domain tag among them, and the trust words reach the core record.
    EXPECT_EQ(record.parameter->property.length, 2u);
    EXPECT_STREQ(record.parameter->domainTag, "blue");
    EXPECT_EQ(record.parameter->trustProtectionInfo[0], 5u);

    DDS_ParticipantBuiltinTopicData back;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&back));
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&back, &record, nullptr));
    EXPECT_STREQ(back.participant_name.name, "part");
    EXPECT_STREQ(back.participant_name.role_name, "role");
    EXPECT_EQ(DDS_OctetSeq_get_length(&back.user_data.value), 3);
    ASSERT_EQ(DDS_StringSeq_get_length(&back.partition.name), 2);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&back.partition.name, 1), "p2");
    ASSERT_EQ(DDS_LocatorSeq_get_length(&back.default_unicast_locators), 2);
    EXPECT_EQ(DDS_LocatorSeq_get_reference(&back.default_unicast_locators, 1)->port, 7411);
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&back.property, "k");
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(property->value, "v");
    EXPECT_EQ(back.domain_id, 5);
    EXPECT_EQ(back.trust_protection_info.bitmask, 5u);
    EXPECT_EQ(back.trust_algorithm_info.value[1], 9u);
    EXPECT_EQ(std::memcmp(&back.key, &sample.key, 12), 0);  // the GUID prefix (the entity id is the participant's)
    DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&back);
    EXPECT_EQ(back.participant_name.name, nullptr);
    EXPECT_EQ(DDS_StringSeq_get_length(&back.partition.name), 0);
    DDS_ParticipantBuiltinTopicData_finalize(&back);

    // Names of 255 characters pass; one more fails with the name's own line.
    std::string name(255, 'n');
    std::string role(255, 'r');
    char *kept[2] = {record.parameter->participantName.name, record.parameter->participantName.roleName};
    record.parameter->participantName.name = &name[0];
    record.parameter->participantName.roleName = &role[0];
    const struct {
        const char *what;
        std::size_t nameLength;
        std::size_t roleLength;
        const char *line;
    } rows[] = {
            {"longest names", 255, 255, nullptr},
            {"name too long", 256, 1, "participant name exceeds max length"},
            {"role name too long", 1, 256, "participant roleName exceeds max length"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        name.assign(row.nameLength, 'n');
        role.assign(row.roleLength, 'r');
        record.parameter->participantName.name = &name[0];
        record.parameter->participantName.roleName = &role[0];
        DDS_ParticipantBuiltinTopicData other;
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&other));
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&other, &record, nullptr) != 0, row.line == nullptr);
        if (row.line != nullptr) {
            EXPECT_TRUE(log.contains(row.line)) << log.joined();
        } else {
            EXPECT_EQ(std::strlen(other.participant_name.name), 255u);
        }
        DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&other);
        DDS_ParticipantBuiltinTopicData_finalize(&other);
    }
    record.parameter->participantName.name = kept[0];
    record.parameter->participantName.roleName = kept[1];
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(nullptr, &record, nullptr));
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&back, nullptr, nullptr));
        DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(nullptr);
    }
    DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&record);
    DISCBuiltinTopicParticipantDataPluginSupport_finalizeDataEx(&record, VOX_TRUE);
    DDS_ParticipantBuiltinTopicData_finalize(&sample);
}

TEST(BuiltinTopicPools, HeapRoadsFillAndReleaseBothWays)
{
    Endpoint e;
    e.userData("data");
    e.partitions({"p1", "p2"});
    e.property("k", "v");
    e.locators(3);
    e.p.entityName.name = heapText("pub");
    e.p.entityName.roleName = heapText("role");

    DDS_PublicationBuiltinTopicData sample;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&sample));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&sample, &e.record, nullptr));
    EXPECT_EQ(octets(sample.user_data.value), "data");
    EXPECT_EQ(DDS_StringSeq_get_length(&sample.partition.name), 2);
    EXPECT_STREQ(sample.publication_name.role_name, "role");

    // Back into a core record, and from it into a second sample: the same endpoint.
    DAVEEndpointParameter back;
    DAVEEndpointParameter_initialize(&back);
    DISCBuiltinTopicPublicationData backRecord{{}, {}, &back};
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(&sample, &backRecord));
    EXPECT_EQ(back.noUnicastLocators, 0);
    EXPECT_EQ(back.unicastLocators.count, 3);
    EXPECT_EQ(back.partition.length, 2);
    EXPECT_EQ(back.groupObjectId, 0x103u);
    DDS_PublicationBuiltinTopicData again;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&again));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&again, &backRecord, nullptr));
    EXPECT_TRUE(DDS_PublicationBuiltinTopicData_equals(&again, &sample));
    DDS_PublicationBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&again);
    DDS_PublicationBuiltinTopicData_finalize(&again);
    DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&backRecord);
    EXPECT_EQ(back.topicName, nullptr);
    EXPECT_EQ(back.userData.buffer, nullptr);

    // Refusals: no unicast locators set the flag; seventeen fail; a type object is not announced.
    DDS_LocatorSeq_set_length(&sample.unicast_locators, 0);
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(&sample, &backRecord));
    EXPECT_EQ(back.noUnicastLocators, 1);
    DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&backRecord);
    ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&sample.unicast_locators, 17, 17));
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(&sample, &backRecord));
        EXPECT_TRUE(log.contains("unicast_locator")) << log.joined();
    }
    DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&backRecord);
    DDS_PublicationBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&sample);
    EXPECT_EQ(sample.publication_name.name, nullptr);
    DDS_PublicationBuiltinTopicData_finalize(&sample);

    // A role name over 255 characters is refused with its own line, and a failed reverse transform
    // leaves nothing it copied in the record (the sample's octets are only borrowed).
    expectRoleNameRefused<DDS_PublicationBuiltinTopicData>(
            DDS_PublicationBuiltinTopicData_initialize, DDS_PublicationBuiltinTopicData_finalize,
            &DDS_PublicationBuiltinTopicData::publication_name, DDS_PublicationBuiltinTopicDataReverseTransform_NoPool,
            "publication role_name exceeds max length");
    expectRoleNameRefused<DDS_SubscriptionBuiltinTopicData>(
            DDS_SubscriptionBuiltinTopicData_initialize, DDS_SubscriptionBuiltinTopicData_finalize,
            &DDS_SubscriptionBuiltinTopicData::subscription_name,
            DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool, "subscription role_name exceeds max length");

    // A sample without name buffers is refused by the heap transform.
    DDS_SubscriptionBuiltinTopicData bare;
    DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI(&bare);
    EXPECT_EQ(bare.topic_name, nullptr);
    EXPECT_EQ(bare.type_name, nullptr);
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&bare, &e.record, nullptr));
        EXPECT_TRUE(log.contains("NULL topic name")) << log.joined();
    }
    // The query's preparation gives it name buffers and the core record its initial state.
    DAVEEndpointParameter query;
    query.topicName = nullptr;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_setup_presentation_qos(&bare, &query, nullptr, nullptr));
    ASSERT_NE(bare.topic_name, nullptr);
    EXPECT_STREQ(bare.topic_name, "");
    query.topicName = heapText("filled by the core");
    DDS_SubscriptionBuiltinTopicData_finalize_presentation_qos(&query);
    EXPECT_EQ(query.topicName, nullptr);
    DDS_SubscriptionBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&bare);
    DDS_SubscriptionBuiltinTopicData_finalize(&bare);
}

}  // namespace

namespace {

/* A subscription sample with a content filter of two parameters and two data tags goes to a core
 * record and back whole; a publication's channels and data tags do the same. */
TEST(EndpointReverseTransform, FiltersTagsAndChannelsReachTheRecordAndComeBack)
{
    DDS_SubscriptionBuiltinTopicData sample;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&sample));
    std::strcpy(sample.topic_name, "Square");
    std::strcpy(sample.type_name, "ShapeType");
    DDS_ContentFilterProperty_t &filter = sample.content_filter_property;
    filter.content_filter_topic_name = DDS_String_dup("FilteredSquare");
    filter.related_topic_name = DDS_String_dup("Square");
    filter.filter_class_name = DDS_String_dup("DDSSQL");
    filter.filter_expression = DDS_String_dup("x > %0 AND y < %1");
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&filter.expression_parameters, 2, 2));
    *DDS_StringSeq_get_reference(&filter.expression_parameters, 0) = DDS_String_dup("10");
    *DDS_StringSeq_get_reference(&filter.expression_parameters, 1) = DDS_String_dup("200");
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&sample.data_tags, "color", "blue"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&sample.data_tags, "shape", "square"), DDS_RETCODE_OK);

    DISCBuiltinTopicSubscriptionData record;
    ASSERT_TRUE(DISCBuiltinTopicSubscriptionDataPluginSupport_initializeData_ex(&record, VOX_TRUE));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(&sample, &record));
    const DAVEContentFilterProperty &core = record.parameter->contentFilterProperty;
    EXPECT_STREQ(core.contentFilterTopicName, "FilteredSquare");
    EXPECT_STREQ(core.filterExpression, "x > %0 AND y < %1");
    EXPECT_EQ(core.parameterCount, 2);
    EXPECT_EQ(record.parameter->dataTags.length, 2u);

    DDS_SubscriptionBuiltinTopicData back;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&back));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&back, &record, nullptr));
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(&back.content_filter_property, &filter));
    EXPECT_TRUE(DDS_DataTagQosPolicy_equals(&back.data_tags, &sample.data_tags));
    DDS_SubscriptionBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&back);
    DDS_SubscriptionBuiltinTopicData_finalize(&back);
    DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&record);
    DISCBuiltinTopicSubscriptionDataPluginSupport_finalizeData_ex(&record, VOX_TRUE);
    DDS_SubscriptionBuiltinTopicData_finalize(&sample);

    DDS_PublicationBuiltinTopicData writer;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&writer));
    std::strcpy(writer.topic_name, "Square");
    std::strcpy(writer.type_name, "ShapeType");
    ASSERT_TRUE(DDS_LocatorFilterSeq_ensure_length(&writer.locator_filter.locator_filters, 1, 1));
    DDS_LocatorFilter_t *channel = DDS_LocatorFilterSeq_get_reference(&writer.locator_filter.locator_filters, 0);
    channel->filter_expression = DDS_String_dup("x < 100");
    ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&channel->locators, 1, 1));
    DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(&channel->locators, 0);
    locator->kind = DDS_LOCATOR_KIND_UDPv4;
    locator->port = 7500;
    locator->address[15] = 1;
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&writer.data_tags, "color", "red"), DDS_RETCODE_OK);
    DISCBuiltinTopicPublicationData written;
    ASSERT_TRUE(DISCBuiltinTopicPublicationDataPluginSupport_initializeData_ex(&written, VOX_TRUE));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(&writer, &written));
    ASSERT_EQ(written.parameter->locatorFilter.length, 1);
    EXPECT_STREQ(written.parameter->locatorFilter.elements[0].expression, "x < 100");
    EXPECT_EQ(written.parameter->dataTags.length, 1u);
    DDS_PublicationBuiltinTopicData announced;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&announced));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&announced, &written, nullptr));
    ASSERT_EQ(DDS_LocatorFilterSeq_get_length(&announced.locator_filter.locator_filters), 1);
    DDS_LocatorFilter_t *back0 = DDS_LocatorFilterSeq_get_reference(&announced.locator_filter.locator_filters, 0);
    EXPECT_STREQ(back0->filter_expression, "x < 100");
    ASSERT_EQ(DDS_LocatorSeq_get_length(&back0->locators), 1);
    EXPECT_EQ(DDS_LocatorSeq_get_reference(&back0->locators, 0)->port, 7500);
    EXPECT_TRUE(DDS_DataTagQosPolicy_equals(&announced.data_tags, &writer.data_tags));
    DDS_PublicationBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&announced);
    DDS_PublicationBuiltinTopicData_finalize(&announced);
    DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&written);
    DISCBuiltinTopicPublicationDataPluginSupport_finalizeData_ex(&written, VOX_TRUE);
    DDS_PublicationBuiltinTopicData_finalize(&writer);
}

/* Subscription samples the reverse transform refuses, each with its line; a refusal leaves no
 * allocation of its own in the record. */
TEST(EndpointReverseTransform, RefusedSubscriptionsLeaveTheRecordClean)
{
    struct Row {
        const char *name;
        void (*change)(DDS_SubscriptionBuiltinTopicData *);
        const char *line;
    };
    const Row rows[] = {
            {"related topic without filtered topic",
             [](DDS_SubscriptionBuiltinTopicData *s) {
                 s->content_filter_property.related_topic_name = DDS_String_dup("A");
             },
             "NULL content_filter_topic_name"},
            {"filtered topic without expression",
             [](DDS_SubscriptionBuiltinTopicData *s) {
                 DDS_ContentFilterProperty_t &f = s->content_filter_property;
                 f.content_filter_topic_name = DDS_String_dup("F");
                 f.related_topic_name = DDS_String_dup("A");
                 f.filter_class_name = DDS_String_dup("DDSSQL");
             },
             "NULL filter_expression"},
            {"role name of 256",
             [](DDS_SubscriptionBuiltinTopicData *s) {
                 s->subscription_name.name = DDS_String_dup("reader");
                 s->subscription_name.role_name = DDS_String_dup(std::string(256, 'r').c_str());
             },
             "subscription role_name exceeds max length"},
            {"type object", [](DDS_SubscriptionBuiltinTopicData *s) {
                 s->type = VOXCdrTypeObjectFactory_createTypeObjectFromTypeCode(nullptr, &DDS_g_tc_long);
             }, "Not supported: type object not supported in discovery plugins"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DDS_SubscriptionBuiltinTopicData sample;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&sample));
        std::strcpy(sample.topic_name, "Square");
        std::strcpy(sample.type_name, "ShapeType");
        sample.subscription_name.name = nullptr;
        row.change(&sample);
        DISCBuiltinTopicSubscriptionData record;
        ASSERT_TRUE(DISCBuiltinTopicSubscriptionDataPluginSupport_initializeData_ex(&record, VOX_TRUE));
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(&sample, &record));
        EXPECT_EQ(log.count(row.line), 1u) << log.joined();
        EXPECT_EQ(record.parameter->contentFilterProperty.contentFilterTopicName, nullptr);
        EXPECT_EQ(record.parameter->entityName.name, nullptr);
        DISCBuiltinTopicSubscriptionDataPluginSupport_finalizeData_ex(&record, VOX_TRUE);
        if (sample.type != nullptr) {
            VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, sample.type);
            sample.type = nullptr;
        }
        DDS_SubscriptionBuiltinTopicData_finalize(&sample);
    }
}

/* The heap transform refuses an announced name or role name that its 255-character strings
 * cannot hold. */
TEST(EndpointHeapTransform, AnnouncedNamesLongerThanTheSampleHoldsAreRefused)
{
    for (const bool role : {false, true}) {
        Endpoint endpoint;
        char *&target = role ? endpoint.p.entityName.roleName : endpoint.p.entityName.name;
        target = heapText(std::string(256, 'n'));
        DDS_PublicationBuiltinTopicData sample;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&sample));
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&sample, &endpoint.record, nullptr));
        EXPECT_EQ(log.count(role ? "publication roleName exceeds max length" : "publication name exceeds max length"),
                  1u)
                << log.joined();
        DDS_PublicationBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&sample);
        DDS_PublicationBuiltinTopicData_finalize(&sample);

        DDS_SubscriptionBuiltinTopicData reader;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&reader));
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&reader, &endpoint.record, nullptr));
        EXPECT_EQ(log.count(role ? "subscription roleName exceeds max length" : "subscription name exceeds max length"),
                  1u)
                << log.joined();
        DDS_SubscriptionBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&reader);
        DDS_SubscriptionBuiltinTopicData_finalize(&reader);
        // 255 characters pass.
        target[255] = '\0';
        DDS_PublicationBuiltinTopicData fits;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&fits));
        EXPECT_TRUE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&fits, &endpoint.record, nullptr));
        DDS_PublicationBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&fits);
        DDS_PublicationBuiltinTopicData_finalize(&fits);
    }
}

}  // namespace
