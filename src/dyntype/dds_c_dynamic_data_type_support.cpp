/* The public type support of dynamic types: registration data made from a TypeCode and a type
 * property, registered with participants through the type plug-in, and the samples it makes. */
#include "redevadi/dyntype/dds_c_dynamic_data_type_support.h"

#include <cstdio>
#include <new>
#include <vector>

#include "common/dds_log.h"
#include "redevadi/topic/dds_c_topic.h"
#include "dyntype/dds_c_dynamic_data_type_support_impl.h"

// Wraps one block of registration data, built from a type code and a property, behind two parallel
// handles: this one, whose samples are DDS_DynamicData, and the engine-level one near the end,
// whose samples are DDS_DynamicData2. Both are created through supportFor, which checks the
// property before the data is made, and both register through registerWith, which builds a
// short-lived plug-in around that data. A handle owns its registration data and deletes it with
// itself, so what get_registration_data lends ends with the handle. Printing for both goes through
// a formatter called twice, first for the size and then for the text.
struct DDS_DynamicDataTypeSupport {
    // Owned, and set once at creation. DDS_DynamicDataTypeSupport_new returns no handle without
    // it, so code such as initialize_data reads through it with no null test.
    DDS_DynamicData2PluginSupport *support;
};



namespace {

// Logs a NULL argument under the name of the operation that got it.
bool badParameter(const char *function, const void *value, const char *name)
{
    // True means the argument is bad, so callers chain the checks with || and stop at the first
    // hit. With both self and type_name null, just "self" is logged.
    if (value == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, name);
        return true;
    }
    return false;
}

// Registers the type plug-in of the registration data with a participant under a name.
DDS_ReturnCode_t registerWith(DDS_DynamicData2PluginSupport *support, DDS_DomainParticipant *participant,
                              const char *type_name)
{
    // An engine-level handle has a null pointer here once it has been finalized. That is reported
    // as an error of the handle, not as a bad argument.
    if (support == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "registration data");
        return DDS_RETCODE_ERROR;
    }
    DAVETypePlugin *plugin = DDS_DynamicData2TypePlugin_new(type_name, support);
    if (plugin == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The participant keeps its own copy of the table.
    const DDS_ReturnCode_t rc = DDS_DomainParticipant_register_type(participant, type_name, plugin, support);
    // A failed registration is logged but does not return here, because the plug-in below must be
    // deleted on both outcomes.
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_ss, "register type ", type_name);
    }
    // Deletes just the plug-in made above. The registration data still belongs to the type support
    // that passed it in.
    DDS_DynamicData2TypePlugin_delete(plugin);
    return rc;
}

// Registration data for a type and property, the property checked first (logged under `function`).
DDS_DynamicData2PluginSupport *supportFor(const DDS_TypeCode *type, const struct DDS_DynamicDataTypeProperty_t *props,
                                          const char *function)
{
    // The property is read without a null test, so callers must have refused a null one. Both
    // property checks come before the support is made, which leaves nothing to undo when they
    // fail.
    if (!DDS_DynamicData2_verify_propertiesI(&props->data, function)) {
        return nullptr;
    }
    // Sizes 0 and 1 are refused; 2 is the smallest maximum that passes.
    if (props->serialization.max_size_serialized <= 1u) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            "property.serialization.max_size_serialized");
        return nullptr;
    }
    DDS_DynamicData2PluginSupport *support = DDS_DynamicData2PluginSupport_new(type, props);
    // This line is logged under the public operation's name; callers react to the null result and
    // may add a line of their own.
    if (support == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "plugin support");
    }
    return support;
}

// Prints an engine's sample in the default format on standard output.
void printEngine(const DDS_DynamicData2 *sample)
{
    DDS_PrintFormat format;
    if (DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_DEFAULT) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "Output failure");
        return;
    }
    // The first call has no buffer and just reports the size in `size`. If it reports 40, the
    // vector gets 41 zeroed bytes, and the second call is told it may use 41.
    DDS_UnsignedLong size = 0;
    DDS_ReturnCode_t rc = DDS_DynamicDataFormatter_to_string_w_format_engine(sample, nullptr, &size, format);
    std::vector<char> text(size + 1u, '\0');
    if (rc == DDS_RETCODE_OK) {
        size = static_cast<DDS_UnsignedLong>(text.size());
        rc = DDS_DynamicDataFormatter_to_string_w_format_engine(sample, text.data(), &size, format);
    }
    // The format is released before the result is looked at, so success and failure both pass
    // here. The text already lies in its own vector and does not need the format.
    DDS_PrintFormat_finalize(&format, DDS_PRINT_FORMAT_KIND_DEFAULT);
    // The result is tested first, so nothing is printed from a failed conversion. fputs adds no
    // line end of its own.
    if (rc != DDS_RETCODE_OK || std::fputs(text.data(), stdout) < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "Output failure");
    }
}

}  // namespace

/* Deletes a handle the type support made. A handle that holds no sample (ended by finalize_data,
 * or never made one) is refused and kept: it may be a record in the caller's own storage. */
static DDS_ReturnCode_t deleteSample(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data, const char *function)
{
    if (badParameter(function, self, "self") || badParameter(function, a_data, "a_data")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Both pointers must be null for a refusal. A handle with either one set still holds a sample
    // and goes on to be deleted.
    if (a_data->impl == nullptr && a_data->buffer == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "a_data");
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DELETE_FAILURE_s, "type support");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The sample goes back through the same registration data that create_data took it from, so
    // self should be the type support that made it.
    DDS_DynamicData2PluginSupport_delete_data(self->support, a_data);
    return DDS_RETCODE_OK;
}

// Makes the registration data first and the handle second, undoing the first if the second fails.
// The caller gets a complete handle, to be ended with DDS_DynamicDataTypeSupport_delete, or null.
DDS_DynamicDataTypeSupport *DDS_DynamicDataTypeSupport_new(const DDS_TypeCode *type,
                                                           const struct DDS_DynamicDataTypeProperty_t *props)
{
    if (badParameter(__func__, type, "type") || badParameter(__func__, props, "props")) {
        return nullptr;
    }
    DDS_DynamicData2PluginSupport *support = supportFor(type, props, __func__);
    if (support == nullptr) {
        // The engine-level type support could not be made: the same line as its own creation.
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "type support");
        return nullptr;
    }
    // The nothrow form turns a lack of memory into a null pointer, which the test below maps to a
    // null result instead of an exception.
    auto *self = new (std::nothrow) DDS_DynamicDataTypeSupport {support};
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "type support");
        // No handle exists to own the registration data yet, so it has to be deleted here or it
        // would leak.
        DDS_DynamicData2PluginSupport_delete(support);
        return nullptr;
    }
    return self;
}

// Null is accepted and ignored. The registration data is deleted before the handle, since its
// pointer is read from the handle.
void DDS_DynamicDataTypeSupport_delete(DDS_DynamicDataTypeSupport *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_DynamicData2PluginSupport_delete(self->support);
    delete self;
}

// All three arguments are checked before registerWith builds anything. Each call builds its own
// plug-in, so one handle can be used with several names or participants.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_register_type(DDS_DynamicDataTypeSupport *self,
                                                          DDS_DomainParticipant *participant, const char *type_name)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, participant, "participant") ||
        badParameter(__func__, type_name, "type_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return registerWith(self->support, participant, type_name);
}

// The handle is only checked for null. Participant and name alone decide what is unregistered, and
// the registration data is not touched.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_unregister_type(DDS_DynamicDataTypeSupport *self,
                                                            DDS_DomainParticipant *participant, const char *type_name)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, participant, "participant") ||
        badParameter(__func__, type_name, "type_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipant_unregister_type(participant, type_name);
}

// This getter and the two after it answer a null handle with null and log nothing, unlike the
// operations that return a code.
const DDS_TypeCode *DDS_DynamicDataTypeSupport_get_data_type(const DDS_DynamicDataTypeSupport *self)
{
    return self != nullptr ? DDS_DynamicData2PluginSupport_get_data_type(self->support) : nullptr;
}

const char *DDS_DynamicDataTypeSupport_get_type_name(const DDS_DynamicDataTypeSupport *self)
{
    return self != nullptr ? DDS_DynamicData2PluginSupport_get_type_name(self->support) : nullptr;
}

// Lends the pointer. The type support keeps ownership, so the caller must not delete it or use it
// after deleting the handle.
DDS_DynamicData2PluginSupport *DDS_DynamicDataTypeSupport_get_registration_data(const DDS_DynamicDataTypeSupport *self)
{
    return self != nullptr ? self->support : nullptr;
}

DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data(DDS_DynamicDataTypeSupport *self)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    return DDS_DynamicData2PluginSupport_create_data(self->support);
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data)
{
    return deleteSample(self, a_data, __func__);
}

// The flag is ignored, so the result is that of create_data. The check is repeated here so that a
// null self is logged under this function's name.
DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data_ex(DDS_DynamicDataTypeSupport *self, DDS_Boolean)
{
    if (badParameter(__func__, self, "self")) {
        return nullptr;
    }
    return DDS_DynamicData2PluginSupport_create_data(self->support);
}

// The flag is ignored. Passing __func__ makes the shared deleteSample log under this name and not
// under that of delete_data.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data_ex(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data,
                                                           DDS_Boolean)
{
    return deleteSample(self, a_data, __func__);
}

// Sets up a record in the caller's storage where create_data would return a handle. The record is
// first reset without reading what it held, then given type and property, and last asked for its
// engine.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, a_data, "a_data")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    (void) DDS_DynamicData_initialize_emptyI(a_data);
    // The pointer is stored as returned, with no copy made here, so the type it names has to stay
    // alive as long as the sample uses it.
    a_data->type = DDS_DynamicData2PluginSupport_get_data_type(self->support);
    a_data->property = self->support->property.data;
    // The type is tested first, so no engine is asked for on a record without a type. A missing
    // type and a missing engine end in the same failure.
    if (a_data->type == nullptr || DDS_DynamicData_get_engine(a_data) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "dynamic data object");
        (void) DDS_DynamicData_initialize_emptyI(a_data);
        // The record was reset to empty just before, so after an error it no longer carries the
        // type pointer or the property.
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Ignores the flag and forwards, so bad arguments are logged under the name of initialize_data.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data_ex(DDS_DynamicDataTypeSupport *self,
                                                               DDS_DynamicData *a_data, DDS_Boolean)
{
    return DDS_DynamicDataTypeSupport_initialize_data(self, a_data);
}

// Ends the sample but leaves the record's memory to the caller, who can set it up again with
// initialize_data. The return code reflects the argument checks alone.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, a_data, "a_data")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    (void) DDS_DynamicData_finalize(a_data);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data_ex(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data,
                                                             DDS_Boolean)
{
    return DDS_DynamicDataTypeSupport_finalize_data(self, a_data);
}

// Here the plug-in is handed out, where registerWith deletes its own. The caller ends it with
// DDS_DynamicDataTypePlugin_delete. A null support gives null without a log line.
struct DAVETypePlugin *DDS_DynamicDataTypePlugin_newI(const char *type_name, DDS_DynamicDataTypeSupport *support)
{
    return support != nullptr ? DDS_DynamicData2TypePlugin_new(type_name, support->support) : nullptr;
}

void DDS_DynamicDataTypePlugin_delete(struct DAVETypePlugin *plugin)
{
    DDS_DynamicData2TypePlugin_delete(plugin);
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_copy_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *dest,
                                                      const DDS_DynamicData *source)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, dest, "dest") || badParameter(__func__, source, "source")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The cast is there because DDS_DynamicData_copy takes its source as non-const. The type
    // support takes no part in the copy beyond its null check.
    return DDS_DynamicData_copy(dest, const_cast<DDS_DynamicData *>(source));
}

// The type support is not used, so null may be passed for it. The steps match printEngine, but the
// formatter called is the one for DDS_DynamicData.
void DDS_DynamicDataTypeSupport_print_data(DDS_DynamicDataTypeSupport *, const DDS_DynamicData *a_data)
{
    if (badParameter(__func__, a_data, "a_data")) {
        return;
    }
    DDS_PrintFormat format;
    if (DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_DEFAULT) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "Output failure");
        return;
    }
    DDS_UnsignedLong size = 0;
    DDS_ReturnCode_t rc = DDS_DynamicDataFormatter_to_string_w_format(a_data, nullptr, &size, format);
    // The extra byte keeps the vector from being empty when the size is 0, so text.data() points
    // at a terminated string.
    std::vector<char> text(size + 1u, '\0');
    if (rc == DDS_RETCODE_OK) {
        size = static_cast<DDS_UnsignedLong>(text.size());
        rc = DDS_DynamicDataFormatter_to_string_w_format(a_data, text.data(), &size, format);
    }
    DDS_PrintFormat_finalize(&format, DDS_PRINT_FORMAT_KIND_DEFAULT);
    if (rc != DDS_RETCODE_OK || std::fputs(text.data(), stdout) < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "Output failure");
    }
}

/* ---- Engine-level type support: the same registration data, samples that are engine objects ---- */

struct DDS_DynamicData2TypeSupport {
    // Owned, but unlike the field of the other handle it can be null: after a failed initialize
    // and after finalize.
    DDS_DynamicData2PluginSupport *plugin_support;
};

// Fills a record the caller supplies. The old plugin_support is overwritten without being deleted,
// so the record must be new or already finalized.
DDS_Boolean DDS_DynamicData2TypeSupport_initialize(DDS_DynamicData2TypeSupport *self, const DDS_TypeCode *type,
                                                   const struct DDS_DynamicDataTypeProperty_t *props)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, type, "type") ||
        badParameter(__func__, props, "props")) {
        return DDS_BOOLEAN_FALSE;
    }
    self->plugin_support = supportFor(type, props, __func__);
    // False leaves the field null, so a later finalize finds nothing to delete.
    return self->plugin_support != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DynamicData2TypeSupport_finalize(DDS_DynamicData2TypeSupport *self)
{
    if (self != nullptr && self->plugin_support != nullptr) {
        DDS_DynamicData2PluginSupport_delete(self->plugin_support);
        // Clearing the pointer makes a second finalize do nothing, and lets the delete function
        // call finalize on a record that was finalized before.
        self->plugin_support = nullptr;
    }
}

// Checks the arguments itself although initialize does so too, so that a null one is logged under
// this name and before anything is allocated.
DDS_DynamicData2TypeSupport *DDS_DynamicData2TypeSupport_new(const DDS_TypeCode *type,
                                                             const struct DDS_DynamicDataTypeProperty_t *props)
{
    if (badParameter(__func__, type, "type") || badParameter(__func__, props, "props")) {
        return nullptr;
    }
    auto *self = new (std::nothrow) DDS_DynamicData2TypeSupport {};
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "type support");
        return nullptr;
    }
    if (!DDS_DynamicData2TypeSupport_initialize(self, type, props)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "type support");
        // A failed initialize leaves no registration data behind, so the bare record is all there
        // is to free.
        delete self;
        return nullptr;
    }
    return self;
}

// Null is allowed: finalize tests for it, and deleting a null pointer has no effect.
void DDS_DynamicData2TypeSupport_delete(DDS_DynamicData2TypeSupport *self)
{
    DDS_DynamicData2TypeSupport_finalize(self);
    delete self;
}

DDS_DynamicData2PluginSupport *DDS_DynamicData2TypeSupport_get_registration_data(
        const DDS_DynamicData2TypeSupport *self)
{
    return self != nullptr ? self->plugin_support : nullptr;
}

// On a finalized handle the arguments still pass, and registerWith then logs the absent
// registration data and returns DDS_RETCODE_ERROR.
DDS_ReturnCode_t DDS_DynamicData2TypeSupport_register_type(DDS_DynamicData2TypeSupport *self,
                                                           DDS_DomainParticipant *participant, const char *type_name)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, participant, "participant") ||
        badParameter(__func__, type_name, "type_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return registerWith(self->plugin_support, participant, type_name);
}

DDS_ReturnCode_t DDS_DynamicData2TypeSupport_unregister_type(DDS_DynamicData2TypeSupport *self,
                                                             DDS_DomainParticipant *participant, const char *type_name)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, participant, "participant") ||
        badParameter(__func__, type_name, "type_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipant_unregister_type(participant, type_name);
}

const DDS_TypeCode *DDS_DynamicData2TypeSupport_get_data_type(const DDS_DynamicData2TypeSupport *self)
{
    return self != nullptr ? DDS_DynamicData2PluginSupport_get_data_type(self->plugin_support) : nullptr;
}

const char *DDS_DynamicData2TypeSupport_get_type_name(const DDS_DynamicData2TypeSupport *self)
{
    return self != nullptr ? DDS_DynamicData2PluginSupport_get_type_name(self->plugin_support) : nullptr;
}

// Makes the engine directly from the type and property in the registration data, without going
// through DDS_DynamicData2PluginSupport_create_data. A null or finalized handle gives null with no
// log line.
DDS_DynamicData2 *DDS_DynamicData2TypeSupport_create_data(DDS_DynamicData2TypeSupport *self)
{
    if (self == nullptr || self->plugin_support == nullptr) {
        return nullptr;
    }
    return DDS_DynamicData2_new(self->plugin_support->type, &self->plugin_support->property.data);
}

DDS_DynamicData2 *DDS_DynamicData2TypeSupport_create_data_ex(DDS_DynamicData2TypeSupport *self, DDS_Boolean)
{
    return DDS_DynamicData2TypeSupport_create_data(self);
}

// The engine is deleted directly, without the registration data. The handle is checked for null
// but has no other part in it.
DDS_ReturnCode_t DDS_DynamicData2TypeSupport_delete_data(DDS_DynamicData2TypeSupport *self, DDS_DynamicData2 *a_data)
{
    if (badParameter(__func__, self, "self") || badParameter(__func__, a_data, "a_data")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicData2_delete(a_data);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2TypeSupport_delete_data_ex(DDS_DynamicData2TypeSupport *self,
                                                            DDS_DynamicData2 *a_data, DDS_Boolean)
{
    return DDS_DynamicData2TypeSupport_delete_data(self, a_data);
}

void DDS_DynamicData2TypeSupport_print_data(DDS_DynamicData2TypeSupport *, const DDS_DynamicData2 *a_data)
{
    if (!badParameter(__func__, a_data, "a_data")) {
        printEngine(a_data);
    }
}

// Takes no part in checking: the handle is ignored, and both samples and the return code pass
// straight through DDS_DynamicData2_copy.
DDS_ReturnCode_t DDS_DynamicData2TypeSupport_copy_data(DDS_DynamicData2TypeSupport *, DDS_DynamicData2 *dest,
                                                       const DDS_DynamicData2 *source)
{
    return DDS_DynamicData2_copy(dest, source);
}
