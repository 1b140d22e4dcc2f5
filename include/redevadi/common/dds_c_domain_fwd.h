/* Forward declarations of the participant factory and the domain participant, for the headers
 * that refer to them before their own headers exist. */
#ifndef redevadi_dds_c_domain_fwd_h
#define redevadi_dds_c_domain_fwd_h

struct DDS_DomainParticipantFactoryImpl;
/* The process-wide participant factory. */
typedef struct DDS_DomainParticipantFactoryImpl DDS_DomainParticipantFactory;

struct DDS_DomainParticipantImpl;
typedef struct DDS_DomainParticipantImpl DDS_DomainParticipant;

#endif
