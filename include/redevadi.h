/* Umbrella header of the redevadi API: includes every public header. Plain C (C99) and C++. */
#ifndef redevadi_h
#define redevadi_h

#include "infrastructure/dds_c_dll.h"
#include "infrastructure/dds_c_basic_types.h"
#include "data/dds_c_type_alloc.h"
#include "infrastructure/dds_c_sequence.h"
#include "generic/dds_c_sequence_TSeq.h"
#include "string/dds_c_string.h"
#include "infrastructure/dds_c_primitive_sequences.h"
#include "infrastructure/dds_c_string_sequences.h"
#include "infrastructure/dds_c_retcode.h"
#include "infrastructure/dds_c_status.h"
#include "infrastructure/dds_c_infrastructure_time.h"
#include "infrastructure/dds_c_instance_handle.h"
#include "infrastructure/dds_c_guid.h"
#include "infrastructure/dds_c_locator.h"
#include "infrastructure/dds_c_octets.h"
#include "infrastructure/dds_c_write_params.h"
#include "infrastructure/dds_c_product_version.h"
#include "infrastructure/dds_c_config_params.h"
#include "infrastructure/dds_c_virtual_writer_info.h"
#include "infrastructure/dds_c_discovery_info.h"
#include "infrastructure/dds_c_content_filter_property.h"
#include "infrastructure/dds_c_waitset_property.h"
#include "xml/dds_c_xml_helper.h"
#include "typecode/dds_c_typecode.h"
#include "typecode/dds_c_typecode_factory.h"
#include "typecode/dds_c_typecode_lists.h"
#include "typeobject/dds_c_typeobject.h"

#endif
