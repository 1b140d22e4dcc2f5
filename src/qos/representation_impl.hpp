// The representation checks with the names a refusal quotes. The policy records cannot read a
// topic description (it belongs to the domain module): the writer and reader checks, which hold
// the topic, pass its name and its type's name here, and the public operations that take a topic
// description learn them through the resolver the domain module installs when it is loaded.
#ifndef redevadi_infrastructure_qos_representation_impl_hpp
#define redevadi_infrastructure_qos_representation_impl_hpp

#include "redevadi/qos/dds_c_qos_representation.h"

namespace redevadi::qos {

// The topic and type names a representation refusal quotes; both or neither are given.
struct RepresentationSubject {
    const char *topic_name = nullptr;
    const char *type_name = nullptr;
};

// The names of a topic description, as the domain module reads them (no names for NULL).
using RepresentationSubjectResolver = RepresentationSubject (*)(const struct DDS_TopicDescriptionImpl *topic);
void setRepresentationSubjectResolver(RepresentationSubjectResolver resolver);

// DDS_DataRepresentationQosPolicy_is_representation_allowed; a refusal names the subject when it
// has both names.
DDS_Boolean isRepresentationAllowed(DDS_DataRepresentationId_t id, DDS_DataRepresentationMask type_mask,
                                    const RepresentationSubject &subject, DDS_Long log_level);

// DDS_DataRepresentationQosPolicy_is_consistentI with the subject's names in its warning.
DDS_Boolean isRepresentationConsistent(const struct DDS_DataRepresentationQosPolicy *self,
                                       const RepresentationSubject &subject, DDS_DataRepresentationMask type_mask,
                                       DDS_Boolean is_writer, DDS_Boolean batching_enabled,
                                       DDS_Boolean is_flat_data);

}  // namespace redevadi::qos

#endif
