// End-tag handlers of the delivery policies an entity QoS element parses, on the shared rules:
// the value is stored in the element's payload and a modification entry records which bytes.
#include <cstddef>
#include <cstring>

#include "common/dds_log.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_qos_object.h"
#include "zizo/zizo_string.h"

namespace {

struct EnumWord {
    const char *name;  // without the DDS_ prefix
    DDS_Long value;
};

const EnumWord DURABILITY_KINDS[] = {{"VOLATILE_DURABILITY_QOS", DDS_VOLATILE_DURABILITY_QOS},
                                     {"TRANSIENT_LOCAL_DURABILITY_QOS", DDS_TRANSIENT_LOCAL_DURABILITY_QOS},
                                     {"TRANSIENT_DURABILITY_QOS", DDS_TRANSIENT_DURABILITY_QOS},
                                     {"PERSISTENT_DURABILITY_QOS", DDS_PERSISTENT_DURABILITY_QOS}};
const EnumWord RELIABILITY_KINDS[] = {{"BEST_EFFORT_RELIABILITY_QOS", DDS_BEST_EFFORT_RELIABILITY_QOS},
                                      {"RELIABLE_RELIABILITY_QOS", DDS_RELIABLE_RELIABILITY_QOS}};
const EnumWord ACKNOWLEDGMENT_KINDS[] = {
        {"PROTOCOL_ACKNOWLEDGMENT_MODE", DDS_PROTOCOL_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_AUTO_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE}};
const EnumWord HISTORY_KINDS[] = {{"KEEP_LAST_HISTORY_QOS", DDS_KEEP_LAST_HISTORY_QOS},
                                  {"KEEP_ALL_HISTORY_QOS", DDS_KEEP_ALL_HISTORY_QOS}};

bool isTag(const char *tag, const char *name)
{
    return ZIZOString_iCompare(tag, name) == 0;
}

const char *orEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

// An enumeration constant, with or without its DDS_ prefix; anything else is an illegal value.
template <std::size_t N>
void storeEnum(DDS_XMLQos *self, void *field, DDS_UnsignedShort offset, const EnumWord (&words)[N],
               const char *tag, const char *text, DDS_XMLContext *context)
{
    const char *word = orEmpty(text);
    if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
        word += 4;
    }
    for (const EnumWord &entry : words) {
        if (ZIZOString_iCompare(word, entry.name) == 0) {
            std::memcpy(field, &entry.value, sizeof(DDS_Long));
            DDS_XMLQos_createModificationEntry(self, offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
            return;
        }
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                     DDS_XMLContext_get_current_line_number(context), tag);
    context->error = 1;
}

void storeLong(DDS_XMLQos *self, DDS_Long *field, DDS_UnsignedShort offset, const char *text,
               DDS_XMLContext *context)
{
    DDS_Long value = *field;
    const int32_t before = context->error;
    context->error = 0;
    DDS_XMLHelper_str_to_int(&value, orEmpty(text), context);
    if (context->error) {
        return;
    }
    context->error = before;
    *field = value;
    DDS_XMLQos_createModificationEntry(self, offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
}

void storeBoolean(DDS_XMLQos *self, DDS_Boolean *field, DDS_UnsignedShort offset, const char *text,
                  DDS_XMLContext *context)
{
    DDS_Boolean value = *field;
    const int32_t before = context->error;
    context->error = 0;
    DDS_XMLHelper_str_to_boolean(&value, orEmpty(text), context);
    if (context->error) {
        return;
    }
    context->error = before;
    *field = value;
    DDS_XMLQos_createModificationEntry(self, offset, sizeof(DDS_Boolean), DDS_XML_QOS_COPY_FIELD);
}

// End of a duration element: a half given alone takes 0 in the other half; say so.
void durationEnd(DDS_XMLQos *self, const char *tag, DDS_XMLContext *context)
{
    if (self->duration_sec_set != self->duration_nanosec_set) {
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSET_DURATION_SUBTAG_ssd,
                    self->duration_sec_set ? "nanosec" : "sec", tag, DDS_XMLContext_get_current_line_number(context));
    }
}

}  // namespace

extern "C" {

DDS_Boolean DDS_XMLQos_onEndDurationChild(struct DDS_XMLQos *self, struct DDS_Duration_t *duration,
                                          DDS_UnsignedShort offset, const char *tag, const char *text,
                                          DDS_XMLContext *context)
{
    const auto secOffset = static_cast<DDS_UnsignedShort>(offset + offsetof(DDS_Duration_t, sec));
    const auto nanosecOffset = static_cast<DDS_UnsignedShort>(offset + offsetof(DDS_Duration_t, nanosec));
    if (isTag(tag, "sec")) {
        DDS_Long value = 0;
        const int32_t before = context->error;
        context->error = 0;
        DDS_XMLHelper_str_to_int(&value, orEmpty(text), context);
        if (context->error) {
            return DDS_BOOLEAN_TRUE;
        }
        context->error = before;
        duration->sec = value;
        self->duration_sec_set = 1;
        if (!DDS_XMLQos_compareLastModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD)) {
            duration->nanosec = 0;
            DDS_XMLQos_createModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD);
        }
        DDS_XMLQos_createModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    if (isTag(tag, "nanosec")) {
        DDS_UnsignedLong value = 0;
        const int32_t before = context->error;
        context->error = 0;
        DDS_XMLHelper_str_to_unsigned_int(&value, orEmpty(text), context);
        if (context->error) {
            return DDS_BOOLEAN_TRUE;
        }
        context->error = before;
        duration->nanosec = value;
        self->duration_nanosec_set = 1;
        if (!DDS_XMLQos_compareLastModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD)) {
            duration->sec = 0;
            DDS_XMLQos_createModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD);
        }
        DDS_XMLQos_createModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

void DDS_XMLQos_onEndDurabilityElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                       DDS_XMLContext *context)
{
    DDS_DurabilityQosPolicy *policy = &self->qos.durability;
    if (isTag(tag, "kind")) {
        storeEnum(self, &policy->kind, offsetof(DDS_DurabilityQosPolicy, kind), DURABILITY_KINDS, tag, text, context);
    } else if (isTag(tag, "direct_communication")) {
        storeBoolean(self, &policy->direct_communication, offsetof(DDS_DurabilityQosPolicy, direct_communication),
                     text, context);
    } else if (isTag(tag, "writer_depth")) {
        storeLong(self, &policy->writer_depth, offsetof(DDS_DurabilityQosPolicy, writer_depth), text, context);
    }
}

void DDS_XMLQos_onEndDeadlineElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                     DDS_XMLContext *context)
{
    DDS_DeadlineQosPolicy *policy = &self->qos.deadline;
    if (DDS_XMLQos_onEndDurationChild(self, &policy->period, offsetof(DDS_DeadlineQosPolicy, period), tag, text,
                                      context)) {
        return;
    }
    if (isTag(tag, "period")) {
        durationEnd(self, tag, context);
    }
}

void DDS_XMLQos_onEndReliabilityElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                        DDS_XMLContext *context)
{
    DDS_ReliabilityQosPolicy *policy = &self->qos.reliability;
    if (DDS_XMLQos_onEndDurationChild(self, &policy->max_blocking_time,
                                      offsetof(DDS_ReliabilityQosPolicy, max_blocking_time), tag, text, context)) {
        return;
    }
    if (isTag(tag, "kind")) {
        storeEnum(self, &policy->kind, offsetof(DDS_ReliabilityQosPolicy, kind), RELIABILITY_KINDS, tag, text,
                  context);
    } else if (isTag(tag, "acknowledgment_kind")) {
        storeEnum(self, &policy->acknowledgment_kind, offsetof(DDS_ReliabilityQosPolicy, acknowledgment_kind),
                  ACKNOWLEDGMENT_KINDS, tag, text, context);
    } else if (isTag(tag, "max_blocking_time")) {
        durationEnd(self, tag, context);
    }
}

void DDS_XMLQos_onEndHistoryElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                    DDS_XMLContext *context)
{
    DDS_HistoryQosPolicy *policy = &self->qos.history;
    if (isTag(tag, "kind")) {
        storeEnum(self, &policy->kind, offsetof(DDS_HistoryQosPolicy, kind), HISTORY_KINDS, tag, text, context);
    } else if (isTag(tag, "depth")) {
        storeLong(self, &policy->depth, offsetof(DDS_HistoryQosPolicy, depth), text, context);
    }
}

}  // extern "C"
