/* The asynchronous wait set's property record: its default and its record operations. */
#include <cstring>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/kova_utility/dds_c_async_waitset.h"

extern "C" {

// The initializer is positional, so its values must follow the field order of
// DDS_AsyncWaitSetProperty_t; a field inserted in the middle of the struct shifts each value after
// it. The null pointer entry is the name prefix, so copying this record takes the branch that
// leaves the target without a prefix string.
const struct DDS_AsyncWaitSetProperty_t DDS_ASYNC_WAITSET_PROPERTY_DEFAULT = {
        DDS_WaitSetProperty_t_INITIALIZER,
        1,
        {DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_SETTINGS_PRIORITY_DEFAULT,
         DDS_THREAD_SETTINGS_STACK_SIZE_DEFAULT, DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0},
        nullptr,
        DDS_DURATION_INFINITE_INITIALIZER,
        1};

// Meant for raw storage: the old contents are wiped without being released, so calling it on a
// record that already holds a name prefix loses that string. Use DDS_AsyncWaitSetProperty_t_copy
// to overwrite a live record.
struct DDS_AsyncWaitSetProperty_t *DDS_AsyncWaitSetProperty_t_initialize(struct DDS_AsyncWaitSetProperty_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The copy below hands the target's old prefix to the string functions and copies over its old
    // thread settings, so both must be zero rather than stack or heap garbage.
    std::memset(self, 0, sizeof(*self));
    return DDS_AsyncWaitSetProperty_t_copy(self, &DDS_ASYNC_WAITSET_PROPERTY_DEFAULT);
}

// The target must already be initialized, because its old prefix is released or replaced here. On
// failure the fields copied before the failing step keep their new values, so the caller still has
// to finalize the record.
struct DDS_AsyncWaitSetProperty_t *DDS_AsyncWaitSetProperty_t_copy(struct DDS_AsyncWaitSetProperty_t *self,
                                                                   const struct DDS_AsyncWaitSetProperty_t *from)
{
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "from");
        return nullptr;
    }
    // Copying a record onto itself would otherwise pass its own prefix as both the target and the
    // source of the replacement.
    if (self == from) {
        return self;
    }
    self->waitset_property = from->waitset_property;
    self->wait_timeout = from->wait_timeout;
    self->level = from->level;
    if (from->thread_name_prefix == nullptr) {
        DDS_String_free(self->thread_name_prefix);
        self->thread_name_prefix = nullptr;
    } else if (DDS_String_replace(&self->thread_name_prefix, from->thread_name_prefix) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "thread_name_prefix");
        return nullptr;
    }
    if (DDS_ThreadSettings_t_copy(&self->thread_settings, &from->thread_settings) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "thread_settings");
        return nullptr;
    }
    self->thread_pool_size = from->thread_pool_size;
    return self;
}

// A null argument is logged and gives false, even when both are null.
DDS_Boolean DDS_AsyncWaitSetProperty_is_equal(const struct DDS_AsyncWaitSetProperty_t *self,
                                              const struct DDS_AsyncWaitSetProperty_t *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "other");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_WaitSetProperty_is_equal(&self->waitset_property, &other->waitset_property) ||
        self->wait_timeout.sec != other->wait_timeout.sec ||
        self->wait_timeout.nanosec != other->wait_timeout.nanosec || self->level != other->level ||
        self->thread_pool_size != other->thread_pool_size) {
        return DDS_BOOLEAN_FALSE;
    }
    // Equal pointers also cover the case where neither record has a prefix, so past this test at
    // most one of them is null and strcmp gets two real strings after the next check.
    if (self->thread_name_prefix == other->thread_name_prefix) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self->thread_name_prefix == nullptr || other->thread_name_prefix == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return std::strcmp(self->thread_name_prefix, other->thread_name_prefix) == 0 ? DDS_BOOLEAN_TRUE
                                                                                : DDS_BOOLEAN_FALSE;
}

void DDS_AsyncWaitSetProperty_t_finalize(struct DDS_AsyncWaitSetProperty_t *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_ThreadSettings_t_finalize(&self->thread_settings);
    DDS_String_free(self->thread_name_prefix);
    // Clearing the pointer keeps a second finalize, or a later copy into this record, from freeing
    // the same string again.
    self->thread_name_prefix = nullptr;
}

}  // extern "C"
