/* Where the values live: a caller's storage for the memory manager, the CDR form held in a
 * caller's buffer, and the stream operations this engine does not provide. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

/* Caller storage. */

// A manager for the engine: built in the caller's storage (fixed size, never growing onto the
// heap), or without storage, an engine-owned one with the sample property's sizes.
ZIZOInlineMemory *newManager(const DDS_DynamicData2 *self, void *storage, DDS_UnsignedLong size)
{
    if (storage != nullptr) {
        const ZIZOInlineMemoryProperty fixed = {0, 0, 0, nullptr, 0};
        return ZIZOInlineMemory_initialize(storage, size, &fixed);
    }
    DDS_DynamicData2ManagerProperty managerProperty;
    DDS_DynamicData2_getManagerProperty(&managerProperty, &self->_property);
    ZIZOInlineMemoryProperty memoryProperty;
    DDS_DynamicData2_managerPropertyToInlineMemoryProperty(&memoryProperty, &managerProperty, self->_type);
    return ZIZOInlineMemory_new(&memoryProperty);
}

// The storage's manager as ZIZOInlineMemory_initialize places it (start aligned up to 16 bytes).
const void *managerAddressIn(const void *storage)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(storage);
    return reinterpret_cast<const void *>((start + 15u) & ~static_cast<uintptr_t>(15u));
}

// A reader's received sample keeps the storage the reader gave it: refused, with the reason logged.
bool readerOwned(const DDS_DynamicData2 *self, const char *function)
{
    if (!self->_readerOwned) {
        return false;
    }
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
                                "This DynamicData is reader-owned and immutable");
    return true;
}

// The CDR form: the native values go (a manager in a caller's storage is only finalized), the
// type stays, and the caller's buffer is referenced, not copied. Only the application is refused a
// reader's sample; the plug-in stores what the reader received in it.
DDS_ReturnCode_t holdCdr(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong size, bool byApplication)
{
    const char *function = "DDS_DynamicData2_set_cdr_buffer";
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (hasBoundView(self, function) || isView(self, function) ||
        (byApplication && readerOwned(self, function))) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_type == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    ZIZOInlineMemory_delete(self->_memoryManager);
    self->_memoryManager = nullptr;
    self->_value = nullptr;
    self->_cdr = buffer;
    self->_cdrSize = size;
    return DDS_RETCODE_OK;
}

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {
DDS_ReturnCode_t DDS_DynamicData2_set_buffer(DDS_DynamicData2 *self, void *storage, DDS_UnsignedLong size)
{
    return DDS_DynamicData2_set_buffer_ex(self, storage, size, DDS_BOOLEAN_FALSE);
}

DDS_ReturnCode_t DDS_DynamicData2_set_buffer_ex(DDS_DynamicData2 *self, void *storage, DDS_UnsignedLong size,
                                                DDS_Boolean keep_values)
{
    // A reader's sample is refused first: the reader may hold it in CDR form.
    if (self != nullptr && readerOwned(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (hasBoundView(self, __func__) || isView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if ((storage == nullptr) != (size == 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                         storage == nullptr ? "size must be 0 if storage is NULL." : "storage must be NULL if size is 0.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    ZIZOInlineMemory *previous = self->_memoryManager;
    // The same storage given again: its manager is the current one.
    if (storage != nullptr && previous != nullptr && managerAddressIn(storage) == static_cast<const void *>(previous) &&
        ZIZOInlineMemory_isAliveManager(storage)) {
        if (keep_values) {
            return DDS_RETCODE_OK;
        }
        ZIZOInlineMemory_reset(previous);
        if (!DDS_DynamicData2_allocateMembers(self, DDS_BOOLEAN_TRUE)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot allocate space for members");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        return DDS_RETCODE_OK;
    }
    if (storage != nullptr && ZIZOInlineMemory_isAliveManager(storage)) {
        // A manager left in the storage by an earlier use ends before the storage is reused.
        ZIZOInlineMemory_finalize(
                static_cast<ZIZOInlineMemory *>(const_cast<void *>(managerAddressIn(storage))));
    }
    ZIZOInlineMemory *manager = newManager(self, storage, size);
    if (manager == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_INIT_FAILURE_s, "ZIZOInlineMemory");
        return DDS_RETCODE_ERROR;
    }
    char *value = nullptr;
    if (keep_values) {
        // Values hold references into their manager, never addresses: a copy keeps them valid.
        const uint32_t reference = ZIZOInlineMemory_getReferenceFromBuffer(previous, self->_value);
        if (!ZIZOInlineMemory_copy(manager, previous) ||
            (value = static_cast<char *>(ZIZOInlineMemory_getBufferFromReference(manager, reference))) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "memory manager");
            ZIZOInlineMemory_delete(manager);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    } else {
        char *previousValue = self->_value;
        self->_memoryManager = manager;
        if (!DDS_DynamicData2_allocateMembers(self, DDS_BOOLEAN_TRUE)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot allocate space for members");
            self->_memoryManager = previous;
            self->_value = previousValue;
            ZIZOInlineMemory_delete(manager);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        value = self->_value;
    }
    // An engine-owned manager is freed; one in a caller's storage is only finalized.
    ZIZOInlineMemory_delete(previous);
    self->_memoryManager = manager;
    self->_value = value;
    return DDS_RETCODE_OK;
}

DDS_UnsignedLong DDS_DynamicData2_get_buffer_size(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    if (self->_cdr != nullptr) {
        return self->_cdrSize;
    }
    return static_cast<DDS_UnsignedLong>(ZIZOInlineMemory_size(self->_memoryManager));
}

DDS_Boolean DDS_DynamicData2_is_cdr(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return self->_cdr != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData2_set_cdr_buffer(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong size)
{
    return holdCdr(self, buffer, size, true);
}

DDS_ReturnCode_t DDS_DynamicData2_hold_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong size)
{
    return holdCdr(self, buffer, size, false);
}

void DDS_DynamicData2_set_reader_ownedI(DDS_DynamicData2 *self)
{
    if (self != nullptr) {
        self->_readerOwned = true;
    }
}

const char *DDS_DynamicData2_get_cdr_buffer(const DDS_DynamicData2 *self, DDS_UnsignedLong *size)
{
    if (self == nullptr || size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "size");
        return nullptr;
    }
    if (self->_cdr == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
                                 "This operation does not permit the use of a DynamicData object not in CDR format.");
        return nullptr;
    }
    *size = self->_cdrSize;
    return self->_cdr;
}

DDS_ReturnCode_t DDS_DynamicData2_ensure_buffer_size(DDS_DynamicData2 *self, DDS_UnsignedLong)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_to_stream(const DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t DDS_DynamicData2_from_stream(DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t DDS_DynamicData2_to_key_stream(const DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t DDS_DynamicData2_from_key_streamI(DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_UnsignedLong DDS_DynamicData2_to_string(const DDS_DynamicData2 *, char *, DDS_UnsignedLong)
{
    return 0;
}

}  // extern "C"

