/* Engine operations used inside the library only (the JSON reader, the public handle, the type
 * plug-in) and by its tests: no installed header declares them. */
#ifndef dynamicdata2_dds_c_dynamic_data2_engine_impl_h
#define dynamicdata2_dds_c_dynamic_data2_engine_impl_h

#include "redevadi/dynamicdata2/dds_c_dynamic_data2_engine.h"

DDS_EXTERN_C_BEGIN

/* The engine's own laid-out, in-memory copy of the type (aliases followed), owned by the engine. */
DDSCDllExport const DDS_TypeCode *DDS_DynamicData2_get_bound_typeI(const DDS_DynamicData2 *self);

/* Sets the discriminator of the union member a name or path designates (NULL or "": the sample
 * itself). A value that selects another member gives that member its initial value. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_member_discriminator(DDS_DynamicData2 *self, const char *member_name,
                                                           DDS_Long value);

/* A sequence member's length: new elements take their initial value, dropped ones are released. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_sequence_length(DDS_DynamicData2 *self, const char *member_name,
                                                      DDS_DynamicDataMemberId member_id, DDS_UnsignedLong length);

/* The key hash of the sample (16 octets) for the encapsulation. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_compute_key_hash(const DDS_DynamicData2 *self, DDS_UnsignedShort encapsulation_id,
                                                   DDS_Octet key_hash[16]);

/* to_cdr_buffer_ex with the encapsulation id given (0 to 3 XCDR1, 6 to 11 XCDR2; even big endian,
 * odd little endian) instead of the type's native one for a representation. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer_encapsulationI(const DDS_DynamicData2 *self, char *buffer,
                                                               DDS_UnsignedLong *length,
                                                               DDS_UnsignedShort encapsulation);

/* The values of the object encoded for reading back or printing: as to_cdr_buffer_ex with the
 * automatic representation for a sample, and in little-endian XCDR2 for a top-level sequence or
 * array, whose type is not serialized otherwise. A NULL buffer gives the length needed. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_values_to_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                                     DDS_UnsignedLong *length);

/* The key of the sample after the 4-byte header of `encapsulation`, as a key-only payload
 * (dispose, unregister) carries it: the key members in that encoding, in XCDR2 with the DHEADERs
 * and member headers of appendable and mutable types (VOXXCdrInterpreter_serializeKey); a type without key members has its whole sample as
 * key. A NULL buffer gives the length needed. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_key_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                                   DDS_UnsignedLong *length,
                                                                   DDS_UnsignedShort encapsulation);

/* from_cdr_buffer for bytes received from the network: bytes that do not encode a sample of the
 * type give BAD_PARAMETER without a log line (the reader that drops them says so, once). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_from_received_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                                          DDS_UnsignedLong length);

/* Reads an encapsulated key as to_key_cdr_bufferI writes it: the key members take its values, the
 * other members their initial values. BAD_PARAMETER (not logged) when the bytes hold no key of the
 * type. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_from_key_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                                     DDS_UnsignedLong length);

DDS_EXTERN_C_END

#endif
