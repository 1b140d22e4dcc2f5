/* Lists of publication entities. A sequence holds pointers to entities owned elsewhere (a
 * participant owns its publishers, a publisher its writers): copying and finalizing move
 * pointers only and never touch the entities. */
#ifndef redevadi_publication_dds_c_publication_seq_h
#define redevadi_publication_dds_c_publication_seq_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

DDS_EXTERN_C_BEGIN

typedef DDS_DataWriter *DDS_DataWriterPtr;
DDS_SEQUENCE(DDS_DataWriterSeq, DDS_DataWriterPtr)
typedef DDS_Publisher *DDS_PublisherPtr;
DDS_SEQUENCE(DDS_PublisherSeq, DDS_PublisherPtr)

DDS_EXTERN_C_END

#endif
