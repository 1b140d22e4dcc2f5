/* Indented text output of sequence numbers, instance handles and GUIDs. */
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_instance_handle.h"

#include "cdr/cdr_type.h"
#include "log/log_common.h"

namespace {

#define DDSValuePrint(FORMAT, ...) \
    VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, (FORMAT), ##__VA_ARGS__)

// Indentation, then "desc:" or an empty line; false (after "NULL") when there is nothing more.
bool printHead(const void *value, const char *desc, DDS_UnsignedLong level)
{
    // The label goes out before the null test, so a null value still shows its description,
    // followed by NULL on the next line.
    VOXCdrType_printIndent(level);
    if (desc != nullptr) {
        DDSValuePrint("%s:\n", desc);
    } else {
        DDSValuePrint("\n");
    }
    if (value == nullptr) {
        DDSValuePrint("NULL\n");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

void DDS_SequenceNumber_tPlugin_print(const struct DDS_SequenceNumber_t *sequence_number, const char *desc,
                                      DDS_UnsignedLong indent_level)
{
    if (!printHead(sequence_number, desc, indent_level)) {
        return;
    }
    VOXCdrType_printLong(&sequence_number->high, "high", indent_level + 1);
    VOXCdrType_printUnsignedLong(&sequence_number->low, "low", indent_level + 1);
}

void DDS_InstanceHandle_tPlugin_print(const struct DDS_InstanceHandle_t *handle, const char *desc,
                                      DDS_UnsignedLong indent_level)
{
    if (!printHead(handle, desc, indent_level)) {
        return;
    }
    // The fields sit one level deeper than the head line. The hash is printed at its full fixed
    // length, whatever the length field says.
    VOXCdrType_printArray(handle->value, DDS_KEY_HASH_LENGTH, 1, VOXCdrType_printOctet, "value", indent_level + 1);
    VOXCdrType_printUnsignedLong(&handle->length, "length", indent_level + 1);
    // The printer takes an address, so the flag is first turned into a local DDS_Boolean; a
    // non-zero isValid of 1 or 2 alike prints as true.
    DDS_Boolean valid = handle->isValid != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    VOXCdrType_printBoolean(&valid, "isValid", indent_level + 1);
}

void DDS_GUID_print(const struct DDS_GUID_t *self, const char *desc, DDS_UnsignedLong indent_level)
{
    // Null is handled before self->value is touched. Otherwise the bytes appear directly under
    // desc at the caller's own level, with no nested "value" field as in the handle printer above.
    if (self == nullptr) {
        VOXCdrType_printPreamble(nullptr, desc, indent_level);
        return;
    }
    VOXCdrType_printArray(self->value, DDS_GUID_LENGTH, 1, VOXCdrType_printOctet, desc, indent_level);
}

}  // extern "C"
