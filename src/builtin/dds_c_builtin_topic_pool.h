/* The endpoint data of the publication and subscription builtin-topic plug-ins: the reader's sample
 * pool and pools of fixed-size buffers, sized once from the discovery size limits that the builtin
 * reader's properties carry ("DiscBuiltin...", read when the endpoint is attached). The pooled
 * transforms lend those buffers to a discovered endpoint's sample, so that discovery allocates
 * nothing per endpoint and an endpoint beyond the limits is refused rather than grown into;
 * returnBuffers (the plug-in's return_sample, run when the reader lets go of the sample) gives
 * them back. The heap transforms fill a sample (or a core record) with heap buffers instead, which
 * their free functions release. */
#ifndef redevadi_src_builtin_dds_c_builtin_topic_pool_h
#define redevadi_src_builtin_dds_c_builtin_topic_pool_h

#include "dave/discovery/dave_discovery_data.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/builtin/dds_c_builtin_topic_reverse.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "zizo/zizo_fast_buffer_pool.h"

struct VOXCdrTypeObjectFactory;
struct ZIZOWorker;

/* The property that turns the pools off (a boolean text; true: no pools, samples from the heap). */
#define DDS_BUILTIN_DISCOVERY_IS_SIMPLE_PLUGIN_PROPERTY "dds.builtin.discovery.is_simple_plugin"

struct DDS_PublicationBuiltinTopicDataPool {
    /* The reader's samples: initialized records lent to the reader and taken back. */
    struct ZIZOFastBufferPool *defaultEndpointData;
    struct ZIZOFastBufferPool *userDataPool;
    struct ZIZOFastBufferPool *groupDataPool;
    struct ZIZOFastBufferPool *topicDataPool;
    struct ZIZOFastBufferPool *partitionPointerPool;
    struct ZIZOFastBufferPool *partitionPool;
    struct ZIZOFastBufferPool *typeCodePool;
    struct VOXCdrTypeObjectFactory *typeObjectFactory;
    struct ZIZOFastBufferPool *propertyPool;
    struct ZIZOFastBufferPool *dataTagPool;
    struct ZIZOFastBufferPool *unicastLocatorsPool;
    struct ZIZOFastBufferPool *locatorFilterPool;
    struct ZIZOFastBufferPool *locatorFilterLocatorsPool;
    struct ZIZOFastBufferPool *publicationNamePool;
    struct ZIZOFastBufferPool *dataRepresentationPool;
    DDS_Long userDataMaximumLength;
    DDS_Long groupDataMaximumLength;
    DDS_Long topicDataMaximumLength;
    DDS_Long maximumPartitions;
    DDS_Long partitionMaximumLength;
    DDS_Long typeCodeMaximumSerializedLength;
    DDS_Long typeObjectMaximumSerializedLength;
    DDS_Long serializedTypeObjectDynamicAllocationThreshold;
    DDS_Long typeObjectMaximumDeserializedLength;
    DDS_Long deserializedTypeObjectDynamicAllocationThreshold;
    DDS_Long propertyListMaximumLength;
    DDS_Long propertyStringMaximumLength;
    DDS_Long dataTagListMaximumLength;
    DDS_Long dataTagStringMaximumLength;
    DDS_Long locatorFilterSeqMaximumLength;
    DDS_Long locatorFilterExpMaximumLength;
    DDS_Long usePools;
};
typedef struct DDS_PublicationBuiltinTopicDataPool DDS_PublicationBuiltinTopicDataPool;

struct DDS_SubscriptionBuiltinTopicDataPool {
    struct ZIZOFastBufferPool *defaultEndpointData;
    struct ZIZOFastBufferPool *userDataPool;
    struct ZIZOFastBufferPool *groupDataPool;
    struct ZIZOFastBufferPool *topicDataPool;
    struct ZIZOFastBufferPool *partitionPointerPool;
    struct ZIZOFastBufferPool *partitionPool;
    struct ZIZOFastBufferPool *typeCodePool;
    struct VOXCdrTypeObjectFactory *typeObjectFactory;
    struct ZIZOFastBufferPool *propertyPool;
    struct ZIZOFastBufferPool *dataTagPool;
    struct ZIZOFastBufferPool *unicastLocatorsPool;
    struct ZIZOFastBufferPool *multicastLocatorsPool;
    struct ZIZOFastBufferPool *contentFilterTopicNamePool;
    struct ZIZOFastBufferPool *expressionParametersPtrPool;
    struct ZIZOFastBufferPool *subscriptionNamePool;
    struct ZIZOFastBufferPool *dataRepresentationPool;
    DDS_Long propertyListMaximumLength;
    DDS_Long propertyStringMaximumLength;
    DDS_Long dataTagListMaximumLength;
    DDS_Long dataTagStringMaximumLength;
    DDS_Long typeCodeMaximumSerializedLength;
    DDS_Long typeObjectMaximumSerializedLength;
    DDS_Long serializedTypeObjectDynamicAllocationThreshold;
    DDS_Long typeObjectMaximumDeserializedLength;
    DDS_Long deserializedTypeObjectDynamicAllocationThreshold;
    DDS_Long userDataMaximumLength;
    DDS_Long groupDataMaximumLength;
    DDS_Long topicDataMaximumLength;
    DDS_Long maximumPartitions;
    DDS_Long partitionMaximumLength;
    DDS_Long contentFilterPropertyMaximumSerializedLength;
    DDS_Long usePools;
};
typedef struct DDS_SubscriptionBuiltinTopicDataPool DDS_SubscriptionBuiltinTopicDataPool;

/* The participant reader's endpoint data: its sample pool and the buffer pools sized by the
 * discovery limits that bound what a discovered participant may bring ("DiscBuiltin..."
 * properties of the reader). The pooled transform lends their buffers to a sample (a participant
 * beyond them is refused, logged, and never becomes a sample);
 * DDS_ParticipantBuiltinTopicDataTransform_returnBuffers gives them back. */
struct DDS_ParticipantBuiltinTopicDataPool {
    struct ZIZOFastBufferPool *defaultEndpointData;
    struct ZIZOFastBufferPool *userDataPool;
    struct ZIZOFastBufferPool *propertyPool;
    struct ZIZOFastBufferPool *metatrafficUnicastLocatorsPool;
    struct ZIZOFastBufferPool *metatrafficMulticastLocatorsPool;
    struct ZIZOFastBufferPool *defaultUnicastLocatorsPool;
    struct ZIZOFastBufferPool *participantNamePool;
    struct ZIZOFastBufferPool *partitionPointerPool;
    struct ZIZOFastBufferPool *partitionPool;
    DDS_Long propertyListMaximumLength;
    DDS_Long propertyStringMaximumLength;
    DDS_Long userDataMaximumLength;
    DDS_Long transportInfoListMaximumLength;
    DDS_Long maximumPartitions;
    DDS_Long partitionMaximumLength;
    DDS_Long usePools;
};
typedef struct DDS_ParticipantBuiltinTopicDataPool DDS_ParticipantBuiltinTopicDataPool;

#ifdef __cplusplus
/* Converts the core's locator list into a sample's sequence so that the sequence says exactly what
 * the list says. The exported conversion leaves the sequence as it was for an empty list, and a
 * locator's encapsulations as they were when the core names none; a sample that is filled again
 * must not report the locators of its earlier use. */
bool DDS_LocatorSeq_from_core_exactlyI(DDS_LocatorSeq *seq, const DAVELocatorQosPolicy &core);
#endif

DDS_EXTERN_C_BEGIN

/* The per-buffer callbacks of the locator buffer pools: `count` (a pointer-sized integer) locator
 * records in a row are initialized or finalized; nothing for a count of 0 or less. Initialize
 * returns TRUE. */
DDSCDllExport DDS_Boolean DDS_LocatorsBuffer_initialize(void *buffer, void *count);
DDSCDllExport void DDS_LocatorsBuffer_finalize(void *buffer, void *count);

/* ---- Participant ---- */

struct DISCBuiltinTopicParticipantData;
/* Heap road: the sample (freshly initialized) gets every member of the discovered participant in
 * storage of its own; names over 255 characters are refused. After the transform, successful or
 * not, call the free function, then finalize the sample. */
DDSCDllExport DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform_NoPool(
        DDS_ParticipantBuiltinTopicData *sample, const struct DISCBuiltinTopicParticipantData *record,
        struct ZIZOWorker *worker);
DDSCDllExport void DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(
        DDS_ParticipantBuiltinTopicData *sample);

/* Makes the endpoint data from the endpoint information's properties (absent: 0); NULL on
 * failure (logged: a mode or a limit that does not parse). */
DDSCDllExport DDS_ParticipantBuiltinTopicDataPool *DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached(
        void *participant_data, const struct DAVETypePluginEndpointInfo *endpoint_info,
        VOXBoolean top_level_registration, void *container_plugin_context, void *listener);
DDSCDllExport void DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached(DDS_ParticipantBuiltinTopicDataPool *pool);
/* The buffer pools of a pool record whose limits are set (a maximal count of 0: none); FALSE
 * after the message, with the pools made so far deleted. Finalize deletes them (NULL: nothing). */
DDSCDllExport DDS_Boolean DDS_ParticipantBuiltinTopicDataPlugin_initializePool(
        DDS_ParticipantBuiltinTopicDataPool *pool, const struct ZIZOFastBufferPoolGrowthProperty *growth,
        struct ZIZOWorker *worker);
DDSCDllExport void DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(DDS_ParticipantBuiltinTopicDataPool *pool);
/* The pooled transform: the discovered participant into `sample` (fresh, initialized), its
 * variable-length members in buffers of `pool`'s pools. FALSE after the message; the buffers lent
 * so far stay with the sample until DDS_ParticipantBuiltinTopicDataTransform_returnBuffers. */
DDSCDllExport DDS_Boolean DDS_ParticipantBuiltinTopicDataTransformI(DDS_ParticipantBuiltinTopicData *sample,
                                                                    const void *record,
                                                                    DDS_ParticipantBuiltinTopicDataPool *pool);
/* Every pooled buffer lent to the sample back to its pool (members of the sample's own stay). */
DDSCDllExport void DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(DDS_ParticipantBuiltinTopicData *sample,
                                                                          DDS_ParticipantBuiltinTopicDataPool *pool);
/* A sample the reader lets go of: its buffers back, the sample back to the sample pool. */
DDSCDllExport void DDS_ParticipantBuiltinTopicDataPlugin_returnSample(DDS_ParticipantBuiltinTopicDataPool *pool,
                                                                      DDS_ParticipantBuiltinTopicData *sample,
                                                                      void *handle);
/* TRUE when the discovered participant (a DISCBuiltinTopicParticipantData) fits the limits of
 * `pool`; FALSE after the message that names the first member that does not. */
DDSCDllExport DDS_Boolean DDS_ParticipantBuiltinTopicData_fitsPoolI(const void *record,
                                                                    const DDS_ParticipantBuiltinTopicDataPool *pool);

/* ---- Publication ---- */

/* Makes the endpoint data from the endpoint information (its property list is a
 * DDS_PropertyQosPolicy, or NULL: every limit 0); NULL on failure (logged). */
DDSCDllExport DDS_PublicationBuiltinTopicDataPool *DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(
        void *participant_data, const struct DAVETypePluginEndpointInfo *endpoint_info,
        VOXBoolean top_level_registration, void *container_plugin_context, void *listener);
DDSCDllExport void DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(DDS_PublicationBuiltinTopicDataPool *pool);
/* Makes the buffer pools for the size fields set in the record; no pool at all when the growth
 * property's maximal count is 0. FALSE (with every pool deleted) when one cannot be made. */
DDSCDllExport DDS_Boolean DDS_PublicationBuiltinTopicDataPlugin_initializePool(
        DDS_PublicationBuiltinTopicDataPool *pool, const struct ZIZOFastBufferPoolGrowthProperty *growth,
        struct ZIZOWorker *worker);
DDSCDllExport void DDS_PublicationBuiltinTopicDataPlugin_finalizePool(DDS_PublicationBuiltinTopicDataPool *pool);
/* Fills an initialized sample that holds no loans from a DISCBuiltinTopicPublicationData, lending
 * it the pools' buffers. Without copy the names point into the record. FALSE when a member does
 * not fit the pools or a pool is missing or exhausted (logged); the loans made so far stay with
 * the sample until returnBuffers. */
DDSCDllExport DDS_Boolean DDS_PublicationBuiltinTopicDataTransformI(DDS_PublicationBuiltinTopicData *sample,
                                                                   const void *record,
                                                                   DDS_PublicationBuiltinTopicDataPool *pool,
                                                                   DDS_Boolean copy, struct ZIZOWorker *worker);
DDSCDllExport void DDS_PublicationBuiltinTopicDataTransform_returnBuffers(DDS_PublicationBuiltinTopicData *sample,
                                                                         DDS_PublicationBuiltinTopicDataPool *pool);
/* The reader lets go of a sample: its loans go back (when the pools are used), then the sample. */
DDSCDllExport void DDS_PublicationBuiltinTopicDataPlugin_returnSample(DDS_PublicationBuiltinTopicDataPool *pool,
                                                                     DDS_PublicationBuiltinTopicData *sample,
                                                                     void *handle);
/* Heap road: every variable-size member gets a heap buffer of the size it needs. After the
 * transform, successful or not, call the free function, then finalize the sample. */
DDSCDllExport DDS_Boolean DDS_PublicationBuiltinTopicDataTransform_NoPool(DDS_PublicationBuiltinTopicData *sample,
                                                                         const void *record,
                                                                         struct ZIZOWorker *worker);
DDSCDllExport void DDS_PublicationBuiltinTopicDataTransform_NoPool_free_allocated_buffers(
        DDS_PublicationBuiltinTopicData *sample);

/* ---- Subscription ---- */

DDSCDllExport DDS_SubscriptionBuiltinTopicDataPool *DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(
        void *participant_data, const struct DAVETypePluginEndpointInfo *endpoint_info,
        VOXBoolean top_level_registration, void *container_plugin_context, void *listener);
DDSCDllExport void DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached(
        DDS_SubscriptionBuiltinTopicDataPool *pool);
DDSCDllExport DDS_Boolean DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(
        DDS_SubscriptionBuiltinTopicDataPool *pool, const struct ZIZOFastBufferPoolGrowthProperty *growth,
        struct ZIZOWorker *worker);
DDSCDllExport void DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(DDS_SubscriptionBuiltinTopicDataPool *pool);
DDSCDllExport DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransformI(DDS_SubscriptionBuiltinTopicData *sample,
                                                                    const void *record,
                                                                    DDS_SubscriptionBuiltinTopicDataPool *pool,
                                                                    DDS_Boolean copy, struct ZIZOWorker *worker);
DDSCDllExport void DDS_SubscriptionBuiltinTopicDataTransform_returnBuffers(DDS_SubscriptionBuiltinTopicData *sample,
                                                                          DDS_SubscriptionBuiltinTopicDataPool *pool);
DDSCDllExport void DDS_SubscriptionBuiltinTopicDataPlugin_returnSample(DDS_SubscriptionBuiltinTopicDataPool *pool,
                                                                      DDS_SubscriptionBuiltinTopicData *sample,
                                                                      void *handle);
DDSCDllExport DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransform_NoPool(DDS_SubscriptionBuiltinTopicData *sample,
                                                                          const void *record,
                                                                          struct ZIZOWorker *worker);
DDSCDllExport void DDS_SubscriptionBuiltinTopicDataTransform_NoPool_free_allocated_buffers(
        DDS_SubscriptionBuiltinTopicData *sample);

/* ---- Both: the records' initialize without the name buffers, and the discovered-endpoint query ---- */

DDSCDllExport void DDS_PublicationBuiltinTopicData_initialize_no_string_allocI(DDS_PublicationBuiltinTopicData *self);
/* A topic record initialized without its two name strings (both NULL), for callers that set them. */
DDSCDllExport void DDS_TopicBuiltinTopicData_initialize_no_string_allocI(DDS_TopicBuiltinTopicData *self);
DDSCDllExport void DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI(
        DDS_SubscriptionBuiltinTopicData *self);
/* Before the core fills `record` (a DAVEEndpointParameter) with a discovered endpoint: the sample
 * gets its name buffers and the record its initial state. `partition_buffer` (256 bytes, may be
 * NULL) is emptied. FALSE when a name buffer cannot be allocated. */
DDSCDllExport DDS_Boolean DDS_PublicationBuiltinTopicData_setup_presentation_qos(
        DDS_PublicationBuiltinTopicData *self, void *record, char *partition_buffer,
        DDS_DomainParticipant *participant);
DDSCDllExport DDS_Boolean DDS_SubscriptionBuiltinTopicData_setup_presentation_qos(
        DDS_SubscriptionBuiltinTopicData *self, void *record, char *partition_buffer,
        DDS_DomainParticipant *participant);
/* Releases every buffer the record holds, leaving it in its initial state. */
DDSCDllExport void DDS_PublicationBuiltinTopicData_finalize_presentation_qos(void *record);
DDSCDllExport void DDS_SubscriptionBuiltinTopicData_finalize_presentation_qos(void *record);

DDS_EXTERN_C_END

#endif
