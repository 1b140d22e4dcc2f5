/* Readers and writers of dynamic types and DDS_DynamicDataSeq: the typed reader and writer
 * families over the untyped read and write operations, with DDS_DynamicData handles as samples,
 * and the sequence of handle records. */
#include "redevadi/dyntype/dds_c_dynamic_data_reader_writer.h"

#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/type/dave_type_plugin.h"
#include "redevadi/dyntype/dds_c_dynamic_data_type_support.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/topic/dds_c_topic.h"
#include "topic/dds_c_topic_impl.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

DDS_SEQUENCE_DEFINE_RECORD(DDS_DynamicDataSeq, DDS_DynamicData, DDS_DynamicData_initialize_emptyI,
                           DDS_DynamicData_copyEx, DDS_DynamicData_finalize)

namespace {

/* The type plug-in's samples are the handles themselves: a write takes the handle, a copying read
 * fills the caller's handle record. */
struct DynamicTraits : redevadi::typed::RecordTraits<DDS_DynamicData> {
    static const char *typeName() { return DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME; }
    /* Endpoints of a dynamic type announce the name it was registered under: the topic is one of
     * a dynamic type when that name's plug-in in the participant is the dynamic-data plug-in. */
    static bool acceptsTopic(DDS_TopicDescription *description)
    {
        const DAVETypePlugin *plugin = DDS_TopicDescription_get_type_pluginI(description);
        return plugin != nullptr && plugin->pluginTag == DAVE_TYPE_PLUGIN_TAG_DYNAMIC_DATA;
    }
    /* A sample goes to an endpoint only when it is of the endpoint's type (the same type code
     * object or an equal one); a key holder without a type takes the endpoint's. */
    static bool acceptsSample(DDS_DataWriter *writer, const DDS_DynamicData *sample, bool keyHolder)
    {
        DDS_Topic *topic = DDS_DataWriter_get_topic(writer);
        return ofType(topic != nullptr ? DDS_Topic_as_topicdescription(topic) : nullptr, sample, keyHolder, "writer");
    }
    static bool acceptsSample(DDS_DataReader *reader, const DDS_DynamicData *sample, bool keyHolder)
    {
        return ofType(reader->topic_description, sample, keyHolder, "reader");
    }
    static bool ofType(DDS_TopicDescription *description, const DDS_DynamicData *sample, bool keyHolder,
                       const char *endpoint)
    {
        const DDS_TypeCode *own = description != nullptr ? DDS_TopicDescription_get_typecodeI(description) : nullptr;
        if (sample->type == nullptr && keyHolder) {
            return true;
        }
        if (own == nullptr || sample->type == own) {
            return true;  // without a type of its own the endpoint's operation decides
        }
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        if (sample->type != nullptr && DDS_TypeCode_equal(sample->type, own, &ex) && ex == DDS_EXCEPTION_NONE) {
            return true;
        }
        auto nameOf = [](const DDS_TypeCode *type) {
            const char *name = type != nullptr ? DDS_TypeCode_name(type, nullptr) : nullptr;
            return name != nullptr ? name : "(none)";
        };
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "sample of type '%s' given to a %s of type '%s'\n", nameOf(sample->type), endpoint,
                                 nameOf(own));
        return false;
    }
};

using Writer = redevadi::typed::TypedWriter<DynamicTraits>;

void missing(const char *what)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, what);
}

/* A sample of the type registered under the topic's type name, found through the participant. */
DDS_DynamicData *createData(DDS_TopicDescription *description, DDS_DomainParticipant *participant,
                            const DDS_DynamicDataProperty_t *property)
{
    const char *typeName = DDS_TopicDescription_get_type_name(description);
    if (typeName == nullptr) {
        missing("typename");
        return nullptr;
    }
    if (participant == nullptr) {
        missing("participant");
        return nullptr;
    }
    const DDS_TypeCode *type = DDS_DomainParticipant_get_typecode(participant, typeName);
    if (type == nullptr) {
        missing("typecode");
        return nullptr;
    }
    DDS_DynamicData *data = DDS_DynamicData_new(type, property);
    if (data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "data");
    }
    return data;
}

DDS_Boolean deleteData(const void *endpoint, DDS_DynamicData *sample, const char *nullEndpoint)
{
    if (endpoint == nullptr || sample == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         endpoint == nullptr ? nullEndpoint : "null data");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicData_delete(sample);
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

DDS_TYPED_READER_DEFINE(DDS_DynamicDataReader, DDS_DynamicDataSeq, DDS_DynamicData, DynamicTraits, DDS_DynamicData *)

DDS_TYPED_READER_DEFINE_INSTANCE_CONDITION_FORMS(DDS_DynamicDataReader, DDS_DynamicDataSeq, DDS_DynamicData)

extern "C" {

// ---- Reader: its own operations --------------------------------------------------------------------

DDS_ReturnCode_t DDS_DynamicDataReader_is_data_consistent(DDS_DynamicDataReader *, DDS_Boolean *is_consistent,
                                                         const DDS_DynamicData *, const DDS_SampleInfo *)
{
    if (is_consistent != nullptr) {
        *is_consistent = DDS_BOOLEAN_TRUE;
    }
    return DDS_RETCODE_OK;
}

DDS_DynamicData *DDS_DynamicDataReader_create_data_w_property(DDS_DynamicDataReader *self,
                                                              const struct DDS_DynamicDataProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "null reader" : "null property");
        return nullptr;
    }
    DDS_TopicDescription *description = self->topic_description;
    if (description == nullptr) {
        missing("topicDescription");
        return nullptr;
    }
    DDS_Subscriber *subscriber = DDS_DataReader_get_subscriber(self);
    if (subscriber == nullptr) {
        missing("subscriber");
        return nullptr;
    }
    return createData(description, DDS_Subscriber_get_participant(subscriber), property);
}

DDS_Boolean DDS_DynamicDataReader_delete_data(DDS_DynamicDataReader *self, DDS_DynamicData *sample)
{
    return deleteData(self, sample, "null reader");
}

// ---- Writer ---------------------------------------------------------------------------------------

DDS_DynamicDataWriter *DDS_DynamicDataWriter_narrow(DDS_DataWriter *writer)
{
    return Writer::narrow(writer);
}

DDS_DataWriter *DDS_DynamicDataWriter_as_datawriter(DDS_DynamicDataWriter *writer)
{
    return Writer::asDataWriter(writer);
}

DDS_DynamicData *DDS_DynamicDataWriter_create_data_w_property(DDS_DynamicDataWriter *self,
                                                              const struct DDS_DynamicDataProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "null writer" : "null property");
        return nullptr;
    }
    DDS_Topic *topic = DDS_DataWriter_get_topic(self);
    if (topic == nullptr) {
        missing("topic");
        return nullptr;
    }
    DDS_Publisher *publisher = DDS_DataWriter_get_publisher(self);
    if (publisher == nullptr) {
        missing("publisher");
        return nullptr;
    }
    return createData(DDS_Topic_as_topicdescription(topic), DDS_Publisher_get_participant(publisher), property);
}

DDS_Boolean DDS_DynamicDataWriter_delete_data(DDS_DynamicDataWriter *self, DDS_DynamicData *sample)
{
    return deleteData(self, sample, "null writer");
}

}  // extern "C"

// The write, instance and key operations take the handle itself as the sample.
DDS_TYPED_WRITER_DEFINE_WRITES(DDS_DynamicDataWriter, DynamicTraits)

