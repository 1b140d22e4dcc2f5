/* The local participant's security state (identity, permissions, their tokens and attributes, the
 * interceptor registration, protection overheads and the pools of the remote permission checks),
 * and the topic and endpoint security attributes of local topics, writers and readers. */
#include "security/dds_c_trust_plugins_impl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "builtin/dds_c_builtin_topic_pool.h"
#include "common/dds_activity.h"
#include "dave/common/dave_types.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"

namespace {

using dds::trust::Exception;
using dds::trust::isReaderKind;
using dds::trust::isWriterKind;
using dds::trust::lookup;

// The label stands for the participant in the messages of the local state and is passed as an
// argument to their formats.
const char *const kDp = "DP";
// The bound serves twice: on the final overhead and on the bytes taken by receiver-specific MACs.
// It also keeps the rounding in getOverhead far from overflow and lets the result fit a signed
// DDS_Long, where -1 is kept for failure.
const DDS_UnsignedLong kOverheadLimit = 1000000u;

// The whole text must be one number, or the result is false and out keeps its value. Base 0 lets
// the prefix choose the base: "64" and "0x40" both give 64, and "010" gives 8. Leading blanks are
// accepted by strtoll, but a trailing one, as in "64 ", is refused.
bool parseLong(const char *text, long long *out)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look bad without this reset.
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    // Three failures are told apart from success here: a value out of range, a text without digits
    // (end did not move), and characters left after the number.
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

// These are the values the local participant starts from before access control fills the record,
// so a member the plug-in leaves alone keeps its default. The protection flags start as FALSE.
// Each required mask here lies within its supported mask, for example 4 within 7 and 2 within 3.
DDS_ParticipantTrustAttributes defaultParticipantAttributes()
{
    DDS_ParticipantTrustAttributes a;
    std::memset(&a, 0, sizeof(a));
    // The sequence is initialized after the memset, since clearing the record later would wipe the
    // header again.
    DDS_PropertySeq_initialize(&a.ac_endpoint_properties);
    a.trust_chain_supported = 7;
    a.trust_chain_required = 4;
    a.message_auth_supported = 5;
    a.message_auth_required = 4;
    a.key_establishment_supported = 3;
    a.key_establishment_required = 2;
    // The values are assigned by position, so reordering the members of that structure would
    // silently change which mask gets 3.
    a.interceptor = {3, 2, 2, 2};
    return a;
}

/* FALSE after the bad-parameter message naming the first NULL of the two arguments. */
bool present(const void *first, const char *firstName, const void *second, const char *secondName)
{
    if (first == nullptr || second == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, first == nullptr ? firstName : secondName);
        return false;
    }
    return true;
}

/* The threshold above which a type-object buffer of a pool is allocated when needed: the
 * configured one, unless the maximum is limited and smaller. */
DDS_Long typeObjectThreshold(DDS_Long maximum, DDS_Long configured)
{
    // With 4096 configured, a maximum of 8192 gives 4096 and a maximum of 2048 gives 2048.
    // Unlimited is tested first because it is a marker and not a length that can be compared.
    return maximum == DDS_LENGTH_UNLIMITED || maximum >= configured ? configured : maximum;
}

/* A new pool record of the builtin topics, zero-filled; NULL after the message when memory runs
 * out. */
template <typename Pool>
Pool *newPool(const char *label)
{
    // The parentheses make new clear the record, so limits that an initializer below does not set
    // are zero. The nothrow form gives NULL instead of an exception, which must not cross the C
    // interface. The message is written here, so callers just return FALSE.
    Pool *pool = new (std::nothrow) Pool();
    if (pool == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "%s builtin topic data pool (need %lu bytes).", label,
                                 static_cast<unsigned long>(sizeof(Pool)));
    }
    return pool;
}

void poolInitializationFailed(const char *label)
{
    DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s builtin topic data pool.\n",
                             label);
}

// A negative maximum means no limit and goes with any initial count that is not negative. An
// initial count of 16 is valid with a maximum of -1 or 16, but not with 8; zero for both is valid
// too.
bool validRange(const DDS_AllocationSettings_t &range)
{
    return range.initial_count >= 0 && (range.max_count < 0 || range.max_count >= range.initial_count);
}

// The range is translated without being checked, so the caller pairs this with validRange. An
// initial count of 16 with a maximum of -1 becomes 16 and the pool's own unlimited marker. The
// increment is always that marker and is not taken from the range.
ZIZOFastBufferPoolGrowthProperty growthOf(const DDS_AllocationSettings_t &range)
{
    ZIZOFastBufferPoolGrowthProperty growth {};
    growth.initial = range.initial_count;
    growth.maximal = range.max_count < 0 ? ZIZO_FAST_BUFFER_POOL_UNLIMITED : range.max_count;
    growth.increment = ZIZO_FAST_BUFFER_POOL_UNLIMITED;
    return growth;
}

/* The limits a publication or subscription pool shares with the other kind. */
template <typename Pool>
void setEndpointLimits(Pool *pool, const DDS_DomainParticipantResourceLimitsQosPolicy *limits)
{
    // The template relies on both pool types using the same member names. It must run before the
    // plug-in's initializePool call, which gets the pool with its limits already in place; the
    // initializers then add the limits that differ between writers and readers.
    pool->topicDataMaximumLength = limits->topic_data_max_length;
    pool->maximumPartitions = limits->max_partitions;
    pool->partitionMaximumLength = limits->max_partition_cumulative_characters;
    pool->typeCodeMaximumSerializedLength = limits->type_code_max_serialized_length;
    pool->typeObjectMaximumSerializedLength = limits->type_object_max_serialized_length;
    // Each threshold is capped by the maximum of its own form, serialized or deserialized, so that
    // a type object small enough for the maximum is never measured against a larger threshold.
    pool->serializedTypeObjectDynamicAllocationThreshold = typeObjectThreshold(
            limits->type_object_max_serialized_length, limits->serialized_type_object_dynamic_allocation_threshold);
    pool->typeObjectMaximumDeserializedLength = limits->type_object_max_deserialized_length;
    pool->deserializedTypeObjectDynamicAllocationThreshold =
            typeObjectThreshold(limits->type_object_max_deserialized_length,
                                limits->deserialized_type_object_dynamic_allocation_threshold);
    pool->usePools = 1;
}

}  // namespace

extern "C" {

// ---- Pools ---------------------------------------------------------------------------------------

/* The participant pool holds the limits a discovered participant must fit before it is converted
 * for the access-control plug-in. */
DDS_Boolean DDS_DomainParticipantTrustPlugins_initializeParticipantPool(
        DDS_DomainParticipantTrustPlugins *self, const DDS_DomainParticipantResourceLimitsQosPolicy *limits,
        ZIZOWorker *worker)
{
    // The new pool is built in a local pointer and stored in self as the last step. A failure
    // therefore deletes it and leaves participant_pool NULL, because the earlier pool was released
    // first.
    if (!present(self, "self", limits, "limits")) {
        return DDS_BOOLEAN_FALSE;
    }
    // A repeated call replaces the pool instead of leaking the earlier one. The member must thus
    // hold NULL or a pool made here; an uninitialized pointer would be released as if it were one.
    DDS_DomainParticipantTrustPlugins_finalizeParticipantPool(self);
    auto *pool = newPool<DDS_ParticipantBuiltinTopicDataPool>("Participant");
    if (pool == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The range is tested before growthOf, so a maximum below the initial count never reaches the
    // pool code.
    if (!validRange(limits->remote_participant_allocation)) {
        poolInitializationFailed("Participant");
        delete pool;
        return DDS_BOOLEAN_FALSE;
    }
    pool->propertyListMaximumLength = limits->participant_property_list_max_length;
    pool->propertyStringMaximumLength = limits->participant_property_string_max_length;
    pool->userDataMaximumLength = limits->participant_user_data_max_length;
    pool->transportInfoListMaximumLength = limits->transport_info_list_max_length;
    pool->maximumPartitions = limits->max_partitions;
    pool->partitionMaximumLength = limits->max_partition_cumulative_characters;
    pool->usePools = 1;
    const ZIZOFastBufferPoolGrowthProperty growth = growthOf(limits->remote_participant_allocation);
    if (!DDS_ParticipantBuiltinTopicDataPlugin_initializePool(pool, &growth, worker)) {
        poolInitializationFailed("Participant");
        delete pool;
        return DDS_BOOLEAN_FALSE;
    }
    // Ownership passes to self here, and from now on finalizeParticipantPool releases the pool.
    self->participant_pool = pool;
    return DDS_BOOLEAN_TRUE;
}

// The steps match those of the participant pool: release the earlier pool, allocate, set limits,
// initialize, then store. The limits come from the writer and publisher settings because this pool
// serves discovered remote writers, and remote_writer_allocation sets its size.
DDS_Boolean DDS_DomainParticipantTrustPlugins_initializePublicationPool(
        DDS_DomainParticipantTrustPlugins *self, const DDS_DomainParticipantResourceLimitsQosPolicy *limits,
        ZIZOWorker *worker)
{
    if (!present(self, "self", limits, "limits")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantTrustPlugins_finalizePublicationPool(self);
    auto *pool = newPool<DDS_PublicationBuiltinTopicDataPool>("Publication");
    if (pool == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    setEndpointLimits(pool, limits);
    pool->groupDataMaximumLength = limits->publisher_group_data_max_length;
    pool->userDataMaximumLength = limits->writer_user_data_max_length;
    pool->propertyListMaximumLength = limits->writer_property_list_max_length;
    pool->propertyStringMaximumLength = limits->writer_property_string_max_length;
    pool->dataTagListMaximumLength = limits->writer_data_tag_list_max_length;
    pool->dataTagStringMaximumLength = limits->writer_data_tag_string_max_length;
    // The two locator filter limits exist for publications only; the subscription pool has a
    // content filter limit in their place.
    pool->locatorFilterSeqMaximumLength = limits->channel_seq_max_length;
    pool->locatorFilterExpMaximumLength = limits->channel_filter_expression_max_length;
    const ZIZOFastBufferPoolGrowthProperty growth = growthOf(limits->remote_writer_allocation);
    // growthOf merely copies numbers, so calling it before the range test does no harm. The order
    // inside this condition matters: the short circuit keeps an invalid range away from the pool
    // initializer.
    if (!validRange(limits->remote_writer_allocation) ||
        !DDS_PublicationBuiltinTopicDataPlugin_initializePool(pool, &growth, worker)) {
        poolInitializationFailed("Publication");
        delete pool;
        return DDS_BOOLEAN_FALSE;
    }
    self->publication_pool = pool;
    return DDS_BOOLEAN_TRUE;
}

// This is the reader-side counterpart of the publication pool, sized by remote_reader_allocation.
// It shares setEndpointLimits with it, so a limit that applies to both kinds belongs there and not
// in one of the two functions.
DDS_Boolean DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool(
        DDS_DomainParticipantTrustPlugins *self, const DDS_DomainParticipantResourceLimitsQosPolicy *limits,
        ZIZOWorker *worker)
{
    if (!present(self, "self", limits, "limits")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantTrustPlugins_finalizeSubscriptionPool(self);
    auto *pool = newPool<DDS_SubscriptionBuiltinTopicDataPool>("Subscription");
    if (pool == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    setEndpointLimits(pool, limits);
    pool->groupDataMaximumLength = limits->subscriber_group_data_max_length;
    pool->userDataMaximumLength = limits->reader_user_data_max_length;
    pool->propertyListMaximumLength = limits->reader_property_list_max_length;
    pool->propertyStringMaximumLength = limits->reader_property_string_max_length;
    pool->dataTagListMaximumLength = limits->reader_data_tag_list_max_length;
    pool->dataTagStringMaximumLength = limits->reader_data_tag_string_max_length;
    // A subscription can carry a content filter, whose serialized length is bounded by this limit.
    pool->contentFilterPropertyMaximumSerializedLength = limits->contentfilter_property_max_length;
    const ZIZOFastBufferPoolGrowthProperty growth = growthOf(limits->remote_reader_allocation);
    if (!validRange(limits->remote_reader_allocation) ||
        !DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(pool, &growth, worker)) {
        poolInitializationFailed("Subscription");
        delete pool;
        return DDS_BOOLEAN_FALSE;
    }
    self->subscription_pool = pool;
    return DDS_BOOLEAN_TRUE;
}

// The result is TRUE even for a NULL self, so callers need no test. The plug-in's finalizer runs
// before the delete because it works on the pool record itself.
DDS_Boolean DDS_DomainParticipantTrustPlugins_finalizeParticipantPool(DDS_DomainParticipantTrustPlugins *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(self->participant_pool);
    delete self->participant_pool;
    self->participant_pool = nullptr;
    return DDS_BOOLEAN_TRUE;
}

// Clearing the member after the delete makes a second call do nothing. The initializer depends on
// this as well: it calls this function first, and a later failure then leaves NULL and not a
// dangling pointer.
DDS_Boolean DDS_DomainParticipantTrustPlugins_finalizePublicationPool(DDS_DomainParticipantTrustPlugins *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self->publication_pool != nullptr) {
        DDS_PublicationBuiltinTopicDataPlugin_finalizePool(self->publication_pool);
        delete self->publication_pool;
        self->publication_pool = nullptr;
    }
    return DDS_BOOLEAN_TRUE;
}

// The contents go first, then the record, then the pointer, as for the publication pool. A NULL
// self or an absent pool counts as success.
DDS_Boolean DDS_DomainParticipantTrustPlugins_finalizeSubscriptionPool(DDS_DomainParticipantTrustPlugins *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self->subscription_pool != nullptr) {
        DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(self->subscription_pool);
        delete self->subscription_pool;
        self->subscription_pool = nullptr;
    }
    return DDS_BOOLEAN_TRUE;
}

// The three pools are made in a fixed order, and the first failure ends the call. A pool made
// before that failure stays in self until its finalize function runs or a new initialization
// replaces it. The specific cause is logged by the called function; the message here adds which
// kind of remote entity is affected.
DDS_Boolean DDS_DomainParticipantTrustPlugins_initializePools(DDS_DomainParticipantTrustPlugins *self,
                                                              const DDS_DomainParticipantResourceLimitsQosPolicy *limits,
                                                              ZIZOWorker *worker)
{
    if (!present(self, "self", limits, "limits")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DomainParticipantTrustPlugins_initializeParticipantPool(self, limits, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                 "Remote %s permissions checking pool.\n", "DP");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DomainParticipantTrustPlugins_initializePublicationPool(self, limits, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                 "Remote %s permissions checking pool.\n", "DW");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool(self, limits, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                 "Remote %s permissions checking pool.\n", "DR");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Conversions ---------------------------------------------------------------------------------

DDS_Boolean DDS_ParticipantTrustAlgorithmInfo_toPresentation(DDS_UnsignedLong *core,
                                                             const DDS_ParticipantTrustAlgorithmInfo *in)
{
    if (!present(core, "core", in, "in")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The size comes from the array in the source structure, so core must have room for that many
    // words. A change of the array length needs the same change in the core record.
    std::memcpy(core, in->value, sizeof(in->value));
    return DDS_BOOLEAN_TRUE;
}

// The four words have a fixed order, with the supported mask first. Callers pass a pointer into
// the middle of the full algorithm list, where these masks begin, and not the start of that list.
DDS_Boolean DDS_ParticipantTrustInterceptorAlgorithmInfo_fromPresentation(
        DDS_ParticipantTrustInterceptorAlgorithmInfo *out, const DDS_UnsignedLong *core)
{
    if (!present(out, "out", core, "core")) {
        return DDS_BOOLEAN_FALSE;
    }
    out->supported_mask = core[0];
    out->builtin_endpoints_required_mask = core[1];
    out->builtin_kx_endpoints_required_mask = core[2];
    out->user_endpoints_default_required_mask = core[3];
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ParticipantTrustAlgorithmInfo_fromPresentation(DDS_ParticipantTrustAlgorithmInfo *out,
                                                               const DDS_UnsignedLong *core)
{
    if (!present(out, "out", core, "core")) {
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(out->value, core, sizeof(out->value));
    return DDS_BOOLEAN_TRUE;
}

// Here the required mask comes first and the supported mask second. That is the reverse of the
// participant form above, where word 0 is the supported mask, so the two layouts must not be read
// with each other's functions.
DDS_Boolean DDS_EndpointTrustInterceptorAlgorithmInfo_toPres(DDS_UnsignedLong *core,
                                                             const DDS_EndpointTrustInterceptorAlgorithmInfo *in)
{
    if (!present(core, "core", in, "in")) {
        return DDS_BOOLEAN_FALSE;
    }
    core[0] = in->required_mask;
    core[1] = in->supported_mask;
    return DDS_BOOLEAN_TRUE;
}

// ---- Overheads -----------------------------------------------------------------------------------

DDS_Long DDS_DomainParticipantTrustPlugins_getOverhead(const DDS_DomainParticipantQos *qos, const char *property_name,
                                                       DDS_UnsignedLong base, DDS_UnsignedLong extra,
                                                       DDS_TrustInterceptorPlugin *interceptor, DDS_Long count,
                                                       const DDS_TrustOverheadBoundFunction *functions)
{
    // The overhead comes from the first source that applies: the property, then the largest bound
    // the plug-in functions report, then base plus extra. The extra is part of the last source
    // only. With base 56 and four receiver MACs at 20 bytes, the fallback is 56 + 80 = 136.
    const DDS_UnsignedLong fallback = base + extra;
    DDS_UnsignedLong value = fallback;
    const DDS_Property_t *property = qos != nullptr ? lookup(&qos->property, property_name) : nullptr;
    if (property != nullptr) {
        long long parsed = -1;
        // A property that is set but negative or unreadable leads to the fallback and does not
        // bring the plug-in functions back into play. A number above 32 bits is clamped to
        // 0xffffffff, so that it fails the limit below instead of wrapping to a small value. A
        // property of 0 is accepted.
        value = parseLong(property->value, &parsed) && parsed >= 0
                        ? (parsed > 0xffffffffLL ? 0xffffffffu : static_cast<DDS_UnsignedLong>(parsed))
                        : fallback;
    } else {
        bool any = false;
        DDS_UnsignedLong largest = 0;
        // A NULL table of functions gives no rounds, and a NULL entry is skipped, so a plug-in may
        // leave these slots empty.
        for (DDS_Long i = 0; functions != nullptr && i < count; ++i) {
            if (functions[i] == nullptr) {
                continue;
            }
            DDS_TrustPluginException ex = DDS_TRUST_PLUGIN_EXCEPTION_INITIALIZER;
            // The exception record is there because the calling convention wants one. Its content
            // is not read: whatever number the function returns counts as its bound.
            const DDS_UnsignedLong bound = functions[i](interceptor, 0, &ex);
            // The flag lets the first bound in whatever its value is. It also separates a plug-in
            // that reports 0, which is used, from one without any function, which leads to the
            // fallback.
            largest = !any || bound > largest ? bound : largest;
            any = true;
        }
        value = any ? largest : fallback;
    }
    // The comparison is made before rounding. The limit is itself a multiple of 4, so rounding an
    // accepted value cannot go past it: 999998 becomes 1000000.
    if (value > kOverheadLimit) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILURE_TEMPLATE, "overhead exceeds %u bytes.\n",
                                 static_cast<unsigned>(kOverheadLimit));
        return -1;
    }
    // The result is rounded up to a multiple of 4: 57 becomes 60, and 56 stays 56. Callers must
    // test for a negative result, which cannot come from this line.
    return static_cast<DDS_Long>((value + 3u) & ~3u);
}

// ---- Local participant state -----------------------------------------------------------------------

void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(DDS_DomainParticipantTrustPlugins *self,
                                                                           DDS_ParticipantTrustHandles *handles,
                                                                           ZIZOWorker * /*worker*/)
{
    if (self == nullptr || self->suite == nullptr || handles == nullptr) {
        return;
    }
    DDS_TrustPluginSuite *suite = self->suite;
    // The handles go back in the reverse of the order in which they were obtained. The
    // registration was made with the identity and permissions handles, and the permissions were
    // validated from the identity, so each handle is released while those it was built on still
    // exist.
    if (handles->crypto != DDS_TRUST_PLUGIN_HANDLE_NIL) {
        Exception ex;
        if (!suite->interceptor.unregister_participant(&suite->interceptor, handles->crypto, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, "DP.%s%s\n",
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
        // The handle is cleared even if the plug-in refused it. A second call then skips it, and a
        // refusal does not keep the next handles from being returned.
        handles->crypto = DDS_TRUST_PLUGIN_HANDLE_NIL;
    }
    if (handles->permissions != DDS_TRUST_PLUGIN_HANDLE_NIL) {
        Exception ex;
        if (!suite->access_control.return_permission_handle(&suite->access_control, handles->permissions, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Permissions handle.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
        handles->permissions = DDS_TRUST_PLUGIN_HANDLE_NIL;
    }
    if (handles->identity != DDS_TRUST_PLUGIN_HANDLE_NIL) {
        Exception ex;
        if (!suite->authentication.return_identity_handle(&suite->authentication, handles->identity, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity handle.%s%s\n",
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
        handles->identity = DDS_TRUST_PLUGIN_HANDLE_NIL;
    }
}

// Tokens go back before the handles they were obtained from. With tokens NULL just the handles are
// returned. A failure is logged and the rest continues, since a caller that is shutting down could
// do nothing with an early stop.
void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityState(DDS_DomainParticipantTrustPlugins *self,
                                                                         DDS_ParticipantTrustHandles *handles,
                                                                         DDS_ParticipantTrustTokens *tokens,
                                                                         ZIZOWorker *worker)
{
    if (self == nullptr || self->suite == nullptr) {
        return;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    DDS_TrustPluginSuite *suite = self->suite;
    if (tokens != nullptr) {
        Exception ex;
        if (!suite->access_control.return_permissions_token(&suite->access_control, &tokens->permissions_token,
                                                            &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Permissions token.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
        // The second call gets a record of its own, so a message left by the permissions call
        // cannot appear in the text about the identity token.
        Exception ex2;
        if (!suite->authentication.return_identity_token(&suite->authentication, &tokens->identity_token, &ex2.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity token.%s%s\n",
                                     DDS_TRUST_PLUGIN_MESSAGE(ex2.value));
        }
    }
    // The handles may be NULL at this point, because the called function tests them itself.
    DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(self, handles, worker);
}

// The plug-ins are asked in a fixed order: identity, permissions, attributes, permission to create
// the participant, tokens, then the interceptor registration. Later steps use the handles of
// earlier ones. The three handles must be nil on entry, because a failure returns whichever is not
// nil. On TRUE the caller holds handles and tokens and gives them back with
// returnLocalParticipantSecurityState.
DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
        DDS_DomainParticipantTrustPlugins *self, DDS_ParticipantTrustHandles *handles,
        DDS_ParticipantTrustCoreRecord *record, DDS_ParticipantTrustTokens *tokens,
        DDS_ParticipantTrustOverheads *overheads, DAVEGuid *guid, DDS_Long domain_id, const DDS_DomainParticipantQos *qos,
        ZIZOWorker *worker)
{
    if (self == nullptr || self->suite == nullptr || handles == nullptr || record == nullptr || tokens == nullptr ||
        overheads == nullptr || guid == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr || self->suite == nullptr ? "self" : "argument");
        return DDS_BOOLEAN_FALSE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    DDS_TrustPluginSuite *suite = self->suite;
    DDS_TrustAuthenticationPlugin *A = &suite->authentication;
    DDS_TrustAccessControlPlugin *AC = &suite->access_control;
    DDS_TrustInterceptorPlugin *I = &suite->interceptor;
    // These flags record what was really obtained, since a token or attribute record has no nil
    // value that the revert code could test.
    bool identityToken = false;
    bool permissionsToken = false;
    bool attributesHeld = false;
    bool ok = false;
    // The defaults are in place before the plug-in call, so that members it does not write have
    // defined values in the subset tests further down.
    DDS_ParticipantTrustAttributes attributes = defaultParticipantAttributes();
    DDS_ParticipantTrustAttributes narrowed = defaultParticipantAttributes();
    const DDS_Property_t *loadPlugin = lookup(&qos->property, "com.vox.serv.load_plugin");
    // The property's value is the prefix of the plug-in's own property names. With a value of
    // "abc" the names start with "abc.", and without the property they start with the dot.
    const char *prefix = loadPlugin != nullptr && loadPlugin->value != nullptr ? loadPlugin->value : "";
    std::string name;
    // The record starts as zero, so bits and flags set in later steps can be added without first
    // clearing them.
    std::memset(record, 0, sizeof(*record));
    /* 1. */
    DDS_GUID_t candidate;
    // The caller's GUID is offered as a candidate. The plug-in answers with an adjusted one, which
    // replaces the caller's value in step 3.
    DDS_GUID_copy_from_pres_guid(&candidate, guid);
    DDS_GUID_t adjusted = DDS_GUID_UNKNOWN;
    // The loop runs once and exists so that break leads from a failed step to the common clean-up
    // below. A break inside a nested loop or switch would leave only that inner construct, so
    // later additions need care.
    do {
        /* 2. */
        {
            Exception ex;
            const DDS_TrustValidationResult result = A->validate_local_identity(A, &handles->identity, &adjusted,
                                                                                domain_id, qos, &candidate, &ex.value);
            // Both conditions must hold: a result of OK with a nil handle is a failure too,
            // because the following steps all depend on this handle.
            if (result != DDS_TRUST_VALIDATION_OK || handles->identity == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                         "Local identity.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
        }
        /* 3. */
        DDS_GUID_copy_to_pres_guid(&adjusted, guid);
        {
            // Only the first 12 of the 16 octets are compared, so a key with zeros there is
            // refused whatever its last four octets hold. The caller's GUID has already been
            // overwritten by then and is not restored on failure.
            static const DDS_Octet kZero[12] = {0};
            if (std::memcmp(adjusted.value, kZero, sizeof(kZero)) == 0) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                         "validate_local_identity is prohibited from outputting an "
                                         "adjusted_participant_key with all zeros between bytes 0-11.%s%s\n",
                                         "", "");
                break;
            }
        }
        /* 4. */
        {
            Exception ex;
            if (!A->get_identity_token(A, &tokens->identity_token, handles->identity, &ex.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Identity token.%s%s\n",
                                         DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
            // Set after the call succeeded, so that the revert code does not return a token the
            // plug-in never gave out.
            identityToken = true;
        }
        /* 5. */
        {
            Exception ex;
            // This call reports failure through a nil handle and not through a separate result, so
            // the handle itself is tested.
            handles->permissions = AC->validate_local_permissions(AC, handles->identity, domain_id, qos, &ex.value);
            if (handles->permissions == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                         "Local permissions.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
            // The core record keeps its own copy of the handle, which the topic and endpoint
            // checks use later. It must be cleared when the handle is returned, as the revert code
            // does.
            record->permissions_handle = handles->permissions;
        }
        /* 6. */
        {
            Exception ex;
            if (!AC->get_participant_sec_attributes(AC, &attributes, handles->permissions, domain_id, &ex.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                         "%s access control security attributes.%s%s\n", kDp,
                                         DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
            // From here on the attribute record belongs to access control and must go back to it
            // in step 19, whichever way the remaining steps end.
            attributesHeld = true;
        }
        /* 7. The authentication plug-in may narrow a copy. */
        narrowed = attributes;
        {
            Exception ex;
            // The authentication plug-in gets the copy, so access control's record stays as it was
            // for the comparison in step 8 and for its return in step 19. The assignment copies
            // the property sequence's header and not its elements, so the copy must not be
            // returned as well.
            if (!A->set_participant_sec_attributes(A, &narrowed, &ex.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                         "%s authentication security attributes.%s%s\n", kDp,
                                         DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
        }
        /* 8. */
        if ((narrowed.trust_chain_supported & ~attributes.trust_chain_supported) != 0 ||
            (narrowed.message_auth_supported & ~attributes.message_auth_supported) != 0 ||
            (narrowed.key_establishment_supported & ~attributes.key_establishment_supported) != 0) {
            // An algorithm bit that is set in the narrowed mask but not in access control's mask
            // survives the and-not. If access control allows 5, then 1 passes because 1 & ~5 is 0,
            // while 2 fails because 2 & ~5 is 2. Just the supported masks are compared here.
            DDSLog_exceptionTemplate(
                    DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                    "The Authentication Plugin should only provide a list of supported algorithms that is a subset "
                    "of the algorithms allowed by Access Control plugin. Access Control: message authentication "
                    "0x%08X, trust chain 0x%08X, key establishment 0x%08X; Authentication: message authentication "
                    "0x%08X, trust chain 0x%08X, key establishment 0x%08X.\n",
                    attributes.message_auth_supported, attributes.trust_chain_supported,
                    attributes.key_establishment_supported, narrowed.message_auth_supported,
                    narrowed.trust_chain_supported, narrowed.key_establishment_supported);
            break;
        }
        /* 9. */
        if (attributes.allow_unauthenticated_participants && attributes.is_rtps_protected) {
            // A participant that did not authenticate has exchanged no keys with this one, so it
            // could not take part in protected RTPS messages. The test looks at is_rtps_protected;
            // protection by a pre-shared key may be combined with unauthenticated participants.
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "is_rtps_axk_protected = TRUE is incompatible with "
                                     "allow_unauthenticated_participants = TRUE.%s%s\n",
                                     "", "");
            break;
        }
        /* 10. */
        self->allow_unauthenticated = attributes.allow_unauthenticated_participants ? 1 : 0;
        // The same decision is kept in the adapter and in the core record, reduced to 1 or 0 in
        // both. A change to one has to be made in the other.
        record->allow_unauthenticated_participants = attributes.allow_unauthenticated_participants ? 1 : 0;
        record->is_access_protected = attributes.is_access_protected ? 1 : 0;
        {
            DDS_Boolean mutableDiscovery = DDS_BOOLEAN_FALSE;
            const DDS_Property_t *p = lookup(&qos->property,
                                             "dds.participant.trust_plugins.is_non_secure_participant_discovery_mutable");
            // The property wins when it is present and reads as a boolean. If it is missing or
            // cannot be parsed, the default is TRUE exactly when pre-shared key protection is on.
            if (p == nullptr || DDSPropertyQosPolicy_propertyValueToBoolean(p->value, &mutableDiscovery) !=
                                        DDS_RETCODE_OK) {
                mutableDiscovery = attributes.is_rtps_psk_protected;
            }
            record->is_non_secure_participant_discovery_mutable = mutableDiscovery ? 1 : 0;
        }
        // The valid bit is set whatever the protections are, so an unprotected participant is
        // still distinct from a cleared record. The key revision bit is added at the end of step
        // 18.
        record->attributes_mask = DDS_PARTICIPANT_TRUST_MASK_VALID |
                                  (attributes.is_rtps_protected ? DDS_PARTICIPANT_TRUST_MASK_RTPS_PROTECTED : 0u) |
                                  (attributes.is_rtps_psk_protected ? DDS_PARTICIPANT_TRUST_MASK_RTPS_PSK_PROTECTED : 0u) |
                                  (attributes.is_discovery_protected ? DDS_PARTICIPANT_TRUST_MASK_DISCOVERY_PROTECTED
                                                                     : 0u) |
                                  (attributes.is_liveliness_protected ? DDS_PARTICIPANT_TRUST_MASK_LIVELINESS_PROTECTED
                                                                      : 0u);
        record->plugin_participant_attributes = attributes.plugin_participant_attributes;
        /* 11. */
        {
            Exception ex;
            // Access control is asked about the creation itself before the interceptor registers
            // anything, so a refused participant never gets a crypto handle.
            if (!AC->check_create_participant(AC, handles->permissions, domain_id, qos, &ex.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s.%s%s\n", kDp,
                                         DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
        }
        /* 12. */
        {
            Exception ex;
            // This token is stored in the adapter and not in the caller's token structure, unlike
            // the identity and permissions tokens.
            if (!AC->get_permissions_credential_token(AC, &self->permissions_credential_token, handles->permissions,
                                                      &ex.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                         "Local credential token.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
        }
        /* 13. */
        {
            Exception ex;
            if (!AC->get_permissions_token(AC, &tokens->permissions_token, handles->permissions, &ex.value)) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                         "Local permissions token.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
            permissionsToken = true;
        }
        /* 14. */
        DDS_ParticipantTrustAlgorithmInfo algorithms = DDS_PARTICIPANT_TRUST_ALGORITHM_INFO_DEFAULT;
        {
            Exception ex;
            // The interceptor gets access control's attributes, not the narrowed copy. The
            // algorithm list goes in with its default values and may be changed by the plug-in,
            // which is why it is read back in step 15 after the call.
            handles->crypto = I->register_local_participant(I, &algorithms, handles->identity, handles->permissions,
                                                            &qos->property.value, &attributes, &ex.value);
            if (handles->crypto == DDS_TRUST_PLUGIN_HANDLE_NIL) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_REGISTER_TEMPLATE, "Local %s.%s%s\n",
                                         kDp, DDS_TRUST_PLUGIN_MESSAGE(ex.value));
                break;
            }
        }
        /* 15. */
        DDS_ParticipantTrustInterceptorAlgorithmInfo ciphers;
        // The masks of the interceptor are a block of four words inside the algorithm list, hence
        // the offset added to the array.
        DDS_ParticipantTrustInterceptorAlgorithmInfo_fromPresentation(
                &ciphers, algorithms.value + DDS_PARTICIPANT_TRUST_ALGORITHM_INTERCEPTOR_INDEX);
        // This is the same subset rule as in step 8. If access control supports 3, a cipher mask
        // of 2 passes, while 7 leaves 7 & ~3 = 4 and is refused.
        if ((ciphers.supported_mask & ~attributes.interceptor.supported_mask) != 0) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "The Interceptor Plugin's supported cryptographic algorithms (0x%08X) must be a "
                                     "subset of the Access Control Plugin's supported cryptographic algorithms "
                                     "(0x%08X).",
                                     ciphers.supported_mask, attributes.interceptor.supported_mask);
            break;
        }
        {
            // The core record joins two sources: words 0 to 5 come from the attributes narrowed by
            // authentication, and the words after them stay as the interceptor registration left
            // them.
            DDS_ParticipantTrustAlgorithmInfo info = algorithms;
            info.value[0] = narrowed.trust_chain_supported;
            info.value[1] = narrowed.trust_chain_required;
            info.value[2] = narrowed.message_auth_supported;
            info.value[3] = narrowed.message_auth_required;
            info.value[4] = narrowed.key_establishment_supported;
            info.value[5] = narrowed.key_establishment_required;
            DDS_ParticipantTrustAlgorithmInfo_toPresentation(record->algorithm_info, &info);
        }
        /* 16. */
        record->preunregister_supported =
                I->preunregister_datawriter != nullptr && I->preunregister_datareader != nullptr ? 1 : 0;
        name = std::string(prefix) + ".authentication.participant_discovery_protection_key";
        // The presence of the property is enough to switch the feature on; its value is not read
        // here.
        if (lookup(&qos->property, name.c_str()) != nullptr) {
            DDS_Boolean disabled = DDS_BOOLEAN_FALSE;
            const DDS_Property_t *p =
                    lookup(&qos->property, "dds.participant.discovery_config.disable_signature_validation");
            // The two settings contradict each other, so the combination is refused instead of
            // letting one win. A validation property that is missing, unreadable or false raises
            // no conflict.
            if (p != nullptr && DDSPropertyQosPolicy_propertyValueToBoolean(p->value, &disabled) == DDS_RETCODE_OK &&
                disabled) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                         "'authentication.participant_discovery_protection_key' can't be set if "
                                         "'dds.participant.discovery_config.disable_signature_validation' is already "
                                         "set.\n");
                break;
            }
            record->participant_discovery_protection_key = 1;
        }
        /* 17. */
        DDS_UnsignedLong extra = 0;
        {
            name = std::string(prefix) + ".cryptography.max_receiver_specific_macs";
            const DDS_Property_t *p = lookup(&qos->property, name.c_str());
            long long macs = 0;
            // A missing, unreadable, zero or negative count adds nothing, and the overhead
            // fallbacks then consist of the base alone.
            if (p != nullptr && parseLong(p->value, &macs) && macs > 0) {
                const unsigned long long bytes = static_cast<unsigned long long>(macs) * 20u;
                // The limit is applied before the value is narrowed to 32 bits. A count of 50000
                // gives exactly 1000000 bytes and passes, while 50001 gives 1000020 and fails.
                if (bytes > kOverheadLimit) {
                    DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_PRECONDITION_TEMPLATE,
                                             "Receiver-specific MAC address overhead is %u bytes, which exceeds limit "
                                             "of %u bytes.\n",
                                             static_cast<unsigned>(bytes > 0xffffffffull ? 0xffffffffull : bytes),
                                             static_cast<unsigned>(kOverheadLimit));
                    break;
                }
                extra = static_cast<DDS_UnsignedLong>(bytes);
            }
        }
        {
            // The interceptor has two submessage forms with separate bounds. getOverhead takes the
            // larger, so one reserved size serves both.
            const DDS_TrustOverheadBoundFunction bounds[2] = {I->get_submessage_overhead_bound_1,
                                                              I->get_submessage_overhead_bound_2};
            overheads->submessage = DDS_DomainParticipantTrustPlugins_getOverhead(
                    qos, "dds.participant.trust_plugins.metadata_protection.max_overhead", 56, extra, I, 2, bounds);
            // A negative value is the failure mark of getOverhead, here and at the two calls
            // below. It must not stay in use as a size, so the step ends the set-up.
            if (overheads->submessage < 0) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                         "Submessage overhead.\n");
                break;
            }
        }
        overheads->rtps_message = 0;
        // Without RTPS protection the overhead remains the zero set just above, and neither the
        // property nor the plug-in is consulted.
        if (attributes.is_rtps_protected) {
            const DDS_TrustOverheadBoundFunction bounds[1] = {I->get_rtps_overhead_bound};
            overheads->rtps_message = DDS_DomainParticipantTrustPlugins_getOverhead(
                    qos, "dds.participant.trust_plugins.rtps_protection.max_overhead", 80, extra, I, 1, bounds);
            if (overheads->rtps_message < 0) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                         "RTPS message overhead.\n");
                break;
            }
        }
        overheads->rtps_psk_message = 0;
        if (attributes.is_rtps_psk_protected) {
            // The usual fallback is not accepted here: once protection by a pre-shared key is on,
            // a plug-in without this function is a configuration error. A missing bound for the
            // other two overheads is tolerated.
            if (I->get_transformed_rtps_message_with_preshared_secret_max_serialized_size == nullptr) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                         "get_transformed_rtps_message_with_preshared_secret_max_serialized_size "
                                         "function is not set while <rtps_psk_protection_kind> is enabled.\n");
                break;
            }
            const DDS_TrustOverheadBoundFunction bounds[1] = {
                    I->get_transformed_rtps_message_with_preshared_secret_max_serialized_size};
            // The property is the one that also sets the RTPS message overhead, so one setting
            // fixes both values. Without it, each is taken from its own plug-in function.
            overheads->rtps_psk_message = DDS_DomainParticipantTrustPlugins_getOverhead(
                    qos, "dds.participant.trust_plugins.rtps_protection.max_overhead", 80, extra, I, 1, bounds);
            if (overheads->rtps_psk_message < 0) {
                DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                         "RTPS message overhead.\n");
                break;
            }
        }
        /* 18. */
        if (!DDS_DomainParticipantTrustPlugins_initializePools(self, &qos->resource_limits, worker)) {
            // The pools come after the plug-in steps because they are needed just for checking
            // remote entities, so a participant that was refused earlier allocates none.
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                     "%s trust plugins permission pools.\n", kDp);
            break;
        }
        // A depth of zero, which is also the answer when the property is absent, leaves the bit
        // clear.
        if (DDS_DomainParticipantTrustPlugins_getKeyRevisionDepthI(&qos->property) != 0) {
            record->attributes_mask |= DDS_PARTICIPANT_TRUST_MASK_KEY_REVISION;
        }
        // This line is reached only if no step broke out, so ok stands for the success of the
        // whole sequence.
        ok = true;
    } while (false);
    /* 19. The attributes go back in every case. */
    if (attributesHeld) {
        Exception ex;
        // What the rest of the program needs was copied into the core record, so the attributes
        // are returned after success too.
        if (!AC->return_participant_sec_attributes(AC, &attributes, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.%s%s\n",
                                     kDp, DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            // A failed return cancels an otherwise complete set-up, and the code below then gives
            // back the tokens and handles.
            ok = false;
        }
    }
    if (ok) {
        return DDS_BOOLEAN_TRUE;
    }
    /* Revert. */
    DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s",
                             "Reverting local DP security state due to the errors.\n");
    // The general return function is not used here because it returns both tokens without asking
    // whether they were obtained. The flags make the difference after an early failure.
    if (permissionsToken) {
        Exception ex;
        if (!AC->return_permissions_token(AC, &tokens->permissions_token, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Permissions token.%s%s\n", DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
    }
    if (identityToken) {
        Exception ex;
        if (!A->return_identity_token(A, &tokens->identity_token, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity token.%s%s\n",
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        }
    }
    // The handles need no flags, since nil marks those not obtained. They follow the tokens for
    // the same reason as in the normal return.
    DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(self, handles, worker);
    // The copy in the core record would otherwise name a handle that has just been given back.
    record->permissions_handle = DDS_TRUST_PLUGIN_HANDLE_NIL;
    return DDS_BOOLEAN_FALSE;
}

// ---- Topic and endpoint attributes -----------------------------------------------------------------

const char *DDS_DomainParticipantTrustPlugins_getExternalTopicName(const char *name)
{
    // The lookup compares whole names, with case, and the first match wins. "DISCPublication"
    // gives "DCPSPublication", while a user topic comes back as the same pointer that was passed
    // in. The caller must not free the result, and for an unlisted name it lives no longer than
    // the argument.
    static const struct {
        const char *internal;
        const char *external;
    } kNames[] = {
            {"DAVEServiceRequest", "DDSServiceRequest"},
            {"DAVEServiceRequestSecure", "DDSServiceRequestSecure"},
            {"DAVEInterParticipantTopic", "DCPSParticipantMessage"},
            {"DAVEInterParticipantTopicSecure", "DCPSParticipantMessageSecure"},
            {"DISCParticipant", "DCPSParticipantMessage"},
            {"DISCParticipantProxy", "DDSParticipantProxy"},
            {"DISCParticipantState", "DDSParticipantState"},
            {"DISCPublication", "DCPSPublication"},
            {"DISCPublicationsSecure", "DCPSPublicationSecure"},
            {"DISCSubscription", "DCPSSubscription"},
            {"DISCSubscriptionSecure", "DCPSSubscriptionSecure"},
            {"DISCParticipantSecure", "DCPSParticipantSecure"},
    };
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto &entry : kNames) {
        if (std::strcmp(name, entry.internal) == 0) {
            return entry.external;
        }
    }
    return name;
}

// The table is mostly written in external names, so an internal name should go through
// getExternalTopicName first. "DISCPublicationsSecure" is not listed and would count as a user
// topic, whereas its external form "DCPSPublicationSecure" gives 2.
DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName(const char *name)
{
    static const struct {
        const char *name;
        DDS_Long type;
    } kTypes[] = {
            {"DDSServiceRequest", 0},
            {"DCPSParticipantStatelessMessage", 0},
            {"DCPSParticipantMessage", 0},
            {"DCPSParticipant", 0},
            {"DISCParticipantBootstrap", 0},
            {"DISCParticipantConfig", 0},
            {"DDSParticipantProxy", 0},
            {"DDSParticipantState", 0},
            {"DCPSPublication", 0},
            {"DCPSSubscription", 0},
            {"DCPSParticipantVolatileMessageSecure", 1},
            {"DCPSPublicationSecure", 2},
            {"DCPSSubscriptionSecure", 2},
            {"DCPSParticipantSecure", 2},
            {"DISCParticipantConfigSecure", 2},
            {"DDSServiceRequestSecure", 3},
            {"DCPSParticipantMessageSecure", 4},
            {"DAVEInstanceStateDataResponseSecure", 5},
            {"DDS:Security:LogTopicV2", 6},
            {"DDS:Security:LogTopic", 6},
            {"DCPSEventStatusMonitoring", 7},
            {"DCPSPeriodicStatusMonitoring", 7},
            {"DCPSLoggingStatusMonitoring", 8},
    };
    if (name != nullptr) {
        for (const auto &entry : kTypes) {
            if (std::strcmp(name, entry.name) == 0) {
                return entry.type;
            }
        }
    }
    // NULL and unlisted names both end here, so an unknown topic is treated as the user's own and
    // not as a builtin one.
    return DDS_TRUST_ENDPOINT_TYPE_USER;
}

// Exact ids are tried first, then the lowest octet, and what remains is a user endpoint. The ids
// come in writer and reader pairs with the same type, such as 0xff0003c2 and 0xff0003c7 with 2.
// The type numbers must keep their order, because getEndpointSecAttributes compares them with
// less-or-equal.
DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(DDS_UnsignedLong entity_id)
{
    static const struct {
        DDS_UnsignedLong id;
        DDS_Long type;
    } kTypes[] = {
            {0x000002c2u, 0}, {0x000002c7u, 0}, {0x000003c2u, 0}, {0x000003c7u, 0}, {0x000004c2u, 0},
            {0x000004c7u, 0}, {0x00010082u, 0}, {0x00010087u, 0}, {0x00010182u, 0}, {0x00010187u, 0},
            {0x00020082u, 0}, {0x00020087u, 0}, {0x000200c2u, 0}, {0x000200c7u, 0}, {0x000201c3u, 0},
            {0x000201c4u, 0}, {0x000300c2u, 0}, {0x000300c7u, 0}, {0x000400c2u, 0}, {0x000400c7u, 0},
            {0xff0202c3u, 1}, {0xff0202c4u, 1}, {0xff0003c2u, 2}, {0xff0003c7u, 2}, {0xff0004c2u, 2},
            {0xff0004c7u, 2}, {0xff010182u, 2}, {0xff010187u, 2}, {0xff0101c2u, 2}, {0xff0101c7u, 2},
            {0xff020082u, 3}, {0xff020087u, 3}, {0xff0200c2u, 4}, {0xff0200c7u, 4}, {0x00000183u, 7},
            {0x00000184u, 7}, {0x00000283u, 7}, {0x00000284u, 7}, {0x00000383u, 8}, {0x00000384u, 8},
    };
    for (const auto &entry : kTypes) {
        if (entry.id == entity_id) {
            return entry.type;
        }
    }
    // Instance-state endpoints are recognized by kind alone, whatever the upper 24 bits are. The
    // table above has no entry with these two kinds, so the order of the two tests does not change
    // their result.
    const DDS_UnsignedLong kind = entity_id & 0xffu;
    if (kind == 0x8cu || kind == 0x8du) {
        return DDS_TRUST_ENDPOINT_TYPE_INSTANCE_STATE_SECURE;
    }
    return DDS_TRUST_ENDPOINT_TYPE_USER;
}

// Access control knows topics by their external names, so the internal name is translated before
// the question is put. The self argument is a pointer to the adapter pointer, and both levels as
// well as the suite are tested.
DDS_Boolean DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(DDS_DomainParticipantTrustPlugins **self,
                                                                    DDS_TopicTrustAttributes *attributes,
                                                                    DDS_TrustPluginHandle permissions,
                                                                    const char *topic_name, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || *self == nullptr || (*self)->suite == nullptr || attributes == nullptr ||
        topic_name == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustAccessControlPlugin *AC = &(*self)->suite->access_control;
    const char *external = DDS_DomainParticipantTrustPlugins_getExternalTopicName(topic_name);
    Exception ex;
    // An empty slot is handled as a failed call. In that case the exception was never written, so
    // the message ends with two empty strings.
    if (AC->get_topic_sec_attributes == nullptr ||
        !AC->get_topic_sec_attributes(AC, permissions, external, attributes, &ex.value)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "\"%s\" topic's security attributes.%s%s\n", external,
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkCreateTopic(DDS_DomainParticipantTrustPlugins **self,
                                                               const DDS_ParticipantTrustCoreRecord *record,
                                                               DDS_Long domain_id, const char *topic_name,
                                                               const DDS_TopicQos *qos, ZIZOWorker *worker)
{
    // A participant without plug-ins has no access control, so the topic is allowed. The same
    // missing pointers are an error in getTopicSecAttributes, which is why they are tested before
    // it is called.
    if (self == nullptr || *self == nullptr || (*self)->suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    DDS_TopicTrustAttributes topic = {};
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(self, &topic, record->permissions_handle, topic_name,
                                                                 worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "\"%s\" topic's security attributes.\n", topic_name);
        return DDS_BOOLEAN_FALSE;
    }
    // The plug-in is asked only when both directions are protected. A topic with open reading and
    // protected writing can be created without the question; the protected side is then checked
    // when a writer is created, in localEndpointState.
    if (topic.is_read_protected && topic.is_write_protected) {
        DDS_TrustAccessControlPlugin *AC = &(*self)->suite->access_control;
        Exception ex;
        if (!AC->check_create_topic(AC, record->permissions_handle, domain_id, topic_name, qos, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                     "Access denied for topic \"%s\".%s%s\n", topic_name,
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// The kind chooses the plug-in function, with 1 for a reader and 2 for a writer. It must be the
// kind the attributes were obtained for, since the two have separate return functions.
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(DDS_DomainParticipantTrustPlugins **self,
                                                                          DDS_EndpointTrustAttributes *attributes,
                                                                          DDS_Long kind, DDS_TrustPluginException *ex)
{
    if (self == nullptr || *self == nullptr || (*self)->suite == nullptr || attributes == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustAccessControlPlugin *AC = &(*self)->suite->access_control;
    DDS_TrustPluginException local = DDS_TRUST_PLUGIN_EXCEPTION_INITIALIZER;
    // A caller that does not want the exception may pass NULL. The local record then takes its
    // place, so the message below can still show the plug-in's text.
    DDS_TrustPluginException *e = ex != nullptr ? ex : &local;
    const bool ok = kind == 1 ? AC->return_datareader_sec_attributes(AC, attributes, e) != 0
                              : AC->return_datawriter_sec_attributes(AC, attributes, e) != 0;
    if (!ok) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s security attributes.%s%s\n",
                                 kind == 2 ? "DW" : "DR", DDS_TRUST_PLUGIN_MESSAGE(*e));
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The plug-in supplies the protection flags, and this function adds the algorithm masks, which
// depend on the type of endpoint. On TRUE the caller holds the attributes and owes their return to
// the plug-in. Attributes refused by the checks in step 3 are returned here, so the caller has
// nothing to give back for them.
DDS_Boolean DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(
        DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustAttributes *attributes,
        const DDS_ParticipantTrustInterceptorAlgorithmInfo *algorithms, DDS_TrustPluginHandle permissions,
        const char *topic_name, DDS_UnsignedLong entity_id, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || *self == nullptr || (*self)->suite == nullptr || attributes == nullptr ||
        algorithms == nullptr || topic_name == nullptr) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustAccessControlPlugin *AC = &(*self)->suite->access_control;
    /* 1. */
    const bool writer = isWriterKind(entity_id);
    // Kinds follow the lowest octet of the entity id. For 0xc2 the writer test gives 0xc2 & 0x3e =
    // 0x02, so the kind is 2; for 0xc7 the reader test gives 0xc7 & 0x3f = 0x07, so the kind is 1.
    const DDS_Long kind = writer ? 2 : (isReaderKind(entity_id) ? 1 : 0);
    const DDS_Long type = DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(entity_id);
    const char *external = DDS_DomainParticipantTrustPlugins_getExternalTopicName(topic_name);
    /* 2. */
    Exception ex;
    // The plug-in is asked with the external topic name, as for topic attributes, so both answers
    // refer to the same topic and can be compared later.
    const bool got = writer ? AC->get_datawriter_sec_attributes(AC, permissions, external, attributes, &ex.value) != 0
                            : AC->get_datareader_sec_attributes(AC, permissions, external, attributes, &ex.value) != 0;
    if (!got) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "%s access control security attributes.%s%s\n", writer ? "DW" : "DR",
                                 DDS_TRUST_PLUGIN_MESSAGE(ex.value));
    } else {
        /* 3. The stateless and service-request topics carry no protection. */
        const bool protectedData = attributes->is_submessage_protected || attributes->is_payload_protected;
        // Comparing the external name also catches the internal spelling: "DAVEServiceRequest" has
        // become "DDSServiceRequest" by now. Discovery and liveliness flags do not matter here, as
        // the test covers submessage and payload protection.
        if (protectedData && std::strcmp(external, "DDSServiceRequest") == 0) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "Inconsistent endpoint attributes: Service Request topic does not support "
                                     "security.%s%s\n",
                                     "", "");
        } else if (protectedData && std::strcmp(external, "DCPSParticipantStatelessMessage") == 0) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "Inconsistent endpoint attributes: Participant Stateless Message topicdoes not "
                                     "support security.%s%s\n",
                                     "", "");
        } else {
            /* 4. */
            if (type == DDS_TRUST_ENDPOINT_TYPE_BUILTIN_UNPROTECTED) {
                // Endpoints of this type use no cipher, so both masks are empty whatever the
                // participant supports.
                attributes->required_mask = 0;
                attributes->supported_mask = 0;
            } else {
                // The choice follows the type: the volatile secure channel gets the key exchange
                // mask, other types up to the participant message type get the builtin mask, and
                // the rest get the user default. Thus 0xff0202c3 has type 1 and 0xff0003c2 has
                // type 2. A new type inserted into this order would take the mask of its
                // neighbours.
                attributes->required_mask = type == DDS_TRUST_ENDPOINT_TYPE_VOLATILE_SECURE
                                                    ? algorithms->builtin_kx_endpoints_required_mask
                                            : type <= DDS_TRUST_ENDPOINT_TYPE_PARTICIPANT_MESSAGE_SECURE
                                                    ? algorithms->builtin_endpoints_required_mask
                                                    : algorithms->user_endpoints_default_required_mask;
                attributes->supported_mask = algorithms->supported_mask;
            }
            return DDS_BOOLEAN_TRUE;
        }
    }
    /* 5. */
    Exception back;
    // The exception of the first call is left alone; the return uses a record of its own so that
    // its message shows the right cause.
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(self, attributes, kind, &back.value)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "Security attributes.%s%s\n",
                                 DDS_TRUST_PLUGIN_MESSAGE(back.value));
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_EndpointTrustAttributes_toSecAttributes(DDS_EndpointTrustCoreAttributes *out,
                                                        const DDS_EndpointTrustAttributes *in)
{
    std::memset(out, 0, sizeof(*out));
    // The valid bit tells attributes without any protection from a cleared record, which is what
    // an endpoint gets when there are no plug-ins. With read and payload protection on, the mask
    // holds the valid, read and payload bits and no others.
    out->mask = DDS_ENDPOINT_TRUST_MASK_VALID |
                (in->is_read_protected ? DDS_ENDPOINT_TRUST_MASK_READ_PROTECTED : 0u) |
                (in->is_write_protected ? DDS_ENDPOINT_TRUST_MASK_WRITE_PROTECTED : 0u) |
                (in->is_discovery_protected ? DDS_ENDPOINT_TRUST_MASK_DISCOVERY_PROTECTED : 0u) |
                (in->is_liveliness_protected ? DDS_ENDPOINT_TRUST_MASK_LIVELINESS_PROTECTED : 0u) |
                (in->is_submessage_protected ? DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED : 0u) |
                (in->is_payload_protected ? DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED : 0u) |
                (in->is_key_protected ? DDS_ENDPOINT_TRUST_MASK_KEY_PROTECTED : 0u);
    out->plugin_endpoint_attributes = in->plugin_endpoint_attributes;
    // The magic number shows that the sequence header was initialized. A record that was merely
    // cleared does not have it, and properties then stays NULL.
    if (in->ac_endpoint_properties._sequence_init == DDS_SEQUENCE_MAGIC_NUMBER) {
        /* The header is copied; the elements stay the plug-in's. */
        out->properties = static_cast<DDS_PropertySeq *>(std::malloc(sizeof(DDS_PropertySeq)));
        if (out->properties == nullptr) {
            DDSLog_exception(DDS_TRUST_SUBMODULE, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                             static_cast<int>(sizeof(DDS_PropertySeq)));
            // The mask has been written by now although the result is FALSE, so a caller must
            // clear out and not use it. localEndpointState does this with the finalize function.
            return DDS_BOOLEAN_FALSE;
        }
        std::memcpy(out->properties, &in->ac_endpoint_properties, sizeof(DDS_PropertySeq));
    }
    out->required_mask = in->required_mask;
    out->supported_mask = in->supported_mask;
    return DDS_BOOLEAN_TRUE;
}

// This rebuilds the form the plug-in understands, so attributes kept in the core form can later be
// handed back to it. The sequence header is copied but its elements are shared, so both forms must
// not release them.
DDS_Boolean DDS_EndpointTrustAttributes_fromSecAttributes(DDS_EndpointTrustAttributes *out,
                                                          const DDS_EndpointTrustCoreAttributes *in)
{
    std::memset(out, 0, sizeof(*out));
    // Without the valid bit the protection flags stay FALSE, while the masks, plug-in attributes
    // and properties below are copied in either case.
    if ((in->mask & DDS_ENDPOINT_TRUST_MASK_VALID) != 0) {
        out->is_read_protected = (in->mask & DDS_ENDPOINT_TRUST_MASK_READ_PROTECTED) != 0;
        out->is_write_protected = (in->mask & DDS_ENDPOINT_TRUST_MASK_WRITE_PROTECTED) != 0;
        out->is_discovery_protected = (in->mask & DDS_ENDPOINT_TRUST_MASK_DISCOVERY_PROTECTED) != 0;
        out->is_liveliness_protected = (in->mask & DDS_ENDPOINT_TRUST_MASK_LIVELINESS_PROTECTED) != 0;
        out->is_submessage_protected = (in->mask & DDS_ENDPOINT_TRUST_MASK_SUBMESSAGE_PROTECTED) != 0;
        out->is_payload_protected = (in->mask & DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED) != 0;
        out->is_key_protected = (in->mask & DDS_ENDPOINT_TRUST_MASK_KEY_PROTECTED) != 0;
    }
    out->plugin_endpoint_attributes = in->plugin_endpoint_attributes;
    if (in->properties != nullptr) {
        std::memcpy(&out->ac_endpoint_properties, in->properties, sizeof(DDS_PropertySeq));
    }
    out->required_mask = in->required_mask;
    out->supported_mask = in->supported_mask;
    return DDS_BOOLEAN_TRUE;
}

// Just the header allocated by toSecAttributes is freed; the elements belong to the plug-in, so
// they must be returned to it before this call drops the last pointer to them. The clearing makes
// a second call harmless, as free accepts NULL.
void DDS_EndpointTrustAttributes_finalize(DDS_EndpointTrustCoreAttributes *self)
{
    if (self == nullptr) {
        return;
    }
    std::free(self->properties);
    std::memset(self, 0, sizeof(*self));
}

}  // extern "C"

namespace {

// One body serves readers and writers, with the callable hiding which plug-in check is made and
// with which QoS types. The path is topic attributes, the creation check, endpoint attributes, the
// comparison of both, and the conversion to the core form. After TRUE out owns its property
// header, and on failure it is left cleared.
template <typename EndpointQos, typename GroupQos, typename Check>
DDS_Boolean localEndpointState(DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustCoreAttributes *out,
                               const DDS_ParticipantTrustCoreRecord *record, DDS_Long domain_id, const char *topic_name,
                               const GroupQos *group_qos, const EndpointQos *endpoint_qos, DDS_UnsignedLong entity_id,
                               ZIZOWorker *worker, bool reader, Check check)
{
    /* 1. */
    std::memset(out, 0, sizeof(*out));
    // Without plug-ins the endpoint is created as usual. Its cleared record has no valid bit,
    // which sets it apart from an endpoint that was checked and found unprotected.
    if (self == nullptr || *self == nullptr || (*self)->suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    /* 2. Readers of these kinds ask no plug-in. */
    const unsigned kindOctet = entity_id & 0xffu;
    // The two top bits are masked off, so 0x3c and 0xfc are treated alike, as is everything from
    // 0x3c to 0x3f below those bits. Such a reader gets the valid bit with no protection, and
    // neither a permission check nor an attribute call is made.
    if (reader && (kindOctet & 0x3fu) >= 0x3cu) {
        DDS_EndpointTrustAttributes none;
        std::memset(&none, 0, sizeof(none));
        return DDS_EndpointTrustAttributes_toSecAttributes(out, &none);
    }
    const char *label = reader ? "DR" : "DW";
    /* 3. */
    DDS_TopicTrustAttributes topic = {};
    // The topic's attributes are read first because they decide whether the creation check is
    // needed, and they are the reference for the comparison in step 6.
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(self, &topic, record->permissions_handle, topic_name,
                                                                 worker)) {
        if (reader) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "\"%s\" topic's security attributes.\n", topic_name);
        } else {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "\"%s\" topic security attributes.\n", topic_name);
        }
        return DDS_BOOLEAN_FALSE;
    }
    /* 4. */
    if (reader ? topic.is_read_protected : topic.is_write_protected) {
        // Each side depends on its own flag: a reader on a topic that protects just writing is
        // created without asking the plug-in, whereas a writer on that topic is checked.
        Exception ex;
        if (!check(&(*self)->suite->access_control, record->permissions_handle, domain_id, topic_name, endpoint_qos,
                   group_qos, &ex.value)) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s.%s%s\n", label,
                                     DDS_TRUST_PLUGIN_MESSAGE(ex.value));
            return DDS_BOOLEAN_FALSE;
        }
    }
    /* 5. */
    DDS_ParticipantTrustInterceptorAlgorithmInfo algorithms;
    // The first six words of the core list hold the trust chain, message authentication and key
    // establishment masks, two words each. The interceptor's four masks follow as words 6 to 9.
    DDS_ParticipantTrustInterceptorAlgorithmInfo_fromPresentation(&algorithms, record->algorithm_info + 6);
    DDS_EndpointTrustAttributes attributes;
    // Clearing the record gives defined values to members the plug-in does not write, among them
    // the magic number tested during the conversion.
    std::memset(&attributes, 0, sizeof(attributes));
    if (!DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(self, &attributes, &algorithms,
                                                                    record->permissions_handle, topic_name, entity_id,
                                                                    worker)) {
        if (reader) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "%s security attributes for topic \"%s\".\n", label, topic_name);
        } else {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n",
                                     label);
        }
        // Nothing has to be given back on this path, since the called function dealt with its own
        // failure.
        return DDS_BOOLEAN_FALSE;
    }
    /* 6. */
    if (attributes.is_read_protected != topic.is_read_protected ||
        attributes.is_write_protected != topic.is_write_protected ||
        attributes.is_discovery_protected != topic.is_discovery_protected ||
        attributes.is_liveliness_protected != topic.is_liveliness_protected) {
        // Four flags that describe the topic must be the same in both answers of the plug-in. If
        // they differ, the endpoint would follow other rules than the topic it belongs to, so it
        // is refused. Submessage, payload and key protection are the endpoint's own and are not
        // compared.
        if (reader) {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "%s security settings are inconsistent with topic security settings.\n", label);
        } else {
            DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                     "%s security settings are inconsistent with topic \"%s\" security settings.\n",
                                     label, topic_name);
        }
    } else if (DDS_EndpointTrustAttributes_toSecAttributes(out, &attributes)) {
        /* 7. The plug-in's attributes now live in the core form. */
        return DDS_BOOLEAN_TRUE;
    } else if (reader) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Security attributes.\n");
    } else {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n",
                                 label);
    }
    /* 8. */
    Exception back;
    // The kind follows from the reader argument here, not from the entity id, and has to name the
    // plug-in function that matches the attributes.
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(self, &attributes, reader ? 1 : 2,
                                                                      &back.value)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s security attributes.%s%s\n",
                                 label, DDS_TRUST_PLUGIN_MESSAGE(back.value));
    }
    // The conversion may have stopped halfway with the mask already set, so out is cleared before
    // the failure is reported. For an untouched record this changes nothing.
    DDS_EndpointTrustAttributes_finalize(out);
    return DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

// The reader form supplies the subscriber and reader QoS and passes true for the reader argument,
// which selects the read flag of the topic, the labels and the return kind. Afterwards the caller
// releases out with DDS_EndpointTrustAttributes_finalize.
DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
        DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustCoreAttributes *out,
        const DDS_ParticipantTrustCoreRecord *record, DDS_Long domain_id, const char *topic_name,
        const DDS_SubscriberQos *subscriber_qos, const DDS_DataReaderQos *reader_qos, DDS_UnsignedLong entity_id,
        ZIZOWorker *worker)
{
    // The record and topic name are required only if there are plug-ins, because the shared
    // function returns before using them otherwise. The out pointer is needed in every case, since
    // it is cleared first.
    if (out == nullptr || (self != nullptr && *self != nullptr && (record == nullptr || topic_name == nullptr))) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    return localEndpointState(
            self, out, record, domain_id, topic_name, subscriber_qos, reader_qos, entity_id, worker, true,
            [](DDS_TrustAccessControlPlugin *AC, DDS_TrustPluginHandle permissions, DDS_Long domain,
               const char *topic, const DDS_DataReaderQos *qos, const DDS_SubscriberQos *group,
               DDS_TrustPluginException *ex) {
                // The endpoint's QoS comes before the group's in this call, while the shared
                // function takes the group first. The lambda's parameter types catch a mix-up of
                // the two at compile time.
                return AC->check_create_datareader(AC, permissions, domain, topic, qos, group, ex) != 0;
            });
}

// The writer form differs in its QoS types, in the plug-in check and in the false passed for the
// reader argument. The early exit for special reader kinds therefore never applies to it, and the
// topic's write flag decides about the check.
DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(
        DDS_DomainParticipantTrustPlugins **self, DDS_EndpointTrustCoreAttributes *out,
        const DDS_ParticipantTrustCoreRecord *record, DDS_Long domain_id, const char *topic_name,
        const DDS_PublisherQos *publisher_qos, const DDS_DataWriterQos *writer_qos, DDS_UnsignedLong entity_id,
        ZIZOWorker *worker)
{
    // The conditions are the same as for readers: out is always needed, the record and the topic
    // name just with plug-ins.
    if (out == nullptr || (self != nullptr && *self != nullptr && (record == nullptr || topic_name == nullptr))) {
        DDSLog_exception(DDS_TRUST_SUBMODULE, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    return localEndpointState(
            self, out, record, domain_id, topic_name, publisher_qos, writer_qos, entity_id, worker, false,
            [](DDS_TrustAccessControlPlugin *AC, DDS_TrustPluginHandle permissions, DDS_Long domain,
               const char *topic, const DDS_DataWriterQos *qos, const DDS_PublisherQos *group,
               DDS_TrustPluginException *ex) {
                // The plug-in's result is turned into a bool here, so the shared function can
                // treat both checks alike.
                return AC->check_create_datawriter(AC, permissions, domain, topic, qos, group, ex) != 0;
            });
}

}  // extern "C"
