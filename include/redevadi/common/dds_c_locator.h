/* Locators, encapsulation identifiers and transport information.
 *
 * A locator is a transport address: kind, port, 16-octet address and the encapsulations (data
 * representations) accepted there; an empty list stands for the plain CDR encapsulations. The
 * locator owns its encapsulation list. Locator sequences convert to and from the core's locator
 * list, a counted array of fixed capacity. Transport-information records have the core's layout,
 * so a sequence's own buffer can be shown to the core without a copy. */
#ifndef redevadi_dds_c_locator_h
#define redevadi_dds_c_locator_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

struct DAVELocatorQosPolicy;
struct DAVETransportInfoSequence;

/* A 16-bit encapsulation (data representation) identifier. */
typedef DDS_UnsignedShort DDS_EncapsulationId_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_EncapsulationIdSeq, DDS_EncapsulationId_t)
DDS_EXTERN_C_END

#define DDS_LOCATOR_ADDRESS_LENGTH_MAX 16

struct DDS_Locator_t {
    DDS_Long kind;          /* transport kind; -1 is invalid */
    DDS_UnsignedLong port;  /* 0 is invalid */
    DDS_Octet address[DDS_LOCATOR_ADDRESS_LENGTH_MAX];
    struct DDS_EncapsulationIdSeq encapsulations;
};
typedef struct DDS_Locator_t DDS_Locator_t;

#define DDS_LOCATOR_INVALID_INITIALIZER \
    {-1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DDS_SEQUENCE_INITIALIZER}

/* Installed transport as a participant announces it. */
struct DDS_TransportInfo_t {
    DDS_Long class_id;          /* -1 when unset */
    DDS_Long message_size_max;  /* 0 when unset */
};
typedef struct DDS_TransportInfo_t DDS_TransportInfo_t;

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_BE;
extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_LE;
extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_NATIVE;
extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_BE;
extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_LE;
extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_NATIVE;
extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN;
extern DDSCDllVariable const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_FLAT_DATA;

/* Kind -1, port 0, 16 zero octets, an empty owned encapsulation list. */
extern DDSCDllVariable const struct DDS_Locator_t DDS_LOCATOR_INVALID;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_INVALID;
extern DDSCDllVariable const DDS_UnsignedLong DDS_LOCATOR_PORT_INVALID;
extern DDSCDllVariable const DDS_Octet DDS_LOCATOR_ADDRESS_INVALID[DDS_LOCATOR_ADDRESS_LENGTH_MAX];
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_ANY;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_UDPv4;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_UDPv6;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_SHMEM_510;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_INTRA;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_UDPv6_510;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_TCPV4_LAN;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_TCPV4_WAN;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_TLSV4_LAN;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_TLSV4_WAN;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_RESERVED;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_SHMEM;
extern DDSCDllVariable const DDS_Long DDS_LOCATOR_KIND_UDPv4_WAN;

/* The locator becomes a copy of DDS_LOCATOR_INVALID (nothing is allocated); FALSE only for NULL. */
DDSCDllExport DDS_Boolean DDS_Locator_t_initialize(struct DDS_Locator_t *self);
/* Frees the encapsulation list. */
DDSCDllExport void DDS_Locator_t_finalize(struct DDS_Locator_t *self);
/* Equal kind, port and address, and encapsulation lists that are equal position by position; an
 * empty list also equals a list of exactly one plain CDR identifier (0, 1, 6 or 7). */
DDSCDllExport DDS_Boolean DDS_Locator_t_equals(const struct DDS_Locator_t *left, const struct DDS_Locator_t *right);
/* Deep copy into an initialized locator. */
DDSCDllExport DDS_Boolean DDS_Locator_t_copy(struct DDS_Locator_t *self, const struct DDS_Locator_t *src);

DDSCDllExport DDS_Boolean DDS_TransportInfo_t_initialize(struct DDS_TransportInfo_t *self);
DDSCDllExport void DDS_TransportInfo_t_finalize(struct DDS_TransportInfo_t *self);
DDSCDllExport DDS_Boolean DDS_TransportInfo_t_equals(const struct DDS_TransportInfo_t *left,
                                                     const struct DDS_TransportInfo_t *right);
DDSCDllExport DDS_Boolean DDS_TransportInfo_t_copy(struct DDS_TransportInfo_t *self,
                                                   const struct DDS_TransportInfo_t *src);

DDS_SEQUENCE(DDS_LocatorSeq, DDS_Locator_t)
DDS_SEQUENCE_EQUALS(DDS_LocatorSeq)
DDS_SEQUENCE(DDS_TransportInfoSeq, DDS_TransportInfo_t)
DDS_SEQUENCE_EQUALS(DDS_TransportInfoSeq)

/* Fills the core's list (capacity at most its 16 slots); a sequence longer than the capacity, or a
 * locator with more encapsulations than the core's slots, is refused and the list left untouched. */
DDSCDllExport DDS_ReturnCode_t DDS_LocatorSeq_to_presentation_qos_policy(
        struct DDS_LocatorSeq *self, struct DAVELocatorQosPolicy *dst, DDS_Long capacity);
/* Copies the core's list into the sequence; an empty list leaves the sequence as it was, and a locator
 * without encapsulations leaves the element's encapsulations as they were. */
DDSCDllExport DDS_ReturnCode_t DDS_LocatorSeq_from_presentation_qos_policy(
        struct DDS_LocatorSeq *self, const struct DAVELocatorQosPolicy *src);
/* Grows the sequence to at least `maximum` elements. */
DDSCDllExport DDS_ReturnCode_t DDS_LocatorSeq_setup_policyI(struct DDS_LocatorSeq *self, DDS_Long maximum);

/* Shows the core the sequence's own buffer (nothing is copied). */
DDSCDllExport DDS_ReturnCode_t DDS_TransportInfoSeq_to_presentation_sequence(
        struct DDS_TransportInfoSeq *self, struct DAVETransportInfoSequence *dst);
/* Grows the sequence to at least `maximum` elements, then shows it to the core. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportInfoSeq_setup_sequenceI(
        struct DDS_TransportInfoSeq *self, struct DAVETransportInfoSequence *dst, DDS_Long maximum);
/* Takes the core's records over; a loaned sequence keeps as many as its maximum allows (with a
 * warning). */
DDSCDllExport DDS_ReturnCode_t DDS_TransportInfoSeq_from_presentation_sequence(
        struct DDS_TransportInfoSeq *self, const struct DAVETransportInfoSequence *src);

DDS_EXTERN_C_END

#endif
