/* The participant generic message and its class-id alias: TypeCodes, sequence, member-wise
 * lifecycle and printing; the plug-in support, sizes and buffer conversions are stamped from the
 * generated-type template. The message has no key.
 *
 * Wire form (from the TypeCode): struct { MessageIdentity message_identity, related_message_identity;
 * GUID_t destination_participant_key, destination_endpoint_key, source_endpoint_key;
 * GenericMessageClassId message_class_id (a string); sequence<DataHolder> message_data; },
 * appendable, so XCDR2 puts a DHEADER before it and before each nested appendable structure. */
#include "redevadi/builtin/dds_c_participant_generic_message.h"

#include <cstddef>

#include "builtin/dds_c_generated_type.hpp"
#include "cdr/cdr_type.h"
#include "common/sequence_impl.hpp"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_string.h"

using Message = DDS_ParticipantGenericMessage;
using namespace redevadi::builtin::generated;

namespace {

// One slot per message field. The size, the initMember calls and the offset list given to
// DDS_GENERATED_TYPE_SAI must all agree, so a new field means changing all three.
TypeRecords<7> g_records;
TypeRecords<1> g_classId;
// The alias and message TypeCodes keep plain pointers to these two records, which therefore have
// static storage and live as long as the TypeCodes do.
DDS_TypeCode g_classIdString;
DDS_TypeCode g_messageDataSequence;

/* The class id: a new empty text with allocate_memory; otherwise an existing text is emptied and
 * a missing one stays missing. */
bool initializeClassId(char **slot, const DDS_TypeAllocationParams_t *params)
{
    return initString(slot, params);
}

// A NULL source counts as a value: the destination's text is released and the copy reports
// success, without reaching copyString. Copying NULL over "abc" therefore drops "abc" and returns
// true, so false comes only from copyString.
bool copyClassId(char **destination, const char *source)
{
    if (source == nullptr) {
        finalizeString(destination);
        return true;
    }
    return copyString(destination, source);
}

}  // namespace

DDS_SEQUENCE_DEFINE_GENERATED(DDS_ParticipantGenericMessageSeq, DDS_ParticipantGenericMessage)

extern "C" {

/* ---- The class-id alias -------------------------------------------------------------------------- */

DDS_TypeCode *DDS_GenericMessageClassId_get_typecode(void)
{
    // The alias has no members, so it is filled by hand under its own once flag instead of through
    // completeStructTypeCode. Concurrent first callers wait until the block ends and then see a
    // complete record. Nothing called inside the block may ask for this TypeCode again, because
    // call_once cannot be re-entered on the same flag.
    std::call_once(g_classId.tcOnce, [] {
        stringTypeCode(g_classIdString);
        initTypeCode(g_classId.tc, DDS_TK_ALIAS, "DDS::GenericMessageClassId");
        g_classId.tc._typeCode = &g_classIdString;
        g_classId.tc._annotations.defaultValue.kind = DDS_TK_STRING;
        // The default points at a string literal, so it must never be written to or freed; the
        // cast only satisfies the non-const field.
        g_classId.tc._annotations.defaultValue.value.stringValue = const_cast<char *>("");
        g_classId.tc._sampleAccessInfo = DDS_GenericMessageClassId_get_sample_access_info();
        g_classId.tc._typePlugin = DDS_GenericMessageClassId_get_type_plugin_info();
    });
    return &g_classId.tc;
}
// The alias is the text pointer itself rather than a structure around it, hence a single offset of
// 0.
DDS_GENERATED_TYPE_SAI(DDS_GenericMessageClassId, g_classId, sizeof(DDS_GenericMessageClassId), 0)

DDS_Boolean DDS_GenericMessageClassId_initialize_w_params(DDS_GenericMessageClassId *self,
                                                          const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // self already is the address of the text pointer, so it is passed on as the slot without
    // taking a member's address.
    return initializeClassId(self, params) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// params is only tested for NULL; none of its settings is consulted, and the text is released
// whatever they say.
void DDS_GenericMessageClassId_finalize_w_params(DDS_GenericMessageClassId *self,
                                                 const DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    finalizeString(self);
}

DDS_Boolean DDS_GenericMessageClassId_copy(DDS_GenericMessageClassId *dst, const DDS_GenericMessageClassId *src)
{
    // Only the two slot addresses are required. The text inside src may be NULL, and copyClassId
    // handles that case as a successful copy.
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return copyClassId(dst, *src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_GenericMessageClassIdPluginSupport_print_data(const DDS_GenericMessageClassId *sample, const char *desc,
                                                       DDS_UnsignedLong indent)
{
    if (!printHeader(sample, desc, indent)) {
        return;
    }
    // The label is empty because an alias has no member name to show; the description was already
    // given to printHeader.
    VOXCdrType_printString(*sample, "", indent + 1);
}

// The alias gets no DDS_GENERATED_PLUGIN_BUFFER line, unlike the message further down, so the
// buffer conversions are stamped for the whole message only.
DDS_GENERATED_TYPE_LIFECYCLE(DDS_GenericMessageClassId, DDS_GenericMessageClassId)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_GenericMessageClassId, DDS_GenericMessageClassId)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_GenericMessageClassId, DDS_GenericMessageClassId, "DDS_GenericMessageClassId")
DDS_GENERATED_PLUGIN_SIZES(DDS_GenericMessageClassId, DDS_GenericMessageClassId, DDS_TYPE_PLUGIN_NO_KEY)

/* ---- The message --------------------------------------------------------------------------------- */

DDS_TypeCode *DDS_ParticipantGenericMessage_get_typecode(void)
{
    // completeStructTypeCode receives the two getters and the block that fills the records. The
    // block fetches the TypeCodes of the nested types, so the dependency must run one way: none of
    // those types may need the message's TypeCode while building its own.
    return completeStructTypeCode(g_records, DDS_ParticipantGenericMessage_get_sample_access_info,
                                  DDS_ParticipantGenericMessage_get_type_plugin_info, [] {
        sequenceTypeCode(g_messageDataSequence, DDS_DataHolder_get_typecode());
        initTypeCode(g_records.tc, DDS_TK_STRUCT | kExtensible, "DDS::ParticipantGenericMessage");
        // Array index, member id and position in the offset list below are the same number for
        // each field. message_class_id, for example, is members[5], has id 5 and takes the sixth
        // offset. Reordering one list without the others would make the type description read the
        // wrong field.
        initMember(g_records.members[0], "message_identity", 0, DDS_MessageIdentity_get_typecode());
        initMember(g_records.members[1], "related_message_identity", 1, DDS_MessageIdentity_get_typecode());
        initMember(g_records.members[2], "destination_participant_key", 2, DDS_GUID_t_get_typecode());
        initMember(g_records.members[3], "destination_endpoint_key", 3, DDS_GUID_t_get_typecode());
        initMember(g_records.members[4], "source_endpoint_key", 4, DDS_GUID_t_get_typecode());
        initMember(g_records.members[5], "message_class_id", 5, DDS_GenericMessageClassId_get_typecode());
        // The empty default is set on the member as well as on the alias, so the member's own
        // annotations carry it.
        emptyStringDefault(g_records.members[5]);
        initMember(g_records.members[6], "message_data", 6, &g_messageDataSequence);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_ParticipantGenericMessage, g_records, sizeof(Message),
                       offsetof(Message, message_identity), offsetof(Message, related_message_identity),
                       offsetof(Message, destination_participant_key), offsetof(Message, destination_endpoint_key),
                       offsetof(Message, source_endpoint_key), offsetof(Message, message_class_id),
                       offsetof(Message, message_data))

DDS_Boolean DDS_ParticipantGenericMessage_initialize_w_params(Message *self, const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The members are prepared in order and the first failure ends the function, so the sequence
    // below is touched only once the six earlier members have succeeded.
    if (!DDS_MessageIdentity_initialize_w_params(&self->message_identity, params) ||
        !DDS_MessageIdentity_initialize_w_params(&self->related_message_identity, params) ||
        !DDS_GUID_t_initialize_w_params(&self->destination_participant_key, params) ||
        !DDS_GUID_t_initialize_w_params(&self->destination_endpoint_key, params) ||
        !DDS_GUID_t_initialize_w_params(&self->source_endpoint_key, params) ||
        !initializeClassId(&self->message_class_id, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Without allocate_memory the sample is being reused: its sequence must already be
    // initialised, and only the length goes back to 0. Running the full initialisation here would
    // discard the state the sequence already has.
    if (!params->allocate_memory) {
        return DDS_DataHolderSeq_set_length(&self->message_data, 0);
    }
    // The order matters. The sequence must be initialised before its settings can be changed, and
    // the element parameters go in before any maximum is set, so that holders created later follow
    // them. The final maximum of 0 means a new message starts with no holders.
    return DDS_DataHolderSeq_initialize(&self->message_data) &&
                           DDS_DataHolderSeq_set_element_allocation_params(&self->message_data, params) &&
                           DDS_DataHolderSeq_set_absolute_maximum(&self->message_data, kUnbounded) &&
                           DDS_DataHolderSeq_set_maximum(&self->message_data, 0)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

void DDS_ParticipantGenericMessage_finalize_w_params(Message *self, const DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    DDS_MessageIdentity_finalize_w_params(&self->message_identity, params);
    DDS_MessageIdentity_finalize_w_params(&self->related_message_identity, params);
    DDS_GUID_t_finalize_w_params(&self->destination_participant_key, params);
    DDS_GUID_t_finalize_w_params(&self->destination_endpoint_key, params);
    DDS_GUID_t_finalize_w_params(&self->source_endpoint_key, params);
    // The text takes no deallocation parameters, unlike the nested members around it.
    finalizeString(&self->message_class_id);
    // The holders own memory themselves, so the sequence must know the deallocation parameters
    // before it is finalized; finalize runs only when they were accepted.
    if (DDS_DataHolderSeq_set_element_deallocation_params(&self->message_data, params)) {
        DDS_DataHolderSeq_finalize(&self->message_data);
    }
}

/* Member by member in order; the first failure stops the copy (the members before it keep their
 * new values). */
DDS_Boolean DDS_ParticipantGenericMessage_copy(Message *dst, const Message *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Copying a message onto itself succeeds at once, which keeps the text and sequence copies
    // from working with the same object as source and destination.
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // The sequence copy reports success by returning a non-null pointer, not a boolean, hence the
    // comparison. A NULL class id in src does not stop the chain, since copyClassId returns true
    // for it.
    return DDS_MessageIdentity_copy(&dst->message_identity, &src->message_identity) &&
                           DDS_MessageIdentity_copy(&dst->related_message_identity, &src->related_message_identity) &&
                           DDS_GUID_t_copy(&dst->destination_participant_key, &src->destination_participant_key) &&
                           DDS_GUID_t_copy(&dst->destination_endpoint_key, &src->destination_endpoint_key) &&
                           DDS_GUID_t_copy(&dst->source_endpoint_key, &src->source_endpoint_key) &&
                           copyClassId(&dst->message_class_id, src->message_class_id) &&
                           DDS_DataHolderSeq_copy(&dst->message_data, &src->message_data) != nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

void DDS_ParticipantGenericMessagePluginSupport_print_data(const Message *sample, const char *desc,
                                                           DDS_UnsignedLong indent)
{
    if (!printHeader(sample, desc, indent)) {
        return;
    }
    DDS_MessageIdentityPluginSupport_print_data(&sample->message_identity, "message_identity", indent + 1);
    DDS_MessageIdentityPluginSupport_print_data(&sample->related_message_identity, "related_message_identity",
                                                indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->destination_participant_key, "destination_participant_key",
                                       indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->destination_endpoint_key, "destination_endpoint_key", indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->source_endpoint_key, "source_endpoint_key", indent + 1);
    VOXCdrType_printString(sample->message_class_id, "message_class_id", indent + 1);
    // The sequence getters take a non-const pointer; the cast is for them only, and printing
    // changes nothing in the sample.
    auto *data = const_cast<DDS_DataHolderSeq *>(&sample->message_data);
    const auto length = static_cast<uint32_t>(DDS_DataHolderSeq_get_length(data));
    // Adapts the typed holder printer to the untyped callback of the array printers. It captures
    // nothing, so it converts to a plain function pointer.
    auto printHolder = [](const void *holder, const char *name, DDS_UnsignedLong level) {
        DDS_DataHolderPluginSupport_print_data(static_cast<const DDS_DataHolder *>(holder), name, level);
    };
    // A sequence keeps its elements either in one array or behind an array of pointers. An empty
    // sequence may have no buffer at all, so the length test sends it here too: with a null buffer
    // and length 0 it prints as an empty array and the pointer branch is not used.
    if (DDS_DataHolderSeq_get_contiguous_bufferI(data) != nullptr || length == 0) {
        VOXCdrType_printArray(DDS_DataHolderSeq_get_contiguous_bufferI(data), length, sizeof(DDS_DataHolder),
                              printHolder, "message_data", indent + 1);
    } else {
        // Each entry is the address of one holder, so no element size is passed. Using the
        // contiguous printer here would read the pointers as if they were holders.
        VOXCdrType_printPointerArray(reinterpret_cast<const void *const *>(DDS_DataHolderSeq_get_discontiguous_bufferI(data)),
                                     length, printHolder, "message_data", indent + 1);
    }
}

DDS_GENERATED_TYPE_LIFECYCLE(DDS_ParticipantGenericMessage, Message)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_ParticipantGenericMessage, Message)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_ParticipantGenericMessage, Message, "DDS_ParticipantGenericMessage")
DDS_GENERATED_PLUGIN_SIZES(DDS_ParticipantGenericMessage, Message, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_ParticipantGenericMessage, Message)

/* ---- The registrable plug-in --------------------------------------------------------------------- */

void *DDS_ParticipantGenericMessagePlugin_on_participant_attached(void *registration_data, const void *participant_info,
                                                                  DDS_Boolean top_level, void *container_context,
                                                                  struct VOXCdrTypeCode *type_code)
{
    // A TypeCode supplied by the caller wins; the built-in one is used only when none is given.
    // The plug-in table relies on this, because its own typeCode is cleared.
    return DDS_InterpretedPlugin_on_participant_attachedI(
            registration_data, participant_info, top_level, container_context,
            type_code != nullptr ? type_code : DDS_ParticipantGenericMessage_get_typecode());
}

void DDS_ParticipantGenericMessagePlugin_on_participant_detached(void *participant_data)
{
    DDS_InterpretedPlugin_on_participant_detachedI(participant_data);
}

void *DDS_ParticipantGenericMessagePlugin_on_endpoint_attached(void *participant_data,
                                                               const struct DAVETypePluginEndpointInfo *info,
                                                               DDS_Boolean top_level, void *container_context,
                                                               void *listener)
{
    return DDS_InterpretedPlugin_on_endpoint_attachedI(participant_data, info, top_level, container_context, listener);
}

void DDS_ParticipantGenericMessagePlugin_on_endpoint_detached(void *endpoint_data)
{
    DDS_InterpretedPlugin_on_endpoint_detachedI(endpoint_data);
}

/* A sample the reader lets go of keeps its memory for the next one: only optional members would be
 * released, and the message has none. */
void DDS_ParticipantGenericMessagePlugin_return_sample(void *, Message *sample, void *)
{
    // The first and last arguments play no part; only the sample is passed on.
    DDS_ParticipantGenericMessage_finalize_optional_members(sample, DDS_BOOLEAN_TRUE);
}

/* The message type has no key and is registered without a TypeCode in its table. */
struct DAVETypePlugin *DDS_ParticipantGenericMessagePlugin_new(void)
{
    // Value-initialised, so a slot not assigned below stays empty instead of holding garbage. The
    // typed functions are bound as template arguments, which lets each slot be a plain function
    // without extra state.
    TableSlots slots{};
    slots.createSample = createSampleSlot<Message, DDS_ParticipantGenericMessagePluginSupport_create_data>;
    slots.deleteSample = deleteSampleSlot<Message, DDS_ParticipantGenericMessagePluginSupport_destroy_data>;
    slots.copySample = copySampleSlot<Message, DDS_ParticipantGenericMessagePluginSupport_copy_data>;
    slots.finalizeOptionalMembers = finalizeOptionalSlot<Message, DDS_ParticipantGenericMessage_finalize_optional_members>;
    // The TypeCode is still passed in here although the table's field is cleared further down, so
    // the clearing has to come after this call.
    DAVETypePlugin *plugin =
            newTable(DDS_ParticipantGenericMessage_get_typecode(), DDS_ParticipantGenericMessageTYPENAME, false, slots);
    // A failed allocation is returned to the caller as NULL, without touching any field.
    if (plugin != nullptr) {
        // The participant data takes the message's TypeCode from the attach operation itself.
        plugin->onParticipantAttached = [](void *registration, const void *info, VOXBoolean topLevel, void *context,
                                           VOXCdrTypeCode *type) -> void * {
            // Going through the public attach function keeps its fallback to the built-in
            // TypeCode; the boolean is converted because the table and the public function use
            // different types.
            return DDS_ParticipantGenericMessagePlugin_on_participant_attached(
                    registration, info, topLevel ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, context, type);
        };
        plugin->typeCode = nullptr;
    }
    return plugin;
}

void DDS_ParticipantGenericMessagePlugin_delete(struct DAVETypePlugin *self)
{
    deleteTable(self);
}

}  // extern "C"
