/*
 * Compares two wait-set property records and writes one as the XML element wait_set; the save
 * relies on the comparison to write nothing for a record that matches its base.
 */
#include "redevadi/qos/dds_c_waitset_property.h"

#include "redevadi/common/dds_c_xml_helper.h"
#include "xml/xml_save_context.h"

extern "C" {

// Neither pointer is checked for NULL, so both records must exist; the save below tests self and
// base before it calls here.
DDSCDllExport DDS_Boolean DDS_WaitSetProperty_is_equal(const struct DDS_WaitSetProperty_t *left,
                                                       const struct DDS_WaitSetProperty_t *right)
{
    return left->max_event_count == right->max_event_count &&
                   DDS_Duration_compare(&left->max_event_delay, &right->max_event_delay) == 0
           ? DDS_BOOLEAN_TRUE
           : DDS_BOOLEAN_FALSE;
}

DDSCDllExport void DDS_WaitSetProperty_save(const struct DDS_WaitSetProperty_t *self,
                                            const struct DDS_WaitSetProperty_t *base,
                                            struct VOXXMLSaveContext *context)
{
    if (context == nullptr || context->error != 0 || self == nullptr) {
        return;
    }
    if (base != nullptr && DDS_WaitSetProperty_is_equal(self, base)) {
        return;
    }
    // Reached only without a base or when some member differs; each member is still passed with
    // its own base value, NULL when there is no base.
    DDS_XMLHelper_save_tag("wait_set", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_long("max_event_count", self->max_event_count,
                            base != nullptr ? &base->max_event_count : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_Duration_save("max_event_delay", &self->max_event_delay,
                      base != nullptr ? &base->max_event_delay : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("wait_set", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}
