/* Forward declarations of the participant factory and the domain participant, for the headers
 * that refer to them before their own headers exist. */
#ifndef redevadi_dds_c_domain_fwd_h
#define redevadi_dds_c_domain_fwd_h

struct DDS_DomainParticipantFactoryImpl;
/* The process-wide participant factory. */
typedef struct DDS_DomainParticipantFactoryImpl DDS_DomainParticipantFactory;

struct DDS_DomainParticipantImpl;
typedef struct DDS_DomainParticipantImpl DDS_DomainParticipant;

/* The publication and subscription entities, named here once so that their QoS records,
 * sequences and entity headers can all refer to them. */
struct DDS_PublisherImpl;
typedef struct DDS_PublisherImpl DDS_Publisher;
struct DDS_DataWriterImpl;
typedef struct DDS_DataWriterImpl DDS_DataWriter;
struct DDS_SubscriberImpl;
typedef struct DDS_SubscriberImpl DDS_Subscriber;
struct DDS_DataReaderImpl;
typedef struct DDS_DataReaderImpl DDS_DataReader;
struct DDS_ReadConditionImpl;
typedef struct DDS_ReadConditionImpl DDS_ReadCondition;
struct DDS_TopicQueryImpl;
typedef struct DDS_TopicQueryImpl DDS_TopicQuery;
struct DDS_TopicDescriptionImpl;

#endif
