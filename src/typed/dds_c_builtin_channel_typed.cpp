/* Type supports, typed readers and typed writers of the builtin service channels' types, stamped
 * from the typed templates. */
#include "redevadi/typed/dds_c_builtin_channel_typed.h"

#include "common/dds_log.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/topic/dds_c_topic.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

// Instantiates the shared typed templates for two record types, DDS_ServiceRequest and
// DDS_ParticipantGenericMessage, with the same four macros in the same order. No function is
// written out by hand here, so a change in how these types behave belongs in the templates, where
// it also reaches the other types stamped from them.
DDS_TYPED_RECORD_SUPPORT_DEFINE(DDS_ServiceRequest)
DDS_TYPED_GENERATED_SUPPORT_FORMS_DEFINE(DDS_ServiceRequest)
DDS_TYPED_READER_DEFINE_FORMS(DDS_ServiceRequestDataReader, DDS_ServiceRequestSeq, DDS_ServiceRequest)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_ServiceRequestDataReader, DDS_ServiceRequest)

DDS_TYPED_RECORD_SUPPORT_DEFINE(DDS_ParticipantGenericMessage)
DDS_TYPED_GENERATED_SUPPORT_FORMS_DEFINE(DDS_ParticipantGenericMessage)
DDS_TYPED_READER_DEFINE_FORMS(DDS_ParticipantGenericMessageDataReader, DDS_ParticipantGenericMessageSeq,
                              DDS_ParticipantGenericMessage)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_ParticipantGenericMessageDataReader, DDS_ParticipantGenericMessage)
