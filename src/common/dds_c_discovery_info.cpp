/*
 * Gives two discovery records, one for participants and one for endpoints, their initialize, copy
 * and finalize functions and a sequence type each. Both records have the same members, three words
 * and an octet sequence, so templates do the shared work and the exported C functions just choose
 * the type. A record must be initialized before it is copied into or finalized, because its octet
 * sequence has to be set up first.
 */
#include "redevadi/common/dds_c_discovery_info.h"

#include "common/sequence_impl.hpp"

namespace {

template <typename Info>
DDS_Boolean initializeInfo(Info *self)
{
    self->word_1 = 0;
    self->word_2 = 0;
    self->word_3 = 0;
    return DDS_OctetSeq_initialize(&self->data);
}

template <typename Info>
DDS_Boolean copyInfo(Info *self, const Info *src)
{
    self->word_1 = src->word_1;
    self->word_2 = src->word_2;
    self->word_3 = src->word_3;
    // Turns the sequence's pointer result into a boolean. On failure the three words have already
    // been overwritten.
    return DDS_OctetSeq_copy(&self->data, &src->data) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

DDSCDllExport DDS_Boolean DDS_Discovery_ParticipantInformation_initialize(
        struct DDS_Discovery_ParticipantInformation *self)
{
    return initializeInfo(self);
}

DDSCDllExport DDS_Boolean DDS_Discovery_ParticipantInformation_finalize(
        struct DDS_Discovery_ParticipantInformation *self)
{
    // The words own nothing, so the octet sequence is all there is to release.
    return DDS_OctetSeq_finalize(&self->data);
}

DDSCDllExport DDS_Boolean DDS_Discovery_ParticipantInformation_copy(
        struct DDS_Discovery_ParticipantInformation *self, const struct DDS_Discovery_ParticipantInformation *src)
{
    return copyInfo(self, src);
}

DDSCDllExport DDS_Boolean DDS_Discovery_EndpointInformation_initialize(struct DDS_Discovery_EndpointInformation *self)
{
    return initializeInfo(self);
}

DDSCDllExport DDS_Boolean DDS_Discovery_EndpointInformation_finalize(struct DDS_Discovery_EndpointInformation *self)
{
    return DDS_OctetSeq_finalize(&self->data);
}

DDSCDllExport DDS_Boolean DDS_Discovery_EndpointInformation_copy(struct DDS_Discovery_EndpointInformation *self,
                                                                 const struct DDS_Discovery_EndpointInformation *src)
{
    return copyInfo(self, src);
}

}

// The sequences manage their elements through the functions named here, so a new owning member
// must be handled in all three.
DDS_SEQUENCE_DEFINE_RECORD(DDS_Discovery_ParticipantInformationSeq, DDS_Discovery_ParticipantInformation,
                           DDS_Discovery_ParticipantInformation_initialize, DDS_Discovery_ParticipantInformation_copy,
                           DDS_Discovery_ParticipantInformation_finalize)
DDS_SEQUENCE_DEFINE_RECORD(DDS_Discovery_EndpointInformationSeq, DDS_Discovery_EndpointInformation,
                           DDS_Discovery_EndpointInformation_initialize, DDS_Discovery_EndpointInformation_copy,
                           DDS_Discovery_EndpointInformation_finalize)
