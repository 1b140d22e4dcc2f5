/* A participant on loopback (UDPv4 only, peer 127.0.0.1) with the keyed type
 * Shape { @key long id; long x; } registered and the topic "Square", for tests that need two such
 * sides in one domain. */
#ifndef redevadi_tests_shape_square_participant_h
#define redevadi_tests_shape_square_participant_h

#include <cstdint>
#include <functional>
#include <memory>

#include "redevadi.h"
#include "test_type_plugin.h"

namespace testsupport {

// The constructor reports no failure, so a test checks ready() before it uses the public members.
// The object owns the participant, the type plug-in and the type code, and the destructor takes
// them down in the reverse order of their making.
class ShapeSquareParticipant {
public:
    /* `configure` changes the participant's QoS before it is made. */
    explicit ShapeSquareParticipant(int32_t domain,
                                    const std::function<void(DDS_DomainParticipantQos &)> &configure = {})
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos_initialize(&qos_);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_);
        DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0);
        DDS_StringSeq_ensure_length(&qos_.discovery.initial_peers, 1, 1);
        DDS_String_replace(DDS_StringSeq_get_reference(&qos_.discovery.initial_peers, 0), "9@127.0.0.1");
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        // The caller's hook runs after the loopback settings above, so it can override them, and
        // before the create, which reads the result.
        if (configure) {
            configure(qos_);
        }
        participant = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos_, nullptr, 0);
        // Topic, type and type code are still null here. ready() then answers false, and the
        // destructor has just the QoS to finalize.
        if (participant == nullptr) {
            return;
        }
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG);
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Shape", &none, &ex);
        DDS_TypeCode_add_member(typeCode_, "id", 0, longTc, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(typeCode_, "x", 1, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // TestType attaches its memory layout to typeCode_ itself. With two 4-byte longs, id lies
        // at offset 0, x at 4, and a sample takes 8 bytes.
        type = std::make_unique<TestType>(typeCode_, "Shape");
        DDS_DomainParticipant_register_type(participant, "Shape", type->plugin(), nullptr);
        topic = DDS_DomainParticipant_create_topic(participant, "Square", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }

    ~ShapeSquareParticipant()
    {
        // DDS refuses to delete a participant that still contains entities, so the topic and
        // whatever the test created in it go first.
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(factory_, participant);
        }
        // This must come before the type code is deleted, because TestType's destructor still
        // writes to it. Left to the automatic member destruction, it would run too late.
        type.reset();
        if (typeCode_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), typeCode_, nullptr);
        }
        DDS_DomainParticipantQos_finalize(&qos_);
    }

    // A copy would delete the same participant and type code a second time.
    ShapeSquareParticipant(const ShapeSquareParticipant &) = delete;
    ShapeSquareParticipant &operator=(const ShapeSquareParticipant &) = delete;

    bool ready() const { return participant != nullptr && topic != nullptr && type != nullptr && type->valid(); }

    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    std::unique_ptr<TestType> type;

private:
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantQos qos_;
    DDS_TypeCode *typeCode_ = nullptr;
};

}  // namespace testsupport

#endif
