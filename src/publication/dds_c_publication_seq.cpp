/* Lists of publication entities: pointer elements, copied by assignment; the entities they name
 * belong to their participant or publisher. */
#include "redevadi/publication/dds_c_publication_seq.h"

#include "common/sequence_impl.hpp"

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_DataWriterSeq, DDS_DataWriterPtr)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_PublisherSeq, DDS_PublisherPtr)
