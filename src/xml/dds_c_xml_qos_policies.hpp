// The policy element table of the entity QoS elements: which tag opens which policy of the
// payload for which kinds, its end-tag handler and its save writer. Shared by the dispatcher, the
// payload operations and the save operation of the QoS elements.
#ifndef redevadi_xml_dds_c_xml_qos_policies_hpp
#define redevadi_xml_dds_c_xml_qos_policies_hpp

#include <cstddef>

#include "xml/dds_c_xml_qos_object.h"

namespace ddsxml {

constexpr unsigned kindBit(DDS_XMLQosKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

struct PolicyRow {
    const char *tag;
    DDS_Long id;
    unsigned kinds;
    std::size_t offset;
    std::size_t size;
    DDS_XMLQosEndTagHandler handler;
    // Writes the policy of self; base NULL writes every member.
    void (*save)(const DDS_XMLQosPayload *self, const DDS_XMLQosPayload *base, struct VOXXMLSaveContext *context);
};

// Every row, in the order the policies are saved.
const PolicyRow *policyRows(std::size_t *count);
// The row of a policy tag for a kind; NULL when the tag is no policy. *wrongKind is set when the
// tag is a policy of other kinds only.
const PolicyRow *findPolicyRow(const char *tag, DDS_XMLQosKind kind, bool *wrongKind);
// The row whose policy holds the payload location.
const PolicyRow *policyRowAt(std::size_t offset);

}  // namespace ddsxml

#endif
