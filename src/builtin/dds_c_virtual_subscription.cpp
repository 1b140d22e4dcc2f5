/* The virtual-subscription type: its TypeCode, sequence and member-wise lifecycle; the keyed
 * plug-in family and the registrable plug-in table are stamped from the generated-type template.
 *
 * Wire form (from the TypeCode): struct { @key BuiltinTopicKey key (four unsigned longs); string
 * topic_name; string name; long quorum; }, appendable, so XCDR2 puts a DHEADER before the members.
 * The key is 16 octets in its big-endian form, so the key hash is that form itself. */
#include "redevadi/builtin/dds_c_virtual_subscription.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "builtin/dds_c_generated_type.hpp"
#include "cdr/cdr_type.h"
#include "common/sequence_impl.hpp"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

using Sample = DDS_VirtualSubscriptionBuiltinTopicData;
using namespace redevadi::builtin::generated;

namespace {

/* The two string members are unbounded: a durable subscription's name may be as long as the
 * participant accepts (512 characters), and a bound below that would refuse to announce it. */

TypeRecords<4> g_records;
DDS_TypeCode g_topicNameString;
DDS_TypeCode g_nameString;

/* Replaces *dst with a copy of src (NULL stays NULL); false when out of memory. */
bool copyName(char **dst, const char *src)
{
    if (src == nullptr) {
        finalizeString(dst);
        return true;
    }
    return copyString(dst, src);
}

bool copyKey(Sample *dst, const Sample *src)
{
    dst->key = src->key;
    return true;
}

}  // namespace

DDS_SEQUENCE_DEFINE_GENERATED(DDS_VirtualSubscriptionBuiltinTopicDataSeq, DDS_VirtualSubscriptionBuiltinTopicData)

extern "C" {

const char *DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME = "DDS_VirtualSubscriptionBuiltinTopicData";

/* ---- Samples ------------------------------------------------------------------------------------ */

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(Sample *self,
                                                                        const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_BuiltinTopicKey_t_initialize(&self->key);
    self->quorum = 0;
    if (params->allocate_memory) {
        self->topic_name = DDS_String_dup("");
        if (self->topic_name == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        self->name = DDS_String_dup("");
        if (self->name == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        // Caller-provided storage: an existing string is emptied, none is made.
        if (self->topic_name != nullptr) {
            self->topic_name[0] = '\0';
        }
        if (self->name != nullptr) {
            self->name[0] = '\0';
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(Sample *self, const DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    finalizeString(&self->topic_name);
    finalizeString(&self->name);
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_copy(Sample *dst, const Sample *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    dst->key = src->key;
    if (!copyName(&dst->topic_name, src->topic_name) || !copyName(&dst->name, src->name)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->quorum = src->quorum;
    return DDS_BOOLEAN_TRUE;
}

/* ---- Plug-in support ---------------------------------------------------------------------------- */

void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_print_data(const Sample *sample, const char *desc,
                                                                     DDS_UnsignedLong indent)
{
    if (!printHeader(sample, desc, indent)) {
        return;
    }
    DDS_BuiltinTopicKey_tPluginSupport_print_data(&sample->key, "key", indent + 1);
    VOXCdrType_printString(sample->topic_name, "topic_name", indent + 1);
    VOXCdrType_printString(sample->name, "name", indent + 1);
    VOXCdrType_printLong(&sample->quorum, "quorum", indent + 1);
}


DDS_TypeCode *DDS_VirtualSubscriptionBuiltinTopicData_get_typecode(void)
{
    return completeStructTypeCode(g_records, DDS_VirtualSubscriptionBuiltinTopicData_get_sample_access_info,
                                  DDS_VirtualSubscriptionBuiltinTopicData_get_type_plugin_info, [] {
        stringTypeCode(g_topicNameString);
        stringTypeCode(g_nameString);
        initTypeCode(g_records.tc, DDS_TK_STRUCT | kExtensible, "DDS::VirtualSubscriptionBuiltinTopicData");
        initMember(g_records.members[0], "key", 0, DDS_BuiltinTopicKey_t_get_typecode());
        keyMember(g_records.members[0]);
        initMember(g_records.members[1], "topic_name", 1, &g_topicNameString);
        emptyStringDefault(g_records.members[1]);
        initMember(g_records.members[2], "name", 2, &g_nameString);
        emptyStringDefault(g_records.members[2]);
        initMember(g_records.members[3], "quorum", 3, &DDS_g_tc_long);
        longRange(g_records.members[3]);
    });
}
DDS_GENERATED_TYPE_SAI(DDS_VirtualSubscriptionBuiltinTopicData, g_records, sizeof(Sample), offsetof(Sample, key),
                       offsetof(Sample, topic_name), offsetof(Sample, name), offsetof(Sample, quorum))
DDS_GENERATED_TYPE_LIFECYCLE(DDS_VirtualSubscriptionBuiltinTopicData, Sample)
DDS_GENERATED_TYPE_NO_OPTIONALS(DDS_VirtualSubscriptionBuiltinTopicData, Sample)
DDS_GENERATED_PLUGIN_SUPPORT_W(DDS_VirtualSubscriptionBuiltinTopicData, Sample,
                               "DDS_VirtualSubscriptionBuiltinTopicData", false)
DDS_GENERATED_PLUGIN_SIZES(DDS_VirtualSubscriptionBuiltinTopicData, Sample, DAVE_TYPE_PLUGIN_USER_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_VirtualSubscriptionBuiltinTopicData, Sample)
DDS_GENERATED_PLUGIN_KEY(DDS_VirtualSubscriptionBuiltinTopicData, Sample, copyKey)
DDS_GENERATED_PLUGIN_TABLE(DDS_VirtualSubscriptionBuiltinTopicData, Sample,
                           DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME, 1)

}  // extern "C"
