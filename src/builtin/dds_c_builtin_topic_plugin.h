/* Type plug-ins of the builtin-topic data types (registered with each participant that makes its
 * builtin subscriber). Delete each with DDS_BuiltinTopicDataPlugin_delete. */
#ifndef redevadi_src_builtin_dds_c_builtin_topic_plugin_h
#define redevadi_src_builtin_dds_c_builtin_topic_plugin_h

#include "dave/type/dave_type_plugin.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"

DDS_EXTERN_C_BEGIN

DDSCDllExport DAVETypePlugin *DDS_ParticipantBuiltinTopicDataPlugin_new(void);
/* The participant plug-in's key records (its get_key and return_key slots): a key from the core
 * heap, contents not set, or NULL; destroyKey frees one (NULL accepted). */
DDSCDllExport struct DDS_BuiltinTopicKey_t *DDS_ParticipantBuiltinTopicDataPluginSupport_createKey(void);
DDSCDllExport void DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(struct DDS_BuiltinTopicKey_t *key);
DDSCDllExport DAVETypePlugin *DDS_TopicBuiltinTopicDataPlugin_new(void);
DDSCDllExport DAVETypePlugin *DDS_PublicationBuiltinTopicDataPlugin_new(void);
DDSCDllExport DAVETypePlugin *DDS_SubscriptionBuiltinTopicDataPlugin_new(void);
DDSCDllExport void DDS_BuiltinTopicDataPlugin_delete(DAVETypePlugin *self);

DDS_EXTERN_C_END

#endif
