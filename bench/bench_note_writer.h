/* A writer of the C API for the write benchmarks: a participant that finds no peer (no initial
 * peer), the type struct Note { string text; } served by the tests' type plug-in, a topic
 * "bench" and one keep-last-1 writer whose QoS the caller adjusts. */
#pragma once

#include <functional>
#include <memory>

#include "redevadi.h"
#include "test_type_plugin.h"

namespace bench {

// Sets up everything a write benchmark needs and tears it down again. The NoteWriter constructor
// builds the type code, wraps it in a plug-in, registers that with a new participant and ends with
// the writer; the destructor undoes this in reverse. Callers get samples from the public type
// member, treat them as Note and pass them to writer.
struct Note {
    char *text;
};

// Construction stops at the first entity that cannot be created and leaves writer null, so callers
// must test writer before use. The destructor copes with such a half-built object.
class NoteWriter {
public:
    NoteWriter(DDS_Long domain, const std::function<void(DDS_DataWriterQos &)> &adjust)
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        string_ = DDS_TypeCodeFactory_create_string_tc(tcf, 0, &ex);
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Note", &none, &ex);
        DDS_TypeCode_add_member(typeCode_, "text", 0, string_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        type = std::make_unique<testsupport::TestType>(typeCode_, "Note");
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        // The null test comes first, so registration is not tried on a missing participant.
        if (participant_ == nullptr ||
            DDS_DomainParticipant_register_type(participant_, "Note", type->plugin(), nullptr) != DDS_RETCODE_OK) {
            return;
        }
        DDS_Topic *topic =
                DDS_DomainParticipant_create_topic(participant_, "bench", "Note", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr || publisher == nullptr) {
            return;
        }
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        wq.history.depth = 1;
        // Runs after the defaults and the keep-last-1 setting, so the caller's changes win over
        // both.
        adjust(wq);
        writer = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
    }
    ~NoteWriter()
    {
        if (participant_ != nullptr) {
            // A participant that still contains entities cannot be deleted, so the topic,
            // publisher and writer go first.
            DDS_DomainParticipant_delete_contained_entities(participant_);
            DDS_DomainParticipantFactory_delete_participant(factory_, participant_);
        }
        // The plug-in must outlive the participant it was registered with, yet go before the type
        // codes it was built from. The explicit reset is needed because members are otherwise
        // destroyed only after this body.
        type.reset();
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        // The struct type code is deleted before the string type code used for its member.
        DDS_TypeCodeFactory_delete_tc(tcf, typeCode_, nullptr);
        DDS_TypeCodeFactory_delete_tc(tcf, string_, nullptr);
    }
    // A copy would delete the same participant and type codes twice.
    NoteWriter(const NoteWriter &) = delete;
    NoteWriter &operator=(const NoteWriter &) = delete;

    std::unique_ptr<testsupport::TestType> type;
    DDS_DataWriter *writer = nullptr;

private:
    DDS_TypeCode *string_ = nullptr;
    DDS_TypeCode *typeCode_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

}  // namespace bench
