/* Topic descriptions, topics, content-filtered topics and multi-topics; the inconsistent-topic
 * status and the topic listener; the participant's topic factory, type registry and
 * content-filter registry.
 *
 * A DDS_TopicDescription is the head shared by every kind: narrow it with DDS_Topic_narrow or
 * DDS_ContentFilteredTopic_narrow. A topic is also an entity (DDS_Topic_as_entity). */
#ifndef redevadi_dds_c_topic_h
#define redevadi_dds_c_topic_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/sqlfilter/dds_c_content_filter.h"
#include "redevadi/typecode/dds_c_typecode.h"

/* Lets an application create, find, filter and delete topics on a domain participant, and read or
   change them afterwards. A type name is registered with the participant first, a topic is then
   created under that name, and a content-filtered topic is built on a topic. Teardown runs the
   other way, because a type cannot be unregistered while topics use it. Callers hold opaque
   pointers and move between the kinds through the conversion and narrow functions. Results come
   back as a return code or directly as the function's value, so the test for failure differs from
   call to call. */
struct DDS_TopicQos;
struct DDS_BuiltinTopicKey_t;
struct DAVETypePlugin;

/* The implementation structs stay incomplete here, so a caller can hold and pass pointers to them
   but can neither declare one by value nor take its size. Their layout can therefore change
   without touching code that uses only this interface. */
struct DDS_TopicDescriptionImpl;
typedef struct DDS_TopicDescriptionImpl DDS_TopicDescription;
struct DDS_TopicImpl;
typedef struct DDS_TopicImpl DDS_Topic;
struct DDS_ContentFilteredTopicImpl;
typedef struct DDS_ContentFilteredTopicImpl DDS_ContentFilteredTopic;
struct DDS_MultiTopicImpl;
typedef struct DDS_MultiTopicImpl DDS_MultiTopic;

/* From here to the matching end macro the functions have C linkage. Two of them cannot share a
   name even when the header is used from C++, so each variant of a call needs a name of its own. */
DDS_EXTERN_C_BEGIN

/* ---- Inconsistent-topic status ------------------------------------------------------------------- */

/* Remote topics seen with this topic's name and another type. */
struct DDS_InconsistentTopicStatus {
    /* Cumulative over the life of the topic: reading the status does not lower it. */
    DDS_Long total_count;
    /* Mismatches counted since the status was last read with clearing, so it tells a poller
       whether anything is new without keeping the previous total. */
    DDS_Long total_count_change;
};
typedef struct DDS_InconsistentTopicStatus DDS_InconsistentTopicStatus;

/* The values are positional, total_count first and total_count_change second, so a member added or
   moved in the struct has to be matched here. */
#define DDS_InconsistentTopicStatus_INITIALIZER {0, 0}

/* The caller supplies the storage, which may be on the stack. The record holds two integers and no
   pointers, so no memory hangs from it. */
DDSCDllExport DDS_ReturnCode_t DDS_InconsistentTopicStatus_initialize(struct DDS_InconsistentTopicStatus *self);
DDSCDllExport DDS_ReturnCode_t DDS_InconsistentTopicStatus_finalize(struct DDS_InconsistentTopicStatus *self);
/* The destination comes first and the source second, as in memcpy. Both have the same type, so the
   compiler catches swapped arguments only when the caller's source record is const. */
DDSCDllExport DDS_ReturnCode_t DDS_InconsistentTopicStatus_copy(struct DDS_InconsistentTopicStatus *self,
                                                               const struct DDS_InconsistentTopicStatus *source);
/* Two NULLs are equal, one NULL is not. */
DDSCDllExport DDS_Boolean DDS_InconsistentTopicStatus_equals(const struct DDS_InconsistentTopicStatus *left,
                                                             const struct DDS_InconsistentTopicStatus *right);

/* ---- Listener ------------------------------------------------------------------------------------ */

typedef void (*DDS_TopicListener_InconsistentTopicCallback)(void *listener_data, DDS_Topic *topic,
                                                            const struct DDS_InconsistentTopicStatus *status);
/* The data pointer carries no size and no destructor, so the library cannot copy or free what it
   points at. The caller must keep that object alive until the listener has been replaced and no
   callback is still running. */
struct DDS_TopicListener {
    void *listener_data;
    /* May stay NULL as long as the mask given to DDS_Topic_set_listener leaves out
       DDS_INCONSISTENT_TOPIC_STATUS. DDS_TopicListener_on_inconsistent_topic_noop has the matching
       signature and can fill the slot when the status is to be accepted and ignored. */
    DDS_TopicListener_InconsistentTopicCallback on_inconsistent_topic;
};
typedef struct DDS_TopicListener DDS_TopicListener;

/* Define a listener from this and then assign the members that are needed; the rest are then null
   instead of indeterminate. The order is listener_data, then the callback. */
#define DDS_TopicListener_INITIALIZER {NULL, NULL}

/* An empty callback. */
DDSCDllExport void DDS_TopicListener_on_inconsistent_topic_noop(void *listener_data, DDS_Topic *topic,
                                                               const struct DDS_InconsistentTopicStatus *status);

/* ---- Topic descriptions -------------------------------------------------------------------------- */

DDSCDllExport const char *DDS_TopicDescription_get_type_name(DDS_TopicDescription *self);
/* The text is const and has no release function here: read it, do not free it, and copy it if it
   is needed after the description is deleted. */
DDSCDllExport const char *DDS_TopicDescription_get_name(DDS_TopicDescription *self);
DDSCDllExport const char *DDS_TopicDescription_get_endpoint_type_name(DDS_TopicDescription *self);
/* DDS_RETCODE_ERROR for a NULL description. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicDescription_get_key_kind(DDS_TopicDescription *self, DDS_Long *key_kind);
/* This is the participant to pass when deleting the topic or content-filtered topic, since a topic
   is deleted through the participant that created it. */
DDSCDllExport DDS_DomainParticipant *DDS_TopicDescription_get_participant(DDS_TopicDescription *self);
/* The three kind tests let code that got a description from
   DDS_DomainParticipant_lookup_topicdescription pick the right narrow function first, instead of
   trying each in turn. */
DDSCDllExport DDS_Boolean DDS_TopicDescription_is_topic(const DDS_TopicDescription *self);
DDSCDllExport DDS_Boolean DDS_TopicDescription_is_multitopic(const DDS_TopicDescription *self);
DDSCDllExport DDS_Boolean DDS_TopicDescription_is_contentfiltered_topic(const DDS_TopicDescription *self);

/* ---- Topics -------------------------------------------------------------------------------------- */

typedef DDS_Topic *DDS_TopicPtr;
/* The elements are handles, not topic objects, so copying or emptying the sequence neither creates
   nor deletes a topic. */
DDS_SEQUENCE(DDS_TopicSeq, DDS_TopicPtr)

DDSCDllExport DDS_Entity *DDS_Topic_as_entity(DDS_Topic *self);
/* Gives the shared head of the same topic, for calls that accept any kind of description. It is
   not a separate object to release and must not be used after the topic is deleted. */
DDSCDllExport DDS_TopicDescription *DDS_Topic_as_topicdescription(DDS_Topic *self);
/* The way back from the shared head. Check the result for NULL, since the description may be of
   another kind; for a content-filtered one, DDS_ContentFilteredTopic_get_related_topic leads to
   the topic underneath. */
DDSCDllExport DDS_Topic *DDS_Topic_narrow(DDS_TopicDescription *self);
/* Starts from the entity view instead of the description. The two views are unrelated types here,
   so convert through these functions and do not cast one pointer to the other. */
DDSCDllExport DDS_Topic *DDS_Topic_narrow_from_entity(DDS_Entity *self);
DDSCDllExport DDS_Boolean DDS_Topic_is_initialized(const DDS_Topic *self);
/* Pass a record that DDS_TopicQos_initialize has prepared, because its policies can hold memory of
   their own, and finalize it once done. */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_get_qos(DDS_Topic *self, struct DDS_TopicQos *qos);
/* qos may be DDS_TOPIC_QOS_DEFAULT: the participant's default topic QoS. */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_set_qos(DDS_Topic *self, const struct DDS_TopicQos *qos);
/* Takes the policies from a named profile in a library, so no QoS record has to be filled. Some
   topic policies are fixed once the topic is enabled, and a profile that changes one of those
   makes the call fail. */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_set_qos_with_profile(DDS_Topic *self, const char *library_name,
                                                              const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_Topic_get_builtin_topic_key(DDS_Topic *self, struct DDS_BuiltinTopicKey_t *key);
/* Returning the struct by value leaves no room for an error code. A caller that must tell a
   failure from an empty listener uses DDS_Topic_get_listenerX, which fills a caller's record and
   returns a code. */
DDSCDllExport struct DDS_TopicListener DDS_Topic_get_listener(DDS_Topic *self);
DDSCDllExport DDS_ReturnCode_t DDS_Topic_get_listenerX(DDS_Topic *self, struct DDS_TopicListener *listener);
/* Refuses (DDS_RETCODE_BAD_PARAMETER) a mask with DDS_INCONSISTENT_TOPIC_STATUS for a listener
 * without on_inconsistent_topic. */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_set_listener(DDS_Topic *self, const struct DDS_TopicListener *listener,
                                                      DDS_StatusMask mask);
/* Resets the change count. */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status(DDS_Topic *self,
                                                                       struct DDS_InconsistentTopicStatus *status);
/* With clear_change FALSE the change count stays for the next reader, so a monitor can look
   without hiding news from the application. If the status is {3, 2}, repeated reads of that sort
   keep giving 2; one clearing read also gives {3, 2}, and the read after it gives {3, 0}. */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status_ex(DDS_Topic *self,
                                                                          struct DDS_InconsistentTopicStatus *status,
                                                                          DDS_Boolean clear_change);
/* For monitoring and tests: replaces the counters (the topic must be enabled). */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_set_inconsistent_topic_statusT(DDS_Topic *self,
                                                                        const struct DDS_InconsistentTopicStatus *status);
/* Calls the listener now for the statuses of mask. */
DDSCDllExport DDS_ReturnCode_t DDS_Topic_call_listenerT(DDS_Topic *self, DDS_StatusMask mask);

/* ---- Content-filtered topics ----------------------------------------------------------------------- */

typedef DDS_ContentFilteredTopic *DDS_ContentFilteredTopicPtr;
DDS_SEQUENCE(DDS_ContentFilteredTopicSeq, DDS_ContentFilteredTopicPtr)

/* Most expression parameters of a content-filtered topic. */
#define DDS_CONTENT_FILTER_PARAMETERS_MAX 100

DDSCDllExport DDS_TopicDescription *DDS_ContentFilteredTopic_as_topicdescription(DDS_ContentFilteredTopic *self);
DDSCDllExport DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_narrow(DDS_TopicDescription *self);
/* Copy the text before calling DDS_ContentFilteredTopic_set_expression if the old expression is
   still needed afterwards. */
DDSCDllExport const char *DDS_ContentFilteredTopic_get_filter_expression(DDS_ContentFilteredTopic *self);
DDSCDllExport const char *DDS_ContentFilteredTopic_get_filter_class_name(DDS_ContentFilteredTopic *self);
/* Element 0 of the sequence is the value for %0 in the expression, element 1 for %1 and so on.
   With the limit above, the highest index is 99. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_get_expression_parameters(DDS_ContentFilteredTopic *self,
                                                                                  struct DDS_StringSeq *parameters);
/* Replaces the whole list and keeps the expression, so the new list must still cover every
   placeholder: "x > %0 AND y < %1" needs at least two parameters. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression_parameters(
        DDS_ContentFilteredTopic *self, const struct DDS_StringSeq *parameters);
/* Changes the expression and its parameters together, for cases where the new expression does not
   fit the old list. Going from "x > %0" to "x > %0 AND y < %1" needs a second value at the same
   moment as the new text. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression(DDS_ContentFilteredTopic *self,
                                                                       const char *expression,
                                                                       const struct DDS_StringSeq *parameters);
/* Parameter `index` as a comma-separated list (optionally quoted): append a value to it, or
 * remove a whole element (DDS_RETCODE_PRECONDITION_NOT_MET when it is not there). */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_append_to_expression_parameter(
        DDS_ContentFilteredTopic *self, DDS_Long index, const char *value);
/* Elements are compared whole: removing B from "A,B,C" leaves "A,C", while removing B from "AB,C"
   finds no such element and fails. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_remove_from_expression_parameter(
        DDS_ContentFilteredTopic *self, DDS_Long index, const char *value);
/* The filtered topic depends on this topic, so delete the filtered one first. */
DDSCDllExport DDS_Topic *DDS_ContentFilteredTopic_get_related_topic(DDS_ContentFilteredTopic *self);
DDSCDllExport DDS_TopicDescription *DDS_ContentFilteredTopic_get_related_topic_topic_description(
        DDS_ContentFilteredTopic *self);
DDSCDllExport DDS_DomainParticipant *DDS_ContentFilteredTopic_get_participant(DDS_ContentFilteredTopic *self);

/* ---- Multi-topics (no creation path: the participant reports them unsupported) ---------------- */

/* NULL; a multi-topic head logs "unsupported". */
DDSCDllExport DDS_MultiTopic *DDS_MultiTopic_narrow(DDS_TopicDescription *self);
/* The narrow function and DDS_DomainParticipant_create_multitopic both give NULL, so neither
   yields a handle to use with this function or the two after it. */
DDSCDllExport const char *DDS_MultiTopic_get_subscription_expression(DDS_MultiTopic *self);
DDSCDllExport DDS_ReturnCode_t DDS_MultiTopic_get_expression_parameters(DDS_MultiTopic *self,
                                                                        struct DDS_StringSeq *parameters);
DDSCDllExport DDS_ReturnCode_t DDS_MultiTopic_set_expression_parameters(DDS_MultiTopic *self,
                                                                        const struct DDS_StringSeq *parameters);

/* ---- Content-filter classes ------------------------------------------------------------------------ */

/* TRUE for the builtin class names (and the legacy "VOXSQLFILTER"). */
DDSCDllExport DDS_Boolean DDS_ContentFilter_is_builtin(const char *name);
/* Frees a class name unless it is one of the static builtin names. */
DDSCDllExport void DDS_ContentFilter_free_filter_name(char **name);

/* ---- The participant's topics ----------------------------------------------------------------------- */

DDSCDllExport DDS_Topic *DDS_DomainParticipant_create_topic(DDS_DomainParticipant *self, const char *topic_name,
                                                            const char *type_name, const struct DDS_TopicQos *qos,
                                                            const struct DDS_TopicListener *listener,
                                                            DDS_StatusMask mask);
/* The library and profile names take the place of the qos pointer. As with
   DDS_DomainParticipant_create_topic, the type name must already be registered, and the mask
   selects the statuses for which the listener is called. */
DDSCDllExport DDS_Topic *DDS_DomainParticipant_create_topic_with_profile(
        DDS_DomainParticipant *self, const char *topic_name, const char *type_name, const char *library_name,
        const char *profile_name, const struct DDS_TopicListener *listener, DDS_StatusMask mask);
/* Fails while readers, writers or content-filtered topics still use the topic, so delete those
   first. After success the entity and description views of the topic are dangling as well. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_topic(DDS_DomainParticipant *self, DDS_Topic *topic);
/* Waits up to timeout for the topic to be created (by another thread); NULL on timeout. */
DDSCDllExport DDS_Topic *DDS_DomainParticipant_find_topic(DDS_DomainParticipant *self, const char *topic_name,
                                                          const struct DDS_Duration_t *timeout);
/* Adds a type name to the search. The wait blocks the calling thread, so do not hold a lock that
   the creating thread needs, or the call can only run into its timeout. */
DDSCDllExport DDS_Topic *DDS_DomainParticipant_find_topic_w_type_name(DDS_DomainParticipant *self,
                                                                      const char *topic_name, const char *type_name,
                                                                      const struct DDS_Duration_t *timeout);
/* A content-filtered topic of that name first, then a topic. */
DDSCDllExport DDS_TopicDescription *DDS_DomainParticipant_lookup_topicdescription(DDS_DomainParticipant *self,
                                                                                  const char *name);
/* The sequence receives handles, not copies. Keep other threads from deleting topics while walking
   the list, because a handle goes stale once its topic is deleted. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_topics(DDS_DomainParticipant *self,
                                                                struct DDS_TopicSeq *topics);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_contentfilteredtopics(
        DDS_DomainParticipant *self, struct DDS_ContentFilteredTopicSeq *content_filtered_topics);

/* Give the filtered topic a name of its own: DDS_DomainParticipant_lookup_topicdescription tries
   filtered topics first, so sharing a topic's name would hide that topic from the lookup. */
DDSCDllExport DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic(
        DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
        const struct DDS_StringSeq *expression_parameters);
/* filter_name selects the class that interprets the expression, so the expression must follow that
   class's syntax. A class of the application's own has to be registered with the participant
   beforehand. */
DDSCDllExport DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
        const struct DDS_StringSeq *expression_parameters, const char *filter_name);
/* Delete the readers made with the filtered topic first. The related topic is left in place and is
   deleted separately. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_contentfilteredtopic(DDS_DomainParticipant *self,
                                                                                 DDS_ContentFilteredTopic *topic);
/* Always NULL ("unsupported", or "not enabled"). */
DDSCDllExport DDS_MultiTopic *DDS_DomainParticipant_create_multitopic(DDS_DomainParticipant *self, const char *name,
                                                                      const char *type_name,
                                                                      const char *subscription_expression,
                                                                      const struct DDS_StringSeq *expression_parameters);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_multitopic(DDS_DomainParticipant *self,
                                                                       DDS_MultiTopic *topic);

/* ---- The participant's content-filter registry ------------------------------------------------------ */

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilter(DDS_DomainParticipant *self,
                                                                           const char *filter_name,
                                                                           const struct DDS_ContentFilter *filter);
/* The builtin classes cannot be unregistered (DDS_RETCODE_BAD_PARAMETER). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(DDS_DomainParticipant *self,
                                                                             const char *filter_name);
/* The class's filter_data (NULL when not registered). */
DDSCDllExport void *DDS_DomainParticipant_lookup_contentfilter(DDS_DomainParticipant *self, const char *filter_name);
/* DDS_DomainParticipant_lookup_contentfilter returns filter_data, so a class registered with null
   data looks the same there as an absent one; this list of names tells the two apart. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_registered_contentfilters(DDS_DomainParticipant *self,
                                                                                  struct DDS_StringSeq *filter_names);

/* ---- The participant's type registry ----------------------------------------------------------------- */

/* Registering a name twice with the same type code succeeds; with another type code it is
 * refused (DDS_RETCODE_PRECONDITION_NOT_MET). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_type(DDS_DomainParticipant *self, const char *type_name,
                                                                   const struct DAVETypePlugin *type_plugin,
                                                                   void *registration_data);
/* Refused (DDS_RETCODE_ERROR) while topics use the type; an unknown name succeeds. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_unregister_type(DDS_DomainParticipant *self,
                                                                     const char *type_name);
/* Answers for the name alone. TRUE does not mean that the registered type code is the one the
   caller expects; compare the result of DDS_DomainParticipant_get_typecode for that. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_type_registered(DDS_DomainParticipant *self,
                                                                   const char *type_name);
DDSCDllExport DDS_TypeCode *DDS_DomainParticipant_get_typecode(DDS_DomainParticipant *self, const char *type_name);

DDS_EXTERN_C_END

#endif
