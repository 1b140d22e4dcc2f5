/* Type supports and typed readers of the builtin-topic data types. */
#include "redevadi/typed/dds_c_builtin_topic_typed.h"

#include <cstdio>

#include "builtin/dds_c_builtin_topic_plugin.h"
#include "common/dds_log.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"

namespace {

using redevadi::typed::RecordTraits;

/* narrow compares with a constant of its own, whatever the exported type-name variable holds. */
struct ParticipantTraits : RecordTraits<DDS_ParticipantBuiltinTopicData> {
    // A static member, so the name can be asked of the traits type itself without an object. It is
    // a different symbol from DDS_PARTICIPANT_TYPE_NAME, which the type support's get_type_name
    // returns further down; an edit of one does not reach the other.
    static const char *typeName() { return DDS_ParticipantBuiltinTopicDataTYPENAME; }
};
// Ties the topic record to its own narrowing name. The record type given to RecordTraits here has
// to be the one passed with TopicTraits to the reader macro below, since the two are written
// separately.
struct TopicTraits : RecordTraits<DDS_TopicBuiltinTopicData> {
    static const char *typeName() { return DDS_TopicBuiltinTopicDataTYPENAME; }
};
// Same pattern for publications. The record and the name must belong together: with another type's
// constant here, narrowing would compare a publication reader with the wrong name.
struct PublicationTraits : RecordTraits<DDS_PublicationBuiltinTopicData> {
    static const char *typeName() { return DDS_PublicationBuiltinTopicDataTYPENAME; }
};
// Same pattern for subscriptions. Like the other traits it sits in the unnamed namespace, so it is
// visible in this translation unit only and cannot clash with a struct of the same name elsewhere.
struct SubscriptionTraits : RecordTraits<DDS_SubscriptionBuiltinTopicData> {
    static const char *typeName() { return DDS_SubscriptionBuiltinTopicDataTYPENAME; }
};

// Registers one builtin-topic type under typeName: make builds the plug-in, the participant
// registers it, and the plug-in is deleted again before the return. The type-support macro below
// passes the plug-in constructor of its own type as make. All four types share one delete
// function, so make must return a plug-in which DDS_BuiltinTopicDataPlugin_delete can release. The
// result is DDS_RETCODE_ERROR for a NULL participant or a failed make, and otherwise the
// participant's own code, unchanged.
DDS_ReturnCode_t registerType(DDS_DomainParticipant *participant, const char *typeName, DAVETypePlugin *(*make)())
{
    // Tested before make runs, so this exit has no plug-in to delete. The type name is not tested
    // here, because the participant judges it during registration.
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // From here on this function owns the plug-in, and each later path on which it is not NULL has
    // to reach the delete below.
    DAVETypePlugin *plugin = make();
    // Without a plug-in there is nothing to register or to delete, so this path logs the failure
    // and leaves at once. The caller gets the same code as for a NULL participant; only the log
    // tells the two apart.
    if (plugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, DDS_LOG_CREATE_FAILURE_s, "type plugin");
        return DDS_RETCODE_ERROR;
    }
    /* The participant refuses a NULL or too long name; the plug-in is deleted whatever the result. */
    const DDS_ReturnCode_t result = DDS_DomainParticipant_register_type(participant, typeName, plugin, nullptr);
    // Comes after the registration call, which still needs the plug-in, and before the return,
    // which is why the result was put in a variable. A return added between the two calls would
    // leak the plug-in.
    DDS_BuiltinTopicDataPlugin_delete(plugin);
    // Passed on as received, so a caller can see more codes than the DDS_RETCODE_ERROR of the two
    // early exits.
    return result;
}

}  // namespace

// Each stamp joins a reader type, its sequence, its record, the traits above and, last, the type
// of the place that receives a single next sample: a pointer to the record here, where the string
// reader has char **. The stamps stand outside the unnamed namespace so that other translation
// units can link to the functions, while the traits stay private. Only readers are stamped for
// these four types, no typed writers.
DDS_TYPED_READER_DEFINE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicDataSeq,
                        DDS_ParticipantBuiltinTopicData, ParticipantTraits, DDS_ParticipantBuiltinTopicData *)
DDS_TYPED_READER_DEFINE(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicDataSeq, DDS_TopicBuiltinTopicData,
                        TopicTraits, DDS_TopicBuiltinTopicData *)
DDS_TYPED_READER_DEFINE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicDataSeq,
                        DDS_PublicationBuiltinTopicData, PublicationTraits, DDS_PublicationBuiltinTopicData *)
DDS_TYPED_READER_DEFINE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicDataSeq,
                        DDS_SubscriptionBuiltinTopicData, SubscriptionTraits, DDS_SubscriptionBuiltinTopicData *)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicData)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicData)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicData)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicData)

#define DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DEFINE(T, NAME_VARIABLE)                                              \
    extern "C" {                                                                                             \
    DDS_ReturnCode_t T##TypeSupport_register_type(DDS_DomainParticipant *participant, const char *type_name) \
    {                                                                                                        \
        return registerType(participant, type_name, &T##Plugin_new);                                         \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_unregister_type(DDS_DomainParticipant *participant, const char *type_name) \
    {                                                                                                        \
        if (participant == nullptr) {                                                                        \
            return DDS_RETCODE_ERROR;                                                                        \
        }                                                                                                    \
        return DDS_DomainParticipant_unregister_type(participant, type_name);                                \
    }                                                                                                        \
    void T##TypeSupport_finalize(void) {}                                                                    \
    const char *T##TypeSupport_get_type_name(void) { return NAME_VARIABLE; }                                 \
    T *T##TypeSupport_create_data(void) { return T##PluginSupport_create_data(); }                           \
    DDS_TYPED_SUPPORT_DATA_FORMS_DEFINE(T)                                                                   \
    DDS_ReturnCode_t T##TypeSupport_delete_data(T *sample)                                                   \
    {                                                                                                        \
        T##PluginSupport_destroy_data(sample);                                                               \
        return DDS_RETCODE_OK;                                                                               \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_copy_data(T *dst, const T *src)                                          \
    {                                                                                                        \
        return T##_copy(dst, src) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                                      \
    }                                                                                                        \
    void T##TypeSupport_print_data(const T *sample) { T##PluginSupport_print_data(sample, nullptr, 0); }     \
    DDS_TypeCode *T##TypeSupport_get_typecode(void) { return nullptr; }                                      \
    DDS_ReturnCode_t T##TypeSupport_serialize_data_to_cdr_buffer(char *, DDS_UnsignedLong *, const T *)      \
    {                                                                                                        \
        return DDS_RETCODE_UNSUPPORTED;                                                                      \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_serialize_data_to_cdr_buffer_ex(char *, DDS_UnsignedLong *, const T *,   \
                                                                    DDS_Short)                               \
    {                                                                                                        \
        return DDS_RETCODE_UNSUPPORTED;                                                                      \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_deserialize_data_from_cdr_buffer(T *, const char *, DDS_UnsignedLong)    \
    {                                                                                                        \
        return DDS_RETCODE_UNSUPPORTED;                                                                      \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_data_to_string(const T *, char *, DDS_UnsignedLong *,                    \
                                                   const DDS_PrintFormatProperty *)                          \
    {                                                                                                        \
        return DDS_RETCODE_UNSUPPORTED;                                                                      \
    }                                                                                                        \
    }

DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DEFINE(DDS_ParticipantBuiltinTopicData, DDS_PARTICIPANT_TYPE_NAME)
DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DEFINE(DDS_TopicBuiltinTopicData, DDS_TOPIC_TYPE_NAME)
DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DEFINE(DDS_PublicationBuiltinTopicData, DDS_PUBLICATION_TYPE_NAME)
DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DEFINE(DDS_SubscriptionBuiltinTopicData, DDS_SUBSCRIPTION_TYPE_NAME)
