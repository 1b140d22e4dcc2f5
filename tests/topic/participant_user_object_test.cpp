// The participant's user-object settings give each entity kind room of the application's own
// behind the library's record: an area of `size` octets at a multiple of `alignment`, zero-filled,
// that lives as long as the entity; size 0 (the default) gives none.
#include <cstdint>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "domain/dds_c_condition_impl.h"
#include "domain/dds_c_domain_participant_flow_controllers_impl.h"
#include "domain/dds_c_entity_impl.h"
#include "redevadi/subscription/dds_c_datareader_index.h"
#include "test_support.h"
#include "topic/dds_c_topic_impl.h"
#include "topic_fixture.h"

namespace topictest {
namespace userobjects {

// The participant, a topic "Base" and the endpoints the kinds need, made on demand.
struct Entities {
    // Set by areaWith before a row's function runs; the accessors below create their entities on
    // it.
    DDS_DomainParticipant *participant = nullptr;
    // The "Base" topic, made by areaWith. The filtered topic, the writer and the reader are built
    // on it.
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataReader *reader = nullptr;

    // Creates the publisher on the first call and returns the same one afterwards. The table rows
    // rely on this, as they call it once for the null check and again for the use. A failed
    // creation leaves the field null, so the next call tries again.
    DDS_Publisher *pub()
    {
        if (publisher == nullptr) {
            publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                               DDS_STATUS_MASK_NONE);
        }
        return publisher;
    }
    DDS_Subscriber *sub()
    {
        if (subscriber == nullptr) {
            subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                                 DDS_STATUS_MASK_NONE);
        }
        return subscriber;
    }
    // Pulls in the subscriber first: with no subscriber the reader stays null, and the caller sees
    // null instead of a create call on a null subscriber.
    DDS_DataReader *rdr()
    {
        if (reader == nullptr && sub() != nullptr) {
            reader = DDS_Subscriber_create_datareader(sub(), DDS_Topic_as_topicdescription(topic),
                                                      &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        }
        return reader;
    }
};

// One entity kind: its settings in the policy, and the area of a new entity of the kind.
struct Kind {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char *name;
    // A pointer to member, so that areaWith can set this one kind's settings without a branch for
    // each kind.
    DDS_UserObjectSettings_t DDS_UserObjectQosPolicy::*settings;
    // Makes an entity of the kind and returns its area. It returns null too when the entity cannot
    // be made, which the sized half of the test then reports.
    std::function<void *(Entities &)> area;
};

// Passed where a filter or query expression takes parameters; the expressions used here have none.
const DDS_StringSeq kNoArguments = DDS_SEQUENCE_INITIALIZER;

// Passes a failed creation on as null, so that the library is not asked for the area of a null
// entity.
void *entityArea(DDS_Entity *entity) { return entity != nullptr ? DDS_Entity_get_user_dataI(entity) : nullptr; }

// Shared by the read, query and index condition rows, which first convert their condition to a
// read condition.
void *conditionArea(DDS_ReadCondition *condition)
{
    return condition != nullptr ? DDS_Condition_get_user_objectI(DDS_ReadCondition_as_condition(condition)) : nullptr;
}

// Each row becomes one test. Every areaWith call makes a new participant, so the fixed entity
// names in the rows do not clash between calls.
const Kind kAreaKinds[] = {
        {"participant", &DDS_UserObjectQosPolicy::participant_user_object,
         [](Entities &e) { return entityArea(DDS_DomainParticipant_as_entity(e.participant)); }},
        {"topic", &DDS_UserObjectQosPolicy::topic_user_object,
         [](Entities &e) -> void * {
             // The participant already has "Base" from areaWith, so the new topic takes a name of
             // its own.
             DDS_Topic *t = DDS_DomainParticipant_create_topic(e.participant, "Other", "Num", &DDS_TOPIC_QOS_DEFAULT,
                                                               nullptr, DDS_STATUS_MASK_NONE);
             return t != nullptr ? DDS_TopicDescription_get_user_objectI(DDS_Topic_as_topicdescription(t)) : nullptr;
         }},
        {"content_filtered_topic", &DDS_UserObjectQosPolicy::content_filtered_topic_user_object,
         [](Entities &e) -> void * {
             // The filter is found by its name, "threshold", on the participant; areaWith calls
             // registerThreshold() before it runs the row.
             DDS_ContentFilteredTopic *f = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                     e.participant, "Filtered", e.topic, "any", &kNoArguments, "threshold");
             return f != nullptr ? DDS_ContentFilteredTopic_get_user_dataI(f) : nullptr;
         }},
        {"publisher", &DDS_UserObjectQosPolicy::publisher_user_object,
         [](Entities &e) { return e.pub() != nullptr ? entityArea(DDS_Publisher_as_entity(e.pub())) : nullptr; }},
        {"data_writer", &DDS_UserObjectQosPolicy::data_writer_user_object,
         [](Entities &e) -> void * {
             // The writer is not kept in Entities; it goes with the participant's contained
             // entities in dropParticipant.
             DDS_DataWriter *w = e.pub() != nullptr ? DDS_Publisher_create_datawriter(e.pub(), e.topic,
                                                                                      &DDS_DATAWRITER_QOS_DEFAULT,
                                                                                      nullptr, DDS_STATUS_MASK_NONE)
                                                    : nullptr;
             return w != nullptr ? entityArea(DDS_DataWriter_as_entity(w)) : nullptr;
         }},
        {"subscriber", &DDS_UserObjectQosPolicy::subscriber_user_object,
         [](Entities &e) { return e.sub() != nullptr ? entityArea(DDS_Subscriber_as_entity(e.sub())) : nullptr; }},
        {"data_reader", &DDS_UserObjectQosPolicy::data_reader_user_object,
         [](Entities &e) { return e.rdr() != nullptr ? entityArea(DDS_DataReader_as_entity(e.rdr())) : nullptr; }},
        {"read_condition", &DDS_UserObjectQosPolicy::read_condition_user_object,
         [](Entities &e) -> void * {
             return e.rdr() != nullptr ? conditionArea(DDS_DataReader_create_readcondition(
                                                 e.rdr(), DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                 DDS_ANY_INSTANCE_STATE))
                                       : nullptr;
         }},
        {"query_condition", &DDS_UserObjectQosPolicy::query_condition_user_object,
         [](Entities &e) -> void * {
             // The query is checked against the reader's type, so "Num" must have a field x for
             // this row to work.
             DDS_QueryCondition *q = e.rdr() != nullptr ? DDS_DataReader_create_querycondition(
                                                                  e.rdr(), DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                  DDS_ANY_INSTANCE_STATE, "x > 1", &kNoArguments)
                                                        : nullptr;
             return q != nullptr ? conditionArea(DDS_QueryCondition_as_readcondition(q)) : nullptr;
         }},
        {"index_condition", &DDS_UserObjectQosPolicy::index_condition_user_object,
         [](Entities &e) -> void * {
             // The index must exist before a condition can refer to it, and both calls must use
             // the same index name.
             if (e.rdr() == nullptr || DDS_DataReader_create_correlation_index(e.rdr(), "byCorrelation") !=
                                               DDS_RETCODE_OK) {
                 return nullptr;
             }
             // Only the condition's area is looked at and no sample is read, so a zeroed info
             // serves as the value.
             const DDS_SampleInfo value{};
             DDS_IndexCondition *c = DDS_DataReader_create_indexcondition(e.rdr(), DDS_ANY_SAMPLE_STATE,
                                                                          DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                                          "byCorrelation", &value);
             return c != nullptr ? conditionArea(DDS_IndexCondition_as_readcondition(c)) : nullptr;
         }},
        {"flow_controller", &DDS_UserObjectQosPolicy::flow_controller_user_object,
         [](Entities &e) -> void * {
             const DDS_FlowControllerProperty_t *property = &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
             DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontroller(e.participant, "FC", property);
             if (fc == nullptr) {
                 return nullptr;
             }
             // The area is handed out only once asserted.
             EXPECT_EQ(nullptr, DDS_FlowController_get_user_objectI(fc));
             // With size 0 the test expects null here, and the comparison below then holds as null
             // against null.
             void *area = DDS_FlowController_assert_user_objectI(fc);
             EXPECT_EQ(area, DDS_FlowController_get_user_objectI(fc));
             return area;
         }},
};

// Holds one participant at a time: areaWith overwrites participant_, so dropParticipant must come
// before a second areaWith.
class UserObjectAreas : public TopicFixture, public ::testing::WithParamInterface<Kind> {
protected:
    // The settings are part of the QoS a participant is created with, so areaWith makes the
    // participant itself.
    UserObjectAreas() { withParticipant_ = false; }

    // The area of a new entity of the kind, on a participant whose settings for the kind are
    // {size, alignment} (the other kinds keep theirs).
    void *areaWith(DDS_Long size, DDS_Long alignment)
    {
        DDS_DomainParticipantQos qos;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos));
        // For the "topic" row with 40 and 64 this sets topic_user_object to {40, 64} and leaves
        // the rest of the policy at the factory's default.
        qos.user_object.*(GetParam().settings) = DDS_UserObjectSettings_t{size, alignment};
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
        // Comes before the null check, so that the QoS is released on the failing path as well.
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant_ == nullptr) {
            // ASSERT macros need a void function. The failure must be recorded here, because the
            // size 0 half expects null and would otherwise pass.
            ADD_FAILURE() << "participant";
            return nullptr;
        }
        // The type has to be registered before any topic can name "Num".
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(participant_, "Num", num_->plugin(), nullptr));
        EXPECT_EQ(DDS_RETCODE_OK, registerThreshold());
        // Clears the pointers cached for an earlier participant; otherwise pub() would return a
        // publisher that is already deleted.
        entities_ = Entities{};
        entities_.participant = participant_;
        entities_.topic = createTopic("Base", "Num");
        EXPECT_NE(nullptr, entities_.topic);
        return entities_.topic != nullptr ? GetParam().area(entities_) : nullptr;
    }

    // The contained entities go first, since the factory refuses to delete a participant that
    // still has some. Clearing participant_ makes a second call do nothing.
    void dropParticipant()
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
            participant_ = nullptr;
        }
    }

    // Its pointers are valid only until dropParticipant, which does not reset them; the next
    // areaWith does.
    Entities entities_;
};

TEST_P(UserObjectAreas, EachEntityKindGetsItsAlignedArea)
{
    // Without settings there is no area.
    EXPECT_EQ(nullptr, areaWith(0, 8)) << GetParam().name;
    dropParticipant();

    // An area of 40 octets at a multiple of 64: zero at first, and all of it the application's
    // (the address sanitizer sees a write past the block).
    constexpr DDS_Long kSize = 40;
    // Larger than the size, and 40 is no multiple of it, so the alignment cannot follow from the
    // size alone.
    constexpr DDS_Long kAlignment = 64;
    auto *area = static_cast<unsigned char *>(areaWith(kSize, kAlignment));
    ASSERT_NE(nullptr, area) << GetParam().name;
    // An area at address 4160 passes (65 times 64); one at 4112 leaves 16 and fails.
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(area) % kAlignment) << GetParam().name;
    for (DDS_Long i = 0; i < kSize; ++i) {
        ASSERT_EQ(0, area[i]) << GetParam().name << " octet " << i;
    }
    // Fills octets 0 to 39 while the entity is still alive, so that its later deletion runs with
    // the area fully written.
    std::memset(area, 0xA5, kSize);
    // The library's own record in front of it is untouched: the entities still work and go.
    DDS_Publisher *check = entities_.pub();
    // In the publisher and data_writer rows this is the publisher the row already made; in the
    // others it is a new one.
    EXPECT_NE(nullptr, check);
    dropParticipant();
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserObjectAreas, ::testing::ValuesIn(kAreaKinds),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

}  // namespace userobjects
}  // namespace topictest
