/*
 * Handles the life cycle, comparison, conversion and XML output of DDS thread settings. The CPU
 * list is a sequence with its own storage, so a settings object must be initialized before it is
 * copied into, reset to defaults or finalized. Comparison turns both CPU lists into the OS layer's
 * bitmap form, and saving runs that comparison first so that settings equal to their base produce
 * no output. The reverse conversion rebuilds the list from a bitmap in ascending CPU order.
 */
#include "redevadi/qos/dds_c_qos_thread.h"

#include <string>

#include "qos/qos_policy_impl.hpp"
#include "osapi/osapi_thread.h"

using namespace redevadi::qos;

namespace {

// One bit per CPU, 32 to a word, so valid CPU numbers run from 0 to kCpuMax - 1 in both
// conversions below.
constexpr int kCpuMax = VOX_OSAPI_CPU_BITMAP_WORDS * 32;

constexpr EnumText kRotations[] = {
    {DDS_THREAD_SETTINGS_CPU_NO_ROTATION, "THREAD_SETTINGS_CPU_NO_ROTATION"},
    {DDS_THREAD_SETTINGS_CPU_RR_ROTATION, "THREAD_SETTINGS_CPU_RR_ROTATION"},
};

// The mask bits the XML document names, in the order they are written.
constexpr struct {
    DDS_ThreadSettingsKindMask bit;
    const char *word;
} kMaskWords[] = {
    {DDS_THREAD_SETTINGS_FLOATING_POINT, "FLOATING_POINT"},
    {DDS_THREAD_SETTINGS_STDIO, "STDIO"},
    {DDS_THREAD_SETTINGS_REALTIME_PRIORITY, "REALTIME_PRIORITY"},
    {DDS_THREAD_SETTINGS_PRIORITY_ENFORCE, "PRIORITY_ENFORCE"},
};

}  // namespace

extern "C" {

// Meant for storage not yet in use. To reset settings that are already live, use
// DDS_ThreadSettings_get_default, which works on a sequence that has been set up.
void DDS_ThreadSettings_t_initialize(struct DDS_ThreadSettings_t *self)
{
    self->mask = DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT;
    self->priority = DDS_THREAD_SETTINGS_PRIORITY_DEFAULT;
    self->stack_size = DDS_THREAD_SETTINGS_STACK_SIZE_DEFAULT;
    DDS_LongSeq_initialize(&self->cpu_list);
    self->cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
    self->num_uses = 0;
}

void DDS_ThreadSettings_t_finalize(struct DDS_ThreadSettings_t *self)
{
    // Only the CPU list needs releasing. A refusal is logged but cannot reach the caller, as there
    // is no return value.
    if (!DDS_LongSeq_finalize(&self->cpu_list)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

struct DDS_ThreadSettings_t *DDS_ThreadSettings_t_copy(struct DDS_ThreadSettings_t *self,
                                                       const struct DDS_ThreadSettings_t *from)
{
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "from");
        return nullptr;
    }
    self->mask = from->mask;
    self->priority = from->priority;
    self->stack_size = from->stack_size;
    self->cpu_rotation = from->cpu_rotation;
    self->num_uses = from->num_uses;
    // The list comes last because it is the only step that can fail. On failure self already holds
    // the new scalar values, so a null result does not mean self is unchanged.
    if (DDS_LongSeq_copy(&self->cpu_list, &from->cpu_list) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "cpu_list");
        return nullptr;
    }
    return self;
}

// Expects an initialized cpu_list: the sequence is emptied through its own call rather than set up
// again.
void DDS_ThreadSettings_get_default(struct DDS_ThreadSettings_t *self)
{
    self->mask = DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT;
    self->priority = DDS_THREAD_SETTINGS_PRIORITY_DEFAULT;
    self->stack_size = DDS_THREAD_SETTINGS_STACK_SIZE_DEFAULT;
    self->cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
    self->num_uses = 0;
    (void) DDS_LongSeq_set_maximum(&self->cpu_list, 0);
}

// The cheap scalar and length checks come first; CPU lists of equal length are then compared as
// bitmaps. The order of CPUs therefore does not matter: {2, 5} and {5, 2} set the same bits.
DDS_Boolean DDS_ThreadSettings_is_equal(const struct DDS_ThreadSettings_t *a, const struct DDS_ThreadSettings_t *b)
{
    if (a->mask != b->mask || a->priority != b->priority || a->stack_size != b->stack_size ||
        a->num_uses != b->num_uses ||
        DDS_LongSeq_get_length(const_cast<DDS_LongSeq *>(&a->cpu_list)) !=
                DDS_LongSeq_get_length(const_cast<DDS_LongSeq *>(&b->cpu_list))) {
        return DDS_BOOLEAN_FALSE;
    }
    VOXOsapiCpuBitmap left {}, right {};
    // An invalid rotation converts as none; its message is part of the comparison's answer.
    (void) DDS_ThreadSettings_cpuListToBitmap(&left, a);
    (void) DDS_ThreadSettings_cpuListToBitmap(&right, b);
    return VOXOsapiCpuBitmap_equals(&left, &right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Accepts any settings. An unknown rotation is reported later, when the settings are converted to
// a bitmap.
DDS_Boolean DDS_ThreadSettings_is_consistentI(const struct DDS_ThreadSettings_t *)
{
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_ThreadSettings_cpuListToBitmap(struct VOXOsapiCpuBitmap *bitmap,
                                                    const struct DDS_ThreadSettings_t *self)
{
    *bitmap = VOXOsapiCpuBitmap {};
    auto *list = const_cast<DDS_LongSeq *>(&self->cpu_list);
    const DDS_Long length = DDS_LongSeq_get_length(list);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Long cpu = *DDS_LongSeq_get_reference(list, i);
        // The unsigned comparison checks both ends at once: -1 becomes 4294967295 and is skipped
        // just like a number that is too large. Skipped CPUs do not affect the return code.
        if (static_cast<uint32_t>(cpu) < static_cast<uint32_t>(kCpuMax)) {
            (void) VOXOsapiCpuBitmap_set(bitmap, cpu);  // keeps the count of distinct CPUs
        }
    }
    bitmap->uses = self->num_uses;
    switch (self->cpu_rotation) {
    case DDS_THREAD_SETTINGS_CPU_NO_ROTATION:
        bitmap->rotation = VOX_OSAPI_CPU_ROTATION_NONE;
        return DDS_RETCODE_OK;
    case DDS_THREAD_SETTINGS_CPU_RR_ROTATION:
        bitmap->rotation = VOX_OSAPI_CPU_ROTATION_ROUND_ROBIN;
        return DDS_RETCODE_OK;
    }
    // The bitmap is still complete here, with its bits and use count filled in, so a caller that
    // ignores the error gets a usable result without rotation.
    bitmap->rotation = VOX_OSAPI_CPU_ROTATION_NONE;
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "rotation");
    return DDS_RETCODE_BAD_PARAMETER;
}

DDS_ReturnCode_t DDS_ThreadSettings_CpuListFromBitmap(const struct VOXOsapiCpuBitmap *bitmap,
                                                      struct DDS_ThreadSettings_t *self)
{
    self->num_uses = bitmap->uses;
    // A bitmap without CPUs empties the list and also drops the rotation, whatever the bitmap
    // holds for it.
    if (bitmap->count == 0) {
        (void) DDS_LongSeq_set_maximum(&self->cpu_list, 0);
        self->cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    DDS_Long n = 0;
    for (int cpu = 0; cpu < kCpuMax; ++cpu) {
        // CPU 37, for example, is bit 5 of word 1.
        if ((bitmap->bits[cpu / 32] & (1u << (cpu % 32))) == 0) {
            continue;
        }
        if (!DDS_LongSeq_ensure_length(&self->cpu_list, n + 1, n + 1)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "cpu_list");
            rc = DDS_RETCODE_OUT_OF_RESOURCES;
            break;
        }
        *DDS_LongSeq_get_reference(&self->cpu_list, n++) = cpu;
    }
    // Sets the final length to the number of CPUs found, so no entries from a longer earlier list
    // remain.
    if (rc == DDS_RETCODE_OK && !DDS_LongSeq_set_length(&self->cpu_list, n)) {
        rc = DDS_RETCODE_ERROR;
    }
    // The cast relies on the two OS-layer rotation values being numerically equal to their DDS
    // counterparts; a change to either enum needs a mapping here. This runs even if the list could
    // not be grown.
    if (bitmap->rotation == VOX_OSAPI_CPU_ROTATION_NONE || bitmap->rotation == VOX_OSAPI_CPU_ROTATION_ROUND_ROBIN) {
        self->cpu_rotation = static_cast<DDS_ThreadSettingsCpuRotationKind>(bitmap->rotation);
    } else {
        self->cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "rotation");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    return rc;
}

// With a base, writes only what differs from it; without one, the mask, priority, stack size, CPU
// list and rotation are handed on with nothing to compare against. Does nothing once the context
// has failed.
void DDS_ThreadSettings_save(const char *name, const struct DDS_ThreadSettings_t *self,
                             const struct DDS_ThreadSettings_t *base, DDS_Boolean print_private,
                             struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && DDS_ThreadSettings_is_equal(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    if (base == nullptr || base->mask != self->mask) {
        std::string words;
        // Joins the names of the set bits in table order: STDIO with PRIORITY_ENFORCE gives
        // "STDIO|PRIORITY_ENFORCE". Bits without a table entry are left out, and a mask of 0 gives
        // an empty value.
        for (const auto &entry : kMaskWords) {
            if ((self->mask & entry.bit) != 0) {
                words += (words.empty() ? "" : "|");
                words += entry.word;
            }
        }
        DDS_XMLHelper_save_tag("mask", DDS_XML_TAG_OPEN_VALUE, context);
        VOXXMLSaveContext_freeform(context, "%s", words.c_str());
        DDS_XMLHelper_save_tag("mask", DDS_XML_TAG_CLOSE_VALUE, context);
    }
    if (base == nullptr) {
        DDS_XMLHelper_save_long("priority", self->priority, nullptr, DDS_BOOLEAN_FALSE, context);
    } else if (self->priority != DDS_THREAD_SETTINGS_PRIORITY_DEFAULT && self->priority != base->priority) {
        DDS_XMLHelper_save_long("priority", self->priority, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_long("stack_size", self->stack_size, base != nullptr ? &base->stack_size : nullptr,
                            DDS_BOOLEAN_FALSE, context);
    if (base == nullptr || !DDS_LongSeq_equals(&self->cpu_list, &base->cpu_list)) {
        DDS_XMLHelper_save_long_seq("cpu_list", &self->cpu_list, nullptr, context);
    }
    const DDS_Long rotation = self->cpu_rotation;
    // The 0 is only a filler: without a base, saveEnum receives a null pointer instead of this
    // value's address.
    const DDS_Long baseRotation = base != nullptr ? base->cpu_rotation : 0;
    if (!saveEnum("DDS_ThreadSettings_save", name, "cpu_rotation", kRotations, rotation,
                  base != nullptr ? &baseRotation : nullptr, context)) {
        return;
    }
    // Without a base, a count of 0 is written only when print_private is set.
    if ((print_private || self->num_uses != 0) && (base == nullptr || base->num_uses != self->num_uses)) {
        DDS_XMLHelper_save_long("num_uses", self->num_uses, nullptr, DDS_BOOLEAN_TRUE, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // extern "C"
