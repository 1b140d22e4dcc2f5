/*
 * Carries three policies (asynchronous publishing, batching and topic-query dispatch) through
 * defaults, equality, XML saving and conversion to and from the core's structures. The
 * asynchronous policy can own memory through the CPU lists of its three threads, so it has a
 * finalizer and a member-wise copy, and a shared thread table drives its loops. The other two hold
 * plain values: they can be assigned whole, and a member table for each serves both equality and
 * saving. Their conversions do not run their consistency checks, so a caller that relies on valid
 * values has to make the check separately.
 */
#include "redevadi/qos/dds_c_qos_async.h"

#include "dave/qos/dave_qos.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

namespace {

using Async = DDS_AsynchronousPublisherQosPolicy;

// Serves both as the list of accepted kinds and as the source of their XML text. A kind left out
// here is refused by the conversions as unknown.
constexpr EnumText kBlockingKinds[] = {
    {DDS_SEMAPHORE_BLOCKING_KIND, "DDS_SEMAPHORE_BLOCKING_KIND"},
    {DDS_SPIN_BLOCKING_KIND, "DDS_SPIN_BLOCKING_KIND"},
};

// The three threads in member order, with their core counterparts.
constexpr struct {
    // Finalizing, copying and both conversions loop over this table, but the defaults, the
    // comparison and the XML output name the threads by hand. A new thread has to be added in
    // those places too, or it would be copied and freed yet ignored when comparing.
    DDS_ThreadSettings_t Async::*settings;
    DAVEThreadProperty DAVEAsynchronousPublisherQosPolicy::*core;
} kThreads[] = {
    {&Async::thread, &DAVEAsynchronousPublisherQosPolicy::thread},
    {&Async::asynchronous_batch_thread, &DAVEAsynchronousPublisherQosPolicy::asynchronousBatchThread},
    {&Async::topic_query_publication_thread, &DAVEAsynchronousPublisherQosPolicy::topicQueryPublicationThread},
};

// The defaults; the CPU lists are initialized and hold no buffer.
Async asyncDefault()
{
    // Value initialization clears the flags, so asynchronous writing, asynchronous batching and
    // topic-query publication start out not disabled. The threads are then set by their own
    // initializer.
    Async policy {};
    DDS_ThreadSettings_t_initialize(&policy.thread);
    DDS_ThreadSettings_t_initialize(&policy.asynchronous_batch_thread);
    DDS_ThreadSettings_t_initialize(&policy.topic_query_publication_thread);
    policy.asynchronous_batch_blocking_kind = DDS_SEMAPHORE_BLOCKING_KIND;
    return policy;
}

bool isBlockingKind(DDS_Long kind) { return enumText(kBlockingKinds, kind) != nullptr; }

// Strict in that only the value 1 counts as true: a flag of 2 becomes 0, not 1. isOne applies the
// same rule on the way back.
int32_t exactlyOne(DDS_Boolean value) { return value == 1 ? 1 : 0; }
DDS_Boolean isOne(int32_t word) { return word == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

const Member kBatchMembers[] = {
    boolMember("enable", &DDS_BatchQosPolicy::enable),
    lengthMember("max_data_bytes", &DDS_BatchQosPolicy::max_data_bytes),
    lengthMember("max_meta_data_bytes", &DDS_BatchQosPolicy::max_meta_data_bytes),
    lengthMember("max_samples", &DDS_BatchQosPolicy::max_samples),
    durationWordsMember("max_flush_delay", &DDS_BatchQosPolicy::max_flush_delay),
    durationWordsMember("source_timestamp_resolution", &DDS_BatchQosPolicy::source_timestamp_resolution),
    boolMember("thread_safe_write", &DDS_BatchQosPolicy::thread_safe_write),
};
// Positional, so the values must follow the struct's member order. Batching is off by default; if
// only enable is turned on, the 1024-byte data limit is the bound that lets the policy pass its
// consistency check, since samples are unlimited.
constexpr DDS_BatchQosPolicy kBatchDefault = {
    DDS_BOOLEAN_FALSE,  1024, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_DURATION_INFINITE_INITIALIZER,
    DDS_DURATION_INFINITE_INITIALIZER, DDS_BOOLEAN_TRUE,
};
constexpr DDS_Long kMetaDataBytesMin = 8;

const Member kDispatchMembers[] = {
    boolMember("enable", &DDS_TopicQueryDispatchQosPolicy::enable),
    durationMember("publication_period", &DDS_TopicQueryDispatchQosPolicy::publication_period),
    longMember("samples_per_period", &DDS_TopicQueryDispatchQosPolicy::samples_per_period),
};
constexpr DDS_UnsignedLong kServiceRequestChannel = 3;

}  // namespace

extern "C" {

// ---- Asynchronous publisher ----------------------------------------------------------------------

void DDS_AsynchronousPublisherQosPolicy_initialize(struct DDS_AsynchronousPublisherQosPolicy *self)
{
    *self = asyncDefault();
}

// Expects a record that is already initialized, since its CPU lists are copied into. A raw record
// goes through initialize instead, which overwrites the whole struct and frees nothing.
void DDS_AsynchronousPublisherQosPolicy_get_default(struct DDS_AsynchronousPublisherQosPolicy *self)
{
    // Copied member by member, so that CPU lists the record already owns are emptied, not lost.
    Async defaults = asyncDefault();
    (void) DDS_AsynchronousPublisherQosPolicy_copy(self, &defaults);
    DDS_AsynchronousPublisherQosPolicy_finalize(&defaults);
}

// Releases what the thread settings own; the flags and the blocking kind hold no memory and keep
// their values.
void DDS_AsynchronousPublisherQosPolicy_finalize(struct DDS_AsynchronousPublisherQosPolicy *self)
{
    for (const auto &thread : kThreads) {
        DDS_ThreadSettings_t_finalize(&(self->*thread.settings));
    }
}

// Returns self on success and null on failure. The flags and the kind are written first and the
// threads follow in table order, so after a failed thread copy the target holds a mix of new and
// old settings and still has to be finalized.
struct DDS_AsynchronousPublisherQosPolicy *DDS_AsynchronousPublisherQosPolicy_copy(
        struct DDS_AsynchronousPublisherQosPolicy *self, const struct DDS_AsynchronousPublisherQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    self->disable_asynchronous_write = src->disable_asynchronous_write;
    self->disable_asynchronous_batch = src->disable_asynchronous_batch;
    self->asynchronous_batch_blocking_kind = src->asynchronous_batch_blocking_kind;
    self->disable_topic_query_publication = src->disable_topic_query_publication;
    // The threads go through their own copy function because plain struct assignment would make
    // two records share one CPU list buffer.
    for (const auto &thread : kThreads) {
        if (DDS_ThreadSettings_t_copy(&(self->*thread.settings), &(src->*thread.settings)) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "thread_settings");
            return nullptr;
        }
    }
    return self;
}

// A null on either side gives false, even when both are null, so two absent policies count as
// different.
DDS_Boolean DDS_AsynchronousPublisherQosPolicy_equals(const struct DDS_AsynchronousPublisherQosPolicy *a,
                                                      const struct DDS_AsynchronousPublisherQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool equal = a->disable_asynchronous_write == b->disable_asynchronous_write &&
                       DDS_ThreadSettings_is_equal(&a->thread, &b->thread) &&
                       a->disable_asynchronous_batch == b->disable_asynchronous_batch &&
                       DDS_ThreadSettings_is_equal(&a->asynchronous_batch_thread, &b->asynchronous_batch_thread) &&
                       a->asynchronous_batch_blocking_kind == b->asynchronous_batch_blocking_kind &&
                       a->disable_topic_query_publication == b->disable_topic_query_publication &&
                       DDS_ThreadSettings_is_equal(&a->topic_query_publication_thread,
                                                   &b->topic_query_publication_thread);
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Writes nothing when the context has already failed, when there is no policy, or when the policy
// equals the base. Otherwise the base's fields are handed to the helpers beside the policy's own.
// print_private reaches the thread settings but not the flags or the kind.
void DDS_AsynchronousPublisherQosPolicy_save(const struct DDS_AsynchronousPublisherQosPolicy *self,
                                             const struct DDS_AsynchronousPublisherQosPolicy *base,
                                             DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    constexpr const char *element = "asynchronous_publisher";
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_AsynchronousPublisherQosPolicy_equals(self, base))) {
        return;
    }
    auto saveBool = [&](const char *name, DDS_Boolean Async::*field) {
        DDS_XMLHelper_save_bool(name, self->*field, base != nullptr ? &(base->*field) : nullptr, DDS_BOOLEAN_FALSE,
                                context);
    };
    auto saveThread = [&](const char *name, DDS_ThreadSettings_t Async::*field) {
        DDS_ThreadSettings_save(name, &(self->*field), base != nullptr ? &(base->*field) : nullptr, print_private,
                                context);
    };
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    saveBool("disable_asynchronous_write", &Async::disable_asynchronous_write);
    saveThread("thread", &Async::thread);
    saveBool("disable_asynchronous_batch", &Async::disable_asynchronous_batch);
    saveThread("asynchronous_batch_thread", &Async::asynchronous_batch_thread);
    // saveEnum is given the base value by address, so the enum is first copied into a DDS_Long.
    // The 0 used without a base is never passed on, because the pointer is then null.
    const DDS_Long kind = self->asynchronous_batch_blocking_kind;
    const DDS_Long baseKind = base != nullptr ? base->asynchronous_batch_blocking_kind : 0;
    if (!saveEnum("DDS_AsynchronousPublisherQosPolicy_save", element, "asynchronous_batch_blocking_kind",
                  kBlockingKinds, kind, base != nullptr ? &baseKind : nullptr, context)) {
        return;
    }
    saveBool("disable_topic_query_publication", &Async::disable_topic_query_publication);
    saveThread("topic_query_publication_thread", &Async::topic_query_publication_thread);
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Fills core field by field and checks the blocking kind last. On an unknown kind it returns
// DDS_RETCODE_BAD_PARAMETER with flags and threads already written and core's kind left as it was,
// so the caller must not take core for a finished policy.
DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(
        const struct DDS_AsynchronousPublisherQosPolicy *self, struct DAVEAsynchronousPublisherQosPolicy *core)
{
    core->disableAsynchronousWrite = exactlyOne(self->disable_asynchronous_write);
    core->disableAsynchronousBatch = exactlyOne(self->disable_asynchronous_batch);
    core->disableTopicQueryPublication = exactlyOne(self->disable_topic_query_publication);
    for (const auto &thread : kThreads) {
        const DDS_ThreadSettings_t &settings = self->*thread.settings;
        DAVEThreadProperty &property = core->*thread.core;
        property.priority = settings.priority;
        property.stackSize = settings.stack_size;
        property.options = settings.mask;
        // A CPU list the bitmap cannot hold is reported by the conversion itself.
        (void) DDS_ThreadSettings_cpuListToBitmap(&property.cpuBitmap, &settings);
    }
    if (!isBlockingKind(self->asynchronous_batch_blocking_kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                         "blocking kind (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->asynchronousBatchBlockingKind = self->asynchronous_batch_blocking_kind;
    return DDS_RETCODE_OK;
}

// Mirrors the conversion above, with the same late check: a bad kind is reported after the flags
// and threads of self have changed. The CPU lists are rebuilt inside self's existing thread
// settings, so self must have been initialized.
DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(
        struct DDS_AsynchronousPublisherQosPolicy *self, const struct DAVEAsynchronousPublisherQosPolicy *core)
{
    self->disable_asynchronous_write = isOne(core->disableAsynchronousWrite);
    self->disable_asynchronous_batch = isOne(core->disableAsynchronousBatch);
    self->disable_topic_query_publication = isOne(core->disableTopicQueryPublication);
    for (const auto &thread : kThreads) {
        DDS_ThreadSettings_t &settings = self->*thread.settings;
        const DAVEThreadProperty &property = core->*thread.core;
        settings.priority = property.priority;
        settings.stack_size = property.stackSize;
        settings.mask = property.options;
        (void) DDS_ThreadSettings_CpuListFromBitmap(&property.cpuBitmap, &settings);
    }
    if (!isBlockingKind(core->asynchronousBatchBlockingKind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                         "blocking kind (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The check above has matched the number to a listed kind, so the cast cannot produce an enum
    // value outside the table.
    self->asynchronous_batch_blocking_kind =
            static_cast<DDS_AsynchronousBatchBlockingKind>(core->asynchronousBatchBlockingKind);
    return DDS_RETCODE_OK;
}

// ---- Batch ---------------------------------------------------------------------------------------

void DDS_BatchQosPolicy_get_default(struct DDS_BatchQosPolicy *self)
{
    *self = kBatchDefault;
}

DDS_Boolean DDS_BatchQosPolicy_equals(const struct DDS_BatchQosPolicy *a, const struct DDS_BatchQosPolicy *b)
{
    return recordEquals(kBatchMembers, a, b);
}

// A disabled batch passes whatever its limits are, so switching enable on can expose values that
// were never checked.
DDS_Boolean DDS_BatchQosPolicy_is_consistentI(const struct DDS_BatchQosPolicy *self)
{
    if (!self->enable) {
        return DDS_BOOLEAN_TRUE;
    }
    // A batch needs a bound on its bytes or its samples; the flush delay does not count as one
    // here. Data bytes of 1024 with unlimited samples pass, and so do unlimited bytes with 10
    // samples.
    if (self->max_data_bytes == DDS_LENGTH_UNLIMITED && self->max_samples == DDS_LENGTH_UNLIMITED) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "max_data_bytes",
                         "max_samples");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->max_data_bytes != DDS_LENGTH_UNLIMITED && self->max_data_bytes < 1) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "max_data_bytes");
        return DDS_BOOLEAN_FALSE;
    }
    // A finite metadata limit has its own floor: 8 passes and 7 fails, while the data and sample
    // limits start at 1.
    if (self->max_meta_data_bytes != DDS_LENGTH_UNLIMITED && self->max_meta_data_bytes < kMetaDataBytesMin) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "max_meta_data_bytes");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->max_samples != DDS_LENGTH_UNLIMITED && self->max_samples < 1) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "max_samples");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_BatchQosPolicy_save(const struct DDS_BatchQosPolicy *self, const struct DDS_BatchQosPolicy *base,
                             struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_BatchQosPolicy_save", "batch", kBatchMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

// The three limits go across unchanged, the unlimited value included, and the two delays change to
// the core's NTP form. enable is copied directly, while thread_safe_write goes through toWord.
void DDS_BatchQosPolicy_to_presentation_qos_policy(const struct DDS_BatchQosPolicy *self,
                                                   struct DAVEBatchQosPolicy *core)
{
    core->enable = self->enable;
    core->maxDataBytes = self->max_data_bytes;
    core->maxMetaDataBytes = self->max_meta_data_bytes;
    core->maxSamples = self->max_samples;
    core->maxFlushDelay = toNtp(self->max_flush_delay);
    core->sourceTimestampResolution = toNtp(self->source_timestamp_resolution);
    core->threadSafeWrite = toWord(self->thread_safe_write);
}

void DDS_BatchQosPolicy_from_presentation_qos_policy(struct DDS_BatchQosPolicy *self,
                                                     const struct DAVEBatchQosPolicy *core)
{
    self->enable = static_cast<DDS_Boolean>(core->enable);
    self->max_data_bytes = core->maxDataBytes;
    self->max_meta_data_bytes = core->maxMetaDataBytes;
    self->max_samples = core->maxSamples;
    self->max_flush_delay = fromNtp(core->maxFlushDelay);
    self->source_timestamp_resolution = fromNtp(core->sourceTimestampResolution);
    self->thread_safe_write = fromWord(core->threadSafeWrite);
}

// ---- Topic-query dispatch ------------------------------------------------------------------------

void DDS_TopicQueryDispatchQosPolicy_get_default(struct DDS_TopicQueryDispatchQosPolicy *self)
{
    self->enable = DDS_BOOLEAN_FALSE;
    self->publication_period = {1, 0};
    self->samples_per_period = DDS_LENGTH_UNLIMITED;
}

// The record owns no memory, so setting the defaults is enough for raw storage and used records
// alike.
void DDS_TopicQueryDispatchQosPolicy_initialize(struct DDS_TopicQueryDispatchQosPolicy *self)
{
    DDS_TopicQueryDispatchQosPolicy_get_default(self);
}

// Null arguments are treated differently: a null self returns null, while a null src is logged and
// returns self unchanged. A non-null result therefore does not prove that anything was copied.
struct DDS_TopicQueryDispatchQosPolicy *DDS_TopicQueryDispatchQosPolicy_copy(
        struct DDS_TopicQueryDispatchQosPolicy *self, const struct DDS_TopicQueryDispatchQosPolicy *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return self;
    }
    *self = *src;
    return self;
}

DDS_Boolean DDS_TopicQueryDispatchQosPolicy_equals(const struct DDS_TopicQueryDispatchQosPolicy *a,
                                                   const struct DDS_TopicQueryDispatchQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return membersEqual(kDispatchMembers, a, b) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Relates this policy to two facts held elsewhere and passed in by the caller: whether batching is
// on and which builtin channels are enabled. The first conflict found is logged and ends the
// check.
DDS_Boolean DDS_TopicQueryDispatchQosPolicy_is_consistentI(const struct DDS_TopicQueryDispatchQosPolicy *self,
                                                           DDS_Boolean batch_enabled,
                                                           DDS_UnsignedLong enabled_builtin_channels)
{
    if (batch_enabled && self->enable) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_sss, "topic_query_dispatch", "batch",
                         "Both policies currently not supported together");
        return DDS_BOOLEAN_FALSE;
    }
    // Comparing with the whole mask demands both of its bits: enabled channels of 7 pass, while 1
    // leaves 1 rather than 3 and fails.
    if (!batch_enabled && self->enable &&
        (enabled_builtin_channels & kServiceRequestChannel) != kServiceRequestChannel) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_sss, "topic_query_dispatch", "enabled_builtin_channels",
                         "the service request channel must be enabled to support topic_query_dispatch");
        return DDS_BOOLEAN_FALSE;
    }
    // From here on enable no longer matters: a bad period or sample count fails even for a
    // disabled policy, unlike in the batch check.
    if (!inBound(self->publication_period, DurationBound::Delay)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "publication_period");
        return DDS_BOOLEAN_FALSE;
    }
    if (!isCount(self->samples_per_period)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "samples_per_period");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TopicQueryDispatchQosPolicy_save(const struct DDS_TopicQueryDispatchQosPolicy *self,
                                          const struct DDS_TopicQueryDispatchQosPolicy *base,
                                          struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_TopicQueryDispatchQosPolicy_save", "topic_query_dispatch", kDispatchMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

// Converts without checking and returns DDS_RETCODE_OK in every case; out-of-range values have to
// be caught by the consistency check beforehand.
DDS_ReturnCode_t DDS_TopicQueryDispatchQosPolicy_to_presentation_qos_policy(
        const struct DDS_TopicQueryDispatchQosPolicy *self, struct DAVETopicQueryDispatchQosPolicy *core)
{
    core->enable = self->enable;
    core->publicationPeriod = toNtp(self->publication_period);
    core->samplesPerPeriod = self->samples_per_period;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQueryDispatchQosPolicy_from_presentation_qos_policy(
        struct DDS_TopicQueryDispatchQosPolicy *self, const struct DAVETopicQueryDispatchQosPolicy *core)
{
    self->enable = static_cast<DDS_Boolean>(core->enable);
    self->publication_period = fromNtp(core->publicationPeriod);
    self->samples_per_period = core->samplesPerPeriod;
    return DDS_RETCODE_OK;
}

}  // extern "C"
